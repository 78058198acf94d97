#include "capture/DeviceDiscoveryWatcher.h"

// DirectShow devices are found by the window's 2 s check; no device events are watched here.
struct DeviceDiscoveryWatcher::Private {
};

DeviceDiscoveryWatcher::DeviceDiscoveryWatcher(QObject* parent)
    : QObject(parent)
    , d(new Private)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &DeviceDiscoveryWatcher::devicesChanged);
}

DeviceDiscoveryWatcher::~DeviceDiscoveryWatcher() = default;

bool DeviceDiscoveryWatcher::isMonitoring() const { return false; }

QStringList DeviceDiscoveryWatcher::captureNodes() { return {}; }

QStringList DeviceDiscoveryWatcher::checkAccess() { return {}; }

QStringList DeviceDiscoveryWatcher::checkAccess(const QStringList&) { return {}; }
