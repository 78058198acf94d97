// The video view's bookkeeping without drawing: where each picture is copied, how the blend
// sets are numbered and chosen, and how the render index moves. Main thread.
#include "display/ZevViewer.h"
#include "viewertestutil.h"

#include <QtTest>

using viewertest::solidPicture;

// Checks the view's counters and plane pointers without ever showing it, so no paint moves an
// index while a test runs. Two static functions, the set choice and the index step, are tested as
// pure arithmetic from tables. The other tests build a fresh view, pass pictures to setFrame and
// read the result back through the accessors. Qt Test runs each private slot as a test and calls
// the slot with the same name plus _data first to supply its rows. A picture with index n gets
// number 2n, which leaves the odd numbers for the blends between neighbours.
class TestViewerFrames : public QObject {
    Q_OBJECT
private slots:
    void chooseBlendSets_data();
    void chooseBlendSets();
    void advanceRenderIndex_data();
    void advanceRenderIndex();
    void constructedEmpty();
    void plainPictureGoesToSetZero_data();
    void plainPictureGoesToSetZero();
    void blendPictureGoesToItsStorage_data();
    void blendPictureGoesToItsStorage();
    void unsupportedPictureIsIgnored_data();
    void unsupportedPictureIsIgnored();
    void resetCountersRestartsNumbering();
};

void TestViewerFrames::chooseBlendSets_data()
{
    QTest::addColumn<int>("renderIndex");
    QTest::addColumn<int>("latestIndex");
    QTest::addColumn<QVector<int>>("setNumbers");
    QTest::addColumn<int>("expectedIndex");
    // In these rows ipm 2 means one picture shown alone, with both set columns equal, and ipm 1
    // means a blend of two neighbours. ipm 0 is the start case for indices 0 and 1, which names
    // set 1 whatever it holds.
    QTest::addColumn<int>("expectedIpm");
    // Sets are positions in setNumbers; -1 means that no set holds the wanted number.
    QTest::addColumn<int>("expectedFirst");
    QTest::addColumn<int>("expectedSecond");

    // Steady state after picture 10: picture 8 in set 2 (16), 9 in set 0 (18), 10 in set 1 (20).
    const QVector<int> steady{18, 20, 16};
    // An odd index looks for the numbers on either side: 17 needs 16, found at position 2, and 18,
    // found at position 0. The earlier picture comes first, and the order matters because the two
    // are weighted differently.
    QTest::newRow("L20: 17 blends pictures 8 and 9") << 17 << 20 << steady << 17 << 1 << 2 << 0;
    QTest::newRow("L20: 18 shows picture 9") << 18 << 20 << steady << 18 << 2 << 0 << 0;
    QTest::newRow("L20: 19 blends pictures 9 and 10") << 19 << 20 << steady << 19 << 1 << 0 << 1;
    QTest::newRow("L20: 20 shows picture 10") << 20 << 20 << steady << 20 << 2 << 1 << 1;
    // The index is held between latest - 4 and latest, here 16 to 20, the span of the three stored
    // pictures. The choice is then made with the corrected index, so 12 ends up showing picture 8
    // alone.
    QTest::newRow("L20: 12 is raised to 16 (picture 8)") << 12 << 20 << steady << 16 << 2 << 2 << 2;
    QTest::newRow("L20: 15 is raised to 16") << 15 << 20 << steady << 16 << 2 << 2 << 2;
    QTest::newRow("L20: 23 is lowered to 20") << 23 << 20 << steady << 20 << 2 << 1 << 1;

    // First stream after construction: pictures 1, 2, 3 land in sets 1, 2, 0.
    QTest::newRow("after picture 1: set 1") << 0 << 2 << QVector<int>{0, 2, 0} << 0 << 0 << 1 << 1;
    QTest::newRow("after picture 2: set 1") << 1 << 4 << QVector<int>{0, 2, 4} << 1 << 0 << 1 << 1;
    // With latest at 6 the lower bound becomes 2, so the start case ends by itself once the third
    // picture is in.
    QTest::newRow("after picture 3: 0 is raised to 2 (picture 1)")
        << 0 << 6 << QVector<int>{6, 2, 4} << 2 << 2 << 1 << 1;
    QTest::newRow("after picture 3: 3 blends pictures 1 and 2")
        << 3 << 6 << QVector<int>{6, 2, 4} << 3 << 1 << 1 << 2;
    QTest::newRow("after picture 3: 4 shows picture 2") << 4 << 6 << QVector<int>{6, 2, 4} << 4 << 2 << 2 << 2;

    // After a counter reset the old numbers stay in the sets until new pictures replace them.
    QTest::newRow("after reset, no new picture: set 1") << 0 << 0 << steady << 0 << 0 << 1 << 1;
    // 30 is cut to the latest index 2, but the sets still hold 18, 20 and 16, so neither lookup
    // finds a match.
    QTest::newRow("after reset, old index pulled down") << 30 << 2 << steady << 2 << 2 << -1 << -1;
    // 7 lies inside 6 to 10 and needs 6 and 8. Only 6 is present, so the second set is -1 while
    // ipm stays 1; a caller has to check both sets before drawing.
    QTest::newRow("neighbour missing") << 7 << 10 << QVector<int>{6, 2, 4} << 7 << 1 << 0 << -1;
    // Sets 0 and 1 both hold 4; the search goes up from set 0 and stops there.
    QTest::newRow("first match wins") << 4 << 4 << QVector<int>{4, 4, 2} << 4 << 2 << 0 << 0;
}

void TestViewerFrames::chooseBlendSets()
{
    QFETCH(int, renderIndex);
    QFETCH(int, latestIndex);
    QFETCH(QVector<int>, setNumbers);
    QFETCH(int, expectedIndex);
    QFETCH(int, expectedIpm);
    QFETCH(int, expectedFirst);
    QFETCH(int, expectedSecond);

    // The function receives a bare pointer, so each row must supply three numbers, one for each
    // set.
    const ZevViewer::BlendChoice choice = ZevViewer::chooseBlendSets(renderIndex, latestIndex, setNumbers.constData());
    QCOMPARE(choice.renderIndex, expectedIndex);
    QCOMPARE(choice.ipm, expectedIpm);
    QCOMPARE(choice.firstSet, expectedFirst);
    QCOMPARE(choice.secondSet, expectedSecond);
}

void TestViewerFrames::advanceRenderIndex_data()
{
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<int>("step");
    QTest::newRow("back to back") << qint64(0) << 1;
    QTest::newRow("on time") << qint64(16) << 1;
    QTest::newRow("25 ms is still on time") << qint64(25) << 1;
    // The limit lies between 25 and 26 ms. A late paint moves on by two so that the index catches
    // up with the stream, at the price of one skipped step.
    QTest::newRow("26 ms is late") << qint64(26) << 2;
    QTest::newRow("first paint ever") << qint64(1000000000) << 2;
}

void TestViewerFrames::advanceRenderIndex()
{
    QFETCH(qint64, elapsedMs);
    QFETCH(int, step);
    QCOMPARE(ZevViewer::advanceRenderIndex(17, elapsedMs), 17 + step);
}

void TestViewerFrames::constructedEmpty()
{
    ZevViewer view(nullptr, 2);
    QVERIFY(!view.isActive());
    QVERIFY(!view.blendMode());
    QCOMPARE(view.renderIndex(), 0);
    QCOMPARE(view.latestIndex(), 0);
    QCOMPARE(view.brightness, 0.5f);
    QCOMPARE(view.contrast, 0.5f);
    for (int set = 0; set < 3; ++set) {
        // 0 marks a set that no blended picture has reached: indices start at 1, so the lowest
        // real number is 2.
        QCOMPARE(view.frameSetNumber(set), 0);
        QVERIFY(view.frameSetPlane(set, 0) == nullptr);
    }
    auto* timer = view.findChild<QTimer*>();
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 16);
    QVERIFY(!timer->isActive()); // an inactive view has nothing to schedule
    view.setActive(true);
    QVERIFY(!timer->isActive()); // plain pictures ask for their own paint
    // One byte per pixel for Y and a quarter of that for each of U and V: 1920 * 1080 * 3 / 2 =
    // 3110400 bytes.
    std::vector<uint8_t> picture(size_t(1920) * 1080 * 3 / 2, 128);
    view.setFrame(picture.data(), 1920, 1080, true, 1, 1);
    QVERIFY(timer->isActive()); // the blend's steps come in 16 ms slots
    view.setFrame(picture.data(), 1920, 1080, false, 2, 2);
    QVERIFY(!timer->isActive());
}

void TestViewerFrames::plainPictureGoesToSetZero_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("copy");
    QTest::newRow("1920x1080 -> copy 0") << 1920 << 1080 << 0;
    QTest::newRow("1280x720 -> copy 3") << 1280 << 720 << 3;
}

void TestViewerFrames::plainPictureGoesToSetZero()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, copy);

    ZevViewer view(nullptr, 2);
    std::vector<uint8_t> picture = solidPicture(width, height, 50, 60, 70);
    // Storage index 1 is passed on purpose: a plain picture must ignore it and land in set 0.
    view.setFrame(picture.data(), width, height, false, 7, 1);
    // The caller's buffer is free again as soon as setFrame returns.
    std::fill(picture.begin(), picture.end(), 0);

    const uint8_t* base = view.frameCopy(copy);
    const int ySize = width * height;
    QVERIFY(view.frameSetPlane(0, 0) == base);
    QVERIFY(view.frameSetPlane(0, 1) == base + ySize);
    // V follows U, which takes a quarter of the Y size. For 1280x720 that puts U at 921600 and V
    // at 1152000.
    QVERIFY(view.frameSetPlane(0, 2) == base + ySize + ySize / 4);
    // The last Y byte, first U byte and last V byte lie at plane edges, so a short copy or a
    // shifted offset would show up here.
    QCOMPARE(int(view.frameSetPlane(0, 0)[ySize - 1]), 50);
    QCOMPARE(int(view.frameSetPlane(0, 1)[0]), 60);
    QCOMPARE(int(view.frameSetPlane(0, 2)[ySize / 4 - 1]), 70);
    // Plain pictures leave the doubled numbering alone.
    QCOMPARE(view.frameSetNumber(0), 0);
    QCOMPARE(view.latestIndex(), 0);
    QVERIFY(!view.blendMode());
    QVERIFY(view.frameSetPlane(1, 0) == nullptr);
}

void TestViewerFrames::blendPictureGoesToItsStorage_data()
{
    QTest::addColumn<int>("frameIdx");
    QTest::addColumn<int>("storageIdx");
    QTest::addColumn<int>("set");
    QTest::newRow("storage 1") << 4 << 1 << 1;
    QTest::newRow("storage 2") << 5 << 2 << 2;
    QTest::newRow("storage 0") << 6 << 0 << 0;
    // A storage index outside 0 to 2 falls back to set 0, while the number still follows the
    // picture index: 2 * 9 = 18.
    QTest::newRow("out of range storage -> 0") << 9 << 7 << 0;
    QTest::newRow("negative storage -> 0") << 3 << -1 << 0;
}

void TestViewerFrames::blendPictureGoesToItsStorage()
{
    QFETCH(int, frameIdx);
    QFETCH(int, storageIdx);
    QFETCH(int, set);

    ZevViewer view(nullptr, 2);
    std::vector<uint8_t> picture = solidPicture(1920, 1080, 90, 100, 110);
    view.setFrame(picture.data(), 1920, 1080, true, frameIdx, storageIdx);

    QVERIFY(view.blendMode());
    QCOMPARE(view.latestIndex(), 2 * frameIdx);
    QCOMPARE(view.frameSetNumber(set), 2 * frameIdx);
    QVERIFY(view.frameSetPlane(set, 0) == view.frameCopy(set));
    QVERIFY(view.frameSetPlane(set, 1) == view.frameCopy(set) + 1920 * 1080);
    // 5/4 of the Y size is Y plus U, so V starts at byte 2592000.
    QVERIFY(view.frameSetPlane(set, 2) == view.frameCopy(set) + 1920 * 1080 * 5 / 4);
    QCOMPARE(int(view.frameSetPlane(set, 2)[1920 * 1080 / 4 - 1]), 110);
    for (int other = 0; other < 3; ++other) {
        if (other != set)
            QVERIFY(view.frameSetPlane(other, 0) == nullptr);
    }
}

void TestViewerFrames::unsupportedPictureIsIgnored_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("blend");
    QTest::addColumn<bool>("nullBuffer");
    QTest::newRow("640x480") << 640 << 480 << false << false;
    QTest::newRow("1920x1088") << 1920 << 1088 << false << false;
    // This size is accepted for plain pictures, so the row shows that blending alone rules it out.
    QTest::newRow("blended 1280x720") << 1280 << 720 << true << false;
    QTest::newRow("blended 3840x2160") << 3840 << 2160 << true << false;
    QTest::newRow("null buffer") << 1920 << 1080 << false << true;
}

void TestViewerFrames::unsupportedPictureIsIgnored()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, blend);
    QFETCH(bool, nullBuffer);

    ZevViewer view(nullptr, 2);
    std::vector<uint8_t> good = solidPicture(1920, 1080, 120, 128, 128);
    // This accepted picture gives the view a known state: blending on, latest index 4, set 2
    // filled and set 0 empty.
    view.setFrame(good.data(), 1920, 1080, true, 2, 2);

    std::vector<uint8_t> odd = solidPicture(width, height, 200, 200, 200);
    // Had this picture been taken, set 0 would be filled, and a blended one would also raise the
    // latest index to 6. The checks below therefore catch even a partial update.
    view.setFrame(nullBuffer ? nullptr : odd.data(), width, height, blend, 3, 0);

    QVERIFY(view.blendMode());
    QCOMPARE(view.latestIndex(), 4);
    QVERIFY(view.frameSetPlane(0, 0) == nullptr);
    QCOMPARE(view.frameSetNumber(0), 0);
    QCOMPARE(int(view.frameSetPlane(2, 0)[0]), 120);
}

void TestViewerFrames::resetCountersRestartsNumbering()
{
    ZevViewer view(nullptr, 2);
    std::vector<uint8_t> picture = solidPicture(1920, 1080, 120, 128, 128);
    view.setFrame(picture.data(), 1920, 1080, true, 41, 2);
    // A nonzero render index is needed here, or the check for 0 after the reset would prove
    // nothing.
    view.setRenderIndex(80);
    view.resetCounters();
    QCOMPARE(view.renderIndex(), 0);
    QCOMPARE(view.latestIndex(), 0);
    // The pictures themselves stay until new ones replace them.
    QCOMPARE(view.frameSetNumber(2), 82);
    view.setFrame(picture.data(), 1920, 1080, true, 1, 1);
    QCOMPARE(view.latestIndex(), 2);
}

// Supplies main() with the application object, which must exist before any widget such as the view
// is constructed.
QTEST_MAIN(TestViewerFrames)
#include "tst_viewerframes.moc"
