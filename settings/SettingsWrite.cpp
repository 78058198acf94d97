#include "settings/SettingsWrite.h"

#include <QDebug>
#include <QSettings>

namespace settingswrite {

namespace {

struct Report {
    bool failed = false;  // a write was refused in this process
    bool handed = false;  // and the handler has had it
    QString file;
    std::function<bool(const QString&)> handler;
};

// One per process, as the general store itself (installed once at start-up).
Report& report()
{
    static Report r;
    return r;
}

void handOver()
{
    Report& r = report();
    if (!r.failed || r.handed || !r.handler)
        return;
    r.handed = r.handler(r.file);
}

} // namespace

bool syncAndCheck(QSettings& store)
{
    store.sync();
    const QSettings::Status status = store.status();
    if (status == QSettings::NoError)
        return true;
    Report& r = report();
    qWarning().noquote() << QStringLiteral("settings: %1 could not be written (%2): the change is lost at the next start")
                                .arg(store.fileName(),
                                     status == QSettings::AccessError ? QStringLiteral("access refused")
                                                                      : QStringLiteral("format error"));
    if (!r.failed) {
        r.failed = true;
        r.file = store.fileName();
    }
    handOver();
    return false;
}

void setFailureHandler(std::function<bool(const QString& file)> handler)
{
    report().handler = std::move(handler);
    handOver();
}

} // namespace settingswrite
