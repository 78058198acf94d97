// Hot-plug for the device listing: the system's device events (on Linux libudev, video4linux
// and sound) turn into one devicesChanged() a moment after a burst settles, so the window lists
// the devices at once instead of at its next 2 s tick, which stays as the fallback. Also tells
// once per capture node that exists but may not be opened (permission denied). Main thread;
// owned by the window. The platform's event source is in capture/platform/<os>/.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

class DeviceDiscoveryWatcher : public QObject {
    Q_OBJECT
public:
    // How long a burst of events (a dongle brings several nodes) is let settle.
    static constexpr int kSettleMs = 150;

    explicit DeviceDiscoveryWatcher(QObject* parent = nullptr);
    ~DeviceDiscoveryWatcher() override;

    // True while the system's device events arrive (false: only the window's tick finds a
    // device).
    bool isMonitoring() const;

    // The capture nodes (of nodes; by default captureNodes()) that exist but the user may not
    // open, each told once per run (accessDenied); returns the newly found ones.
    QStringList checkAccess();
    QStringList checkAccess(const QStringList& nodes);

    // The capture node paths to check (Linux: /dev/video*).
    static QStringList captureNodes();

public slots:
    // One device event of the system: subsystem ("video4linux", "sound"), action ("add",
    // "remove", "change", ...), the node ("/dev/video0"; may be empty).
    void deviceEvent(const QString& subsystem, const QString& action, const QString& node);

signals:
    // Devices came or went: list them now.
    void devicesChanged();
    // node exists but opening it is refused.
    void accessDenied(const QString& node);

private:
    struct Private;
    std::unique_ptr<Private> d;
    QTimer m_settle;
    QSet<QString> m_told;
};
