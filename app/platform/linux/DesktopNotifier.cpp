/*
 * Shows a desktop notification over the session bus for a finished recording and opens its folder
 * when the user asks for it. recordingSaved sends the request without waiting; the reply brings
 * the id under which the folder is remembered. onActionInvoked finds the folder by that id, and
 * onClosed forgets it. Without a bus, or when the call fails, notShown carries the path instead,
 * so that the window can tell the user.
 */
#include "app/DesktopNotifier.h"

#include "app/platform/linux/SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNotify, "zevrin.app.notify")

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kOpenFolder = QStringLiteral("open-folder");
} // namespace

struct DesktopNotifier::Private {
    // QDBusConnection has no default constructor, so it needs an argument here; the notifier's
    // constructor assigns the connection that is used.
    QDBusConnection bus{QString()};
    QHash<uint, QString> folders; // shown notifications' folders, by id
    // Limits the log line to one per object; notShown is still emitted for each recording.
    bool toldUnavailable = false;
};

DesktopNotifier::DesktopNotifier(QObject* parent, const QString& busAddress)
    : QObject(parent)
    , d(new Private)
{
    // The object's address in the name keeps two live notifiers from sharing one named connection.
    d->bus = sessionBusAt(busAddress, QStringLiteral("zevrin-notify-%1").arg(quintptr(this)));
    if (!d->bus.isConnected())
        return;
    // This connect takes only string-based slots, and their parameter types must match the
    // signal's arguments.
    d->bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                   SLOT(onActionInvoked(uint, QString)));
    d->bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                   SLOT(onClosed(uint, uint)));
}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::recordingSaved(const QString& path)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (!d->bus.isConnected()) {
        if (!d->toldUnavailable) {
            d->toldUnavailable = true;
            qCInfo(lcNotify) << "no session bus: finished recordings are told in the window ("
                             << d->bus.lastError().message() << ")";
        }
        emit notShown(path);
        return;
    }
    QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    const QString summary = QCoreApplication::translate("MainWindow", "錄影已儲存");
    const QString body = QCoreApplication::translate("MainWindow", "%1 在 %2")
                             .arg(file.fileName(), QDir::toNativeSeparators(folder));
    // The list alternates key and label. "default" stands for a click on the notification itself,
    // so both keys lead to the folder in onActionInvoked.
    const QStringList actions{QStringLiteral("default"), QCoreApplication::translate("MainWindow", "開啟資料夾"),
                              kOpenFolder, QCoreApplication::translate("MainWindow", "開啟資料夾")};
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("app.zevrin.Zevrin")},
                            {QStringLiteral("category"), QStringLiteral("transfer.complete")}};
    msg << QStringLiteral("Zevrin") << uint(0) << QStringLiteral("app.zevrin.Zevrin") << summary << body << actions
        << hints << int(-1);
    // As a child of this object the watcher goes with it, so a late answer cannot reach a
    // destroyed notifier.
    auto* watcher = new QDBusPendingCallWatcher(d->bus.asyncCall(msg, kAnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path, folder](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            qCInfo(lcNotify) << "notification not shown:" << reply.error().name() << reply.error().message();
            emit notShown(path);
            return;
        }
        // The id is known only from the reply, so the folder cannot be stored earlier.
        d->folders.insert(reply.value(), folder);
        emit shown(reply.value());
    });
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action)
{
    const auto it = d->folders.constFind(id);
    if (it == d->folders.constEnd())
        return; // another program's notification
    if (action != kOpenFolder && action != QLatin1String("default"))
        return;
    const QString folder = it.value();
    if (openFolderInFileManager(folder))
        emit folderOpened(folder);
}

void DesktopNotifier::onClosed(uint id, uint reason)
{
    (void)reason;
    d->folders.remove(id);
}
