#include "capture/DeviceDiscoveryWatcher.h"

#include <QDebug>
#include <QDir>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <libudev.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcHotplug, "zevrin.capture.hotplug")

struct DeviceDiscoveryWatcher::Private {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    QSocketNotifier* notifier = nullptr;
};

DeviceDiscoveryWatcher::DeviceDiscoveryWatcher(QObject* parent)
    : QObject(parent)
    , d(new Private)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        checkAccess();
        emit devicesChanged();
    });

    d->context = udev_new();
    // The udev daemon's events come once it has made the nodes and set their owners; where no
    // daemon runs (minimal systems, some containers) the kernel's own events are all there is,
    // and the kernel's device file system has made the nodes by then.
    const char* source = ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
    if (d->context)
        d->monitor = udev_monitor_new_from_netlink(d->context, source);
    int rc = d->monitor ? 0 : -1;
    if (d->monitor) {
        rc = udev_monitor_filter_add_match_subsystem_devtype(d->monitor, "video4linux", nullptr);
        if (rc >= 0)
            rc = udev_monitor_filter_add_match_subsystem_devtype(d->monitor, "sound", nullptr);
        if (rc >= 0)
            rc = udev_monitor_enable_receiving(d->monitor);
    }
    if (rc < 0) {
        qCInfo(lcHotplug) << "no device events (udev monitor:" << (rc == -1 ? "not made" : strerror(-rc))
                          << "): devices are found by the 2 s check only";
        if (d->monitor)
            udev_monitor_unref(d->monitor);
        d->monitor = nullptr;
    } else {
        qCDebug(lcHotplug) << "device events from" << source;
        d->notifier = new QSocketNotifier(udev_monitor_get_fd(d->monitor), QSocketNotifier::Read, this);
        connect(d->notifier, &QSocketNotifier::activated, this, [this] {
            // The socket does not block: take every event that is there.
            while (udev_device* dev = udev_monitor_receive_device(d->monitor)) {
                const char* subsystem = udev_device_get_subsystem(dev);
                const char* action = udev_device_get_action(dev);
                const char* node = udev_device_get_devnode(dev);
                deviceEvent(QString::fromUtf8(subsystem ? subsystem : ""), QString::fromUtf8(action ? action : ""),
                            QString::fromUtf8(node ? node : ""));
                udev_device_unref(dev);
            }
        });
    }
    // The nodes there at the start are checked once the event loop runs.
    QTimer::singleShot(0, this, [this] { checkAccess(); });
}

DeviceDiscoveryWatcher::~DeviceDiscoveryWatcher()
{
    delete d->notifier;
    if (d->monitor)
        udev_monitor_unref(d->monitor);
    if (d->context)
        udev_unref(d->context);
}

bool DeviceDiscoveryWatcher::isMonitoring() const { return d->monitor != nullptr; }

QStringList DeviceDiscoveryWatcher::captureNodes()
{
    QStringList nodes;
    const QDir dev(QStringLiteral("/dev"));
    for (const QString& name : dev.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files, QDir::Name))
        nodes << dev.filePath(name);
    return nodes;
}

QStringList DeviceDiscoveryWatcher::checkAccess() { return checkAccess(captureNodes()); }

QStringList DeviceDiscoveryWatcher::checkAccess(const QStringList& nodes)
{
    QStringList found;
    for (const QString& node : nodes) {
        // The listing opens read-only, the capture read-write: both must be allowed.
        if (::access(node.toLocal8Bit().constData(), R_OK | W_OK) == 0 || errno != EACCES)
            continue;
        if (m_told.contains(node))
            continue;
        m_told.insert(node);
        qCWarning(lcHotplug) << node << "exists but may not be opened (permission denied): add the user to the video group";
        found << node;
        emit accessDenied(node);
    }
    return found;
}
