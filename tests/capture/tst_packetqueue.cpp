// The device readers' queue at the Linux reader's picture backlog: which packets are dropped
// as the capture thread falls behind, the limit held against producers pushing at once, and
// the reads after the device failed.
#include "capture/PacketQueue.h"
#include "capture/platform/linux/LinuxCaptureBackend.h"

#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

namespace {
constexpr int kPicture = 0;
constexpr int kSound = 1;

// Pushes one small packet of the stream; 0 or 1 (dropped) as the queue says.
int pushOne(PacketQueue& queue, int stream)
{
    ff::PacketPtr packet = ff::makePacket();
    if (av_new_packet(packet.get(), 16) < 0)
        return -1;
    return stream == kPicture ? queue.pushPicture(stream, packet.get()) : queue.push(stream, packet.get());
}
} // namespace

class TestPacketQueue : public QObject {
    Q_OBJECT
private slots:
    void dropsAsTheReaderFallsBehind_data();
    void dropsAsTheReaderFallsBehind();
    void limitHoldsAgainstProducersAtOnce();
    void failureComesAfterTheQueuedPackets();
};

void TestPacketQueue::dropsAsTheReaderFallsBehind_data()
{
    // Steps: 'p' a picture, 's' a sound packet, 'r' one read. accepted: what each push
    // returned (0 kept, 1 dropped), '.' for a read.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("accepted");
    const int backlog = int(linuxcapture::kPictureBacklog);
    QCOMPARE(backlog, 8);
    QTest::newRow("pictures up to the backlog") << "ppppppppp" << "000000001";
    QTest::newRow("sound counts toward the pictures' backlog") << "ssssssssps" << "00000000" "10";
    QTest::newRow("one read makes room for one picture") << "pppppppppp" "r" "pp" << "0000000011" "." "01";
    QTest::newRow("sound has room beyond the backlog") << QString("pppppppp") + QString(20, 's') + "p"
                                                      << QString(8, '0') + QString(20, '0') + "1";
}

void TestPacketQueue::dropsAsTheReaderFallsBehind()
{
    QFETCH(QString, steps);
    QFETCH(QString, accepted);
    PacketQueue queue(linuxcapture::kPictureBacklog);
    ff::PacketPtr out = ff::makePacket();
    QString got;
    int drops = 0;
    for (QChar step : steps) {
        if (step == QLatin1Char('r')) {
            int64_t arrivalNs = 0;
            QCOMPARE(queue.pop(out.get(), 0, arrivalNs), 0);
            got += QLatin1Char('.');
            continue;
        }
        const int r = pushOne(queue, step == QLatin1Char('p') ? kPicture : kSound);
        drops += r;
        got += QString::number(r);
    }
    QCOMPARE(got, accepted);
    QCOMPARE(queue.dropped(), drops);
}

void TestPacketQueue::limitHoldsAgainstProducersAtOnce()
{
    // Several producers push at the same moment while nobody reads: exactly the backlog's
    // pictures are kept, never one more, however the pushes interleave.
    const size_t backlog = linuxcapture::kPictureBacklog;
    for (int round = 0; round < 20; ++round) {
        PacketQueue queue(backlog);
        std::atomic<int> ready{0};
        std::atomic<int> kept{0};
        const int producers = 8;
        std::vector<std::thread> threads;
        for (int t = 0; t < producers; ++t)
            threads.emplace_back([&] {
                ready.fetch_add(1);
                while (ready.load() < producers) {
                }
                for (int i = 0; i < 50; ++i)
                    if (pushOne(queue, kPicture) == 0)
                        kept.fetch_add(1);
            });
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(size_t(kept.load()), backlog);
        QCOMPARE(queue.pending(), backlog);
        QCOMPARE(queue.dropped(), producers * 50 - int(backlog));
    }
}

void TestPacketQueue::failureComesAfterTheQueuedPackets()
{
    PacketQueue queue(linuxcapture::kPictureBacklog);
    QCOMPARE(pushOne(queue, kPicture), 0);
    QCOMPARE(pushOne(queue, kSound), 0);
    queue.fail(AVERROR(EIO));
    QCOMPARE(pushOne(queue, kSound), 1); // nothing after the failure
    ff::PacketPtr out = ff::makePacket();
    int64_t arrivalNs = 0;
    QCOMPARE(queue.pop(out.get(), 0, arrivalNs), 0);
    QCOMPARE(out->stream_index, kPicture);
    QVERIFY(arrivalNs > 0);
    QCOMPARE(queue.pop(out.get(), 0, arrivalNs), 0);
    QCOMPARE(out->stream_index, kSound);
    QCOMPARE(queue.pop(out.get(), 0, arrivalNs), AVERROR(EIO));
    QCOMPARE(queue.pop(out.get(), 0, arrivalNs), AVERROR(EIO));
}

QTEST_GUILESS_MAIN(TestPacketQueue)
#include "tst_packetqueue.moc"
