// Where the encode thread's clock puts pictures and sound blocks, without threads or files:
// the first picture is time 0, losses before numbering stay gaps, jitter does not move
// anything, the doubled 1080p/60 timeline's in-between steps, and the sound's silence, skips
// and restarts against the pictures.
#include "recording/RecordingTimeline.h"

#include <QtTest>

namespace {

constexpr int64_t kOriginNs = 5'000'000'000; // any steady-clock instant

Picture picture(int number, double instantMs)
{
    Picture p;
    p.number = number;
    p.captureInstantNs = instantMs < 0 ? 0 : kOriginNs + int64_t(instantMs * 1e6);
    return p;
}

SoundBlock block(int number, double instantMs, bool stamped = true)
{
    SoundBlock b;
    b.number = number;
    b.captureInstantNs = stamped ? kOriginNs + int64_t(instantMs * 1e6) : 0;
    return b;
}

char letter(RecordingTimeline::Before before)
{
    switch (before) {
    case RecordingTimeline::Before::Nothing: return '-';
    case RecordingTimeline::Before::Blend: return 'B';
    case RecordingTimeline::Before::Repeat: return 'R';
    }
    return '?';
}

} // namespace

class TestRecordingTimeline : public QObject {
    Q_OBJECT
private slots:
    void pictures_data();
    void pictures();
    void sound_data();
    void sound();
    void soundWithoutPictures();
};

void TestRecordingTimeline::pictures_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<bool>("doubling");
    QTest::addColumn<QVector<int>>("numbers");
    QTest::addColumn<QVector<double>>("instantsMs"); // -1: unstamped
    QTest::addColumn<QVector<int>>("pts");
    QTest::addColumn<QString>("before");
    const double p = 1000.0 / 30;
    QTest::newRow("in order") << 30 << false << QVector<int>{1, 2, 3, 4} << QVector<double>{0, p, 2 * p, 3 * p}
                              << QVector<int>{0, 1, 2, 3} << "----";
    QTest::newRow("numbers from later on") << 30 << false << QVector<int>{7, 8, 9} << QVector<double>{0, p, 2 * p}
                                           << QVector<int>{0, 1, 2} << "---";
    // The device lost two pictures before they were numbered: the instant keeps the gap, and
    // the numbers count on from there.
    QTest::newRow("lost before numbering") << 30 << false << QVector<int>{1, 2, 3, 4}
                                           << QVector<double>{0, p, 4 * p, 5 * p} << QVector<int>{0, 1, 4, 5} << "----";
    QTest::newRow("dropped in the queue") << 30 << false << QVector<int>{1, 2, 5, 6}
                                          << QVector<double>{0, p, 4 * p, 5 * p} << QVector<int>{0, 1, 4, 5} << "----";
    // Stamps a little early or late never move a picture off its number's place.
    QTest::newRow("jitter") << 30 << false << QVector<int>{1, 2, 3, 4} << QVector<double>{0, p + 12, 2 * p - 12, 3 * p + 9}
                            << QVector<int>{0, 1, 2, 3} << "----";
    QTest::newRow("unstamped count from 1") << 30 << false << QVector<int>{3, 4, 5} << QVector<double>{-1, -1, -1}
                                            << QVector<int>{2, 3, 4} << "---";
    QTest::newRow("60 plain") << 60 << false << QVector<int>{1, 2, 3} << QVector<double>{0, 1000.0 / 60, 2000.0 / 60}
                              << QVector<int>{0, 1, 2} << "---";
    QTest::newRow("doubled") << 60 << true << QVector<int>{1, 2, 3} << QVector<double>{0, p, 2 * p}
                             << QVector<int>{0, 2, 4} << "-BB";
    // A captured picture missing: the step before the next one repeats the last one.
    QTest::newRow("doubled with a loss") << 60 << true << QVector<int>{1, 2, 3, 4} << QVector<double>{0, p, 3 * p, 4 * p}
                                         << QVector<int>{0, 2, 6, 8} << "-BRB";
}

void TestRecordingTimeline::pictures()
{
    QFETCH(int, fps);
    QFETCH(bool, doubling);
    QFETCH(QVector<int>, numbers);
    QFETCH(QVector<double>, instantsMs);
    QFETCH(QVector<int>, pts);
    QFETCH(QString, before);
    RecordingTimeline timeline(fps, doubling);
    QString seen;
    for (int i = 0; i < numbers.size(); ++i) {
        const RecordingTimeline::PicturePlace place = timeline.placePicture(picture(numbers[i], instantsMs[i]));
        QVERIFY2(place.pts == pts[i], qPrintable(QString("picture %1 at %2").arg(i).arg(place.pts)));
        seen += QLatin1Char(letter(place.before));
    }
    QCOMPARE(seen, before);
    QCOMPARE(timeline.hasOrigin(), instantsMs.front() >= 0);
}

void TestRecordingTimeline::sound_data()
{
    // The first picture at time 0; blocks of 2205 frames (50 ms). Each expected block is its
    // silence before, its frames skipped and its frames written.
    QTest::addColumn<QVector<int>>("numbers");
    QTest::addColumn<QVector<double>>("instantsMs");
    QTest::addColumn<QVector<int>>("expected"); // silence, skip, frames per block
    QTest::newRow("starts 100 ms after the picture") << QVector<int>{1, 2, 3} << QVector<double>{100, 150, 200}
                                                     << QVector<int>{4410, 0, 2205, 0, 0, 2205, 0, 0, 2205};
    QTest::newRow("starts before the picture") << QVector<int>{1, 2} << QVector<double>{-20, 30}
                                               << QVector<int>{0, 882, 1323, 0, 0, 2205};
    // Stamps up to half a block off stay in the count by number: not a frame in or out.
    QTest::newRow("jitter") << QVector<int>{1, 2, 3} << QVector<double>{0, 70, 90}
                            << QVector<int>{0, 0, 2205, 0, 0, 2205, 0, 0, 2205};
    // A block lost before it was numbered: its time is silence, the rest keeps its place.
    QTest::newRow("lost before numbering") << QVector<int>{1, 2, 3} << QVector<double>{0, 100, 150}
                                           << QVector<int>{0, 0, 2205, 2205, 0, 2205, 0, 0, 2205};
    // A block stamped well inside the one before: what was written already is left out.
    QTest::newRow("overlap") << QVector<int>{1, 2} << QVector<double>{0, 25}
                             << QVector<int>{0, 0, 2205, 0, 1103, 1102};
    QTest::newRow("wholly before the picture") << QVector<int>{1, 2} << QVector<double>{-100, -50}
                                               << QVector<int>{0, 2205, 0, 0, 2205, 0};
}

void TestRecordingTimeline::sound()
{
    QFETCH(QVector<int>, numbers);
    QFETCH(QVector<double>, instantsMs);
    QFETCH(QVector<int>, expected);
    RecordingTimeline timeline(30, false);
    timeline.placePicture(picture(1, 0));
    int64_t written = 0;
    for (int i = 0; i < numbers.size(); ++i) {
        const RecordingTimeline::SoundPlace place = timeline.placeSound(block(numbers[i], instantsMs[i]));
        const QVector<int> got{int(place.silenceFrames), place.skipFrames, place.frames};
        QVERIFY2(got == expected.mid(3 * i, 3), qPrintable(QString("block %1: %2 %3 %4").arg(i)
                                                               .arg(got[0]).arg(got[1]).arg(got[2])));
        QCOMPARE(place.skipFrames + place.frames, SoundBlock::kFrames);
        written += place.silenceFrames + place.frames;
        QCOMPARE(timeline.soundFramesWritten(), written);
    }
}

void TestRecordingTimeline::soundWithoutPictures()
{
    // Stamped sound with no picture starts the file itself; unstamped sound counts from block 1.
    RecordingTimeline stamped(30, false);
    RecordingTimeline::SoundPlace place = stamped.placeSound(block(9, 0));
    QCOMPARE(place.silenceFrames, int64_t(0));
    QCOMPARE(place.frames, SoundBlock::kFrames);
    QCOMPARE(stamped.placeSound(block(10, 50)).silenceFrames, int64_t(0));
    QVERIFY(stamped.soundStarted());
    QVERIFY(!stamped.hasOrigin());

    RecordingTimeline unstamped(30, false);
    place = unstamped.placeSound(block(3, 0, false));
    QCOMPARE(place.silenceFrames, int64_t(2 * SoundBlock::kFrames));
    QCOMPARE(unstamped.placeSound(block(5, 0, false)).silenceFrames, int64_t(SoundBlock::kFrames));
}

QTEST_GUILESS_MAIN(TestRecordingTimeline)
#include "tst_recordingtimeline.moc"
