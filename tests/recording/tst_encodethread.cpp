// The encode thread fed like the capture thread feeds it (FakeCapture): the final MP4 of each
// mode, the doubled 1080/60 rate with its blends, the microphone mix and its failure, a
// recording with no sound group, the performance warning, pictures of the wrong size, and
// temporaries that the disk stops taking.
#include "FakeCapture.h"
#include "RecordingTestUtil.h"
#include "SanitizedBuild.h"

#include "recording/EncodeThread.h"
#include "recording/SoundMixer.h"
#include "recording/EncodeWriter.h"
#include "recording/RecordingRecovery.h"
#include "recording/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <csignal>
#include <sys/resource.h>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <map>
#include <thread>

namespace {

struct Recording {
    std::unique_ptr<EncodeThread> encoder;
    std::unique_ptr<FakeCapture> capture;
};

// Connects as the recording control does, starts both and waits for the file; whileWaiting
// runs at each look.
bool record(Recording& r, int timeoutMs = 40000, const std::function<void()>& whileWaiting = {})
{
    EncodeThread* e = r.encoder.get();
    FakeCapture* c = r.capture.get();
    QObject::connect(c, &FakeCapture::pictureReady, e, &EncodeThread::addPicture);
    QObject::connect(c, &FakeCapture::soundReady, e, &EncodeThread::addSoundBlock);
    QObject::connect(c, &QThread::finished, e, &EncodeThread::received_av_existed);
    // Polled, not a QSignalSpy: finished is emitted on the thread itself, and a spy's direct
    // slot there races with the spy's own wait() here. The event loop keeps running.
    e->start();
    c->start();
    return QTest::qWaitFor([&] {
        if (whileWaiting)
            whileWaiting();
        return e->isFinished();
    }, sanitized::eventMs(timeoutMs));
}

bool tempFolderEmpty()
{
    return QDir(recordingTempFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden).isEmpty();
}

double streamSeconds(const rt::Probe& pr, int stream)
{
    const auto p = rt::packetsOf(pr, stream);
    if (p.empty())
        return 0;
    return av_q2d(pr.timeBases[size_t(stream)]) * double(p.back().pts + p.back().duration - p.front().pts);
}

} // namespace

class TestEncodeThread : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }
    void init()
    {
        EncodeThread::setVolume(1.0f);
        EncodeWriter::setTestEncodeDelayMs(0);
        EncodeWriter::setTestOpenDelayMs(0);
        removeRecordingLeftovers();
    }
    void setVolumeFloor();
    void recordsEachMode_data();
    void recordsEachMode();
    void doubledRateBlends();
    void mixesMicrophone_data();
    void mixesMicrophone();
    void finalFileInterleavedAndRegular();
    void picturesAndSoundLineUp_data();
    void picturesAndSoundLineUp();
    void noSoundKeepsPicture();
    void slowEncoderWarns();
    void wrongSizeNeverCopied();
    void stopBeforeStartAndDeleteWhileRunning();
    void handedOverBeforeTheStopIsKept();
    void slowStartKeepsTheBeginning();
    void backlogOfASlowStartIsCaughtUp();
    void tempFolderIsPrivate();
    void refusedWritesReportedOnce();
    void unopenedWriterCountsNothing();
    void gainFixedForTheRecording();
};

void TestEncodeThread::setVolumeFloor()
{
    EncodeThread::setVolume(0.0f);
    QCOMPARE(EncodeThread::recordingGain(), 0.01f);
    EncodeThread::setVolume(128 * 0.0078125f);
    QCOMPARE(EncodeThread::recordingGain(), 1.0f);
}

void TestEncodeThread::recordsEachMode_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("captureFps");
    QTest::newRow("1920x1080/60") << 1920 << 1080 << 60 << 30;
    QTest::newRow("1920x1080/30") << 1920 << 1080 << 30 << 30;
    QTest::newRow("1280x720/60") << 1280 << 720 << 60 << 60;
}

void TestEncodeThread::recordsEachMode()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, fps);
    QFETCH(int, captureFps);
    const double seconds = 3.0;
    QTemporaryDir dir;
    const QString base = dir.path() + "/20240131-23595901";
    Recording r{std::make_unique<EncodeThread>(width, height, fps, base),
                std::make_unique<FakeCapture>(width, height, captureFps, seconds)};
    QVERIFY(record(r));
    QVERIFY(r.encoder->writerOpened());
    QCOMPARE(r.encoder->muxResult(), 0);
    QVERIFY(r.encoder->currentFps() > 0);
    QCOMPARE(r.encoder->finalPath(), base + ".mp4");

    const rt::Probe pr = rt::probe(base + ".mp4");
    QCOMPARE(pr.result, 0);
    QCOMPARE(int(pr.types.size()), 2);
    QCOMPARE(pr.codecs[0], AV_CODEC_ID_H264);
    QCOMPARE(pr.width, width);
    QCOMPARE(pr.height, height);
    QCOMPARE(pr.codecs[1], AV_CODEC_ID_AAC);
    QCOMPARE(pr.sampleRate, 44100);
    QCOMPARE(pr.channels, 2);
    QCOMPARE(pr.decodeErrors, 0);
    const auto video = rt::packetsOf(pr, 0);
    QVERIFY(video.size() > 2);
    // One picture period is the smallest step (a loaded machine may leave gaps).
    int64_t step = INT64_MAX;
    for (size_t i = 1; i < video.size(); ++i)
        step = std::min(step, video[i].pts - video[i - 1].pts);
    QCOMPARE(av_q2d(pr.timeBases[0]) * double(step), 1.0 / fps);
    const double videoS = streamSeconds(pr, 0), audioS = streamSeconds(pr, 1);
    const QString stats = QString("video %1 s, %2 pictures written, encoder at %3 pictures/s")
                              .arg(videoS).arg(r.encoder->picturesWritten()).arg(r.encoder->currentFps());
    // How much of the 3 s gets written depends on the encoder keeping up with real time.
    QVERIFY2(videoS > 0 && audioS > 0, qPrintable(stats));
    // Neither track is longer than what was captured, however slow the encoder.
    QVERIFY2(videoS < seconds + 0.1 && audioS < seconds + 0.1, qPrintable(stats + QString(", sound %1 s").arg(audioS)));
    TIMING_VERIFY2(std::abs(videoS - seconds) < 0.5, qPrintable(stats));
    TIMING_VERIFY2(std::abs(audioS - seconds) < 0.5, qPrintable(QString::number(audioS)));
    const rt::Decoded sound = rt::decodeAudio(base + ".mp4");
    QVERIFY(rt::goertzel(sound.mono, 44100, 440, 22050, 44100) > 0.3);
    QVERIFY(tempFolderEmpty());
}

void TestEncodeThread::doubledRateBlends()
{
    // Captured pictures of distinct shades: every second output picture must be
    // 0.3 x the earlier + 0.7 x the later captured one, never a copy of either.
    QTemporaryDir dir;
    const QString base = dir.path() + "/blend";
    Recording r{std::make_unique<EncodeThread>(1920, 1080, 60, base),
                std::make_unique<FakeCapture>(1920, 1080, 30, 2.0)};
    QVERIFY(r.encoder->isDoubling());
    QVERIFY(record(r));
    QCOMPARE(r.encoder->muxResult(), 0);
    const rt::Probe pr = rt::probe(base + ".mp4");
    // A picture's time is its number: even times are captured pictures, odd ones blends.
    // Judge every odd time whose two neighbours are in the file (a loaded machine may drop some).
    const auto packets = rt::packetsOf(pr, 0);
    QCOMPARE(packets.size(), pr.lumaMeans.size());
    int64_t d = INT64_MAX;
    for (size_t i = 1; i < packets.size(); ++i)
        d = std::min(d, packets[i].pts - packets[i - 1].pts);
    std::map<int64_t, double> byTime;
    for (size_t i = 0; i < packets.size(); ++i)
        byTime[packets[i].pts / d] = pr.lumaMeans[i];
    int judged = 0, blends = 0;
    for (const auto& [t, mean] : byTime) {
        if (t % 2 == 0 || !byTime.count(t - 1) || !byTime.count(t + 1))
            continue;
        ++judged;
        const double a = byTime[t - 1], b = byTime[t + 1];
        if (std::abs(mean - (0.3 * a + 0.7 * b)) < 2.0 && std::abs(mean - a) > 3 && std::abs(mean - b) > 3)
            ++blends;
    }
    QVERIFY2(judged >= 3, qPrintable(QString::number(judged)));
    // An encoder that falls behind real time writes the newest pictures instead of blends.
    TIMING_VERIFY2(blends >= judged * 9 / 10, qPrintable(QString("%1 blends of %2").arg(blends).arg(judged)));
    QVERIFY(tempFolderEmpty());
}

void TestEncodeThread::mixesMicrophone_data()
{
    // micSeconds: how long the microphone delivers (0: none opened; -1: all along).
    QTest::addColumn<double>("micSeconds");
    QTest::addColumn<bool>("closes"); // the microphone closes when it ends (else it only stops delivering)
    QTest::addColumn<bool>("muted");  // the speaker switched off: the recording gain's floor
    QTest::newRow("no microphone: console alone at full level") << 0.0 << true << false;
    QTest::newRow("microphone all along: both at half") << -1.0 << true << false;
    QTest::newRow("microphone lost after 1 s: console back at full level") << 1.0 << true << false;
    QTest::newRow("microphone stalls after 1 s: console back at full level") << 1.0 << false << false;
    QTest::newRow("speaker muted: console at the floor, microphone as before") << -1.0 << true << true;
}

void TestEncodeThread::mixesMicrophone()
{
    // The microphone is mixed as it arrives, at amix's levels; when it is gone the console
    // sound goes on alone and comes back to its full level.
    QFETCH(double, micSeconds);
    QFETCH(bool, closes);
    QFETCH(bool, muted);
    const double seconds = 5.5, consoleAmp = 0.4, micAmp = 0.5;
    EncodeThread::setVolume(muted ? 0.0f : 1.0f);
    QTemporaryDir dir;
    const QString base = dir.path() + "/mic";
    Recording r{std::make_unique<EncodeThread>(1280, 720, 60, base),
                std::make_unique<FakeCapture>(1280, 720, 60, seconds)};
    std::shared_ptr<SoundMixer> mixer = r.encoder->microphoneMixer();
    std::atomic<bool> done{false};
    std::thread mic;
    const auto micStart = std::chrono::steady_clock::now();
    if (micSeconds != 0) {
        mixer->setMicrophoneOpen(true);
        // 20 ms pieces at the microphone's own pace, from a thread of their own.
        mic = std::thread([&] {
            using namespace std::chrono;
            const auto start = micStart;
            // "All along": until the recording has ended, however late a slow build starts it.
            const double until = micSeconds > 0 ? micSeconds : 1e9;
            for (int piece = 0; !done && piece * 0.02 < until; ++piece) {
                std::this_thread::sleep_until(start + milliseconds(20 * piece));
                const std::vector<uint8_t> pcm = rt::makeTone(1500, micAmp, int64_t(piece) * 882, 882);
                mixer->addMicrophone(reinterpret_cast<const int16_t*>(pcm.data()), 882);
            }
            if (micSeconds > 0 && closes)
                mixer->setMicrophoneOpen(false);
        });
    }
    const bool finished = record(r);
    done = true;
    if (mic.joinable())
        mic.join();
    QVERIFY(finished);
    QCOMPARE(r.encoder->muxResult(), 0);
    const rt::Decoded sound = rt::decodeAudio(base + ".mp4");
    QCOMPARE(sound.sampleRate, 44100);
    QCOMPARE(sound.channels, 2);
    const double earlyConsole = rt::goertzel(sound.mono, 44100, 440, 22050, 11025);
    const double earlyMic = rt::goertzel(sound.mono, 44100, 1500, 22050, 11025);
    // Late: past the two-second return to full level, also after a stall noticed a second late.
    const double lateConsole = rt::goertzel(sound.mono, 44100, 440, 44100 * 46 / 10, 11025);
    const QString levels = QString("console %1 then %2, microphone %3").arg(earlyConsole).arg(lateConsole).arg(earlyMic);
    EncodeThread::setVolume(1.0f);
    // The sound lasts as long as the recording, muted or not.
    const rt::Probe pr = rt::probe(base + ".mp4", false);
    QVERIFY2(streamSeconds(pr, 1) > seconds - 0.5, qPrintable(QString::number(streamSeconds(pr, 1))));
    const double full = consoleAmp * (muted ? 0.01 : 1.0), half = full / 2;
    auto near = [muted](double v, double want) { return std::abs(v - want) < want * (muted ? 0.5 : 0.12); };
    if (micSeconds == 0) {
        QVERIFY2(near(earlyConsole, full) && near(lateConsole, full) && earlyMic < 0.005, qPrintable(levels));
    } else if (micSeconds < 0) {
        QVERIFY2(near(earlyConsole, half) && near(lateConsole, half), qPrintable(levels));
        QVERIFY2(near(earlyMic, micAmp / 2), qPrintable(levels));
    } else {
        // The microphone is kept at most half a second ahead of the console sound that reached
        // the encoder (SoundMixer), the rest of its lead is dropped: a capture that started or
        // ran that far behind the microphone's pace (a busy machine) leaves less than its
        // second of microphone in the file, and the early levels are a speed figure.
        const int64_t behindMs = (r.capture->startNs() - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                            micStart.time_since_epoch()).count()) / 1000000 +
                                 r.capture->mostLateMs();
        const QString early = levels + QString(" (the capture %1 ms behind the microphone)").arg(behindMs);
        if (behindMs < 400)
            QVERIFY2(near(earlyConsole, half) && near(earlyMic, micAmp / 2), qPrintable(early));
        else
            TIMING_VERIFY2(near(earlyConsole, half) && near(earlyMic, micAmp / 2), qPrintable(early));
        QVERIFY2(near(lateConsole, full), qPrintable(levels));
    }
    QVERIFY(tempFolderEmpty());
}

void TestEncodeThread::finalFileInterleavedAndRegular()
{
    // The final file is a regular MP4 in which the two streams alternate in file order,
    // never more than a second of one before the other; no temporary file is left.
    QTemporaryDir dir;
    const QString base = dir.path() + "/interleaved";
    Recording r{std::make_unique<EncodeThread>(1280, 720, 60, base),
                std::make_unique<FakeCapture>(1280, 720, 60, 4.0)};
    QVERIFY(record(r));
    QCOMPARE(r.encoder->muxResult(), 0);
    const rt::Probe pr = rt::probe(base + ".mp4", false);
    QCOMPARE(pr.result, 0);
    QCOMPARE(int(pr.types.size()), 2);
    // Enough of both for their order to say something; how many of the 240 pictures an
    // encoder on busy cores keeps is a speed figure (bench_recordlive measures it at hd60).
    QVERIFY(rt::packetsOf(pr, 0).size() > 20);
    QVERIFY(rt::packetsOf(pr, 1).size() > 20);
    TIMING_VERIFY(rt::packetsOf(pr, 0).size() > 100);
    TIMING_VERIFY(rt::packetsOf(pr, 1).size() > 100);
    const double run = rt::longestRunSeconds(pr);
    QVERIFY2(run <= 1.0, qPrintable(QString::number(run)));
    QVERIFY(!rt::hasFragments(base + ".mp4"));
    QVERIFY(tempFolderEmpty());
}

void TestEncodeThread::picturesAndSoundLineUp_data()
{
    QTest::addColumn<int>("soundStartMs"); // the first sound block's instant after the first picture's
    QTest::addColumn<int>("firstNumber");  // of the first picture and the first sound block
    // A stretch from 400 ms whose pictures or sound blocks the device lost before they were
    // handed out (a capture thread far behind): the numbers go on without a gap.
    QTest::addColumn<int>("lostPicturesMs");
    QTest::addColumn<int>("lostSoundMs");
    QTest::newRow("sound starts 120 ms after the picture") << 120 << 1 << 0 << 0;
    QTest::newRow("sound starts 80 ms before the picture") << -80 << 1 << 0 << 0;
    QTest::newRow("sound starts with the picture") << 0 << 1 << 0 << 0;
    QTest::newRow("numbers not restarted for the recording") << 40 << 700 << 0 << 0;
    QTest::newRow("sound lost on the way") << 0 << 1 << 0 << 300;
    QTest::newRow("pictures lost on the way") << 0 << 1 << 300 << 0;
    QTest::newRow("both lost on the way, not alike") << 30 << 1 << 200 << 450;
}

void TestEncodeThread::picturesAndSoundLineUp()
{
    // A white picture and a beep captured at the same instant (1 s after the first picture)
    // land at the same time in the file, whatever the offset between the two streams' starts
    // and whatever the device lost of either on the way: the instants place them, not the
    // order, the count or the time they arrived in.
    QFETCH(int, soundStartMs);
    QFETCH(int, firstNumber);
    QFETCH(int, lostPicturesMs);
    QFETCH(int, lostSoundMs);
    const int64_t lostFromNs = 400000000;
    auto lost = [&](int64_t instantNs, int lostMs) {
        return instantNs - 1000000000000 >= lostFromNs && instantNs - 1000000000000 < lostFromNs + lostMs * 1000000LL;
    };
    QTemporaryDir dir;
    const QString base = dir.path() + "/marks";
    const int width = 640, height = 360, fps = 30;
    const int64_t t0 = 1000000000000, markNs = t0 + 1000000000;
    EncodeThread e(width, height, fps, base);
    e.start();
    struct Owned {
        Picture picture;
        std::vector<uint8_t> bytes;
    };
    int block = 0, handedPictures = 0, handedBlocks = 0;
    for (int n = 1; n <= 60; ++n) {
        auto owned = std::make_shared<Owned>();
        owned->picture.width = width;
        owned->picture.height = height;
        owned->picture.readInstantNs = t0 + int64_t(n - 1) * 1000000000 / fps;
        owned->picture.captureInstantNs = owned->picture.readInstantNs;
        owned->bytes = rt::makePicture(width, height, n, n == 31 ? 235 : 16);
        owned->picture.data = owned->bytes.data();
        if (!lost(owned->picture.captureInstantNs, lostPicturesMs)) {
            owned->picture.number = firstNumber + handedPictures++;
            e.addPicture(PictureRef(owned, &owned->picture));
        }
        // The sound blocks up to this picture's time.
        while (t0 + soundStartMs * 1000000LL + int64_t(block) * 50000000 <= owned->picture.readInstantNs) {
            auto b = std::make_shared<SoundBlock>();
            b->captureInstantNs = t0 + soundStartMs * 1000000LL + int64_t(block++) * 50000000;
            if (lost(b->captureInstantNs, lostSoundMs))
                continue;
            b->number = firstNumber + handedBlocks++;
            for (int i = 0; i < SoundBlock::kFrames; ++i) {
                const int64_t at = b->captureInstantNs + int64_t(i) * 1000000000 / 44100;
                const bool beep = at >= markNs && at < markNs + 100000000;
                const auto v = int16_t(beep ? std::lround(16000 * std::sin(2 * M_PI * 1000 * double(at - markNs) / 1e9)) : 0);
                b->samples[2 * i] = b->samples[2 * i + 1] = v;
            }
            e.addSoundBlock(std::move(b));
        }
        QTest::qWait(15);
        // Within the queue's room: an encoder slower than this loop (a busy machine) would
        // drop the oldest waiting pictures, the flash among them.
        (void)QTest::qWaitFor([&] { return e.picturesWritten() >= handedPictures - 3; }, sanitized::scaledMs(4000));
    }
    e.received_av_existed();
    QVERIFY(QTest::qWaitFor([&e] { return e.isFinished(); }, sanitized::eventMs()));
    QCOMPARE(e.muxResult(), 0);

    const rt::Probe pr = rt::probe(base + ".mp4");
    QCOMPARE(pr.result, 0);
    const auto pictures = rt::packetsOf(pr, 0);
    QCOMPARE(int(pr.lumaMeans.size()), int(pictures.size()));
    double flash = -1;
    for (size_t i = 0; i < pr.lumaMeans.size() && flash < 0; ++i)
        if (pr.lumaMeans[i] > 128)
            flash = av_q2d(pr.timeBases[0]) * double(pictures[i].pts);
    const rt::Decoded sound = rt::decodeAudio(base + ".mp4");
    double beep = -1;
    for (size_t i = 0; i < sound.mono.size() && beep < 0; ++i)
        if (std::abs(sound.mono[i]) > 0.1)
            beep = double(i) / 44100;
    const QString what = QString("flash at %1 s, beep at %2 s").arg(flash).arg(beep);
    // The file starts at the first picture the encoder got: 1 s before the flash, or less when
    // a busy machine dropped the first few before the encoder had opened.
    QVERIFY2(flash > 0.7 && flash < 1.0005, qPrintable(what));
    QVERIFY2(std::abs(beep - flash) < 0.010, qPrintable(what));
    // What was lost stays a gap: sound and pictures still span the same time.
    const double videoS = streamSeconds(pr, 0), audioS = streamSeconds(pr, 1);
    QVERIFY2(std::abs(audioS - videoS) < 0.1, qPrintable(what + QString(", video %1 s, sound %2 s").arg(videoS).arg(audioS)));
}

void TestEncodeThread::noSoundKeepsPicture()
{
    // Stopped before the first sound block: the pictures still make a file.
    QTemporaryDir dir;
    const QString base = dir.path() + "/short";
    Recording r{std::make_unique<EncodeThread>(1280, 720, 60, base),
                std::make_unique<FakeCapture>(1280, 720, 60, 1.0)};
    r.capture->soundBlocks = 0;
    QVERIFY(record(r));
    QCOMPARE(r.encoder->muxResult(), 0);
    const rt::Probe pr = rt::probe(base + ".mp4");
    QCOMPARE(pr.result, 0);
    QVERIFY(pr.videoFramesDecoded >= 10);
    QVERIFY(tempFolderEmpty());
}

void TestEncodeThread::slowEncoderWarns()
{
    EncodeWriter::setTestEncodeDelayMs(40); // at most 25 of the 60 pictures a second
    QTemporaryDir dir;
    const QString base = dir.path() + "/slow";
    Recording r{std::make_unique<EncodeThread>(1280, 720, 60, base),
                std::make_unique<FakeCapture>(1280, 720, 60, 5.0)};
    QSignalSpy low(r.encoder.get(), &EncodeThread::performance_low);
    QVERIFY(record(r));
    EncodeWriter::setTestEncodeDelayMs(0);
    QCOMPARE(low.count(), 1);
    QVERIFY(r.encoder->currentFps() < 0.9 * 60);
    QCOMPARE(r.encoder->muxResult(), 0); // the file is still finished
    QVERIFY(tempFolderEmpty());
}

void TestEncodeThread::wrongSizeNeverCopied()
{
    QTemporaryDir dir;
    const QString base = dir.path() + "/size";
    Recording r{std::make_unique<EncodeThread>(1920, 1080, 30, base),
                std::make_unique<FakeCapture>(1920, 1080, 30, 1.5)};
    r.capture->shade = [](int) { return 60; };
    r.capture->wrongSizeEvery = 2;
    QVERIFY(record(r));
    const rt::Probe pr = rt::probe(base + ".mp4");
    QVERIFY(pr.videoFramesDecoded >= 10);
    for (double mean : pr.lumaMeans)
        QVERIFY2(mean < 120, qPrintable(QString::number(mean)));
}

void TestEncodeThread::stopBeforeStartAndDeleteWhileRunning()
{
    QTemporaryDir dir;
    {
        // Stopped before it started: encodes nothing, finishes, leaves no temporary file.
        EncodeThread e(1280, 720, 60, dir.path() + "/early");
        e.received_av_existed();
        e.start();
        QVERIFY(QTest::qWaitFor([&e] { return e.isFinished(); }, sanitized::eventMs(20000)));
        QCOMPARE(e.picturesWritten(), 0);
        QVERIFY(tempFolderEmpty());
    }
    {
        // Destroyed while recording: the destructor stops it and waits for its file.
        auto e = std::make_unique<EncodeThread>(1280, 720, 60, dir.path() + "/late");
        e->start();
        QTest::qWait(300);
        e.reset();
        QVERIFY(tempFolderEmpty());
    }
}

void TestEncodeThread::slowStartKeepsTheBeginning()
{
    // The encoder opens 0.8 s late (x264's start on a busy machine): the pictures, the console
    // sound and the microphone of that time wait for it. The file starts with the first
    // picture, its sound covers the pictures' span, and the microphone is in it from the start.
    EncodeWriter::setTestOpenDelayMs(800);
    const double seconds = 3.0, micAmp = 0.5;
    QTemporaryDir dir;
    const QString base = dir.path() + "/slow";
    Recording r{std::make_unique<EncodeThread>(1280, 720, 30, base),
                std::make_unique<FakeCapture>(1280, 720, 30, seconds)};
    std::shared_ptr<SoundMixer> mixer = r.encoder->microphoneMixer();
    mixer->setMicrophoneOpen(true);
    std::atomic<bool> done{false};
    std::thread mic([&] {
        using namespace std::chrono;
        // 20 ms pieces, the first 100 ms at once: a sound server's first fragment, and a lead
        // over the console's blocks (which this capture hands out at their first sample) so
        // that the mix never runs short of microphone sound, which would shift it.
        const auto start = steady_clock::now() - milliseconds(100);
        for (int piece = 0; !done; ++piece) {
            std::this_thread::sleep_until(start + milliseconds(20 * piece));
            const std::vector<uint8_t> pcm = rt::makeTone(1500, micAmp, int64_t(piece) * 882, 882);
            mixer->addMicrophone(reinterpret_cast<const int16_t*>(pcm.data()), 882);
        }
    });
    int sentAtOpen = -1;
    const bool finished = record(r, 40000, [&] {
        if (sentAtOpen < 0 && r.encoder->writerOpened())
            sentAtOpen = r.capture->picturesSent();
    });
    done = true;
    mic.join();
    QVERIFY(finished);
    QCOMPARE(r.encoder->muxResult(), 0);

    const rt::Probe pr = rt::probe(base + ".mp4", false);
    const auto video = rt::packetsOf(pr, 0);
    QVERIFY(!video.empty());
    int early = 0;
    for (const rt::PacketInfo& p : video)
        early += av_q2d(pr.timeBases[0]) * double(p.pts) < 0.7 ? 1 : 0;
    // Every picture that waited for the open is in the file, the first at time 0, and the 21
    // of the first 0.7 s with it. Up to a second of pictures waits: an open later than that
    // (x264's start on two busy cores) drops the first ones, and a capture that fell behind its
    // pace hands some out after the open, where a slow encoder drops pictures: a speed figure.
    const QString counts = QString("the first picture at %1, %2 pictures before 0.7 s; %3 handed out at the open, "
                                   "the capture %4 ms late")
                               .arg(video.front().pts).arg(early).arg(sentAtOpen).arg(r.capture->mostLateMs());
    // The sound covers the pictures' span (pictures dropped at the start shorten the latter).
    const double videoS = streamSeconds(pr, 0), audioS = streamSeconds(pr, 1);
    const QString spans = QString("video %1 s, sound %2 s").arg(videoS).arg(audioS);
    if (sentAtOpen >= 0 && sentAtOpen <= EncodeThread::kMaxQueuedSecondsBeforeOpen * 30 && r.capture->mostLateMs() < 100) {
        QVERIFY2(video.front().pts == 0 && early == 21, qPrintable(counts));
        QVERIFY2(std::abs(audioS - videoS) < 0.1, qPrintable(spans));
    } else {
        TIMING_VERIFY2(video.front().pts == 0 && early == 21, qPrintable(counts));
        TIMING_VERIFY2(std::abs(audioS - videoS) < 0.1, qPrintable(spans));
        QVERIFY2(audioS > videoS - 0.1, qPrintable(spans));
    }
    const rt::Decoded sound = rt::decodeAudio(base + ".mp4");
    for (double at : {0.1, 0.4, 0.7, 1.2}) {
        const double level = rt::goertzel(sound.mono, 44100, 1500, size_t(at * 44100), 11025);
        QVERIFY2(std::abs(level - micAmp / 2) < micAmp / 2 * 0.12,
                 qPrintable(QString("microphone %1 at %2 s; ").arg(level).arg(at) + spans));
    }
}

void TestEncodeThread::backlogOfASlowStartIsCaughtUp()
{
    // The encoder opens 0.7 s late and each picture then costs 16 ms (twice the rate it
    // needs): working through the 21 pictures that waited takes longer than six picture
    // periods, and the pictures that arrive meanwhile wait too. Every picture up to the
    // catch-up is in the file (later ones meet the short bound, which a stall of the loaded
    // machine may reach).
    EncodeWriter::setTestOpenDelayMs(700);
    EncodeWriter::setTestEncodeDelayMs(15);
    const int width = 320, height = 180;
    QTemporaryDir dir;
    const QString base = dir.path() + "/backlog";
    Recording r{std::make_unique<EncodeThread>(width, height, 30, base),
                std::make_unique<FakeCapture>(width, height, 30, 2.5)};
    int sentAtOpen = -1;
    const bool finished = record(r, 40000, [&] {
        if (sentAtOpen < 0 && r.encoder->writerOpened())
            sentAtOpen = r.capture->picturesSent();
    });
    EncodeWriter::setTestEncodeDelayMs(0);
    QVERIFY(finished);
    QCOMPARE(r.encoder->muxResult(), 0);
    const rt::Probe pr = rt::probe(base + ".mp4", false);
    const auto video = rt::packetsOf(pr, 0);
    QVERIFY(video.size() > 40);
    QCOMPARE(video.front().pts, int64_t(0));
    const int64_t step = video[1].pts - video[0].pts;
    // The first 1.3 s: what waited for the open and what arrived while it was worked through.
    const int64_t catchUpEnd = int64_t(1.3 / av_q2d(pr.timeBases[0]));
    int kept = 0;
    for (const rt::PacketInfo& p : video)
        kept += p.pts < catchUpEnd ? 1 : 0;
    const int64_t expected = (catchUpEnd + step - 1) / step;
    // Up to a second of pictures waits for the open: an open later than that (the delay and
    // x264's own start on two busy cores) drops the first ones by design, a capture that fell
    // behind its pace hands out bursts, and a sanitized x264 may not keep the 16 ms a picture
    // (slower than the pictures come, the backlog passes the long bound): then the count is a
    // speed figure.
    const QString counts = QString("%1 of %2 pictures kept; %3 handed out at the open, the capture %4 ms late")
                               .arg(kept).arg(expected).arg(sentAtOpen).arg(r.capture->mostLateMs());
    if (!sanitized::kBuild && sentAtOpen >= 0 && sentAtOpen < EncodeThread::kMaxQueuedSecondsBeforeOpen * 30 &&
        r.capture->mostLateMs() < 100)
        QVERIFY2(kept == expected, qPrintable(counts));
    else
        TIMING_VERIFY2(kept == expected, qPrintable(counts));
}

void TestEncodeThread::handedOverBeforeTheStopIsKept()
{
    // Two whole sound groups and three pictures reach the slots, then the stop comes before
    // the encoder got to them (here: before it even started, as when the stop arrives during
    // a long pass on a loaded machine). They are still written: a second of sound is not lost.
    QTemporaryDir dir;
    const QString base = dir.path() + "/pending";
    {
        EncodeThread e(1280, 720, 30, base);
        for (int n = 1; n <= 3; ++n) {
            std::vector<uint8_t> picture = rt::makePicture(1280, 720, n);
            e.addPicture(rt::pictureRef(picture, 1280, 720, n));
        }
        for (int n = 1; n <= 20; ++n) {
            std::vector<uint8_t> block = rt::makeTone(440, 0.3, int64_t(n - 1) * 2205, 2205);
            e.addSoundBlock(rt::soundRef(block, n));
        }
        e.received_av_existed();
        e.start();
        QVERIFY(QTest::qWaitFor([&e] { return e.isFinished(); }, sanitized::eventMs(20000)));
        QCOMPARE(e.muxResult(), 0);
        QCOMPARE(e.picturesWritten(), 3);
    }
    const rt::Probe pr = rt::probe(base + ".mp4");
    QCOMPARE(pr.result, 0);
    int audio = -1;
    for (size_t i = 0; i < pr.types.size(); ++i)
        if (pr.types[i] == AVMEDIA_TYPE_AUDIO)
            audio = int(i);
    QVERIFY(audio >= 0);
    QCOMPARE(pr.videoFramesDecoded, 3);
    QVERIFY2(streamSeconds(pr, audio) > 0.9, qPrintable(QString::number(streamSeconds(pr, audio))));
}

void TestEncodeThread::tempFolderIsPrivate()
{
    const QString folder = recordingTempFolder();
    QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    // A link planted under a temporary name is removed, never written through.
    QTemporaryDir dir;
    const QString victim = dir.path() + "/victim";
    QFile v(victim);
    QVERIFY(v.open(QIODevice::WriteOnly));
    v.write("keep");
    v.close();
    const QString link = recordingTempPath("temp.mp4");
    QVERIFY(QFile::link(victim, link));
    {
        EncodeThread e(1280, 720, 60, dir.path() + "/linked");
        FakeCapture c(1280, 720, 60, 1.0);
        Recording r{nullptr, nullptr};
        QObject::connect(&c, &FakeCapture::pictureReady, &e, &EncodeThread::addPicture);
        QObject::connect(&c, &FakeCapture::soundReady, &e, &EncodeThread::addSoundBlock);
        QObject::connect(&c, &QThread::finished, &e, &EncodeThread::received_av_existed);
        e.start();
        c.start();
        QVERIFY(QTest::qWaitFor([&e] { return e.isFinished(); }, sanitized::eventMs(20000)));
    }
    QVERIFY(v.open(QIODevice::ReadOnly));
    QCOMPARE(v.readAll(), QByteArray("keep"));
    // Leftovers, links included, go before a recording starts.
    QVERIFY(QFile::link(victim, recordingTempPath("temp.wav")));
    removeRecordingLeftovers();
    QVERIFY(tempFolderEmpty());
    QVERIFY(QFileInfo::exists(victim));
}

void TestEncodeThread::refusedWritesReportedOnce()
{
    // The temporaries may grow only a little further (a file-size limit, as a disk that fills
    // up): the thread reports it once and keeps its loop until it is told to stop (the
    // microphone is stopped first); the file then holds what was written before.
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the test
    QTemporaryDir dir;
    const QString base = dir.path() + "/refused";
    Recording r{std::make_unique<EncodeThread>(1280, 720, 60, base),
                std::make_unique<FakeCapture>(1280, 720, 60, 60.0)};
    struct StopAtTheEnd {
        FakeCapture* capture;
        ~StopAtTheEnd() { capture->stop(); }
    } stopAtTheEnd{r.capture.get()};
    EncodeThread* e = r.encoder.get();
    QObject::connect(r.capture.get(), &FakeCapture::pictureReady, e, &EncodeThread::addPicture);
    QObject::connect(r.capture.get(), &FakeCapture::soundReady, e, &EncodeThread::addSoundBlock);
    // Counted on this thread, where the report arrives queued as in the window.
    int failed = 0;
    QObject::connect(e, &EncodeThread::write_failed, this, [&failed] { ++failed; });
    e->start();
    r.capture->start();
    // The capture lasts long enough for a loaded machine's slower encoder to get there, and to
    // grow the file past the limit below (at 14 of 60 pictures a second on two busy cores, an
    // 8 s capture had ended before); it is stopped when the function ends.
    QTRY_VERIFY_WITH_TIMEOUT(e->picturesWritten() >= 60, sanitized::eventMs(15000));
    QCOMPARE(failed, 0);

    const QString tempMp4 = recordingTempPath("temp.mp4");
    const int inFile = rt::probe(tempMp4).videoFramesDecoded;
    QVERIFY2(inFile >= 12, qPrintable(QString::number(inFile)));
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limit = old;
    limit.rlim_cur = rlim_t(std::max(QFileInfo(tempMp4).size(), QFileInfo(recordingTempPath("temp.aac")).size()) + 16 * 1024);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    QTRY_COMPARE_WITH_TIMEOUT(failed, 1, sanitized::eventMs(5000));
    QTest::qWait(300);
    const bool stillRunning = e->isRunning();
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    QVERIFY(stillRunning);
    QCOMPARE(e->writeFailure(), AVERROR(EFBIG));

    e->received_av_existed();
    QTRY_VERIFY_WITH_TIMEOUT(e->isFinished(), sanitized::eventMs(20000));
    QTest::qWait(100); // a second report would be queued by now
    QCOMPARE(failed, 1); // the closing writes fail too, without a second report
    QCOMPARE(e->muxResult(), 0);
    const rt::Probe pr = rt::probe(base + ".mp4");
    QCOMPARE(pr.result, 0);
    QCOMPARE(int(pr.types.size()), 2);
    QVERIFY2(pr.videoFramesDecoded >= inFile, qPrintable(QString("%1 of %2").arg(pr.videoFramesDecoded).arg(inFile)));
    QVERIFY(tempFolderEmpty());
}

void TestEncodeThread::unopenedWriterCountsNothing()
{
    // No folder that can hold the temporary folder (the data, runtime and temporary folders'
    // places are a file): the writer never opens, nothing counts as written, and no file is
    // made or kept.
    QTemporaryDir dir;
    const QString blocked = dir.path() + "/data";
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const char* const places[] = {"XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};
    QByteArray old[3];
    for (int i = 0; i < 3; ++i) {
        old[i] = qgetenv(places[i]);
        qputenv(places[i], blocked.toUtf8());
    }
    const QString base = dir.path() + "/never";
    Recording r{std::make_unique<EncodeThread>(640, 480, 30, base), std::make_unique<FakeCapture>(640, 480, 30, 1.0)};
    const bool finished = record(r);
    for (int i = 0; i < 3; ++i) {
        if (old[i].isNull())
            qunsetenv(places[i]);
        else
            qputenv(places[i], old[i]);
    }
    QVERIFY(finished);
    QVERIFY(!r.encoder->writerOpened());
    QCOMPARE(r.encoder->picturesWritten(), 0);
    QCOMPARE(r.encoder->soundBlocksWritten(), 0);
    QCOMPARE(r.encoder->finishError(), FinishError::NothingRecorded);
    QVERIFY(!QFileInfo::exists(base + ".mp4"));
}

void TestEncodeThread::gainFixedForTheRecording()
{
    // The speaker muted halfway through: the recording keeps the console at the level it had
    // when it was made; the next recording takes the new one.
    EncodeThread::setVolume(1.0f);
    QTemporaryDir dir;
    const QString base = dir.path() + "/gain";
    const double seconds = 3.0;
    Recording r{std::make_unique<EncodeThread>(640, 480, 30, base), std::make_unique<FakeCapture>(640, 480, 30, seconds)};
    bool muted = false;
    QVERIFY(record(r, 40000, [&] {
        if (!muted && r.encoder->soundBlocksWritten() >= 20) { // a second of sound
            EncodeThread::setVolume(0.0f);
            muted = true;
        }
    }));
    QVERIFY(muted);
    QCOMPARE(r.encoder->gain(), 1.0f);
    const EncodeThread next(640, 480, 30, dir.path() + "/next");
    EncodeThread::setVolume(1.0f);
    QCOMPARE(next.gain(), 0.01f);

    const rt::Decoded sound = rt::decodeAudio(base + ".mp4");
    QCOMPARE(sound.result, 0);
    const double early = rt::goertzel(sound.mono, 44100, 440, 11025, 11025);
    const double late = rt::goertzel(sound.mono, 44100, 440, size_t(44100 * (seconds - 0.6)), 11025);
    QVERIFY2(early > 0.3 && std::abs(late - early) < 0.1 * early,
             qPrintable(QString("console %1 then %2").arg(early).arg(late)));
}

QTEST_GUILESS_MAIN(TestEncodeThread)
#include "tst_encodethread.moc"
