// The live playback callback's choice of block, as a table: start, steady state, catching up
// with the writer, the skip after a stall, slots never filled or being rewritten, the volume,
// muting and an output buffer longer than one block. No audio device is opened.
#include "capture/AudioVideoThread.h"

#include <QtTest>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

class TestFillAudio : public QObject {
    Q_OBJECT
private slots:
    void chooseAndMix_data();
    void chooseAndMix();
    void waitsForTheFirstBlock();
};

void TestFillAudio::chooseAndMix_data()
{
    QTest::addColumn<int>("newest");       // audioPacketCount
    QTest::addColumn<int>("readIndex");    // audioReadIndex before the call
    QTest::addColumn<int>("filledSlots");  // bit k: slot k holds a complete block
    QTest::addColumn<int>("rewriting");    // slot being written at the moment, or -1
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("playedSlot");   // -1: silence
    QTest::addColumn<int>("indexAfter");

    const int all = 0x1f;
    QTest::newRow("start one block behind the newest") << 3 << -1 << all << -1 << 128 << false << false << 8820 << 2 << 3;
    QTest::newRow("steady state") << 7 << 6 << all << -1 << 128 << false << false << 8820 << 1 << 7;
    QTest::newRow("caught up with the writer waits") << 7 << 7 << all << -1 << 128 << false << false << 8820 << -1 << 7;
    QTest::newRow("after a stall of 7 blocks skips to the one before the newest") << 12 << 4 << all << -1 << 128 << false << false << 8820 << 1 << 12;
    QTest::newRow("five behind is still played") << 10 << 5 << all << -1 << 128 << false << false << 8820 << 0 << 6;
    QTest::newRow("first block not yet filled") << 1 << -1 << 0x02 << -1 << 128 << false << false << 8820 << -1 << 0;
    QTest::newRow("slot being rewritten stays silent") << 7 << 6 << all << 1 << 128 << false << false << 8820 << -1 << 6;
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
    QFETCH(int, rewriting);
    QFETCH(int, volume);
    QFETCH(bool, muted);
    QFETCH(bool, stopped);
    QFETCH(int, length);
    QFETCH(int, playedSlot);
    QFETCH(int, indexAfter);

    // The constructor rebuilds the ring and resets the process-wide state.
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1920, 1080, 30, muted);
    for (int k = 0; k < 5; ++k) {
        AudioRingSlot* slot = AudioVideoThread::audioRing[k];
        auto* samples = reinterpret_cast<int16_t*>(slot->storage);
        for (int i = 0; i < 8820; ++i) // a whole slot, so that a long read would show
            samples[i] = int16_t(1000 * (k + 1));
        if (filledSlots & (1 << k)) {
            slot->data.store(slot->storage);
            // The newest block with this slot's number at or below `newest`.
            int block = newest - ((newest - k) % 5 + 5) % 5;
            slot->heldBlock.store(k == rewriting ? -1 : block);
        }
    }
    AudioVideoThread::audioPacketCount.store(newest);
    AudioVideoThread::audioReadIndex.store(readIndex);
    AudioVideoThread::setVolume(volume);
    AudioVideoThread::stopRequested.store(stopped ? 1 : 0);

    std::vector<uint8_t> out(size_t(length), 0xAB); // not silence: the callback must clear it
    AudioVideoThread::fillAudio(nullptr, out.data(), length);

    const auto* samples = reinterpret_cast<const int16_t*>(out.data());
    const int expected = playedSlot < 0 ? 0 : 1000 * (playedSlot + 1) * volume / 128;
    for (int i = 0; i < length / 2; ++i) {
        const int want = i < 8820 / 2 ? expected : 0;
        if (samples[i] != want)
            QFAIL(qPrintable(QStringLiteral("sample %1 is %2, expected %3").arg(i).arg(samples[i]).arg(want)));
    }
    QCOMPARE(AudioVideoThread::audioReadIndex.load(), indexAfter);
    AudioVideoThread::stopRequested.store(0);
    AudioVideoThread::setVolume(128);
}

void TestFillAudio::waitsForTheFirstBlock()
{
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1920, 1080, 30, false);
    AudioRingSlot* slot = AudioVideoThread::audioRing[1];
    std::fill_n(reinterpret_cast<int16_t*>(slot->storage), 4410, int16_t(500));
    slot->data.store(slot->storage);
    slot->heldBlock.store(1);

    std::vector<uint8_t> out(8820, 0);
    std::atomic<bool> returned{false};
    std::thread callback([&] {
        AudioVideoThread::fillAudio(nullptr, out.data(), int(out.size()));
        returned.store(true);
    });
    QTest::qSleep(50);
    QVERIFY(!returned.load()); // no block yet: it waits
    AudioVideoThread::audioPacketCount.store(2);
    callback.join();
    QCOMPARE(AudioVideoThread::audioReadIndex.load(), 2); // started at block 1, played it
    QCOMPARE(reinterpret_cast<const int16_t*>(out.data())[0], int16_t(500));
}

QTEST_GUILESS_MAIN(TestFillAudio)
#include "tst_fillaudio.moc"
