// The 1080p/60 timeline the view and the encode thread share: which captured pictures a step
// shows (the clamp behind the newest picture, the in-between's two neighbours), which modes
// run on it, and the in-between's bytes (weights, single precision, the whole picture).
#include "capture/DoubledTimeline.h"
#include "capture/MediaSizes.h"

#include <QtTest>

#include <vector>

class TestDoubledTimeline : public QObject {
    Q_OBJECT
private slots:
    void shownAtAnInstant_data();
    void shownAtAnInstant();
    void doublesOnlyFullPicturesAt60_data();
    void doublesOnlyFullPicturesAt60();
    void blendWeighsTheLaterPicture_data();
    void blendWeighsTheLaterPicture();
};

void TestDoubledTimeline::shownAtAnInstant_data()
{
    QTest::addColumn<int>("reached");       // the step a paint (or the file) has reached
    QTest::addColumn<int>("newestPicture"); // the newest captured picture's number
    QTest::addColumn<int>("shownStep");
    QTest::addColumn<int>("earlierPicture");
    QTest::addColumn<int>("laterPicture");
    QTest::addColumn<bool>("blended");

    // The view, steady state after picture 10 (step 20).
    QTest::newRow("view: 17 blends pictures 8 and 9") << 17 << 10 << 17 << 8 << 9 << true;
    QTest::newRow("view: 18 shows picture 9") << 18 << 10 << 18 << 9 << 9 << false;
    QTest::newRow("view: 19 blends pictures 9 and 10") << 19 << 10 << 19 << 9 << 10 << true;
    QTest::newRow("view: 20 shows the newest picture") << 20 << 10 << 20 << 10 << 10 << false;
    QTest::newRow("view: 12 is raised to 16, two pictures behind") << 12 << 10 << 16 << 8 << 8 << false;
    QTest::newRow("view: 15 is raised to 16") << 15 << 10 << 16 << 8 << 8 << false;
    QTest::newRow("view: 23 is lowered to the newest picture") << 23 << 10 << 20 << 10 << 10 << false;
    QTest::newRow("view: after a reset 30 is pulled down to picture 1") << 30 << 1 << 2 << 1 << 1 << false;
    QTest::newRow("view: after a reset nothing newer than step 0") << 5 << 0 << 0 << 0 << 0 << false;
    // The recording: captured pictures 1, 2, 3 stand at 2, 4, 6, the in-betweens at 3 and 5.
    QTest::newRow("file: the in-between before picture 2") << 3 << 2 << 3 << 1 << 2 << true;
    QTest::newRow("file: the in-between before picture 3") << 5 << 3 << 5 << 2 << 3 << true;
    QTest::newRow("file: picture 3 itself") << 6 << 3 << 6 << 3 << 3 << false;
}

void TestDoubledTimeline::shownAtAnInstant()
{
    QFETCH(int, reached);
    QFETCH(int, newestPicture);
    QFETCH(int, shownStep);
    QFETCH(int, earlierPicture);
    QFETCH(int, laterPicture);
    QFETCH(bool, blended);

    const int step = DoubledTimeline::clampStep(reached, DoubledTimeline::stepOf(newestPicture));
    QCOMPARE(step, shownStep);
    const DoubledTimeline::Shown shown = DoubledTimeline::at(step);
    QCOMPARE(shown.blended, blended);
    QCOMPARE(DoubledTimeline::pictureAt(shown.earlierStep), earlierPicture);
    QCOMPARE(DoubledTimeline::pictureAt(shown.laterStep), laterPicture);
    // The neighbours are captured pictures' own steps, never another in-between.
    QCOMPARE(shown.earlierStep, DoubledTimeline::stepOf(earlierPicture));
    QCOMPARE(shown.laterStep, DoubledTimeline::stepOf(laterPicture));
}

void TestDoubledTimeline::doublesOnlyFullPicturesAt60_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fps");
    QTest::addColumn<bool>("doubles");
    QTest::newRow("1920x1080 at 60") << 1920 << 1080 << 60 << true;
    QTest::newRow("1920x1080 at 30") << 1920 << 1080 << 30 << false;
    QTest::newRow("1280x720 at 60") << 1280 << 720 << 60 << false;
    QTest::newRow("1920x720 at 60") << 1920 << 720 << 60 << false;
}

void TestDoubledTimeline::doublesOnlyFullPicturesAt60()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, fps);
    QFETCH(bool, doubles);
    QCOMPARE(DoubledTimeline::doubles(width, height, fps), doubles);
}

void TestDoubledTimeline::blendWeighsTheLaterPicture_data()
{
    QTest::addColumn<int>("earlier");
    QTest::addColumn<int>("later");
    QTest::addColumn<int>("expected");
    QTest::newRow("black then white") << 0 << 255 << 178;
    QTest::newRow("white then black") << 255 << 0 << 76;
    QTest::newRow("video range") << 16 << 235 << 169;
    QTest::newRow("equal stays equal") << 128 << 128 << 128;
    QTest::newRow("white stays white") << 255 << 255 << 255;
    // Single precision and truncation, as every recording so far was blended: in double
    // precision these would give 22 and 29.
    QTest::newRow("single precision 1, 31") << 1 << 31 << 21;
    QTest::newRow("single precision 1, 41") << 1 << 41 << 28;
}

void TestDoubledTimeline::blendWeighsTheLaterPicture()
{
    QFETCH(int, earlier);
    QFETCH(int, later);
    QFETCH(int, expected);
    const size_t bytes = media::kFullPictureBytes;
    const std::vector<uint8_t> a(bytes, uint8_t(earlier));
    const std::vector<uint8_t> b(bytes, uint8_t(later));
    std::vector<uint8_t> out(bytes + 16, 0xEE); // a guard behind the picture
    DoubledTimeline::blend(a.data(), b.data(), out.data());
    QCOMPARE(int(out[0]), expected);
    QCOMPARE(int(out[bytes / 2]), expected);
    QCOMPARE(int(out[bytes - 1]), expected); // the last byte of the V plane
    QCOMPARE(int(out[bytes]), 0xEE);         // and not one byte further
}

QTEST_APPLESS_MAIN(TestDoubledTimeline)
#include "tst_doubledtimeline.moc"
