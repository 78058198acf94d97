// A private session bus (dbus-daemon) for a test process, with small stand-ins for the
// desktop's services on it that record every call: the screen saver, the portal's Inhibit and
// the notification server. Each service runs on a connection of its own in the test's main
// thread, so the code under test reaches it through the real bus and a blocking call from that
// code would stall its own answer. Main thread.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>
#include <QtTest>

namespace fakebus {

// dbus-daemon --session on its own socket; the address is empty when it could not start.
class SessionBus {
public:
    SessionBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!m_daemon.waitForStarted(5000))
            return;
        for (int i = 0; i < 50 && !m_daemon.canReadLine(); ++i)
            m_daemon.waitForReadyRead(100);
        m_address = QString::fromLatin1(m_daemon.readLine()).trimmed();
    }
    ~SessionBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }
    QString address() const { return m_address; }
    // Makes this bus the test process's session bus, for the code that uses the process's
    // own; before the first use of QDBusConnection::sessionBus(), which keeps the first one.
    void useAsSessionBus() const { qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLatin1()); }

private:
    QProcess m_daemon;
    QString m_address;
};

// One connection of a stand-in service, with its well-known name.
inline QDBusConnection serviceConnection(const QString& address, const QString& name)
{
    QDBusConnection c = QDBusConnection::connectToBus(address, QStringLiteral("fake-") + name);
    if (!c.isConnected() || !c.registerService(name))
        qWarning("fake service %s: %s", qPrintable(name), qPrintable(c.lastError().message()));
    return c;
}

// org.freedesktop.ScreenSaver: Inhibit hands out cookies 1, 2, ...; answers at once, or after
// answerDelayMs.
class ScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls; // "Inhibit <app> <reason> -> <cookie>", "UnInhibit <cookie>"
    int answerDelayMs = 0;
    QSet<uint> held;

    explicit ScreenSaver(const QString& address)
        : m_bus(serviceConnection(address, QStringLiteral("org.freedesktop.ScreenSaver")))
    {
        m_bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this, QDBusConnection::ExportAllSlots);
    }
    ~ScreenSaver() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

public slots:
    uint Inhibit(const QString& app, const QString& reason, const QDBusMessage& message)
    {
        const uint cookie = ++m_next;
        calls << QStringLiteral("Inhibit %1 %2 -> %3").arg(app, reason).arg(cookie);
        held.insert(cookie);
        if (answerDelayMs > 0) {
            message.setDelayedReply(true);
            QTimer::singleShot(answerDelayMs, this, [this, message, cookie] { m_bus.send(message.createReply(cookie)); });
        }
        return cookie;
    }
    void UnInhibit(uint cookie)
    {
        calls << QStringLiteral("UnInhibit %1").arg(cookie);
        held.remove(cookie);
    }

private:
    QDBusConnection m_bus;
    uint m_next = 0;
};

// The portal's request object that Inhibit hands out; Close ends the hold.
class PortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    QStringList* calls = nullptr;
    QString path;
public slots:
    void Close() { *calls << QStringLiteral("Close ") + path; }
};

// org.freedesktop.portal.Desktop with the Inhibit interface only.
class Portal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    QStringList calls; // "Inhibit <flags> <reason> -> <path>", "Close <path>"

    explicit Portal(const QString& address)
        : m_bus(serviceConnection(address, QStringLiteral("org.freedesktop.portal.Desktop")))
    {
        m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots);
    }
    ~Portal() override
    {
        qDeleteAll(m_requests);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

public slots:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options)
    {
        (void)window;
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t%1").arg(m_requests.size());
        auto* request = new PortalRequest;
        request->calls = &calls;
        request->path = path;
        m_requests << request;
        m_bus.registerObject(path, request, QDBusConnection::ExportAllSlots);
        calls << QStringLiteral("Inhibit %1 %2 -> %3").arg(flags).arg(options.value("reason").toString(), path);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
    QList<PortalRequest*> m_requests;
};

// org.freedesktop.Notifications: records Notify and can emit ActionInvoked; answers at once,
// or never (silent).
class Notifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString app, icon, summary, body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };
    QList<Shown> shown;
    bool silent = false; // never answers Notify

    explicit Notifications(const QString& address)
        : m_bus(serviceConnection(address, QStringLiteral("org.freedesktop.Notifications")))
    {
        m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots);
    }
    ~Notifications() override { QDBusConnection::disconnectFromBus(m_bus.name()); }

    // The user clicked an action of a shown notification.
    void invoke(uint id, const QString& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << action;
        m_bus.send(signal);
    }

public slots:
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout, const QDBusMessage& message)
    {
        (void)replaces;
        (void)timeout;
        Shown s{app, icon, summary, body, actions, hints, uint(shown.size() + 1)};
        shown << s;
        if (silent)
            message.setDelayedReply(true); // and never sent
        return s.id;
    }
    void CloseNotification(uint id) { (void)id; }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }

private:
    QDBusConnection m_bus;
};

} // namespace fakebus
