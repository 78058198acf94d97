// The capture thread driven by the simulated dongle through the real FFmpeg decode path:
// numbering, storage rotation, sizes, rates, sound blocks, quitting and the failure stages.
// Sound goes to SDL's disk driver here (no sound server needed); what is heard is checked
// by tst_liveaudio.
#include "CaptureTestSupport.h"

#include "capture/CaptureModes.h"
#include "capture/sim/SimPictures.h"
#include "capture/sim/SimulatedDongle.h"

#include <QtTest>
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
    }

    void inputOptions_data();
    void inputOptions();
    void modes_data();
    void modes();
    void mutedHandsOutNoSound();
    void openFailures_data();
    void openFailures();
    void unplugEndsWithStage9();
    void damagedPicturesAreSkipped();
    void otherPictureSizeIsScaled();
    void resetCountersRestartsNumbering();
    void quitIsPromptAtAnyMoment();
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
    thread.start();
    const int runMs = 3500;
    QTest::qWait(runMs);
    QVERIFY(stopAndWait(thread, c));
    QCOMPARE(c.failedSignals, 0);
    QCOMPARE(c.finishedSignals, 1);
    QCOMPARE(thread.errorType, 0);

    // Pictures: numbered from 1 without a gap, in buffer n mod 3, at the asked size.
    if (!kSlowBuild)
        QVERIFY2(c.pictures.size() >= deliveredFps * 2, qPrintable(QString::number(c.pictures.size())));
    QVERIFY(c.pictures.size() >= 3);
    QVERIFY(c.pictures.size() <= deliveredFps * (runMs / 1000 + 1));
    unsigned char* buffers[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < c.pictures.size(); ++i) {
        const PictureRecord& p = c.pictures.at(i);
        QCOMPARE(p.number, i + 1);
        QCOMPARE(p.storage, p.number % 3);
        QCOMPARE(p.width, width);
        QCOMPARE(p.height, height);
        QCOMPARE(p.updateFPS, p.number % 30 == 0);
        QVERIFY(std::isfinite(p.fps));
        if (!buffers[p.storage])
            buffers[p.storage] = p.buffer;
        QCOMPARE(p.buffer, buffers[p.storage]); // always the same three buffers
        if (i > 0)
            QVERIFY(p.pts > c.pictures.at(i - 1).pts);
    }
    QVERIFY(buffers[0] != buffers[1] && buffers[1] != buffers[2] && buffers[0] != buffers[2]);
    QVERIFY(c.keptPictures.size() >= 2);
    QCOMPARE(int(c.keptPictures[0].size()), pictureBytes);
    // Time stamps in milliseconds, one picture period apart.
    const int lastPts = c.pictures.last().pts - c.pictures.first().pts;
    QVERIFY(std::abs(lastPts - (c.pictures.size() - 1) * 1000 / deliveredFps) <= 2);

    // The rate shown at the last label refresh (the average since the start of the loop).
    double shown = 0;
    for (const PictureRecord& p : c.pictures)
        if (p.updateFPS)
            shown = p.fps;
    if (!kSlowBuild)
        QVERIFY2(std::abs(shown - reportedFps) < reportedFps * 0.25, qPrintable(QString::number(shown)));

    // The pictures move: consecutive ones differ, and the white flash comes once a second.
    QVERIFY(c.keptPictures[0] != c.keptPictures[1]);
    if (!kSlowBuild) {
        int flashes = 0;
        for (const PictureRecord& p : c.pictures)
            if (p.intact && p.meanLuma > 200)
                ++flashes;
        QVERIFY2(flashes >= 2 && flashes <= runMs / 1000 + 1, qPrintable(QString::number(flashes)));
    }

    // Sound: 8820-byte blocks numbered from 1 into slot n mod 5, twenty a second.
    QVERIFY(c.blocks.size() >= (kSlowBuild ? 5 : 2 * 20));
    QVERIFY(c.blocks.size() <= (runMs / 1000 + 1) * 20);
    for (int i = 0; i < c.blocks.size(); ++i) {
        const BlockRecord& b = c.blocks.at(i);
        QCOMPARE(b.size, 8820);
        QCOMPARE(b.number, i + 1);
        QCOMPARE(b.storage, b.number % 5);
        QCOMPARE(b.buffer, AudioVideoThread::audioRing[b.storage]->storage);
    }

    // Every block is 2205 frames of real sound: joined up they form one unbroken signal
    // (a stale or missing tail would show as a jump far steeper than the tone allows).
    const std::vector<int16_t>& pcm = c.sound;
    const size_t firstReal = 0;
    int glitches = 0;
    int intactBlocks = 0;
    for (const BlockRecord& b : c.blocks)
        intactBlocks += b.intact ? 1 : 0;
    if (!kSlowBuild)
        QVERIFY(intactBlocks >= c.blocks.size() * 9 / 10);
    for (size_t i = firstReal + 2; i + 2 < pcm.size(); i += 2) {
        // Only where the slot read both blocks before they were rewritten.
        const int block = int(i / 4410);
        if (!c.blocks.at(block).intact || (block > 0 && !c.blocks.at(block - 1).intact))
            continue;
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
        if (!p.intact || p.meanLuma <= 200 || p.number == 1)
            continue;
        for (qint64 onset : beepOnsets)
            if (std::abs(onset - p.arrivalMs) <= 120)
                ++matched;
    }
    if (kSlowBuild)
        return; // late slots see rewritten blocks; the joins and the timing only hold at speed
    QVERIFY2(beepOnsets.size() >= 2, qPrintable(QString::number(beepOnsets.size())));
    QVERIFY2(matched >= beepOnsets.size() - 1, qPrintable(QStringLiteral("%1 of %2").arg(matched).arg(beepOnsets.size())));
}

void TestCaptureThread::mutedHandsOutNoSound()
{
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1280, 720, 60, true);
    CaptureCollector c(&thread);
    thread.start();
    QTest::qWait(1500);
    AudioVideoThread::setVolume(128); // raising the volume changes nothing for this connection
    QTest::qWait(500);
    const int packets = AudioVideoThread::audioPacketCount.load();
    QVERIFY(stopAndWait(thread, c));
    QVERIFY(c.pictures.size() > (kSlowBuild ? 3 : 30));
    QCOMPARE(c.blocks.size(), 0);
    QVERIFY(packets >= (kSlowBuild ? 3 : 20)); // the sound is still read and counted
    for (AudioRingSlot* slot : AudioVideoThread::audioRing)
        QVERIFY(slot->data.load() == nullptr);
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
    QCOMPARE(thread.errorType, 1);
    QVERIFY(thread.errorValue < 0);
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
    QCOMPARE(thread.errorType, 9);
    QCOMPARE(c.failedSignals, 0);
    QCOMPARE(AudioVideoThread::stopRequested.load(), 1);
}

void TestCaptureThread::damagedPicturesAreSkipped()
{
    sim::setDamagedEvery(4);
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1280, 720, 60, false);
    CaptureCollector c(&thread);
    thread.start();
    QTest::qWait(2000);
    const int packets = AudioVideoThread::videoPacketCount.load();
    QVERIFY(stopAndWait(thread, c));
    QCOMPARE(c.failedSignals, 0);
    QVERIFY(packets > (kSlowBuild ? 8 : 80));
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
    // In slow builds the 3 MB copy in the slot outlasts the rotation: only sizes are checked.
    QVERIFY(waitUntil([&] { return kSlowBuild ? c.pictures.size() >= 5 : c.keptPictures.size() >= wanted; },
                      kSlowBuild ? 60000 : 5000));
    QVERIFY(stopAndWait(thread, c));
    for (const PictureRecord& p : c.pictures) {
        QCOMPARE(p.width, 1920);
        QCOMPARE(p.height, 1080);
    }
    // The flash picture fills the whole asked size: it was scaled, not copied into a corner.
    bool sawFlash = false;
    for (size_t i = 0; i < c.keptPictures.size(); ++i) {
        const std::vector<uint8_t>& pic = c.keptPictures[i];
        QCOMPARE(int(pic.size()), 3110400);
        const uint8_t bottomRight = pic[1079 * 1920 + 1900];
        const uint8_t middle = pic[540 * 1920 + 960];
        if (c.pictures.at(c.keptNumbers[i] - 1).meanLuma > 200) {
            sawFlash = true;
            QVERIFY(bottomRight > 200);
            QVERIFY(middle > 200);
        }
    }
    QVERIFY(kSlowBuild || sawFlash);
}

void TestCaptureThread::resetCountersRestartsNumbering()
{
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1280, 720, 60, false);
    CaptureCollector c(&thread);
    thread.start();
    QVERIFY(waitUntil([&] { return c.pictures.size() >= 40 && c.blocks.size() >= 10; }, kSlowBuild ? 30000 : 5000));
    AudioVideoThread::resetCounters();
    const int picturesBefore = c.pictures.size();
    const int blocksBefore = c.blocks.size();
    QTest::qWait(600);
    QVERIFY(stopAndWait(thread, c));
    // Signals already queued before the reset carry the old numbers; the first new number is 1.
    int firstPicture = -1;
    for (int i = picturesBefore; i < c.pictures.size(); ++i)
        if (c.pictures.at(i).number < c.pictures.at(i - 1).number) {
            firstPicture = c.pictures.at(i).number;
            break;
        }
    int firstBlock = -1;
    for (int i = blocksBefore; i < c.blocks.size(); ++i)
        if (c.blocks.at(i).number < c.blocks.at(i - 1).number) {
            firstBlock = c.blocks.at(i).number;
            break;
        }
    QCOMPARE(firstPicture, 1);
    QCOMPARE(firstBlock, 1);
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
        AudioVideoThread::requestQuit();
        QVERIFY2(thread.wait(sanitized::eventMs(3000)), qPrintable(QStringLiteral("quit after %1 ms").arg(delay)));
        QVERIFY(waitUntil([&] { return c.finishedSignals == 1; }, 2000));
        qDebug("quit after %d ms took %lld ms, stage %d", delay, t.elapsed(), thread.errorType);
        QVERIFY(thread.errorType == 0 || thread.errorType == 1 || thread.errorType == 2);
    }
}

QTEST_GUILESS_MAIN(TestCaptureThread)
#include "tst_capturethread.moc"
