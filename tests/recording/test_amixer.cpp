// The mixer against real files: a stereo AAC console sound and a microphone WAV of another
// format mixed into stereo AAC at the console's rate and bit rate, both tones measured;
// shorter, empty and bad second inputs; a first input that cannot be opened.
#include "RecordingTestUtil.h"

#include "recording/ffmpegAMixer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Both tones make whole cycles in the half-second window used below (220 and 750), so neither
// leaks into the other's Goertzel reading.
constexpr double kConsoleHz = 440;
constexpr double kMicHz = 1500;

// Lists /proc/self/fd, so it needs Linux. The listing may count a descriptor of its own, so only
// the difference between two calls means anything.
int openFdCount() { return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()); }

// Average over the whole file, container bytes included; seconds must not be 0.
double bitRateOf(const QString& path, double seconds) { return QFileInfo(path).size() * 8.0 / seconds; }
} // namespace

class TestAMixer : public QObject {
    Q_OBJECT
private slots:
    // Silences FFmpeg's own log only; the message that failures() expects arrives through Qt's
    // handler.
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }
    void mixesBothTones_data();
    void mixesBothTones();
    void failures_data();
    void failures();
};

void TestAMixer::mixesBothTones_data()
{
    QTest::addColumn<int>("consoleRate");
    QTest::addColumn<int>("micRate");
    QTest::addColumn<int>("micChannels");
    QTest::addColumn<double>("micSeconds"); // 0: header only
    QTest::newRow("mono 48 kHz microphone") << 44100 << 48000 << 1 << 3.0;
    QTest::newRow("console at 48 kHz, mono 22.05 kHz microphone") << 48000 << 22050 << 1 << 3.0;
    // Ends at 1 s: heard in the early window (0.25 to 0.75 s), gone by the late one (2 to 2.5 s).
    QTest::newRow("shorter microphone") << 44100 << 48000 << 1 << 1.0;
    QTest::newRow("header-only microphone") << 44100 << 48000 << 1 << 0.0;
    QTest::newRow("stereo 44.1 kHz microphone") << 44100 << 44100 << 2 << 3.0;
}

void TestAMixer::mixesBothTones()
{
    QFETCH(int, consoleRate);
    QFETCH(int, micRate);
    QFETCH(int, micChannels);
    QFETCH(double, micSeconds);
    const double consoleSeconds = 3.0;
    QTemporaryDir dir;
    const QString console = dir.path() + "/temp.aac";
    const QString mic = dir.path() + "/temp.wav";
    const QString out = dir.path() + "/temp.mix.aac";
    QCOMPARE(rt::writeAacTone(console, consoleRate, 2, kConsoleHz, consoleSeconds, 0.5), 0);
    QVERIFY(rt::writeWav(mic, micRate, micChannels, kMicHz, micSeconds, 0.5));

    // Taken after the helpers have closed the input files, so a higher count after the mix means
    // mixAudio left something open.
    const int fds = openFdCount();
    QCOMPARE(ffmpegAMixer::mixAudio(console.toUtf8().constData(), mic.toUtf8().constData(),
                                    out.toUtf8().constData()),
             0);
    QCOMPARE(openFdCount(), fds);

    const rt::Decoded d = rt::decodeAudio(out);
    QCOMPARE(d.result, 0);
    QCOMPARE(d.codec, AV_CODEC_ID_AAC);
    QCOMPARE(d.channels, 2);
    QCOMPARE(d.sampleRate, consoleRate);
    // mono holds one value per sample frame, whatever the channel count, so dividing by the rate
    // gives seconds.
    const double seconds = double(d.mono.size()) / consoleRate;
    // AAC codes whole frames and may pad the ends; 0.1 s at 44100 Hz is about four frames of 1024
    // samples.
    QVERIFY2(std::abs(seconds - consoleSeconds) < 0.1, qPrintable(QString::number(seconds)));
    const double ratio = bitRateOf(out, seconds) / bitRateOf(console, consoleSeconds);
    QVERIFY2(ratio > 0.75 && ratio < 1.33, qPrintable(QString::number(ratio)));

    // Both tones while both inputs run; the console alone after the microphone ended.
    const size_t rate = size_t(consoleRate);
    // At 44100 Hz the early window starts at sample 11025 and spans 22050.
    const size_t early = rate / 4, span = rate / 2;
    const double consoleEarly = rt::goertzel(d.mono, consoleRate, kConsoleHz, early, span);
    const double micEarly = rt::goertzel(d.mono, consoleRate, kMicHz, early, span);
    // Ends at 2.5 s, inside the 3 s console sound. The length check above matters here, as
    // goertzel() quietly shortens a window that runs past the end.
    const double consoleLate = rt::goertzel(d.mono, consoleRate, kConsoleHz, 2 * rate, span);
    const double micLate = rt::goertzel(d.mono, consoleRate, kMicHz, 2 * rate, span);
    const QString levels = QString("console %1/%2 mic %3/%4").arg(consoleEarly).arg(consoleLate).arg(micEarly).arg(micLate);
    // The inputs peak at 0.5; the 0.1 limit leaves the mixer room to lower each level.
    QVERIFY2(consoleEarly > 0.1 && consoleLate > 0.1, qPrintable(levels));
    if (micSeconds > 0)
        QVERIFY2(micEarly > 0.1, qPrintable(levels));
    else
        QVERIFY2(micEarly < 0.01, qPrintable(levels));
    // True for the 1 s and header-only rows, whose microphone is over before the late window
    // starts.
    if (micSeconds < 2.0)
        QVERIFY2(micLate < 0.01, qPrintable(levels));
    else
        QVERIFY2(micLate > 0.1, qPrintable(levels));
}

void TestAMixer::failures_data()
{
    QTest::addColumn<QString>("first");  // "console" = a good AAC file
    QTest::addColumn<QString>("second"); // "mic" = a good WAV file
    QTest::addColumn<QString>("message");
    QTest::newRow("first missing") << "missing.aac" << "mic" << "ffmpegBSupport: Could not open input file .*";
    QTest::newRow("first is a folder") << "folder" << "mic" << "ffmpegBSupport: Could not open input file .*";
    // Any of three opening steps may reject the damaged bytes, so the pattern accepts each one's
    // message.
    QTest::newRow("second damaged") << "console" << "junk.wav" << "ffmpegBSupport: (Could not open input file|Could not open find stream info|Cannot find an audio stream).*";
    QTest::newRow("second truncated to 20 bytes") << "console" << "short.wav" << "ffmpegBSupport: (Could not open input file|Could not open find stream info|Cannot find an audio stream).*";
}

void TestAMixer::failures()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString console = dir.path() + "/console.aac";
    const QString mic = dir.path() + "/mic wav ü.wav";
    QCOMPARE(rt::writeAacTone(console, 44100, 2, kConsoleHz, 1.0), 0);
    QVERIFY(rt::writeWav(mic, 48000, 1, kMicHz, 1.0));
    // Turns a row's name into a path and creates the bad input on demand. A name without a branch,
    // such as missing.aac, gets a path where nothing exists.
    auto resolve = [&](const QString& name) {
        if (name == "console")
            return console;
        if (name == "mic")
            return mic;
        const QString path = dir.path() + "/" + name;
        if (name == "folder")
            QDir().mkpath(path);
        else if (name == "junk.wav") {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(4000, '\x5a'));
        } else if (name == "short.wav") {
            // 20 bytes end just after the length field of the fmt chunk, before the format values.
            // Both files close at the end of this block, so the bytes are written before the path
            // is returned.
            QFile in(mic);
            in.open(QIODevice::ReadOnly);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(in.read(20));
        }
        return path;
    };
    const QString out = dir.path() + "/temp.mix.aac";
    // Must be set before the call; the test also fails if the message never comes.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^" + message + "$"));
    const int fds = openFdCount();
    // The toUtf8() temporaries live until the whole comparison is evaluated, so the pointers stay
    // valid during the mix.
    QCOMPARE(ffmpegAMixer::mixAudio(resolve(first).toUtf8().constData(),
                                    resolve(second).toUtf8().constData(), out.toUtf8().constData()),
             -12);
    QCOMPARE(openFdCount(), fds);
    // A failed mix must leave no output file behind, whichever input was bad.
    QVERIFY(!QFileInfo::exists(out));
}

QTEST_GUILESS_MAIN(TestAMixer)
#include "test_amixer.moc"
