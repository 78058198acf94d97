// The capture thread driven by the simulated dongle through the real FFmpeg decode path:
// numbering, pictures held while the thread runs on, sizes, rates, sound blocks, a stalled
// dongle, a dongle without sound, quitting and the failure stages.
// Sound goes to SDL's disk driver here (no sound server needed); what is heard is checked
// by tst_liveaudio.
#include "CaptureTestSupport.h"

#include "capture/CaptureModes.h"
#include "capture/sim/SimPictures.h"
#include "capture/sim/SimulatedDongle.h"

#include <QtTest>

extern "C" {
#include <libavutil/error.h>
}
#include <QSet>
#include <algorithm>
#include <cmath>

class TestCaptureThread : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", "/dev/null");
        sim::install();
    }
    void init()
    {
        sim::setPlugged(true);
        sim::setListingEmpty(false);
        sim::setDamagedEvery(0);
        sim::setPictureSizeOverride(0, 0);
        sim::setStalled(false);
        sim::setSoundMissing(false);
    }

    void inputOptions_data();
    void inputOptions();
    void modes_data();
    void modes();
    void mutedStillHandsOutSound();
    void heldPicturesStayIntact();
    void rateIsTheLastSecondsAfterAReset();
    void stalledDongleIsALostPicture_data();
    void stalledDongleIsALostPicture();
    void noSoundDeviceGivesSilentBlocks();
    void openFailures_data();
    void openFailures();
    void unplugEndsWithStage9();
    void damagedPicturesAreSkipped();
    void otherPictureSizeIsScaled();
    void eachSubscriptionNumbersFromOne();
    void quitIsPromptAtAnyMoment();

private:
    // For each flash picture, the nearest beep start's stamp minus the picture's capture
    // instant; lastFlashPtsMs: the time stamp of the last flash measured.
    static std::vector<double> beepMinusFlashMs(const CaptureCollector& c, int* lastFlashPtsMs);
};

void TestCaptureThread::inputOptions_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("videoSize");
    QTest::addColumn<QString>("frameRate");
    QTest::addColumn<bool>("doubled");
    QTest::newRow("FHD60 asks for 30 and doubles") << 0 << "1920x1080" << "30" << true;
    QTest::newRow("FHD30") << 1 << "1920x1080" << "30" << false;
    QTest::newRow("HD60") << 2 << "1280x720" << "60" << false;
    QTest::newRow("out of range is the default") << 7 << "1920x1080" << "30" << false;
}

void TestCaptureThread::inputOptions()
{
    QFETCH(int, mode);
    QFETCH(QString, videoSize);
    QFETCH(QString, frameRate);
    QFETCH(bool, doubled);
    const CaptureMode& m = captureMode(mode);
    const CaptureInputOptions o = captureInputOptions(m.width, m.height, m.fps);
    QCOMPARE(o.videoSize, videoSize);
    QCOMPARE(o.frameRate, frameRate);
    QCOMPARE(o.doubledRate, doubled);
    // Only exactly 1920x1080 at 60 is halved.
    QCOMPARE(captureInputOptions(1280, 720, 30).frameRate, QStringLiteral("30"));
    QCOMPARE(captureInputOptions(1920, 1080, 50).frameRate, QStringLiteral("50"));
}

void TestCaptureThread::modes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("deliveredFps");
    QTest::addColumn<double>("reportedFps");
    QTest::addColumn<int>("pictureBytes");
    QTest::newRow("FHD60") << 1920 << 1080 << 60 << 30 << 60.0 << 3110400;
    QTest::newRow("FHD30") << 1920 << 1080 << 30 << 30 << 30.0 << 3110400;
    QTest::newRow("HD60") << 1280 << 720 << 60 << 60 << 60.0 << 1382400;
}

void TestCaptureThread::modes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, fps);
    QFETCH(int, deliveredFps);
    QFETCH(double, reportedFps);
    QFETCH(int, pictureBytes);

    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), width, height, fps, false);
    CaptureCollector c(&thread, 3);
    const auto flashCount = [&c] {
        int flashes = 0;
        for (const PictureRecord& p : c.pictures)
            if (p.meanLuma > 200)
                ++flashes;
        return flashes;
    };
    // Wait for two seconds' worth of pictures and sound, a rate and two flashes, however long
    // a busy machine takes; that they come in real time is the timing check below.
    const int picturesWanted = kSlowBuild ? 3 : deliveredFps * 2;
    const int blocksWanted = kSlowBuild ? 5 : 2 * 20;
    thread.start();
    const bool came = waitUntil([&] {
        return c.pictures.size() >= picturesWanted && c.blocks.size() >= blocksWanted && !c.rates.isEmpty() &&
               (kSlowBuild || flashCount() >= 2);
    }, sanitized::kEventMinMs);
    const qint64 cameMs = c.clock.elapsed();
    // The sync marks below want the whole run's sound: the beeps of the second and third second.
    const int runMs = 3500;
    const bool soundCame = waitUntil([&] { return c.blocks.size() >= (kSlowBuild ? blocksWanted : runMs / 50); },
                                     sanitized::kEventMinMs);
    QVERIFY(stopAndWait(thread, c));
    // Everything the thread delivered came within this time: the upper bounds below use it.
    const qint64 wallMs = c.clock.elapsed();
    QCOMPARE(c.failedSignals, 0);
    QCOMPARE(c.finishedSignals, 1);
    QCOMPARE(thread.failure().stage, CaptureStage::None);
    const QString counts = QString("%1 pictures, %2 blocks, %3 rates, %4 flashes after %5 ms")
                               .arg(c.pictures.size()).arg(c.blocks.size()).arg(c.rates.size())
                               .arg(flashCount()).arg(cameMs);
    QVERIFY2(came && soundCame, qPrintable(counts));
    TIMING_VERIFY2(cameMs <= runMs, qPrintable(counts));

    // Pictures: numbered from 1 without a gap, at the asked size, never faster than real time.
    QVERIFY(c.pictures.size() >= picturesWanted);
    QVERIFY2(c.pictures.size() <= deliveredFps * (wallMs / 1000 + 1), qPrintable(counts));
    for (int i = 0; i < c.pictures.size(); ++i) {
        const PictureRecord& p = c.pictures.at(i);
        QCOMPARE(p.number, i + 1);
        QCOMPARE(p.width, width);
        QCOMPARE(p.height, height);
        if (i > 0) {
            QVERIFY(p.pts > c.pictures.at(i - 1).pts);
            QVERIFY(p.readInstantNs > c.pictures.at(i - 1).readInstantNs);
        }
    }
    QVERIFY(c.keptPictures.size() >= 2);
    QCOMPARE(int(c.keptPictures[0]->sizeBytes()), pictureBytes);
    // Time stamps in milliseconds, one picture period apart.
    const int lastPts = c.pictures.last().pts - c.pictures.first().pts;
    QVERIFY(std::abs(lastPts - (c.pictures.size() - 1) * 1000 / deliveredFps) <= 2);

    // The rate comes about once a second (every 30 pictures), finite, doubled where the mode
    // doubles.
    QVERIFY(!c.rates.isEmpty());
    QVERIFY(c.rates.size() <= c.pictures.size() / 30 + 1);
    for (const RateRecord& r : c.rates)
        QVERIFY(std::isfinite(r.fps));
    // The measured rate is pictures per wall second: a busy machine delivers fewer.
    TIMING_VERIFY2(std::abs(c.rates.last().fps - reportedFps) < reportedFps * 0.25,
                   qPrintable(QString::number(c.rates.last().fps)));

    // The pictures move: consecutive ones differ, and the white flash comes once a second.
    QVERIFY(std::memcmp(c.keptPictures[0]->data, c.keptPictures[1]->data, c.keptPictures[0]->sizeBytes()) != 0);
    if (!kSlowBuild) {
        const int flashes = flashCount();
        QVERIFY2(flashes >= 2 && flashes <= wallMs / 1000 + 1, qPrintable(QString::number(flashes)));
    }

    // Sound: blocks numbered from 1, twenty a second, stamped on the device's own clock: 50 ms
    // apart, and never more than 50 ms after the one before (a late read moves no stamp).
    QVERIFY(c.blocks.size() >= blocksWanted);
    QVERIFY(c.blocks.size() <= (wallMs / 1000 + 1) * 20);
    std::vector<int64_t> stepsUs;
    for (int i = 0; i < c.blocks.size(); ++i) {
        const BlockRecord& b = c.blocks.at(i);
        QCOMPARE(b.number, i + 1);
        QVERIFY(!b.silent);
        if (i > 0) {
            const int64_t stepUs = (b.captureInstantNs - c.blocks.at(i - 1).captureInstantNs) / 1000;
            QVERIFY2(stepUs >= 0 && stepUs <= 50100, qPrintable(QStringLiteral("block %1: %2 us").arg(b.number).arg(stepUs)));
            stepsUs.push_back(stepUs);
        }
    }
    std::nth_element(stepsUs.begin(), stepsUs.begin() + std::ptrdiff_t(stepsUs.size() / 2), stepsUs.end());
    QVERIFY2(std::abs(stepsUs[stepsUs.size() / 2] - 50000) <= 100, qPrintable(QString::number(stepsUs[stepsUs.size() / 2])));

    // Every block is 2205 frames of real sound: joined up they form one unbroken signal
    // (a stale or missing tail would show as a jump far steeper than the tone allows).
    const std::vector<int16_t>& pcm = c.sound;
    int glitches = 0;
    for (size_t i = 2; i + 2 < pcm.size(); i += 2) {
        bool beepNear = false;
        for (size_t j = (i > 128 ? i - 128 : 0); j < std::min(pcm.size(), i + 128); j += 2)
            beepNear = beepNear || std::abs(pcm[j]) > sim::kToneAmplitude + 300;
        const int jump = std::abs(pcm[i] - pcm[i - 2]);
        if (jump > (beepNear ? 2200 : 300))
            ++glitches;
    }
    QCOMPARE(glitches, 0);

    // Sync marks: each white flash arrives together with the block where a beep starts.
    QVector<qint64> beepOnsets;
    bool previousLoud = true; // the first block's beep has no quiet block before it
    for (const BlockRecord& b : c.blocks) {
        const int index = int(&b - c.blocks.constData());
        bool loud = false;
        for (int i = 0; i < 4410; ++i)
            loud = loud || std::abs(pcm[size_t(index) * 4410 + size_t(i)]) > sim::kToneAmplitude + 3000;
        if (loud && !previousLoud)
            beepOnsets.append(b.arrivalMs);
        previousLoud = loud;
    }
    int matched = 0;
    for (const PictureRecord& p : c.pictures) {
        if (p.meanLuma <= 200 || p.number == 1)
            continue;
        for (qint64 onset : beepOnsets)
            if (std::abs(onset - p.arrivalMs) <= 120)
                ++matched;
    }
    if (kSlowBuild)
        return; // the timing only holds at speed
    QVERIFY2(beepOnsets.size() >= 2, qPrintable(QString::number(beepOnsets.size())));
    QVERIFY2(matched >= beepOnsets.size() - 1, qPrintable(QStringLiteral("%1 of %2").arg(matched).arg(beepOnsets.size())));

    // ...and their stamps agree: a beep's first sample, on its block's stamp, is the flash
    // picture's capture instant. The recording places both by these stamps, so what they differ
    // by is what the saved file's sound is off by.
    int lastFlashPtsMs = 0;
    const std::vector<double> offsetsMs = beepMinusFlashMs(c, &lastFlashPtsMs);
    QString listed;
    for (double d : offsetsMs)
        listed += QString::number(d, 'f', 1) + QLatin1Char(' ');
    qInfo("beep stamp minus flash capture: %s ms", qPrintable(listed));
    QVERIFY2(offsetsMs.size() >= 2, qPrintable(listed));
    // Each stream's clock is placed by its promptest packet so far (when the device's thread
    // handed it over): while every packet comes late, a stream's stamps run late, and they
    // settle as soon as one comes on time, so the run's last beep is where both have settled.
    // A stamp that is wrong by design (the block's end, a picture period off) stays wrong
    // there. The simulated dongle says from when it had handed over both streams on time: a
    // busy machine may make it late all along (its first cycle of pictures encoded slower than
    // real time: two cores, other suites beside it), and the offset is a speed figure then.
    const int64_t promptSinceMs = sim::promptSinceMs();
    const QString settled = listed + QStringLiteral("(both streams on time from %1 ms, the last flash at %2 ms)")
                                         .arg(promptSinceMs).arg(lastFlashPtsMs);
    if (promptSinceMs >= 0 && promptSinceMs < lastFlashPtsMs)
        QVERIFY2(std::abs(offsetsMs.back()) <= 10.0, qPrintable(settled));
    else
        TIMING_VERIFY2(std::abs(offsetsMs.back()) <= 10.0, qPrintable(settled));
}

std::vector<double> TestCaptureThread::beepMinusFlashMs(const CaptureCollector& c, int* lastFlashPtsMs)
{
    // Beep starts on the blocks' stamps: the first loud sample after 50 ms of the quiet tone.
    std::vector<int64_t> beepsNs;
    int quietFrames = 0;
    for (int b = 0; b < c.blocks.size(); ++b) {
        const BlockRecord& block = c.blocks.at(b);
        for (int i = 0; i < SoundBlock::kFrames; ++i) {
            const int16_t v = c.sound[(size_t(b) * SoundBlock::kFrames + size_t(i)) * 2];
            if (std::abs(v) <= sim::kToneAmplitude + 3000) {
                ++quietFrames;
                continue;
            }
            if (quietFrames >= SoundBlock::kFrames && !block.silent)
                beepsNs.push_back(block.captureInstantNs + int64_t(i) * 1000000000 / 44100);
            quietFrames = 0;
        }
    }
    std::vector<double> out;
    for (const PictureRecord& p : c.pictures) {
        // The run's first picture comes out of a read that waited for the decoders to open.
        if (p.meanLuma <= 200 || p.number == 1)
            continue;
        double best = 1e9;
        for (int64_t beep : beepsNs)
            if (std::abs(double(beep - p.captureInstantNs) / 1e6) < std::abs(best))
                best = double(beep - p.captureInstantNs) / 1e6;
        if (std::abs(best) < 500.0) {
            out.push_back(best);
            *lastFlashPtsMs = p.pts;
        }
    }
    return out;
}

void TestCaptureThread::mutedStillHandsOutSound()
{
    // Muting is the speaker's business: the recording still gets the console's sound.
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1280, 720, 60, true);
    CaptureCollector c(&thread);
    thread.start();
    QVERIFY(waitUntil([&] { return c.blocks.size() >= 20; }, kSlowBuild ? 30000 : 5000));
    QVERIFY(stopAndWait(thread, c));
    QVERIFY(c.pictures.size() > 3);
    for (int i = 0; i < c.blocks.size(); ++i) {
        QCOMPARE(c.blocks.at(i).number, i + 1);
        QVERIFY(!c.blocks.at(i).silent);
    }
    int16_t peak = 0;
    for (int16_t v : c.sound)
        peak = std::max<int16_t>(peak, int16_t(std::abs(v)));
    QVERIFY2(peak > sim::kToneAmplitude / 2, qPrintable(QString::number(peak)));
    // ...and the speaker plays silence.
    std::vector<uint8_t> out(8820, 0xAB);
    CaptureRun::fillAudio(&thread.captureRun(), out.data(), int(out.size()));
    QVERIFY(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));
}

void TestCaptureThread::heldPicturesStayIntact()
{
    // A consumer that holds pictures (a view two pictures behind, an encoder catching up, a
    // snapshot being converted) while the thread runs on at 60 a second.
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1280, 720, 60, false);
    const int held = 8;
    CaptureCollector c(&thread, held);
    thread.start();
    QVERIFY(waitUntil([&] { return int(c.keptPictures.size()) == held; }, kSlowBuild ? 30000 : 5000));
    std::vector<std::vector<uint8_t>> copies;
    for (const PictureRef& p : c.keptPictures)
        copies.emplace_back(p->data, p->data + p->sizeBytes());
    const int keptUpTo = c.pictures.size();
    QVERIFY(waitUntil([&] { return c.pictures.size() >= keptUpTo + 90; }, kSlowBuild ? 60000 : 6000));
    QVERIFY(stopAndWait(thread, c));

    for (int k = 0; k < held; ++k) {
        QCOMPARE(c.keptPictures[size_t(k)]->number, k + 1);
        QVERIFY2(std::memcmp(copies[size_t(k)].data(), c.keptPictures[size_t(k)]->data, copies[size_t(k)].size()) == 0,
                 qPrintable(QStringLiteral("held picture %1 changed").arg(k + 1)));
    }
    // The storage of a held picture was never handed out again; the others' storage was
    // reused (a handful of buffers serve the whole run).
    QSet<const uint8_t*> heldStorage;
    for (const PictureRef& p : c.keptPictures)
        heldStorage.insert(p->data);
    QSet<const uint8_t*> otherStorage;
    for (int i = held; i < c.pictures.size(); ++i) {
        QVERIFY2(!heldStorage.contains(c.pictures.at(i).data), qPrintable(QString::number(c.pictures.at(i).number)));
        otherStorage.insert(c.pictures.at(i).data);
    }
    QVERIFY2(otherStorage.size() < (c.pictures.size() - held) / 4, qPrintable(QString::number(otherStorage.size())));
}

void TestCaptureThread::rateIsTheLastSecondsAfterAReset()
{
    // The label's rate is the rate of the pictures of the last second, whatever the run's
    // counters did.
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1920, 1080, 30, false);
    CaptureCollector c(&thread);
    thread.start();
    QVERIFY(waitUntil([&] { return c.rates.size() >= 2; }, kSlowBuild ? 60000 : 6000));
    thread.captureRun().resetCounters();
    const int ratesBefore = c.rates.size();
    QVERIFY(waitUntil([&] { return c.rates.size() >= ratesBefore + 3; }, kSlowBuild ? 60000 : 6000));
    QVERIFY(stopAndWait(thread, c));

    int checked = 0;
    for (int r = 1; r < c.rates.size(); ++r) {
        const RateRecord& rate = c.rates.at(r);
        // The packet whose arrival made this rate is the picture that came right after it
        // (unless the stop came in between).
        const int newest = rate.picturesBefore;
        if (newest >= c.pictures.size())
            continue;
        ++checked;
        const int64_t newestNs = c.pictures.at(newest).readInstantNs;
        int oldest = newest;
        while (oldest > 0 && newestNs - c.pictures.at(oldest - 1).readInstantNs <= 1000000000)
            --oldest;
        const double expected = (newest - oldest) * 1e9 / double(newestNs - c.pictures.at(oldest).readInstantNs);
        QVERIFY2(std::abs(rate.fps - expected) < 0.01,
                 qPrintable(QStringLiteral("rate %1: %2, pictures say %3").arg(r).arg(rate.fps).arg(expected)));
        if (!kSlowBuild && r >= ratesBefore)
            QVERIFY2(std::abs(rate.fps - 30.0) < 30.0 * 0.25, qPrintable(QString::number(rate.fps)));
    }
    QVERIFY(checked >= 3);
}

void TestCaptureThread::stalledDongleIsALostPicture_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("nobody quits: lost after 2 s") << false;
    QTest::newRow("the user quits meanwhile") << true;
}

void TestCaptureThread::stalledDongleIsALostPicture()
{
    // Open, but nothing comes: the read must not hang, and a quit must not wait for it.
    QFETCH(bool, quit);
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1280, 720, 60, false);
    CaptureCollector c(&thread);
    thread.start();
    QVERIFY(waitUntil([&] { return c.pictures.size() >= 10; }, kSlowBuild ? 30000 : 5000));
    sim::setStalled(true);
    QElapsedTimer stalled;
    stalled.start();
    if (quit) {
        QTest::qWait(300);
        thread.requestQuit();
        QVERIFY(thread.wait(kSlowBuild ? 10000 : 1500));
        QCOMPARE(thread.failure().stage, CaptureStage::None);
    } else {
        QVERIFY(thread.wait(kSlowBuild ? 30000 : 8000)); // ends by itself
        QCOMPARE(thread.failure().stage, CaptureStage::Read);
        QCOMPARE(thread.failure().code, AVERROR(ETIMEDOUT));
        QVERIFY2(stalled.elapsed() >= AudioVideoThread::kPictureLostMs - 100, qPrintable(QString::number(stalled.elapsed())));
        QVERIFY(thread.captureRun().quitRequested());
    }
    QVERIFY(waitUntil([&] { return c.finishedSignals == 1; }, 2000));
    QCOMPARE(c.failedSignals, 0);
}

void TestCaptureThread::noSoundDeviceGivesSilentBlocks()
{
    // The picture does not wait for a sound device: it goes live, and the recording gets a
    // silent block every 50 ms, stamped on the steady clock.
    sim::setSoundMissing(true);
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1280, 720, 60, false);
    CaptureCollector c(&thread);
    thread.start();
    QVERIFY(waitUntil([&] { return c.pictures.size() >= 30 && c.blocks.size() >= 30; }, kSlowBuild ? 60000 : 6000));
    QVERIFY(stopAndWait(thread, c));
    QCOMPARE(c.failedSignals, 0);
    QCOMPARE(thread.failure().stage, CaptureStage::None);
    for (int i = 0; i < c.blocks.size(); ++i) {
        const BlockRecord& b = c.blocks.at(i);
        QCOMPARE(b.number, i + 1);
        QVERIFY(b.silent);
        if (i > 0)
            QCOMPARE(b.captureInstantNs - c.blocks.at(i - 1).captureInstantNs, int64_t(50000000));
    }
    QVERIFY(std::all_of(c.sound.begin(), c.sound.end(), [](int16_t v) { return v == 0; }));
    // As many blocks as the run had 50 ms spans, give or take the ones in flight.
    const int64_t spanMs = (c.pictures.last().readInstantNs - c.blocks.first().captureInstantNs) / 1000000;
    if (!kSlowBuild)
        QVERIFY2(std::abs(c.blocks.size() - int(spanMs / 50)) <= 3,
                 qPrintable(QStringLiteral("%1 blocks in %2 ms").arg(c.blocks.size()).arg(spanMs)));
}

void TestCaptureThread::openFailures_data()
{
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("audio");
    QTest::addColumn<bool>("plugged");
    QTest::newRow("nothing found") << "dummy" << "dummy" << true;
    QTest::newRow("only the video endpoint") << "USB Video" << "dummy" << true;
    QTest::newRow("unknown names") << "Integrated Camera" << "Microphone Array" << true;
    QTest::newRow("unplugged") << "USB Video" << "USB Digital Audio" << false;
}

void TestCaptureThread::openFailures()
{
    QFETCH(QString, video);
    QFETCH(QString, audio);
    QFETCH(bool, plugged);
    sim::setPlugged(plugged);
    AudioVideoThread thread(video, audio, 1920, 1080, 30, false);
    CaptureCollector c(&thread);
    thread.start();
    QVERIFY(thread.wait(sanitized::eventMs(5000)));
    QVERIFY(waitUntil([&] { return c.finishedSignals == 1; }, 2000));
    QCOMPARE(c.failedSignals, 1);
    QCOMPARE(c.lastFailure.stage, CaptureStage::OpenInput);
    QVERIFY(c.lastFailure.code < 0);
    QCOMPARE(thread.failure().stage, CaptureStage::OpenInput);
    QCOMPARE(thread.failure().code, c.lastFailure.code);
    QCOMPARE(c.pictures.size(), 0);
}

void TestCaptureThread::unplugEndsWithStage9()
{
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1920, 1080, 30, false);
    CaptureCollector c(&thread);
    thread.start();
    QVERIFY(waitUntil([&] { return c.pictures.size() >= 10; }, kSlowBuild ? 30000 : 5000));
    sim::setPlugged(false);
    QVERIFY(thread.wait(sanitized::eventMs(3000))); // ends by itself, nobody asked it to quit
    QVERIFY(waitUntil([&] { return c.finishedSignals == 1; }, 2000));
    QCOMPARE(thread.failure().stage, CaptureStage::Read);
    QVERIFY(thread.failure().code < 0);
    QCOMPARE(c.failedSignals, 0);
    QVERIFY(thread.captureRun().quitRequested());
}

void TestCaptureThread::damagedPicturesAreSkipped()
{
    sim::setDamagedEvery(4);
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1280, 720, 60, false);
    CaptureCollector c(&thread);
    thread.start();
    // Two seconds of running, then as many packets as a busy machine takes to read; that they
    // are read in real time is a timing check.
    const int packetsWanted = kSlowBuild ? 8 : 80;
    QTest::qWait(2000);
    const int packetsIn2s = thread.captureRun().picturePackets();
    TIMING_VERIFY2(packetsIn2s > packetsWanted, qPrintable(QString::number(packetsIn2s)));
    QVERIFY(waitUntil([&] { return thread.captureRun().picturePackets() > packetsWanted; }, 30000));
    const int packets = thread.captureRun().picturePackets();
    QVERIFY(stopAndWait(thread, c));
    QCOMPARE(c.failedSignals, 0);
    QVERIFY(packets > packetsWanted);
    // Three pictures in four come through, numbered without a gap; the loop never stopped.
    QVERIFY2(std::abs(c.pictures.size() - packets * 3 / 4) <= 3,
             qPrintable(QStringLiteral("%1 of %2").arg(c.pictures.size()).arg(packets)));
    for (int i = 0; i < c.pictures.size(); ++i)
        QCOMPARE(c.pictures.at(i).number, i + 1);
    QVERIFY(c.pictures.last().arrivalMs > 1500);
}

void TestCaptureThread::otherPictureSizeIsScaled()
{
    sim::setPictureSizeOverride(1280, 720);
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1920, 1080, 30, false);
    const size_t wanted = 40;
    CaptureCollector c(&thread, int(wanted));
    thread.start();
    QVERIFY(waitUntil([&] { return c.keptPictures.size() >= (kSlowBuild ? 5 : wanted); }, kSlowBuild ? 60000 : 5000));
    QVERIFY(stopAndWait(thread, c));
    for (const PictureRecord& p : c.pictures) {
        QCOMPARE(p.width, 1920);
        QCOMPARE(p.height, 1080);
    }
    // The flash picture fills the whole asked size: it was scaled, not copied into a corner.
    bool sawFlash = false;
    for (size_t i = 0; i < c.keptPictures.size(); ++i) {
        const Picture& pic = *c.keptPictures[i];
        QCOMPARE(int(pic.sizeBytes()), 3110400);
        const uint8_t bottomRight = pic.y()[1079 * 1920 + 1900];
        const uint8_t middle = pic.y()[540 * 1920 + 960];
        if (CaptureCollector::meanLuma(pic) > 200) {
            sawFlash = true;
            QVERIFY(bottomRight > 200);
            QVERIFY(middle > 200);
        }
    }
    QVERIFY(kSlowBuild || sawFlash);
}

void TestCaptureThread::eachSubscriptionNumbersFromOne()
{
    // A consumer that comes later (a recording) numbers from 1; the ones before it (the view,
    // the speaker) go on with their own numbers, also across a reset of the run's counts.
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1280, 720, 60, false);
    CaptureCollector c(&thread);
    thread.start();
    QVERIFY(waitUntil([&] { return c.pictures.size() >= 40 && c.blocks.size() >= 10; }, kSlowBuild ? 30000 : 5000));
    thread.captureRun().resetCounters();
    CaptureCollector late(&thread);
    QVERIFY(waitUntil([&] { return late.pictures.size() >= 20 && late.blocks.size() >= 10; }, kSlowBuild ? 30000 : 5000));
    late.unsubscribe();
    QCoreApplication::sendPostedEvents();
    const int lateBefore = late.pictures.size() + late.blocks.size();
    QTest::qWait(300);
    QVERIFY(stopAndWait(thread, c));
    QCOMPARE(late.pictures.size() + late.blocks.size(), lateBefore); // nothing after the end

    for (int i = 0; i < c.pictures.size(); ++i)
        QCOMPARE(c.pictures.at(i).number, i + 1);
    for (int i = 0; i < c.blocks.size(); ++i)
        QCOMPARE(c.blocks.at(i).number, i + 1);
    // The late one's are the same pictures and blocks, in step, numbered from 1.
    int first = 0;
    while (first < c.pictures.size() && c.pictures.at(first).readInstantNs != late.pictures.first().readInstantNs)
        ++first;
    QVERIFY2(first > 0 && first < c.pictures.size(), qPrintable(QString::number(first)));
    for (int j = 0; j < late.pictures.size(); ++j) {
        QCOMPARE(late.pictures.at(j).number, j + 1);
        QCOMPARE(late.pictures.at(j).readInstantNs, c.pictures.at(first + j).readInstantNs);
        QCOMPARE(late.pictures.at(j).data, c.pictures.at(first + j).data);
    }
    first = 0;
    while (first < c.blocks.size() && c.blocks.at(first).captureInstantNs != late.blocks.first().captureInstantNs)
        ++first;
    QVERIFY2(first > 0 && first < c.blocks.size(), qPrintable(QString::number(first)));
    for (int j = 0; j < late.blocks.size(); ++j) {
        QCOMPARE(late.blocks.at(j).number, j + 1);
        QCOMPARE(late.blocks.at(j).captureInstantNs, c.blocks.at(first + j).captureInstantNs);
    }
    // The run's own counts started again at the reset.
    QVERIFY(thread.captureRun().pictureCount() < c.pictures.size());
    QVERIFY(thread.captureRun().soundBlockCount() < c.blocks.size());
}

void TestCaptureThread::quitIsPromptAtAnyMoment()
{
    // Quit while opening, while the streams are probed, at the first packets and later.
    const int delaysMs[] = {0, 1, 5, 20, 50, 100, 200, 400, 700};
    for (int delay : delaysMs) {
        AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1920, 1080, 30, false);
        CaptureCollector c(&thread);
        thread.start();
        QTest::qWait(delay);
        QElapsedTimer t;
        t.start();
        thread.requestQuit();
        QVERIFY2(thread.wait(sanitized::eventMs(3000)), qPrintable(QStringLiteral("quit after %1 ms").arg(delay)));
        QVERIFY(waitUntil([&] { return c.finishedSignals == 1; }, 2000));
        const CaptureFailure failure = thread.failure();
        qDebug("quit after %d ms took %lld ms: %s", delay, t.elapsed(), qPrintable(toString(failure)));
        // A quit while opening may cut the open short; nothing later counts as a failure.
        QVERIFY(failure.stage == CaptureStage::None || failure.stage == CaptureStage::OpenInput);
    }
}

QTEST_GUILESS_MAIN(TestCaptureThread)
#include "tst_capturethread.moc"
