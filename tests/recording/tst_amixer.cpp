// The mixer against real files: a stereo AAC console sound and a microphone WAV of another
// format mixed into stereo AAC at the console's rate and bit rate, both tones measured;
// shorter, empty and bad second inputs; a first input that cannot be opened.
#include "RecordingTestUtil.h"

#include "recording/EncodeThread.h"
#include "recording/EncodeWriter.h"
#include "recording/MicConverter.h"
#include "recording/SoundMixer.h"
#include "recording/legacy/ffmpegAMixer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr double kConsoleHz = 440;
constexpr double kMicHz = 1500;

int openFdCount() { return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()); }

double bitRateOf(const QString& path, double seconds) { return QFileInfo(path).size() * 8.0 / seconds; }

double rms(const std::vector<float>& x, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count && i < x.size(); ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(count));
}

double db(double a, double b) { return 20 * std::log10(a / b); }
} // namespace

class TestAMixer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }
    void mixesBothTones_data();
    void mixesBothTones();
    void failures_data();
    void failures();
    void liveMixMatchesFileMix_data();
    void liveMixMatchesFileMix();
    void microphoneStartAndStall_data();
    void microphoneStartAndStall();
    void microphoneWaitsWithTheConsole_data();
    void microphoneWaitsWithTheConsole();
    void closedMicrophoneMixedToItsEnd();
};

void TestAMixer::mixesBothTones_data()
{
    QTest::addColumn<int>("consoleRate");
    QTest::addColumn<int>("micRate");
    QTest::addColumn<int>("micChannels");
    QTest::addColumn<double>("micSeconds"); // 0: header only
    QTest::newRow("mono 48 kHz microphone") << 44100 << 48000 << 1 << 3.0;
    QTest::newRow("console at 48 kHz, mono 22.05 kHz microphone") << 48000 << 22050 << 1 << 3.0;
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

    const int fds = openFdCount();
    QCOMPARE(ffmpegAMixer::mixAudio(console.toUtf8().constData(), mic.toUtf8().constData(),
                                    out.toUtf8().constData()),
             FinishError::None);
    QCOMPARE(openFdCount(), fds);

    const rt::Decoded d = rt::decodeAudio(out);
    QCOMPARE(d.result, 0);
    QCOMPARE(d.codec, AV_CODEC_ID_AAC);
    QCOMPARE(d.channels, 2);
    QCOMPARE(d.sampleRate, consoleRate);
    const double seconds = double(d.mono.size()) / consoleRate;
    QVERIFY2(std::abs(seconds - consoleSeconds) < 0.1, qPrintable(QString::number(seconds)));
    const double ratio = bitRateOf(out, seconds) / bitRateOf(console, consoleSeconds);
    QVERIFY2(ratio > 0.75 && ratio < 1.33, qPrintable(QString::number(ratio)));

    // Both tones while both inputs run; the console alone after the microphone ended.
    const size_t rate = size_t(consoleRate);
    const size_t early = rate / 4, span = rate / 2;
    const double consoleEarly = rt::goertzel(d.mono, consoleRate, kConsoleHz, early, span);
    const double micEarly = rt::goertzel(d.mono, consoleRate, kMicHz, early, span);
    const double consoleLate = rt::goertzel(d.mono, consoleRate, kConsoleHz, 2 * rate, span);
    const double micLate = rt::goertzel(d.mono, consoleRate, kMicHz, 2 * rate, span);
    const QString levels = QString("console %1/%2 mic %3/%4").arg(consoleEarly).arg(consoleLate).arg(micEarly).arg(micLate);
    QVERIFY2(consoleEarly > 0.1 && consoleLate > 0.1, qPrintable(levels));
    if (micSeconds > 0)
        QVERIFY2(micEarly > 0.1, qPrintable(levels));
    else
        QVERIFY2(micEarly < 0.01, qPrintable(levels));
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
            QFile in(mic);
            in.open(QIODevice::ReadOnly);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(in.read(20));
        }
        return path;
    };
    const QString out = dir.path() + "/temp.mix.aac";
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^" + message + "$"));
    const int fds = openFdCount();
    QCOMPARE(ffmpegAMixer::mixAudio(resolve(first).toUtf8().constData(),
                                    resolve(second).toUtf8().constData(), out.toUtf8().constData()),
             FinishError::CopyFailed);
    QCOMPARE(openFdCount(), fds);
    QVERIFY(!QFileInfo::exists(out));
}

void TestAMixer::liveMixMatchesFileMix_data()
{
    QTest::addColumn<double>("micSeconds");
    QTest::addColumn<float>("micVolume");
    QTest::addColumn<int>("micRate");
    QTest::addColumn<int>("micChannels");
    QTest::newRow("microphone all along") << 3.0 << 1.0f << 44100 << 2;
    QTest::newRow("microphone at 40 %") << 3.0 << 0.4f << 44100 << 2;
    QTest::newRow("microphone ends after 1 s") << 1.0 << 1.0f << 44100 << 2;
    QTest::newRow("mono 48 kHz microphone, converted") << 3.0 << 1.0f << 48000 << 1;
}

void TestAMixer::liveMixMatchesFileMix()
{
    // The same console sound and microphone, mixed once as the recording mixes them live and
    // once from files by amix: the levels differ by less than 1 dB, as a whole and per tone,
    // also while the console comes back to full level after the microphone ended.
    QFETCH(double, micSeconds);
    QFETCH(float, micVolume);
    QFETCH(int, micRate);
    QFETCH(int, micChannels);
    const double seconds = 3.0, consoleAmp = 0.5, micAmp = 0.5;
    const int frames = int(44100 * seconds), micFrames = int(44100 * micSeconds);
    // The microphone as its input delivers it, converted as the recorder converts it.
    MicConverter converter;
    QVERIFY(converter.open(micRate, micChannels, AV_SAMPLE_FMT_S16));
    const std::vector<uint8_t> micInput = rt::makeTone(kMicHz, micAmp, 0, int(micRate * micSeconds), micRate, micChannels);
    std::vector<int16_t> micConverted;
    QVERIFY(converter.convert(micInput.data(), int(micRate * micSeconds), micConverted) > 0);
    const int micAvailable = int(micConverted.size() / 2);
    QTemporaryDir dir;

    // From files: console AAC + microphone WAV (already at its volume, as the recorder wrote it).
    const QString console = dir.path() + "/console.aac", mic = dir.path() + "/mic.wav";
    const QString fileMix = dir.path() + "/mix.aac";
    QCOMPARE(rt::writeAacTone(console, 44100, 2, kConsoleHz, seconds, consoleAmp), 0);
    QVERIFY(rt::writeWav(mic, micRate, micChannels, kMicHz, micSeconds, micAmp * micVolume));
    QCOMPARE(ffmpegAMixer::mixAudio(console.toUtf8().constData(), mic.toUtf8().constData(),
                                    fileMix.toUtf8().constData()), FinishError::None);

    // Live: 50 ms console blocks, the microphone arriving alongside.
    EncodeThread::setVolume(1.0f);
    const QString live = dir.path() + "/live";
    {
        SoundMixer mixer;
        mixer.setMicrophoneOpen(true);
        mixer.setMicrophoneVolume(micVolume);
        EncodeWriter writer(640, 360, 30, live);
        QCOMPARE(writer.openResult(), WriterError::None);
        std::vector<float> out(size_t(SoundBlock::kFrames) * 2);
        for (int at = 0; at < frames; at += SoundBlock::kFrames) {
            const int n = std::min(SoundBlock::kFrames, frames - at);
            const int m = std::max(0, std::min(n, micAvailable - at));
            if (m > 0)
                mixer.addMicrophone(micConverted.data() + size_t(at) * 2, m);
            if (at + n >= micFrames)
                mixer.setMicrophoneOpen(false);
            const std::vector<uint8_t> pcm = rt::makeTone(kConsoleHz, consoleAmp, at, n);
            mixer.mix(reinterpret_cast<const int16_t*>(pcm.data()), n, 1.0f, out.data());
            QCOMPARE(writer.encodeSound(out.data(), n), WriterError::None);
        }
        writer.close_output();
    }

    const rt::Decoded a = rt::decodeAudio(live + ".mp4");
    const rt::Decoded b = rt::decodeAudio(fileMix);
    QCOMPARE(a.result, 0);
    QCOMPARE(b.result, 0);
    // Stretches while both run, and (when the microphone ends) through the transition.
    const std::vector<std::pair<double, double>> spans =
        micSeconds < seconds ? std::vector<std::pair<double, double>>{{0.25, 0.5}, {1.5, 0.5}, {2.2, 0.5}}
                             : std::vector<std::pair<double, double>>{{0.25, 1.0}, {1.5, 1.0}};
    for (const auto& span : spans) {
        const size_t from = size_t(span.first * 44100), count = size_t(span.second * 44100);
        const double whole = db(rms(a.mono, from, count), rms(b.mono, from, count));
        const double con = db(rt::goertzel(a.mono, 44100, kConsoleHz, from, count),
                              rt::goertzel(b.mono, 44100, kConsoleHz, from, count));
        const QString what = QString("at %1 s: %2 dB, console %3 dB").arg(span.first).arg(whole).arg(con);
        QVERIFY2(std::abs(whole) < 1.0 && std::abs(con) < 1.0, qPrintable(what));
        if (span.first + span.second < micSeconds) {
            const double m = db(rt::goertzel(a.mono, 44100, kMicHz, from, count),
                                rt::goertzel(b.mono, 44100, kMicHz, from, count));
            QVERIFY2(std::abs(m) < 1.0, qPrintable(what + QString(", microphone %1 dB").arg(m)));
        }
    }
}

void TestAMixer::microphoneStartAndStall_data()
{
    QTest::addColumn<int>("firstSoundMs"); // -1: never
    QTest::addColumn<int>("silenceAfterMs"); // the microphone's silence after its first sound; -1: none
    QTest::addColumn<int>("mixedMs");
    QTest::addColumn<bool>("stillOpen");
    QTest::newRow("slow start is not a stall") << 3000 << -1 << 3500 << true;
    QTest::newRow("never delivers: ended after the start grace") << -1 << -1 << 5500 << false;
    QTest::newRow("stops after delivering: ended after a second") << 0 << 200 << 1500 << false;
    QTest::newRow("short gap after delivering") << 0 << 200 << 800 << true;
}

// The microphone's first sound may take seconds after it opened; only a microphone that has
// delivered and then goes quiet for a second is taken as stopped.
void TestAMixer::microphoneStartAndStall()
{
    QFETCH(int, firstSoundMs);
    QFETCH(int, silenceAfterMs);
    QFETCH(int, mixedMs);
    QFETCH(bool, stillOpen);
    SoundMixer mixer;
    mixer.setMicrophoneOpen(true);
    constexpr int kBlock = SoundBlock::kFrames;
    const std::vector<int16_t> console(size_t(kBlock) * 2, 0), mic(size_t(kBlock) * 2, 1000);
    std::vector<float> out(size_t(kBlock) * 2);
    for (int atMs = 0; atMs < mixedMs; atMs += 50) {
        const bool delivering = firstSoundMs >= 0 && atMs >= firstSoundMs
                                && (silenceAfterMs < 0 || atMs < firstSoundMs + silenceAfterMs);
        if (delivering)
            mixer.addMicrophone(mic.data(), kBlock);
        mixer.mix(console.data(), kBlock, 1.0f, out.data());
    }
    QCOMPARE(mixer.microphoneOpen(), stillOpen);
}

void TestAMixer::microphoneWaitsWithTheConsole_data()
{
    // Console sound handed to the encode thread and not mixed yet (its start, a busy stretch),
    // the microphone delivered meanwhile, console sound the file leaves out; what stays queued.
    QTest::addColumn<int>("consoleWaitingMs");
    QTest::addColumn<int>("deliveredMs");
    QTest::addColumn<int>("skippedMs");
    QTest::addColumn<int>("keptMs");
    QTest::newRow("no console waiting: half a second ahead at most") << 0 << 2000 << 0 << 500;
    QTest::newRow("console waiting: its microphone sound is kept") << 2000 << 2000 << 0 << 2000;
    QTest::newRow("more microphone than console: half a second beyond it") << 1000 << 2000 << 0 << 1500;
    QTest::newRow("console left out: the microphone's same time goes with it") << 2000 << 2000 << 300 << 1700;
    QTest::newRow("far behind: held up to its bound") << 15000 << 15000 << 0 << 11000;
}

// The encoder opening late or falling behind keeps console sound queued; the microphone sound
// of the same time must wait with it, not be dropped as if the microphone ran ahead.
void TestAMixer::microphoneWaitsWithTheConsole()
{
    QFETCH(int, consoleWaitingMs);
    QFETCH(int, deliveredMs);
    QFETCH(int, skippedMs);
    QFETCH(int, keptMs);
    constexpr int kBlock = SoundBlock::kFrames;
    SoundMixer mixer;
    mixer.setMicrophoneOpen(true);
    // Sample i of the microphone carries i % 30000, so what is mixed tells where it came from.
    std::vector<int16_t> mic(size_t(kBlock) * 2);
    int delivered = 0, queuedConsole = 0;
    const int consoleBlocks = consoleWaitingMs / 50, micBlocks = deliveredMs / 50;
    for (int b = 0; b < std::max(consoleBlocks, micBlocks); ++b) {
        if (b < consoleBlocks) {
            mixer.consoleQueued(kBlock);
            queuedConsole += kBlock;
        }
        if (b < micBlocks) {
            for (int i = 0; i < kBlock; ++i)
                mic[size_t(2 * i)] = mic[size_t(2 * i + 1)] = int16_t((delivered + i) % 30000);
            mixer.addMicrophone(mic.data(), kBlock);
            delivered += kBlock;
        }
    }
    mixer.skip(skippedMs / 50 * kBlock);
    QCOMPARE(mixer.queuedMicrophoneFrames(), keptMs / 50 * kBlock);

    // What is kept is the newest, mixed in order at half level beside a silent console.
    const std::vector<int16_t> console(size_t(kBlock) * 2, 0);
    std::vector<float> out(size_t(kBlock) * 2);
    mixer.mix(console.data(), kBlock, 1.0f, out.data());
    const int first = delivered - keptMs / 50 * kBlock;
    for (int i : {0, kBlock - 1})
        QCOMPARE(qRound(out[size_t(2 * i)] * 2 * 32768), (first + i) % 30000);
}

// A microphone closed with its sound still queued (the encoder behind) is mixed to its last
// frame at half level; the console's return to full level starts only there, as amix's does
// at the end of its input.
void TestAMixer::closedMicrophoneMixedToItsEnd()
{
    constexpr int kBlock = SoundBlock::kFrames;
    SoundMixer mixer;
    mixer.setMicrophoneOpen(true);
    const std::vector<int16_t> mic(size_t(kBlock) * 2, 1000), console(size_t(kBlock) * 2, 2000);
    for (int b = 0; b < 10; ++b) {
        mixer.consoleQueued(kBlock);
        mixer.addMicrophone(mic.data(), kBlock);
    }
    mixer.setMicrophoneOpen(false);
    std::vector<float> out(size_t(kBlock) * 2);
    for (int b = 0; b < 10; ++b) {
        mixer.mix(console.data(), kBlock, 1.0f, out.data());
        QCOMPARE(qRound(out[size_t(2 * (kBlock - 1))] * 32768), 1500); // (2000 + 1000) / 2
    }
    QCOMPARE(mixer.queuedMicrophoneFrames(), 0);
    mixer.mix(console.data(), kBlock, 1.0f, out.data());
    const float after = out[size_t(2 * (kBlock - 1))] * 32768;
    QVERIFY2(after > 1000 && after < 1100, qPrintable(QString::number(after))); // 2000 / 1.975
}

QTEST_GUILESS_MAIN(TestAMixer)
#include "tst_amixer.moc"
