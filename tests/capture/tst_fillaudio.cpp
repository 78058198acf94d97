// The live playback callback's choice of block, as a table: start, steady state, catching up
// with the writer, the skip after a stall, slots never filled or still holding an older
// block, the volume, muting and an output buffer longer than one block; the wait for the
// first block is bounded; playback goes on without a gap over a new subscription and a reset
// of the run's counts (a recording's start). No audio device is opened.
#include "capture/CaptureRun.h"

#include <QtTest>
#include <algorithm>
#include <atomic>
#include <thread>
#include <memory>
#include <vector>

namespace {
// A block of number n whose samples all read value.
SoundBlockRef blockOf(int number, int16_t value)
{
    auto block = std::make_shared<SoundBlock>();
    block->number = number;
    std::fill(std::begin(block->samples), std::end(block->samples), value);
    return block;
}

// The first sample the speaker's next callback writes.
int16_t playNext(CaptureRun& run)
{
    std::vector<uint8_t> out(SoundBlock::kBytes, 0xAB);
    CaptureRun::fillAudio(&run, out.data(), int(out.size()));
    return reinterpret_cast<const int16_t*>(out.data())[0];
}
} // namespace

class TestFillAudio : public QObject {
    Q_OBJECT
private slots:
    void chooseAndMix_data();
    void chooseAndMix();
    void waitsForTheFirstBlock();
    void firstBlockWaitIsBounded();
    void playsOnOverARecordingsStart();
};

void TestFillAudio::chooseAndMix_data()
{
    QTest::addColumn<int>("newest");       // the newest block number in the ring
    QTest::addColumn<int>("readIndex");    // the block playback plays next, or -1: not started
    QTest::addColumn<int>("filledSlots");  // bit k: slot k holds a block
    QTest::addColumn<int>("stale");        // slot still holding the block five before, or -1
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("playedSlot");   // -1: silence
    QTest::addColumn<int>("indexAfter");

    const int all = 0x1f;
    QTest::newRow("start one block behind the newest") << 3 << -1 << all << -1 << 128 << false << false << 8820 << 2 << 3;
    QTest::newRow("start with the first block once the second is there") << 2 << -1 << 0x06 << -1 << 128 << false << false << 8820 << 1 << 2;
    QTest::newRow("the first block alone is kept in hand") << 1 << -1 << 0x02 << -1 << 128 << false << false << 8820 << -1 << 1;
    QTest::newRow("steady state") << 7 << 6 << all << -1 << 128 << false << false << 8820 << 1 << 7;
    QTest::newRow("caught up with the writer waits") << 7 << 7 << all << -1 << 128 << false << false << 8820 << -1 << 7;
    QTest::newRow("after a stall of 7 blocks skips to the one before the newest") << 12 << 4 << all << -1 << 128 << false << false << 8820 << 1 << 12;
    QTest::newRow("four behind is still played") << 10 << 6 << all << -1 << 128 << false << false << 8820 << 1 << 7;
    QTest::newRow("five behind is gone: skips to the one before the newest") << 10 << 5 << all << -1 << 128 << false << false << 8820 << 4 << 10;
    QTest::newRow("slot still holding an older block stays silent") << 7 << 6 << all << 1 << 128 << false << false << 8820 << -1 << 6;
    QTest::newRow("long buffer mixes one block") << 3 << 2 << all << -1 << 128 << false << false << 2 * 8820 << 2 << 3;
    QTest::newRow("half volume") << 3 << 2 << all << -1 << 64 << false << false << 8820 << 2 << 3;
    QTest::newRow("volume 0 advances in silence") << 3 << 2 << all << -1 << 0 << false << false << 8820 << -1 << 3;
    QTest::newRow("muted connection") << 3 << -1 << all << -1 << 128 << true << false << 8820 << -1 << -1;
    QTest::newRow("quit requested") << 3 << 2 << all << -1 << 128 << false << true << 8820 << -1 << 2;
}

void TestFillAudio::chooseAndMix()
{
    QFETCH(int, newest);
    QFETCH(int, readIndex);
    QFETCH(int, filledSlots);
    QFETCH(int, stale);
    QFETCH(int, volume);
    QFETCH(bool, muted);
    QFETCH(bool, stopped);
    QFETCH(int, length);
    QFETCH(int, playedSlot);
    QFETCH(int, indexAfter);

    const std::shared_ptr<CaptureRun> run = CaptureRun::create(muted);
    if (readIndex > 0) {
        // Playback started and has played up to the block before readIndex.
        run->queuePlayback(blockOf(readIndex - 1, 1));
        run->queuePlayback(blockOf(readIndex, 1));
        playNext(*run);
        QCOMPARE(run->playbackIndex(), readIndex);
    }
    for (int k = 0; k < 5; ++k) {
        if (!(filledSlots & (1 << k)))
            continue;
        // The newest block with this slot's number at or below `newest`.
        const int block = newest - ((newest - k) % 5 + 5) % 5;
        run->queuePlayback(blockOf(k == stale ? block - 5 : block, int16_t(1000 * (k + 1))));
    }
    run->setVolume(volume);
    if (stopped)
        run->requestQuit();

    std::vector<uint8_t> out(size_t(length), 0xAB); // not silence: the callback must clear it
    CaptureRun::fillAudio(run.get(), out.data(), length);

    const auto* samples = reinterpret_cast<const int16_t*>(out.data());
    const int expected = playedSlot < 0 ? 0 : 1000 * (playedSlot + 1) * volume / 128;
    for (int i = 0; i < length / 2; ++i) {
        const int want = i < 8820 / 2 ? expected : 0;
        if (samples[i] != want)
            QFAIL(qPrintable(QStringLiteral("sample %1 is %2, expected %3").arg(i).arg(samples[i]).arg(want)));
    }
    QCOMPARE(run->playbackIndex(), indexAfter);
}

void TestFillAudio::waitsForTheFirstBlock()
{
    const std::shared_ptr<CaptureRun> run = CaptureRun::create();
    std::vector<uint8_t> out(8820, 0);
    std::thread callback([&] { CaptureRun::fillAudio(run.get(), out.data(), int(out.size())); });
    // Blocks 1 and 2 arrive while the callback waits (or just before it starts).
    run->queuePlayback(blockOf(1, 500));
    run->queuePlayback(blockOf(2, 700));
    callback.join();
    QCOMPARE(run->playbackIndex(), 2); // started at block 1, played it
    QCOMPARE(reinterpret_cast<const int16_t*>(out.data())[0], int16_t(500));
}

void TestFillAudio::firstBlockWaitIsBounded()
{
    // No block ever comes (a dongle without sound that never starts): SDL's thread is given
    // back with silence instead of being held.
    const std::shared_ptr<CaptureRun> run = CaptureRun::create();
    std::vector<uint8_t> out(8820, 0xAB);
    CaptureRun::fillAudio(run.get(), out.data(), int(out.size()));
    QVERIFY(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));
    QCOMPARE(run->playbackIndex(), -1);
}

void TestFillAudio::playsOnOverARecordingsStart()
{
    // A recording subscribes and the run's counts restart while the speaker plays: the speaker
    // goes on with the very next block, and the recording's numbers start at 1.
    const std::shared_ptr<CaptureRun> run = CaptureRun::create();
    auto handOut = [&run](int16_t value) {
        auto block = std::make_shared<SoundBlock>();
        std::fill(std::begin(block->samples), std::end(block->samples), value);
        run->handOutSound(std::move(block));
    };
    for (int16_t v = 1; v <= 3; ++v)
        handOut(v);
    QCOMPARE(playNext(*run), int16_t(2));
    QCOMPARE(playNext(*run), int16_t(0)); // caught up: block 3 is the one kept in hand
    std::vector<int> recorded;
    CaptureRun::Subscription recording = run->subscribe({{}, [&recorded](SoundBlockRef b) { recorded.push_back(b->number); }});
    run->resetCounters();
    QCOMPARE(run->soundBlockCount(), 0);
    for (int16_t v = 4; v <= 8; ++v) {
        handOut(v);
        // Every callback plays the block after the one it played before: no silence.
        QCOMPARE(playNext(*run), int16_t(v - 1));
    }
    QCOMPARE(recorded, (std::vector<int>{1, 2, 3, 4, 5}));
    recording.reset();
    handOut(9);
    QCOMPARE(playNext(*run), int16_t(8));
    QCOMPARE(recorded.size(), size_t(5)); // nothing after the end of its subscription
}

QTEST_GUILESS_MAIN(TestFillAudio)
#include "tst_fillaudio.moc"
