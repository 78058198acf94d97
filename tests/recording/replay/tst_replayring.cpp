// The replay ring on made-up packets (sizes and flags only, no encoder): what it keeps under
// its time and byte bounds, where it trims, and the windows a save takes, with and without
// the previous save's mark.
#include "recording/replay/ReplayRing.h"

#include <QtTest>

namespace {

constexpr int kFps = 30;
constexpr int kGop = 12;
constexpr int kAudioFrame = 1024;
constexpr int kRate = 44100;
constexpr AVRational kVideoBase{1, kFps};
constexpr AVRational kAudioBase{1, kRate};

ReplayPacketRef packet(ReplayPacket::Stream stream, int64_t pts, int64_t duration, bool key, int bytes)
{
    ff::PacketPtr p = ff::makePacket();
    if (av_new_packet(p.get(), bytes) < 0)
        return nullptr;
    p->pts = p->dts = pts;
    p->duration = duration;
    p->flags = key ? AV_PKT_FLAG_KEY : 0;
    return ReplayPacket::make(stream, p.get(), stream == ReplayPacket::Stream::Video ? kVideoBase : kAudioBase);
}

// Feeds the ring the encoder's output from picture `from` up to (not including) `to`, with the
// sound of the same time; keyframes every kGop pictures, keyBytes and otherBytes a picture.
struct Feed {
    ReplayRing& ring;
    int keyBytes = 20000;
    int otherBytes = 5000;
    int64_t audioPts = 0;

    void pictures(int from, int to)
    {
        for (int i = from; i < to; ++i) {
            const bool key = i % kGop == 0;
            ring.add(packet(ReplayPacket::Stream::Video, i, 1, key, key ? keyBytes : otherBytes));
            while (audioPts * kFps < int64_t(i + 1) * kRate) {
                ring.add(packet(ReplayPacket::Stream::Audio, audioPts, kAudioFrame, true, 400));
                audioPts += kAudioFrame;
            }
        }
    }
};

int64_t pictureUs(int64_t index) { return av_rescale_q(index, kVideoBase, AVRational{1, 1000000}); }
constexpr int64_t kHeldUs = ReplayRing::kSlackUs; // beyond the seconds asked for

// The ring's window as the checks below want it: ordered, starting with a keyframe, sound
// never before the first picture.
void checkShape(const ReplayRing::Window& w)
{
    QVERIFY(!w.empty());
    QCOMPARE(w.packets.front()->stream, ReplayPacket::Stream::Video);
    QVERIFY(w.packets.front()->key);
    QCOMPARE(w.packets.front()->startUs, w.startUs);
    for (size_t i = 1; i < w.packets.size(); ++i) {
        QVERIFY(w.packets[i - 1]->startUs <= w.packets[i]->startUs);
        QVERIFY(w.packets[i]->startUs >= w.startUs);
        QVERIFY(w.packets[i]->startUs < w.endUs);
    }
}

} // namespace

class TestReplayRing : public QObject {
    Q_OBJECT
private slots:
    void secondsOutsideTheRangeMeanTheDefault_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("used");
        QTest::newRow("lowest") << 10 << 10;
        QTest::newRow("highest") << 120 << 120;
        QTest::newRow("default") << 30 << 30;
        QTest::newRow("below") << 9 << 30;
        QTest::newRow("above") << 121 << 30;
        QTest::newRow("zero") << 0 << 30;
        QTest::newRow("negative") << -20 << 30;
    }
    void secondsOutsideTheRangeMeanTheDefault()
    {
        QFETCH(int, asked);
        QFETCH(int, used);
        QCOMPARE(ReplayRing(asked, 5250000).seconds(), used);
        ReplayRing ring(60, 5250000);
        ring.setSeconds(asked);
        QCOMPARE(ring.seconds(), used);
    }

    void byteLimit_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<qint64>("bitRate");
        QTest::addColumn<qint64>("limit");
        // 1080p30: 5.25 Mbit/s of pictures and 128 kbit/s of sound.
        QTest::newRow("30 s at 1080p30") << 30 << qint64(5378000) << qint64(30251250);
        QTest::newRow("10 s at 720p60") << 10 << qint64(4378000) << qint64(8208750);
        QTest::newRow("120 s at 1080p60: the cap") << 120 << qint64(7128000) << qint64(64) * 1024 * 1024;
        QTest::newRow("no bit rate") << 30 << qint64(0) << qint64(0);
    }
    void byteLimit()
    {
        QFETCH(int, seconds);
        QFETCH(qint64, bitRate);
        QFETCH(qint64, limit);
        QCOMPARE(ReplayRing::byteLimit(seconds, bitRate), limit);
    }

    // Far more than the time bound was fed: the ring holds the newest N seconds (and the slack)
    // and at most one group of pictures more, starting at a keyframe, with the sound of the
    // same time, and counts exactly the bytes it holds. A save takes N seconds of it.
    void keepsTheNewestSecondsFromAKeyframe()
    {
        ReplayRing ring(10, 100000000); // the bytes never bind here
        Feed feed{ring};
        feed.pictures(0, 60 * kFps + 5);
        const int64_t span = ring.spanUs();
        QVERIFY2(span >= 10000000 + kHeldUs && span <= 10000000 + kHeldUs + pictureUs(kGop),
                 qPrintable(QString::number(span)));
        const ReplayRing::Window window = ring.take(-1, false);
        checkShape(window);
        QVERIFY2(window.durationUs() >= 10000000 && window.durationUs() <= 10000000 + pictureUs(kGop),
                 qPrintable(QString::number(window.durationUs())));

        ring.setSeconds(ReplayRing::kMaxSeconds); // grows from now on: the take gets all it holds
        const ReplayRing::Window all = ring.take(-1, false);
        checkShape(all);
        QCOMPARE(all.startUs, ring.newestEndUs() - span);
        int64_t held = 0;
        for (const ReplayPacketRef& p : all.packets)
            held += p->bytes;
        QCOMPARE(ring.bytes(), held);
        QCOMPARE(int64_t(all.packets.size()), int64_t(ring.packetCount()));
        // The sound starts with the first picture, not a frame later.
        const auto firstSound = std::find_if(all.packets.begin(), all.packets.end(), [](const ReplayPacketRef& p) {
            return p->stream == ReplayPacket::Stream::Audio;
        });
        QVERIFY(firstSound != all.packets.end());
        QVERIFY((*firstSound)->startUs - all.startUs < 1000000 * kAudioFrame / kRate);
    }

    // Big pictures: the byte bound trims whole groups before the time bound would, and the
    // bytes never exceed it after a packet was added.
    void theByteBoundTrimsWholeGroups()
    {
        const int64_t bitRate = 1000000; // 10 s: 1.875 MB
        ReplayRing ring(10, bitRate);
        QCOMPARE(ring.byteLimit(), int64_t(1875000));
        Feed feed{ring, 60000, 20000};
        for (int i = 0; i < 40 * kFps; i += 7) {
            feed.pictures(i, i + 7);
            QVERIFY(ring.bytes() <= ring.byteLimit());
        }
        ReplayRing::Window w = ring.take(-1, false);
        checkShape(w);
        // A group is 0.28 MB here: 1.875 MB hold six, well under the ten seconds asked for.
        QVERIFY2(w.durationUs() < 4000000, qPrintable(QString::number(w.durationUs())));
        QVERIFY(ring.bytes() > ring.byteLimit() - 2 * (60000 + 11 * 20000 + 3 * 400 * 6));
    }

    // One group larger than the whole bound is dropped; the pictures after it wait for the
    // next keyframe, as nothing could decode them.
    void aGroupOverTheBoundIsDroppedWhole()
    {
        ReplayRing ring(10, 8000); // 15000 bytes
        ring.add(packet(ReplayPacket::Stream::Video, 0, 1, true, 9000));
        ring.add(packet(ReplayPacket::Stream::Video, 1, 1, false, 9000));
        QVERIFY(!ring.hasKeyframe());
        QCOMPARE(ring.bytes(), int64_t(0));
        ring.add(packet(ReplayPacket::Stream::Video, 2, 1, false, 100));
        QCOMPARE(ring.packetCount(), size_t(0));
        ring.add(packet(ReplayPacket::Stream::Video, 12, 1, true, 100));
        ring.add(packet(ReplayPacket::Stream::Video, 13, 1, false, 100));
        QCOMPARE(ring.packetCount(), size_t(2));
        QCOMPARE(ring.take(-1, false).startUs, pictureUs(12));
    }

    // A ring whose first picture is not a keyframe (the encoder's output joined late) starts
    // at the first keyframe; sound before it is not kept.
    void startsAtTheFirstKeyframe()
    {
        ReplayRing ring(30, 5000000);
        ring.add(packet(ReplayPacket::Stream::Audio, 0, kAudioFrame, true, 400));
        ring.add(packet(ReplayPacket::Stream::Video, 0, 1, false, 1000));
        ring.add(packet(ReplayPacket::Stream::Video, 1, 1, false, 1000));
        QVERIFY(ring.take(-1, false).empty());
        ring.add(packet(ReplayPacket::Stream::Video, 2, 1, true, 1000));
        ring.add(packet(ReplayPacket::Stream::Audio, 3072, kAudioFrame, true, 400));
        ReplayRing::Window w = ring.take(-1, false);
        checkShape(w);
        QCOMPARE(w.startUs, pictureUs(2));
        QCOMPARE(int(w.packets.size()), 2);
        QCOMPARE(ring.packetCount(), size_t(2));
    }

    // A shorter time while running trims at once; a longer one lets the ring grow from then on.
    void changedSecondsApplyAtOnce()
    {
        ReplayRing ring(30, 100000000);
        Feed feed{ring};
        feed.pictures(0, 40 * kFps);
        QVERIFY(ring.spanUs() >= 30000000);
        const int64_t bytesBefore = ring.bytes();
        ring.setSeconds(10);
        QVERIFY2(ring.spanUs() >= 10000000 + kHeldUs && ring.spanUs() <= 10000000 + kHeldUs + pictureUs(kGop),
                 qPrintable(QString::number(ring.spanUs())));
        QVERIFY(ring.bytes() < bytesBefore / 2);
        ring.setSeconds(20);
        QVERIFY(ring.spanUs() < 10000000 + kHeldUs + pictureUs(kGop)); // nothing comes back
        feed.pictures(40 * kFps, 60 * kFps);
        QVERIFY2(ring.spanUs() >= 20000000 + kHeldUs && ring.spanUs() <= 20000000 + kHeldUs + pictureUs(kGop),
                 qPrintable(QString::number(ring.spanUs())));
    }

    // The window of a save: the last N seconds up to the press, from the last keyframe at or
    // before its start (at most one group early), ending with the last picture before the press.
    void theWindowCoversWhatWasAskedFor_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("fedPictures");
        QTest::addColumn<int>("pressPicture"); // the press falls at this picture's start
        QTest::addColumn<int>("startPicture");
        QTest::newRow("start on a keyframe") << 10 << 900 << 900 << 600;
        QTest::newRow("start inside a group") << 10 << 905 << 905 << 600;
        QTest::newRow("start just before a keyframe") << 10 << 911 << 911 << 600;
        QTest::newRow("start just after a keyframe") << 10 << 913 << 913 << 612;
        QTest::newRow("ring shorter than asked") << 30 << 500 << 500 << 0;
        // The encoder is a few pictures past the press when the window is taken.
        QTest::newRow("press before the newest") << 20 << 1020 << 1000 << 396;
    }
    void theWindowCoversWhatWasAskedFor()
    {
        QFETCH(int, seconds);
        QFETCH(int, fedPictures);
        QFETCH(int, pressPicture);
        QFETCH(int, startPicture);
        ReplayRing ring(seconds, 100000000);
        Feed feed{ring};
        feed.pictures(0, fedPictures);
        const ReplayRing::Window w = ring.take(pictureUs(pressPicture), false);
        checkShape(w);
        QCOMPARE(w.startUs, pictureUs(startPicture));
        QCOMPARE(w.endUs, pictureUs(pressPicture));
        QCOMPARE(w.videoPackets(), pressPicture - startPicture);
        QVERIFY(w.requestedStartUs - w.startUs <= pictureUs(kGop));
        QVERIFY(w.requestedStartUs >= w.startUs || startPicture == 0);
    }

    // A second save holds only what came after the first (up to one group before the mark, as
    // a clip starts at a keyframe); asked to (Shift), the whole window again; a third with
    // nothing new is empty.
    void aSecondSaveStartsAfterTheFirst()
    {
        ReplayRing ring(30, 100000000);
        Feed feed{ring};
        feed.pictures(0, 40 * kFps);
        const ReplayRing::Window first = ring.take(-1, true);
        checkShape(first);
        QCOMPARE(first.endUs, pictureUs(40 * kFps));
        QCOMPARE(ring.lastTakeEndUs(), first.endUs);

        feed.pictures(40 * kFps, 45 * kFps);
        const ReplayRing::Window second = ring.take(-1, true);
        checkShape(second);
        QCOMPARE(second.requestedStartUs, first.endUs);
        QVERIFY(second.startUs <= first.endUs && first.endUs - second.startUs <= pictureUs(kGop));
        QCOMPARE(second.endUs, pictureUs(45 * kFps));

        const ReplayRing::Window nothing = ring.take(-1, true); // nothing came after the second
        QVERIFY(nothing.empty() && nothing.nothingSinceLastTake);

        feed.pictures(45 * kFps, 46 * kFps);
        const ReplayRing::Window whole = ring.take(-1, false);
        checkShape(whole);
        QVERIFY(whole.durationUs() >= 30000000);
        QCOMPARE(whole.endUs, pictureUs(46 * kFps));
    }

    // With a keyframe on the first picture after a save (as the encoder is asked for), the next
    // save starts exactly at the mark and no picture is in both clips.
    void aKeyframeAtTheMarkSharesNothing()
    {
        ReplayRing ring(30, 100000000);
        for (int i = 0; i < 100; ++i)
            ring.add(packet(ReplayPacket::Stream::Video, i, 1, i % kGop == 0, 1000));
        const ReplayRing::Window first = ring.take(-1, true);
        for (int i = 100; i < 150; ++i)
            ring.add(packet(ReplayPacket::Stream::Video, i, 1, i == 100 || i % kGop == 0, 1000));
        const ReplayRing::Window second = ring.take(-1, true);
        QCOMPARE(second.startUs, first.endUs);
        QCOMPARE(first.videoPackets() + second.videoPackets(), 150);
    }

    // A recording's early start takes the newest window without moving the saves' mark, with
    // the sound up to the newest packet (the recording goes on from there).
    void aRecordingsWindowLeavesTheMark()
    {
        ReplayRing ring(10, 100000000);
        Feed feed{ring};
        feed.pictures(0, 20 * kFps);
        const ReplayRing::Window saved = ring.take(-1, true);
        feed.pictures(20 * kFps, 22 * kFps);
        ring.add(packet(ReplayPacket::Stream::Audio, feed.audioPts, kAudioFrame, true, 400)); // ahead of the pictures
        const ReplayRing::Window early = ring.takeForRecording();
        QVERIFY(!early.empty());
        QVERIFY(early.durationUs() >= 10000000);
        QCOMPARE(early.packets.back()->stream, ReplayPacket::Stream::Audio);
        QVERIFY(early.packets.back()->startUs >= early.endUs);
        QCOMPARE(ring.lastTakeEndUs(), saved.endUs);
        const ReplayRing::Window next = ring.take(-1, true);
        QCOMPARE(next.requestedStartUs, saved.endUs);
    }

    void anEmptyRingGivesNoWindow()
    {
        ReplayRing ring(30, 5000000);
        QVERIFY(ring.take(-1, false).empty());
        QVERIFY(!ring.take(-1, true).nothingSinceLastTake);
        QCOMPARE(ring.lastTakeEndUs(), int64_t(-1));
        ring.add(packet(ReplayPacket::Stream::Audio, 0, kAudioFrame, true, 400));
        QVERIFY(ring.take(-1, true).empty()); // sound alone makes no clip
    }
};

QTEST_APPLESS_MAIN(TestReplayRing)
#include "tst_replayring.moc"
