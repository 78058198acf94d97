// The console's sound is actually heard: the capture thread plays the simulated dongle's tone
// through SDL into the test run's sound server, and the virtual speaker's monitor carries it
// at the volume set (128 full, 64 half, 0 silent), and without a gap over a record click.
// Needs the sound server of the test run.
#include "CaptureTestSupport.h"

#include "capture/sim/SimPictures.h"
#include "capture/sim/SimulatedDongle.h"
#include "recording/EncodeThread.h"
#include "recording/RecordingSession.h"

#include <QProcess>
#include <QtTest>
#include <algorithm>
#include <cmath>

namespace {

// Amplitude of the frequency component in the left channel of interleaved stereo.
double toneAmplitude(const std::vector<int16_t>& stereo, size_t firstFrame, double frequency, int rate)
{
    const size_t frames = stereo.size() / 2;
    if (frames <= firstFrame)
        return 0;
    const double w = 2.0 * M_PI * frequency / rate;
    double re = 0, im = 0;
    for (size_t i = firstFrame; i < frames; ++i) {
        const double x = stereo[2 * i];
        re += x * std::cos(w * double(i));
        im -= x * std::sin(w * double(i));
    }
    return 2.0 * std::sqrt(re * re + im * im) / double(frames - firstFrame);
}

// The frequency's level in each 50 ms window from firstFrame on.
std::vector<double> windowAmplitudes(const std::vector<int16_t>& stereo, size_t firstFrame, double frequency, int rate)
{
    const size_t window = size_t(rate) / 20;
    std::vector<double> levels;
    for (size_t start = firstFrame; start + window <= stereo.size() / 2; start += window) {
        std::vector<int16_t> part(stereo.begin() + std::ptrdiff_t(2 * start),
                                  stereo.begin() + std::ptrdiff_t(2 * (start + window)));
        levels.push_back(toneAmplitude(part, 0, frequency, rate));
    }
    return levels;
}

// The tone's level where it sounds: the median over 50 ms windows, so that a few late blocks
// on a busy machine (heard as short gaps) do not change the measured level.
double medianWindowAmplitude(const std::vector<int16_t>& stereo, size_t firstFrame, double frequency, int rate,
                             double* gapShare)
{
    std::vector<double> levels = windowAmplitudes(stereo, firstFrame, frequency, rate);
    if (levels.empty())
        return 0;
    size_t gaps = 0;
    for (double level : levels)
        gaps += level < 50 ? 1 : 0;
    *gapShare = double(gaps) / double(levels.size());
    std::nth_element(levels.begin(), levels.begin() + std::ptrdiff_t(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

} // namespace

class TestLiveAudio : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qgetenv("ZEVRIN_TEST_PULSE") != "1")
            QSKIP("needs the test run's sound server (scripts/with-test-env.sh)");
        qunsetenv("SDL_AUDIODRIVER");
        sim::install();
    }
    void toneIsHeardAtTheVolumeSet_data();
    void toneIsHeardAtTheVolumeSet();
    void noGapAtARecordClick();
};

void TestLiveAudio::toneIsHeardAtTheVolumeSet_data()
{
    QTest::addColumn<int>("volume");
    QTest::newRow("full") << 128;
    QTest::newRow("half") << 64;
    QTest::newRow("silent") << 0;
}

void TestLiveAudio::toneIsHeardAtTheVolumeSet()
{
    QFETCH(int, volume);
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1280, 720, 60,
                            CaptureRun::create(false, volume));
    CaptureCollector c(&thread);
    thread.start();
    QVERIFY(waitUntil([&] { return c.blocks.size() >= 10; }, 5000));
    QCOMPARE(c.failedSignals, 0);

    const int rate = 44100;
    QProcess recorder;
    QVERIFY(startSpeakerRecorder(recorder));
    // Two seconds of sound after the first one, however late the server starts the stream.
    QByteArray raw;
    const int wantedBytes = 3 * rate * 4;
    waitUntil([&] {
        raw += recorder.readAllStandardOutput();
        return raw.size() >= wantedBytes;
    }, 10000);
    recorder.terminate();
    QVERIFY(recorder.waitForFinished(sanitized::eventMs()));
    raw += recorder.readAllStandardOutput();
    QVERIFY(stopAndWait(thread, c));
    std::vector<int16_t> pcm(size_t(raw.size()) / 2);
    std::memcpy(pcm.data(), raw.constData(), pcm.size() * 2);
    // Skip the first second: the server may start the new stream late.
    const size_t skip = size_t(rate);
    QVERIFY2(pcm.size() / 2 > skip + size_t(rate), qPrintable(QString::number(pcm.size() / 2)));

    double gapShare = 0;
    const double tone = medianWindowAmplitude(pcm, skip, 440.0, rate, &gapShare);
    const double expected = sim::kToneAmplitude * volume / 128.0;
    qDebug("440 Hz amplitude %.1f, expected %.1f; silent windows %.0f %%", tone, expected, gapShare * 100);
    if (volume == 0) {
        QVERIFY2(tone < 20, qPrintable(QString::number(tone)));
        int16_t peak = 0;
        for (size_t i = 2 * skip; i < pcm.size(); ++i)
            peak = std::max<int16_t>(peak, int16_t(std::abs(pcm[i])));
        QVERIFY2(peak < 50, qPrintable(QString::number(peak)));
    } else {
        // A sanitized capture thread can fall behind real time: the sound then has gaps and
        // the median level drops with them. The level and the gaps are checked in normal builds.
        TIMING_VERIFY2(std::abs(tone - expected) < expected * 0.2, qPrintable(QString::number(tone)));
        TIMING_VERIFY2(gapShare < 0.5, qPrintable(QString::number(gapShare)));
        // The once-a-second beep is there too, at the volume set: at its level in some window,
        // at least a quarter of it where a gap cut every window short (gaps only lower a level).
        // Measured per window: over the whole span a gap shifts one beep's phase against the
        // next's, and their sum cancels.
        const double beepExpected = sim::kBeepAmplitude * volume / 128.0;
        const std::vector<double> beep = windowAmplitudes(pcm, skip, 1000.0, rate);
        const double beepPeak = beep.empty() ? 0 : *std::max_element(beep.begin(), beep.end());
        qDebug("1 kHz beep %.1f at its loudest, expected %.1f", beepPeak, beepExpected);
        QVERIFY2(beepPeak > beepExpected / 4 && beepPeak < beepExpected * 1.2,
                 qPrintable(QStringLiteral("beep %1, expected %2").arg(beepPeak).arg(beepExpected)));
    }
}

void TestLiveAudio::noGapAtARecordClick()
{
    // A recording starts and stops while the speaker plays: the speaker's blocks go on one
    // after the other (the click once left it silent for a quarter of a second).
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1280, 720, 30, false);
    CaptureCollector c(&thread);
    thread.start();
    QVERIFY(waitUntil([&] { return c.pictures.size() >= 10 && c.blocks.size() >= 10; }, 5000));

    const int rate = 44100;
    QProcess recorder;
    QVERIFY(startSpeakerRecorder(recorder));
    QByteArray raw;
    const auto recordUntil = [&](int bytes) {
        return waitUntil([&] {
            raw += recorder.readAllStandardOutput();
            return raw.size() >= bytes;
        }, 10000);
    };
    // A second for the stream to start, a second before the click, two seconds of recording.
    QVERIFY(recordUntil(2 * rate * 4));
    const size_t clickFrame = size_t(raw.size()) / 4;
    RecordingSession session;
    QVERIFY(session.start(&thread, 1280, 720, 30, QDir::temp().filePath(QStringLiteral("record-click.mp4"))));
    QVERIFY(recordUntil(4 * rate * 4));
    session.stop(RecordingSession::StopReason::User);
    QVERIFY(recordUntil(5 * rate * 4));
    recorder.terminate();
    QVERIFY(recorder.waitForFinished(sanitized::eventMs()));
    QVERIFY(waitUntil([&] { return session.encoder()->isFinished(); }, 30000));
    session.endOnScreen();
    QVERIFY(stopAndWait(thread, c));

    // The longest run of silent 10 ms windows from the first second on (the tone never pauses).
    const auto* pcm = reinterpret_cast<const int16_t*>(raw.constData());
    const size_t frames = size_t(raw.size()) / 4;
    const size_t window = size_t(rate) / 100;
    int run = 0, longest = 0;
    size_t longestEnd = 0;
    for (size_t start = size_t(rate); start + window <= frames; start += window) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i)
            sum += double(pcm[2 * i]) * pcm[2 * i];
        const bool silent = std::sqrt(sum / double(window)) < sim::kToneAmplitude / 8.0;
        run = silent ? run + 1 : 0;
        if (run > longest) {
            longest = run;
            longestEnd = start + window;
        }
    }
    const QString where = QStringLiteral("longest silence %1 ms, ending %2 ms after the click")
                              .arg(longest * 10).arg((qint64(longestEnd) - qint64(clickFrame)) * 1000 / rate);
    qInfo("%s", qPrintable(where));
    // One late block on a busy machine is a gap of 50 ms; the click's fault was 250 ms.
    QVERIFY2(longest * 10 < 200, qPrintable(where));
    TIMING_VERIFY2(longest * 10 <= 60, qPrintable(where));
}

QTEST_GUILESS_MAIN(TestLiveAudio)
#include "tst_liveaudio.moc"
