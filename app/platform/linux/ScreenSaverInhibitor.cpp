/*
 * Holds off the screen saver over the session bus while setInhibited(true) is in force. apply
 * compares the wanted state with the hold in place and closes the gap: it asks the ScreenSaver
 * service first and the desktop portal if that fails. Requests are asynchronous and one runs at a
 * time; a granted one calls apply again, which catches a change of mind made meanwhile. Private
 * keeps what is needed to give the hold back, and methodChanged reports each grant and each
 * release made by apply.
 */
#include "app/ScreenSaverInhibitor.h"

#include "app/platform/linux/SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcScreenSaver, "zevrin.app.screensaver")

namespace {
constexpr int kCallTimeoutMs = 3000;
const QString kSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
// Sent as the portal's flags argument; it is a uint because D-Bus checks the argument's exact
// type.
constexpr uint kPortalInhibitIdle = 8;
} // namespace

struct ScreenSaverInhibitor::Private {
    QDBusConnection bus{QStringLiteral("")};
    // Shared by the missing bus and the missing services, so at most one of the two messages is
    // logged per object.
    bool toldUnavailable = false;
    bool pending = false; // a request is on its way; its answer applies the wanted state again
    // None means that nothing is held; it also selects how release gives the hold back.
    Method method = Method::None;
    // Meaningful only while method is ScreenSaver, as portalHandle is only for Portal.
    uint cookie = 0;
    QString portalHandle;

    // Lets go of the hold the desktop granted, without waiting for its answer.
    void release()
    {
        if (method == Method::ScreenSaver) {
            bus.call(QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverService, QStringLiteral("UnInhibit"))
                         << cookie,
                     QDBus::NoBlock);
        } else if (method == Method::Portal) {
            // A portal hold has no cookie: it is an object of its own at the returned path, and
            // closing that object ends it.
            bus.call(QDBusMessage::createMethodCall(kPortalService, portalHandle,
                                                    QStringLiteral("org.freedesktop.portal.Request"),
                                                    QStringLiteral("Close")),
                     QDBus::NoBlock);
        }
        // Reset without waiting for an answer, so a second release, such as the destructor's,
        // sends nothing.
        method = Method::None;
        cookie = 0;
        portalHandle.clear();
    }
};

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject* parent, const QString& busAddress)
    : QObject(parent)
    , d(new Private)
{
    d->bus = sessionBusAt(busAddress, QStringLiteral("zevrin-screensaver-%1").arg(quintptr(this)));
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    // Let go on the way out; the bus also drops a hold whose owner disconnects.
    m_wanted = false;
    d->release();
}

ScreenSaverInhibitor::Method ScreenSaverInhibitor::method() const { return d->method; }

const char* ScreenSaverInhibitor::toString(Method m)
{
    switch (m) {
    case Method::None:
        return "none";
    case Method::ScreenSaver:
        return "org.freedesktop.ScreenSaver";
    case Method::Portal:
        return "desktop portal";
    case Method::System:
        return "system";
    }
    return "?";
}

void ScreenSaverInhibitor::setInhibited(bool on)
{
    // A repeated value stops here, so a failed request is not retried by another true; the state
    // has to go to false and back to true first.
    if (on == m_wanted)
        return;
    m_wanted = on;
    apply();
}

void ScreenSaverInhibitor::apply()
{
    // Keeps a second request from starting. If the picture starts and stops before the answer, the
    // stop returns here; the grant then calls apply, which finds a hold nobody wants and releases
    // it.
    if (d->pending)
        return;
    const bool held = d->method != Method::None;
    if (m_wanted == held)
        return;

    if (!d->bus.isConnected()) {
        if (!d->toldUnavailable) {
            d->toldUnavailable = true;
            qCInfo(lcScreenSaver) << "no session bus: the screen saver is not held off while the picture is live ("
                                  << d->bus.lastError().message() << ")";
        }
        return;
    }

    // The states differ at this point, so not wanted means that a hold exists.
    if (!m_wanted) {
        // Released at once: the answer to the release is not waited for.
        d->release();
        qCDebug(lcScreenSaver) << "screen saver released";
        emit methodChanged(d->method);
        return;
    }

    const QString reason = QCoreApplication::translate("MainWindow", "正在顯示即時畫面");
    d->pending = true;
    QDBusMessage msg = QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverService, QStringLiteral("Inhibit"));
    msg << QStringLiteral("Zevrin") << reason;
    auto* watcher = new QDBusPendingCallWatcher(d->bus.asyncCall(msg, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, reason](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (!reply.isError()) {
            // Cleared before the signal and before apply, which would otherwise return at once and
            // leave an unwanted hold in place.
            d->pending = false;
            d->method = Method::ScreenSaver;
            d->cookie = reply.value();
            qCDebug(lcScreenSaver) << "screen saver held off, cookie" << d->cookie;
            emit methodChanged(d->method);
            apply(); // let go at once if the picture stopped meanwhile
            return;
        }
        // pending stays true through the second attempt, so with two timeouts of 3000 ms an answer
        // can take about six seconds.
        qCDebug(lcScreenSaver) << "org.freedesktop.ScreenSaver.Inhibit:" << reply.error().name() << reply.error().message();
        // The portal, as inside a sandbox or on a desktop without the former service.
        QDBusMessage portal = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                             QStringLiteral("org.freedesktop.portal.Inhibit"),
                                                             QStringLiteral("Inhibit"));
        portal << QString() << kPortalInhibitIdle << QVariantMap{{QStringLiteral("reason"), reason}};
        auto* pw = new QDBusPendingCallWatcher(d->bus.asyncCall(portal, kCallTimeoutMs), this);
        connect(pw, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w2) {
            w2->deleteLater();
            d->pending = false;
            const QDBusPendingReply<QDBusObjectPath> preply = *w2;
            if (preply.isError()) {
                if (!d->toldUnavailable) {
                    d->toldUnavailable = true;
                    qCInfo(lcScreenSaver) << "no screen saver service on the session bus: the screen saver is not held off"
                                          << "(" << preply.error().name() << preply.error().message() << ")";
                }
                // The method stays None although the hold is still wanted; nothing is retried from
                // here.
                return;
            }
            d->method = Method::Portal;
            // This path is where release sends Close; without it the hold could not be ended by
            // call.
            d->portalHandle = preply.value().path();
            qCDebug(lcScreenSaver) << "screen saver held off through the portal" << d->portalHandle;
            emit methodChanged(d->method);
            apply();
        });
    });
}
