// Finding the dongle: the choice rules on listing lines, the capture and cleaning of FFmpeg's
// log lines on recorded DirectShow listings (both the fragment-per-call shape of FFmpeg 5 and
// the line-per-call shape of FFmpeg 4), and one listing through the simulated back end.
#include "capture/CaptureBackend.h"
#include "capture/DeviceDiscovery.h"
#include "capture/DeviceLogCapture.h"
#include "capture/sim/SimulatedDongle.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QtTest>
#include <thread>

namespace {

// Drives device discovery at three levels. Hand-written lines go straight to
// chooseCaptureDevices(), single log calls go through devicelog::cleanLine(), and whole listings
// are replayed with av_log() between beginCapture() and endCapture(), whose lines then feed the
// same choice rules. The last test calls listCaptureDevices() on the simulated dongle, so no
// hardware is needed. The capture tests share FFmpeg's process-wide log callback and the simulated
// test sets the dongle's global state, so both are put back after use.
QString clean(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // cleanLine() consumes args while formatting, so the list is read once here and ended before
    // the result is returned.
    const QString line = devicelog::cleanLine(format, args);
    va_end(args);
    return line;
}

// What FFmpeg 5's dshow input logs per device: the quoted name, the media types and the
// closing bracket as separate calls, then the device path.
void logDevice5(const char* name, const char* type, const char* path)
{
    // A captured line stands for one av_log() call, not for one line of text, so a device logged
    // this way yields five entries: name, "(video", ")", an empty string and the alternative name.
    av_log(nullptr, AV_LOG_INFO, "\"%s\"", name);
    av_log(nullptr, AV_LOG_INFO, " (%s", type);
    av_log(nullptr, AV_LOG_INFO, ")");
    av_log(nullptr, AV_LOG_INFO, "\n");
    av_log(nullptr, AV_LOG_INFO, "  Alternative name \"%s\"\n", path);
}

// These paths hold neither the product name nor "USB Video" in that case, so in the replayed
// FFmpeg 5 listing only the friendly names can decide the choice.
const char* kUsbVideoPath = "@device_pnp_\\\\?\\usb#vid_534d&pid_2109&mi_00#7&2f7f4ee9&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
const char* kWebcamPath = "@device_pnp_\\\\?\\usb#vid_0c45&pid_6a10&mi_00#6&1b2c3d4e&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
const char* kMicPath = "@device_cm_{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\wave_{5E1F4B32-1D77-4B0C-9F0A-2E8C8D6B9A11}";
const char* kUsbAudioPath = "@device_cm_{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\wave_{9B3C2E5F-4A61-4F7D-8E2B-7C1D0A9E6F32}";

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name without the suffix.
class TestDeviceDiscovery : public QObject {
    Q_OBJECT
private slots:
    void choiceRules_data();
    void choiceRules();
    void cleanLine();
    void ffmpeg5Listing();
    void ffmpeg4Listing();
    void linesFromOtherThreadsAreCaptured();
    void simulatedListing_data();
    void simulatedListing();
};

void TestDeviceDiscovery::choiceRules_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("audio");

    const QString alt = QStringLiteral("Alternative name @device_pnp_\\\\?\\usb#vid_534d&pid_2109");
    // "dummy" is the result for a side without a match. The word "Audio" alone, as in the
    // microphone's name, is not enough to be chosen.
    QTest::newRow("nothing connected") << QStringList{"Integrated Webcam", "(video", ")", "", alt,
                                                      "Microphone Array (Realtek(R) Audio)", "(audio", ")"}
                                       << "dummy" << "dummy";
    QTest::newRow("empty listing") << QStringList{} << "dummy" << "dummy";
    QTest::newRow("only the video endpoint") << QStringList{"USB Video", "(video", ")", "", alt}
                                             << "USB Video" << "dummy";
    QTest::newRow("two USB Video devices: the later wins")
        << QStringList{"USB Video", alt, "Capture USB Video 2", alt, "Digital Audio Interface (USB Digital Audio)"}
        << "Capture USB Video 2" << "Digital Audio Interface (USB Digital Audio)";
    // A product line can serve both sides: it fills the video name until "USB Video" replaces it,
    // and stays as the audio name because no later line matches audio.
    QTest::newRow("product line before USB Video")
        << QStringList{"Zevrin Capture", alt, "USB Video", alt} << "USB Video" << "Zevrin Capture";
    QTest::newRow("product line then a later audio match")
        << QStringList{"Zevrin Capture", "USB Video", "Digital Audio Interface (USB Digital Audio)"}
        << "USB Video" << "Digital Audio Interface (USB Digital Audio)";
    // The alternative names contain the product word too, yet must not be chosen. Otherwise the
    // last line would replace "Zevrin HDMI Audio" as the audio name.
    QTest::newRow("product listed as video and audio device")
        << QStringList{"Zevrin HDMI", "Alternative name @device_pnp_\\\\?\\usb#vid_1d6b#Zevrin#{65e8773d}",
                       "Microphone Array", "Zevrin HDMI Audio",
                       "Alternative name @device_cm_{33D9A762}\\Zevrin_wave"}
        << "Zevrin HDMI" << "Zevrin HDMI Audio";
    // Video keeps "Zevrin A" because it is already set, while audio moves on to the later "Zevrin
    // B".
    QTest::newRow("only the first product line is taken for video")
        << QStringList{"Zevrin A", "Zevrin B"} << "Zevrin A" << "Zevrin B";
    QTest::newRow("matching is case-sensitive")
        << QStringList{"usb video", "usb digital audio", "ZEVRIN"} << "dummy" << "dummy";
    QTest::newRow("the last audio match wins")
        << QStringList{"USB Digital Audio", "Line In (USB Digital Audio)"} << "dummy" << "Line In (USB Digital Audio)";
}

void TestDeviceDiscovery::choiceRules()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, video);
    QFETCH(QString, audio);
    const CaptureDeviceNames names = chooseCaptureDevices(lines);
    QCOMPARE(names.video, video);
    QCOMPARE(names.audio, audio);
}

void TestDeviceDiscovery::cleanLine()
{
    QCOMPARE(clean("  \"%s\" \n", "USB Video"), QStringLiteral("USB Video"));
    // Quotes inside the name are dropped as well as the enclosing pair, so the cleaned name can
    // differ from the one the device reports.
    QCOMPARE(clean("\"%s\"", "Cam \"Pro\" USB Video"), QStringLiteral("Cam Pro USB Video"));
    QCOMPARE(clean("\"%s\"", "擷取卡 USB Video"), QStringLiteral("擷取卡 USB Video"));
    QCOMPARE(clean("\n"), QString());
    // Longer output is cut at 255 bytes.
    const QByteArray longName(300, 'a');
    QCOMPARE(clean("%s", longName.constData()), QString(255, QLatin1Char('a')));
    const QByteArray tail = QByteArray(250, 'b') + "USB Video";
    // The cut can break a match: 250 filler bytes leave room for 5 more, so "USB Video" ends as
    // "USB V" and the line no longer contains the text the video rule looks for.
    QCOMPARE(clean("%s", tail.constData()), QString(250, QLatin1Char('b')) + QStringLiteral("USB V"));
}

void TestDeviceDiscovery::ffmpeg5Listing()
{
    // Capture must be running before the first av_log() call, since the indexes checked below
    // count from the first fragment.
    devicelog::beginCapture();
    logDevice5("Integrated Webcam", "video", kWebcamPath);
    logDevice5("USB Video", "video", kUsbVideoPath);
    logDevice5("Microphone Array (Realtek(R) Audio)", "audio", kMicPath);
    logDevice5("Digital Audio Interface (USB Digital Audio)", "audio", kUsbAudioPath);
    const QStringList lines = devicelog::endCapture();
    // FFmpeg's default callback is put back before the checks because a failing QCOMPARE returns
    // from the function at once and would skip this step.
    av_log_set_callback(av_log_default_callback);

    // Four devices at five calls each give 20 entries. The second device therefore starts at index
    // 5, with its media type at 6 and its path at 9; the empty entry at 8 for the bare newline has
    // to be kept for these positions to hold.
    QCOMPARE(lines.size(), 20);
    QCOMPARE(lines.at(5), QStringLiteral("USB Video"));
    QCOMPARE(lines.at(6), QStringLiteral("(video"));
    QCOMPARE(lines.at(9), QStringLiteral("Alternative name ") + QString::fromUtf8(kUsbVideoPath));
    const CaptureDeviceNames names = chooseCaptureDevices(lines);
    QCOMPARE(names.video, QStringLiteral("USB Video"));
    QCOMPARE(names.audio, QStringLiteral("Digital Audio Interface (USB Digital Audio)"));
}

void TestDeviceDiscovery::ffmpeg4Listing()
{
    devicelog::beginCapture();
    av_log(nullptr, AV_LOG_INFO, "DirectShow video devices (some may be both video and audio devices)\n");
    av_log(nullptr, AV_LOG_INFO, " \"%s\"\n", "USB Video");
    av_log(nullptr, AV_LOG_INFO, "    Alternative name \"%s\"\n", kUsbVideoPath);
    av_log(nullptr, AV_LOG_INFO, " \"%s\"\n", "Zevrin 4K Capture");
    av_log(nullptr, AV_LOG_INFO, "    Alternative name \"%s\"\n", "@device_pnp_\\\\?\\usb#vid_2e7e#Zevrin#{65e8773d}");
    av_log(nullptr, AV_LOG_INFO, "DirectShow audio devices\n");
    av_log(nullptr, AV_LOG_INFO, " \"%s\"\n", "Zevrin 4K Capture Audio");
    av_log(nullptr, AV_LOG_INFO, "    Alternative name \"%s\"\n", "@device_cm_{33D9A762}\\wave_Zevrin");
    const QStringList lines = devicelog::endCapture();
    av_log_set_callback(av_log_default_callback);

    // One entry per call, the two section headings included: 2 headings and 3 devices with 2 lines
    // each make 8.
    QCOMPARE(lines.size(), 8);
    const CaptureDeviceNames names = chooseCaptureDevices(lines);
    // The product's video line comes after a "USB Video" line: the video choice stays.
    QCOMPARE(names.video, QStringLiteral("USB Video"));
    // "Zevrin 4K Capture" also qualifies as audio at first, then the later "Zevrin 4K Capture
    // Audio" replaces it.
    QCOMPARE(names.audio, QStringLiteral("Zevrin 4K Capture Audio"));
}

void TestDeviceDiscovery::linesFromOtherThreadsAreCaptured()
{
    devicelog::beginCapture();
    // FFmpeg calls the log callback on whichever thread logs, so the two loops append to the same
    // capture concurrently.
    std::thread other([] {
        for (int i = 0; i < 200; ++i)
            av_log(nullptr, AV_LOG_INFO, "\"other %d\"\n", i);
    });
    for (int i = 0; i < 200; ++i)
        av_log(nullptr, AV_LOG_INFO, "\"main %d\"\n", i);
    // Joining before endCapture() guarantees that all 200 lines of the other thread have been
    // logged while the capture was still open.
    other.join();
    const QStringList lines = devicelog::endCapture();
    av_log_set_callback(av_log_default_callback);
    // The threads may interleave in any order, so the checks cover the total and the presence of
    // lines, not their positions. A lost or doubled line would change the 400.
    QCOMPARE(lines.size(), 400);
    QVERIFY(lines.contains(QStringLiteral("other 199")));
    QVERIFY(lines.contains(QStringLiteral("main 0")));
}

void TestDeviceDiscovery::simulatedListing_data()
{
    QTest::addColumn<bool>("plugged");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("audio");
    QTest::newRow("plugged") << true << false << "USB Video" << "USB Digital Audio";
    // The dongle counts as plugged in here but the listing returns no devices, which must give the
    // same names as an unplugged one.
    QTest::newRow("listing finds nothing") << true << true << "dummy" << "dummy";
    QTest::newRow("unplugged") << false << false << "dummy" << "dummy";
}

void TestDeviceDiscovery::simulatedListing()
{
    QFETCH(bool, plugged);
    QFETCH(bool, empty);
    QFETCH(QString, video);
    QFETCH(QString, audio);
    sim::install();
    sim::setPlugged(plugged);
    sim::setListingEmpty(empty);
    // Qt Test fails the row if an expected message does not arrive, so these two calls also check
    // the debug output. They must precede the listing and match its text exactly, for example
    // videoDeviceName = "USB Video" with the quotes.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("videoDeviceName = \"%1\"").arg(video)));
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("audioDeviceName = \"%1\"").arg(audio)));
    const CaptureDeviceNames names = listCaptureDevices();
    QCOMPARE(names.video, video);
    QCOMPARE(names.audio, audio);
    // The simulated state outlives the row, so it goes back to a plugged dongle with a filled
    // listing.
    sim::setPlugged(true);
    sim::setListingEmpty(false);
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc include below it
// is required because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestDeviceDiscovery)
#include "tst_devicediscovery.moc"
