// Pairing a dongle's picture node and sound card through sysfs, on a fake sysfs tree in a
// temporary folder: two dongles of the same name, a dongle whose sound card is named after
// something else, a webcam with a microphone, and the metadata nodes uvcvideo adds.
#include "capture/DeviceDiscovery.h"
#include "capture/platform/linux/LinuxCaptureBackend.h"
#include "capture/platform/linux/LinuxDeviceTree.h"

#include <QtTest>

namespace {

// A sysfs-like tree: devices/... folders and class/<class>/<entry>/device links into them.
class FakeSysfs {
public:
    FakeSysfs() { QVERIFY(m_dir.isValid()); }
    QString root() const { return m_dir.path(); }

    // A USB device with a sound card and/or a picture node on its interfaces.
    void addUsbDevice(const QString& usbPath, int videoNode, int cardIndex, const QString& cardId)
    {
        const QString device = root() + QStringLiteral("/devices/") + usbPath;
        const QString name = QFileInfo(usbPath).fileName();
        if (videoNode >= 0) {
            // uvcvideo: the capture node and its metadata node on interface 0.
            addClassEntry(QStringLiteral("video4linux/video%1").arg(videoNode), device + "/" + name + ":1.0");
            addClassEntry(QStringLiteral("video4linux/video%1").arg(videoNode + 1), device + "/" + name + ":1.0");
        }
        if (cardIndex >= 0) {
            const QString entry = addClassEntry(QStringLiteral("sound/card%1").arg(cardIndex), device + "/" + name + ":1.2");
            QFile id(entry + QStringLiteral("/id"));
            QVERIFY(id.open(QIODevice::WriteOnly));
            id.write(cardId.toUtf8() + "\n");
        }
    }

    // A device that is not on USB (the node's device itself is the physical device).
    void addPlatformVideo(int videoNode, const QString& devicePath)
    {
        addClassEntry(QStringLiteral("video4linux/video%1").arg(videoNode), root() + QStringLiteral("/devices/") + devicePath);
    }

    QString device(const QString& path) const { return QFileInfo(root() + "/devices/" + path).canonicalFilePath(); }

private:
    QString addClassEntry(const QString& entry, const QString& target)
    {
        const QString dir = root() + QStringLiteral("/class/") + entry;
        QDir().mkpath(dir);
        QDir().mkpath(target);
        QFile::link(target, dir + QStringLiteral("/device"));
        return dir;
    }

    QTemporaryDir m_dir;
};

} // namespace

class TestLinuxDeviceTree : public QObject {
    Q_OBJECT
private slots:
    void targetsResolveToTheirUsbDevice();
    void listingPairsByDevice_data();
    void listingPairsByDevice();
};

void TestLinuxDeviceTree::targetsResolveToTheirUsbDevice()
{
    FakeSysfs sys;
    sys.addUsbDevice(QStringLiteral("pci0000:00/0000:00:14.0/usb1/1-1"), 0, 1, QStringLiteral("Video"));
    sys.addPlatformVideo(4, QStringLiteral("platform/vivid.0"));
    const QString dongle = sys.device(QStringLiteral("pci0000:00/0000:00:14.0/usb1/1-1"));
    QVERIFY(!dongle.isEmpty());

    struct Case {
        const char* target;
        DeviceLineInfo::Kind kind;
        QString device;
    };
    const Case cases[] = {
        {"/dev/video0", DeviceLineInfo::Video, dongle},
        {"/dev/video1", DeviceLineInfo::Video, dongle}, // the metadata node: same device
        {"hw:CARD=Video,DEV=0", DeviceLineInfo::Audio, dongle},
        {"hw:1,0", DeviceLineInfo::Audio, dongle},
        {"plughw:CARD=Video,DEV=0", DeviceLineInfo::Audio, dongle},
        {"/dev/video4", DeviceLineInfo::Video, sys.device(QStringLiteral("platform/vivid.0"))},
        {"/dev/video9", DeviceLineInfo::Video, QString()},          // gone since the listing
        {"hw:CARD=Gone,DEV=0", DeviceLineInfo::Audio, QString()},
        {"pulse:alsa_input.usb-x", DeviceLineInfo::Audio, QString()},
        {"", DeviceLineInfo::Unknown, QString()},
        {"dummy", DeviceLineInfo::Unknown, QString()},
    };
    for (const Case& c : cases) {
        const DeviceLineInfo info = linuxcapture::describeTarget(sys.root(), QString::fromLatin1(c.target));
        QVERIFY2(info.kind == c.kind, c.target);
        QVERIFY2(info.physicalDevice == c.device, qPrintable(QStringLiteral("%1: %2").arg(c.target, info.physicalDevice)));
    }
}

void TestLinuxDeviceTree::listingPairsByDevice_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("audio");

    // Dongle A on usb1/1-1: picture node video0, sound card 1 "Video" (named after the product).
    // Dongle B on usb1/1-2: picture node video2, sound card 2 "Video_1".
    // A webcam on usb1/1-3: video4, microphone card 3 "Camera".
    const QString a = QStringLiteral("USB Video: USB Video (/dev/video0)");
    const QString aSound = QStringLiteral("USB Video: USB Audio (hw:CARD=Video,DEV=0)");
    const QString b = QStringLiteral("USB Video: USB Video (/dev/video2)");
    const QString bSound = QStringLiteral("USB Video: USB Audio (hw:CARD=Video_1,DEV=0)");
    const QString cam = QStringLiteral("HD Webcam: HD Webcam (/dev/video4)");
    const QString camSound = QStringLiteral("HD Webcam: USB Audio (hw:CARD=Camera,DEV=0)");
    const QString named = QStringLiteral("USB Digital Audio: USB Audio (hw:CARD=Audio,DEV=0)");

    // The sound card carries the dongle's product name, which also matches the picture rule.
    QTest::newRow("one dongle") << QStringList{a, aSound} << a << aSound;
    QTest::newRow("webcam first") << QStringList{cam, a, camSound, aSound} << a << aSound;
    // Two dongles of one name: the later picture and its own sound, never the other's.
    QTest::newRow("two dongles") << QStringList{a, b, aSound, bSound} << b << bSound;
    QTest::newRow("two dongles, sound listed the other way") << QStringList{a, b, bSound, aSound} << b << bSound;
    // The own sound wins over a separate "USB Digital Audio" card.
    QTest::newRow("own sound before a named card") << QStringList{a, named, aSound} << a << aSound;
    // A dongle without its own sound takes the card found by name, not another dongle's.
    QTest::newRow("own sound missing, named card") << QStringList{a, named} << a << named;
    QTest::newRow("own sound missing, other dongle's") << QStringList{a, b, aSound} << b << QStringLiteral("dummy");
    QTest::newRow("nothing of ours") << QStringList{cam, camSound} << QStringLiteral("dummy") << QStringLiteral("dummy");
}

void TestLinuxDeviceTree::listingPairsByDevice()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, video);
    QFETCH(QString, audio);
    FakeSysfs sys;
    sys.addUsbDevice(QStringLiteral("platform/vhci_hcd.0/usb1/1-1"), 0, 1, QStringLiteral("Video"));
    sys.addUsbDevice(QStringLiteral("platform/vhci_hcd.0/usb1/1-2"), 2, 2, QStringLiteral("Video_1"));
    sys.addUsbDevice(QStringLiteral("platform/vhci_hcd.0/usb1/1-3"), 4, 3, QStringLiteral("Camera"));
    // A separate sound-only device named by the rule.
    sys.addUsbDevice(QStringLiteral("platform/vhci_hcd.0/usb1/1-4"), -1, 4, QStringLiteral("Audio"));

    const QString root = sys.root();
    const CaptureDeviceNames names = chooseCaptureDevices(lines, [&root](const QString& line) {
        return linuxcapture::describeTarget(root, linuxcapture::openTarget(line));
    });
    QCOMPARE(names.video, video);
    QCOMPARE(names.audio, audio);
}

QTEST_GUILESS_MAIN(TestLinuxDeviceTree)
#include "tst_linuxdevicetree.moc"
