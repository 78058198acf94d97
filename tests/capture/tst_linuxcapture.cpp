// The Linux back end: its listing lines from recorded V4L2 capabilities and /proc/asound text,
// what a line opens, and on this machine (no capture devices) a clean listing and a clean
// stage-1 failure for names that cannot be opened; generated sources joined into one input,
// and a picture device whose read never returns.
#include "CaptureTestSupport.h"

#include "capture/CaptureBackend.h"
#include "capture/DeviceDiscovery.h"
#include "capture/platform/linux/LinuxCaptureBackend.h"

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/stat.h>
#include <unistd.h>

class TestLinuxCapture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", "/dev/null");
        CaptureBackend::install(createPlatformCaptureBackend());
    }
    void v4l2Lines_data();
    void v4l2Lines();
    void alsaLines();
    void openTarget_data();
    void openTarget();
    void listingOnThisMachine();
    void unopenableNamesFailAtStage1_data();
    void unopenableNamesFailAtStage1();
    void joinedInputCarriesBothAndEndsAtStage9();
    void picturesFloodingKeepTheSound();
    void readThatNeverReturns_data();
    void readThatNeverReturns();
};

void TestLinuxCapture::v4l2Lines_data()
{
    QTest::addColumn<uint>("caps");
    QTest::addColumn<QString>("line");
    const QString line = QStringLiteral("USB Video: USB Video (/dev/video0)");
    QTest::newRow("capture node") << uint(V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING) << line;
    QTest::newRow("multi-planar capture") << uint(V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING) << line;
    QTest::newRow("metadata-only node") << uint(V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING) << QString();
    QTest::newRow("output node") << uint(V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING) << QString();
}

void TestLinuxCapture::v4l2Lines()
{
    QFETCH(uint, caps);
    QFETCH(QString, line);
    QCOMPARE(linuxcapture::v4l2DeviceLine(QStringLiteral("USB Video: USB Video"), QStringLiteral("/dev/video0"), caps),
             line);
}

void TestLinuxCapture::alsaLines()
{
    const QString cards = QStringLiteral(
        " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
        "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
        " 1 [Audio          ]: USB-Audio - USB Digital Audio\n"
        "                      MACROSILICON USB Digital Audio at usb-0000:00:14.0-2, high speed\n"
        " 2 [NVidia         ]: HDA-Intel - HDA NVidia\n"
        "                      HDA NVidia at 0xf7080000 irq 17\n");
    const QString pcm = QStringLiteral(
        "00-00: ALC3232 Analog : ALC3232 Analog : playback 1 : capture 1\n"
        "00-03: HDMI 0 : HDMI 0 : playback 1\n"
        "01-00: USB Audio : USB Audio : capture 1\n"
        "02-03: HDMI 0 : HDMI 0 : playback 1\n");
    const QStringList lines = linuxcapture::alsaCaptureLines(cards, pcm);
    QCOMPARE(lines, (QStringList{QStringLiteral("HDA Intel PCH: ALC3232 Analog (hw:CARD=PCH,DEV=0)"),
                                 QStringLiteral("USB Digital Audio: USB Audio (hw:CARD=Audio,DEV=0)")}));
    // Through the choice rules unchanged, next to a V4L2 line.
    const CaptureDeviceNames names =
        chooseCaptureDevices(QStringList{QStringLiteral("Integrated_Webcam_HD: Integrate (/dev/video0)"),
                                         QStringLiteral("USB Video: USB Video (/dev/video2)")}
                             + lines);
    QCOMPARE(names.video, QStringLiteral("USB Video: USB Video (/dev/video2)"));
    QCOMPARE(names.audio, QStringLiteral("USB Digital Audio: USB Audio (hw:CARD=Audio,DEV=0)"));
    QVERIFY(linuxcapture::alsaCaptureLines(QString(), QString()).isEmpty());
}

void TestLinuxCapture::openTarget_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("target");
    QTest::newRow("v4l2") << "USB Video: USB Video (/dev/video0)" << "/dev/video0";
    QTest::newRow("alsa") << "USB Digital Audio: USB Audio (hw:CARD=Audio,DEV=0)" << "hw:CARD=Audio,DEV=0";
    QTest::newRow("pulse, brackets in the name") << "Digital Audio (USB Digital Audio) (pulse:alsa_input.usb-1)"
                                                 << "pulse:alsa_input.usb-1";
    QTest::newRow("no brackets") << "dummy" << "";
}

void TestLinuxCapture::openTarget()
{
    QFETCH(QString, line);
    QFETCH(QString, target);
    QCOMPARE(linuxcapture::openTarget(line), target);
}

void TestLinuxCapture::listingOnThisMachine()
{
    // This machine has no capture hardware; the listing must still return, and a sound server's
    // virtual sources (when one runs) name no dongle.
    const QStringList lines = CaptureBackend::instance()->listDeviceLines();
    for (const QString& line : lines)
        QVERIFY2(!linuxcapture::openTarget(line).isEmpty(), qPrintable(line));
    const CaptureDeviceNames names = listCaptureDevices();
    QCOMPARE(names.video, QStringLiteral("dummy"));
    QCOMPARE(names.audio, QStringLiteral("dummy"));
}

void TestLinuxCapture::unopenableNamesFailAtStage1_data()
{
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("audio");
    QTest::newRow("dummy") << "dummy" << "dummy";
    QTest::newRow("absent V4L2 node") << "USB Video: USB Video (/dev/video63)" << "USB Digital Audio: USB Audio (hw:CARD=Audio,DEV=0)";
    QTest::newRow("not a device") << "USB Video (/tmp)" << "USB Digital Audio (hw:CARD=Audio,DEV=0)";
}

void TestLinuxCapture::unopenableNamesFailAtStage1()
{
    QFETCH(QString, video);
    QFETCH(QString, audio);
    AudioVideoThread thread(video, audio, 1920, 1080, 30, false);
    CaptureCollector c(&thread);
    thread.start();
    QVERIFY(thread.wait(sanitized::eventMs(5000)));
    QVERIFY(waitUntil([&] { return c.finishedSignals == 1; }, 2000));
    QCOMPARE(thread.failure().stage, CaptureStage::OpenInput);
    QCOMPARE(c.failedSignals, 1);
    QCOMPARE(c.lastFailure.stage, CaptureStage::OpenInput);
}

namespace {
// The Linux joining with generated sources in place of the V4L2 node and the sound card: a
// picture source that ends after 2.5 s (the device vanishing) and an endless 440 Hz tone in
// the 1024-frame packets of the generator.
class GeneratedSourcesBackend : public CaptureBackend {
public:
    QStringList listDeviceLines() override { return {}; }
    int open(const QString&, const QString&, AVDictionary**, const AVIOInterruptCB&,
             std::unique_ptr<CaptureInput>& input) override
    {
        const linuxcapture::SourceSpec video{QStringLiteral("lavfi"),
                                             QStringLiteral("testsrc2=size=640x360:rate=30:duration=2.5,realtime"), {}};
        const linuxcapture::SourceSpec audio{QStringLiteral("lavfi"),
                                             QStringLiteral("sine=frequency=440:sample_rate=48000,arealtime"), {}};
        return linuxcapture::openJoinedInput(video, audio, input);
    }
};
}

void TestLinuxCapture::joinedInputCarriesBothAndEndsAtStage9()
{
    CaptureBackend::install(new GeneratedSourcesBackend);
    AudioVideoThread thread(QStringLiteral("video"), QStringLiteral("audio"), 640, 360, 30, false);
    CaptureCollector c(&thread);
    thread.start();
    QVERIFY(thread.wait(sanitized::eventMs(8000))); // ends by itself when the picture source is gone
    QVERIFY(waitUntil([&] { return c.finishedSignals == 1; }, 2000));
    CaptureBackend::install(createPlatformCaptureBackend());
    QCOMPARE(thread.failure().stage, CaptureStage::Read);
    QCOMPARE(c.failedSignals, 0);

    // Both devices' packets came through while the pictures lasted, neither starving the other.
    QVERIFY2(c.pictures.size() >= 60, qPrintable(QString::number(c.pictures.size())));
    QVERIFY2(c.blocks.size() >= 40, qPrintable(QString::number(c.blocks.size())));
    const qint64 lastPicture = c.pictures.last().arrivalMs;
    int blocksWhilePictures = 0;
    for (const BlockRecord& b : c.blocks)
        if (b.arrivalMs <= lastPicture)
            ++blocksWhilePictures;
    QVERIFY(blocksWhilePictures >= int((lastPicture - c.pictures.first().arrivalMs) / 50) - 4);
    for (int i = 0; i < c.blocks.size(); ++i) {
        QCOMPARE(c.blocks.at(i).number, i + 1);
        QVERIFY(!c.blocks.at(i).silent);
    }
    // The device's 1024-frame periods were cut into 50 ms packets without losing a sample:
    // the tone runs on unbroken through all blocks.
    int glitches = 0;
    for (size_t i = 2; i < c.sound.size(); i += 2)
        if (std::abs(c.sound[i] - c.sound[i - 2]) > 400)
            ++glitches;
    QCOMPARE(glitches, 0);
    for (const PictureRecord& p : c.pictures) {
        QCOMPARE(p.width, 640);
        QCOMPARE(p.height, 360);
    }
}

// The capture thread falls behind the pictures (a slow machine decoding 1080p): nothing is
// read for 2 s while the picture source sends as fast as it can. The sound of those 2 s is
// still in the queue afterwards, the pictures only as a short backlog.
void TestLinuxCapture::picturesFloodingKeepTheSound()
{
    const linuxcapture::SourceSpec video{QStringLiteral("lavfi"), QStringLiteral("testsrc2=size=320x180:rate=1000"), {}};
    const linuxcapture::SourceSpec audio{QStringLiteral("lavfi"),
                                         QStringLiteral("sine=frequency=440:sample_rate=48000,arealtime"), {}};
    std::unique_ptr<CaptureInput> input;
    QCOMPARE(linuxcapture::openJoinedInput(video, audio, input), 0);
    QTest::qWait(2000);
    int pictures = 0;
    int sound = 0;
    ff::PacketPtr packet = ff::makePacket();
    int64_t arrivalNs = 0;
    while (input->read(packet.get(), 0, arrivalNs) == 0) {
        const AVMediaType type = input->streams()[size_t(packet->stream_index)].parameters->codec_type;
        (type == AVMEDIA_TYPE_AUDIO ? sound : pictures)++;
        av_packet_unref(packet.get());
    }
    // 2 s are 40 packets of 50 ms; the sources' start-up takes a few.
    QVERIFY2(sound >= 30, qPrintable(QStringLiteral("%1 sound packets, %2 pictures").arg(sound).arg(pictures)));
    QVERIFY2(pictures >= 1, qPrintable(QString::number(pictures)));
}

namespace {
// A picture device that is open and sends nothing, its read blocked in the kernel: a pipe
// whose writer never writes. The sound is a generated tone.
class SilentPipeBackend : public CaptureBackend {
public:
    explicit SilentPipeBackend(const QString& pipe) : m_pipe(pipe) {}
    QStringList listDeviceLines() override { return {}; }
    int open(const QString&, const QString&, AVDictionary**, const AVIOInterruptCB&,
             std::unique_ptr<CaptureInput>& input) override
    {
        const linuxcapture::SourceSpec video{QStringLiteral("mjpeg"), m_pipe, {}};
        const linuxcapture::SourceSpec audio{QStringLiteral("lavfi"),
                                             QStringLiteral("sine=frequency=440:sample_rate=48000,arealtime"), {}};
        return linuxcapture::openJoinedInput(video, audio, input);
    }

private:
    QString m_pipe;
};
}

void TestLinuxCapture::readThatNeverReturns_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("nobody quits: the picture is lost after 2 s") << false;
    QTest::newRow("the user quits meanwhile") << true;
}

void TestLinuxCapture::readThatNeverReturns()
{
    QFETCH(bool, quit);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("video")));
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
    // Held open for writing so that opening does not wait; a few bytes let the open's probe
    // through, then nothing more comes.
    const int writer = ::open(pipe.constData(), O_RDWR | O_NONBLOCK);
    QVERIFY(writer >= 0);
    const char start[16] = {};
    QCOMPARE(::write(writer, start, sizeof start), ssize_t(sizeof start));

    CaptureBackend::install(new SilentPipeBackend(QString::fromLocal8Bit(pipe)));
    AudioVideoThread thread(QStringLiteral("video"), QStringLiteral("audio"), 640, 360, 30, false);
    CaptureCollector c(&thread);
    thread.start();
    QVERIFY(waitUntil([&] { return c.blocks.size() >= 5; }, kSlowBuild ? 30000 : 5000)); // the sound flows
    QElapsedTimer t;
    t.start();
    bool ended = false;
    if (quit) {
        thread.requestQuit();
        ended = thread.wait(kSlowBuild ? 10000 : 1500);
    } else {
        ended = thread.wait(kSlowBuild ? 30000 : 8000);
    }
    const qint64 tookMs = t.elapsed();
    QVERIFY(waitUntil([&] { return c.finishedSignals == 1; }, 2000));
    CaptureBackend::install(createPlatformCaptureBackend());
    // The reader left behind in the pipe's read ends when its writer goes.
    ::close(writer);
    QTest::qWait(300);

    QVERIFY2(ended, qPrintable(QString::number(tookMs)));
    QCOMPARE(c.pictures.size(), 0);
    QCOMPARE(c.failedSignals, 0);
    QCOMPARE(thread.failure().stage, quit ? CaptureStage::None : CaptureStage::Read);
}

QTEST_GUILESS_MAIN(TestLinuxCapture)
#include "tst_linuxcapture.moc"
