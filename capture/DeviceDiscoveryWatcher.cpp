#include "capture/DeviceDiscoveryWatcher.h"

#include <QDebug>

void DeviceDiscoveryWatcher::deviceEvent(const QString& subsystem, const QString& action, const QString& node)
{
    if (subsystem != QLatin1String("video4linux") && subsystem != QLatin1String("sound"))
        return;
    qDebug() << "device event:" << subsystem << action << node;
    // A node that went away and comes back is told about again.
    if (action == QLatin1String("remove"))
        m_told.remove(node);
    if (!m_settle.isActive())
        m_settle.start();
}
