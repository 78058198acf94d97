// The session bus the desktop classes talk to: the process's own, or one at an address (a
// test's private bus). Main thread.
#pragma once

#include <QDBusConnection>
#include <QString>

// connectionName names the connection to an address; it is unused for the process's bus.
inline QDBusConnection sessionBusAt(const QString& address, const QString& connectionName)
{
    return address.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection::connectToBus(address, connectionName);
}
