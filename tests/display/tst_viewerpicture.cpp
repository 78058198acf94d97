// The video view's drawn picture, read back with grabFramebuffer: BT.709 video-range colours,
// brightness and contrast, blended in-between pictures, orientation and the repaint timer.
// Main thread, under the test environment's X server. Built twice: on the default desktop
// context and, with ZEVRIN_VIEW_TEST_ES, on an OpenGL ES 2 context.
#include "SanitizedBuild.h"
#include "display/ZevViewer.h"
#include "viewertestutil.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QtTest>

using viewertest::patternPicture;
using viewertest::quadrantPicture;
using viewertest::solidPicture;

namespace {

constexpr int kTolerance = 2;

bool closeTo(const QColor& actual, int r, int g, int b)
{
    return qAbs(actual.red() - r) <= kTolerance && qAbs(actual.green() - g) <= kTolerance
        && qAbs(actual.blue() - b) <= kTolerance;
}

QByteArray describe(const QColor& c)
{
    return QByteArray::number(c.red()) + "," + QByteArray::number(c.green()) + "," + QByteArray::number(c.blue());
}

} // namespace

class TestViewerPicture : public QObject {
    Q_OBJECT
public:
    static void initMain()
    {
#ifdef ZEVRIN_VIEW_TEST_ES
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setRenderableType(QSurfaceFormat::OpenGLES);
        format.setVersion(2, 0);
        QSurfaceFormat::setDefaultFormat(format);
#endif
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void colourConversion_data();
    void colourConversion();
    void blendShowsWeightedNeighbours();
    void firstStreamWaitsForSetZero();
    void hdPictureReplacesFullPicture();
    void staleHdSetIsNoBlendCandidate();
    void uprightAndStretched();
    void repaintsOnlyWhileActive();
    void repaintsOnlyWhenScreenWouldChange();
    void blendedStreamPaintsEveryStepOnce();
    void reusedTexturesShowSamePixels();
    void singlePictureProgramShowsSamePixels_data();
    void singlePictureProgramShowsSamePixels();
    void newContextShowsLastPicture();

private:
    std::unique_ptr<ZevViewer> m_view;
};

void TestViewerPicture::initTestCase()
{
    ZevViewer probe(nullptr, 2);
    probe.resize(16, 16);
    probe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe, sanitized::eventMs()));
    QVERIFY2(probe.isValid(), "no OpenGL context");
#ifdef ZEVRIN_VIEW_TEST_ES
    if (!probe.context()->isOpenGLES())
        QSKIP("the driver offers no OpenGL ES context here");
#else
    QVERIFY(!probe.context()->isOpenGLES());
#endif
}

void TestViewerPicture::init()
{
    m_view.reset(new ZevViewer(nullptr, 2));
    m_view->resize(160, 90);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get(), sanitized::eventMs()));
}

void TestViewerPicture::cleanup()
{
    m_view.reset();
}

void TestViewerPicture::colourConversion_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("u");
    QTest::addColumn<int>("v");
    QTest::addColumn<float>("brightness");
    QTest::addColumn<float>("contrast");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");

    // Expected values: R = 1.164 Y + 1.793 V, G = 1.164 Y - 0.213 U - 0.533 V,
    // B = 1.164 Y + 2.112 U on Y - 16/255, U - 0.5, V - 0.5, worked out by hand.
    QTest::newRow("video black") << 16 << 128 << 128 << 0.5f << 0.5f << 1 << 0 << 1;
    QTest::newRow("video white") << 235 << 128 << 128 << 0.5f << 0.5f << 255 << 255 << 255;
    QTest::newRow("mid grey") << 126 << 128 << 128 << 0.5f << 0.5f << 129 << 128 << 129;
    QTest::newRow("red") << 63 << 102 << 240 << 0.5f << 0.5f << 255 << 0 << 1;
    QTest::newRow("green") << 173 << 42 << 26 << 0.5f << 0.5f << 1 << 255 << 2;
    QTest::newRow("blue") << 32 << 240 << 118 << 0.5f << 0.5f << 2 << 0 << 255;
    QTest::newRow("skin tone") << 150 << 110 << 160 << 0.5f << 0.5f << 214 << 142 << 119;
    QTest::newRow("teal") << 100 << 150 << 90 << 0.5f << 0.5f << 31 << 113 << 145;

    // Brightness adds (b - 0.5) / 2 to Y, which is then held at 0 .. 1.
    QTest::newRow("brightness 1.0 adds 0.25") << 126 << 128 << 128 << 1.0f << 0.5f << 203 << 202 << 203;
    QTest::newRow("brightness 0.0 takes 0.25") << 126 << 128 << 128 << 0.0f << 0.5f << 55 << 53 << 55;
    QTest::newRow("brightness 1.0, Y held at 1") << 235 << 128 << 16 << 1.0f << 0.5f << 97 << 255 << 255;

    // Contrast scales Y, U and V by (c + 0.5); U and V are then held at -0.5 .. 0.5.
    QTest::newRow("contrast 0 halves") << 100 << 150 << 90 << 0.5f << 0.0f << 15 << 56 << 73;
    QTest::newRow("contrast 0 halves, skin") << 150 << 110 << 160 << 0.5f << 0.0f << 107 << 71 << 60;
    QTest::newRow("contrast 1.0, U held at +0.5") << 126 << 240 << 128 << 0.5f << 1.0f << 193 << 165 << 255;
    QTest::newRow("contrast 1.0, U held at -0.5") << 126 << 16 << 128 << 0.5f << 1.0f << 193 << 219 << 0;
    QTest::newRow("contrast 1.0, V held at +0.5") << 126 << 128 << 240 << 0.5f << 1.0f << 255 << 124 << 194;
    QTest::newRow("contrast 1.0, V held at -0.5") << 126 << 128 << 16 << 0.5f << 1.0f << 0 << 255 << 194;
}

void TestViewerPicture::colourConversion()
{
    QFETCH(int, y);
    QFETCH(int, u);
    QFETCH(int, v);
    QFETCH(float, brightness);
    QFETCH(float, contrast);
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);

    // Both sizes, since they go through different copies and plane sizes.
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 720)}) {
        std::vector<uint8_t> picture = solidPicture(size.width(), size.height(), uint8_t(y), uint8_t(u), uint8_t(v));
        m_view->setFrame(picture.data(), size.width(), size.height(), false, 1, 1);
        m_view->brightness = brightness;
        m_view->contrast = contrast;
        const QImage grab = m_view->grabFramebuffer();
        QVERIFY(!grab.isNull());
        for (const QPoint p : {QPoint(2, 2), QPoint(80, 45), QPoint(157, 87)}) {
            const QColor c = grab.pixelColor(p);
            QVERIFY2(closeTo(c, r, g, b), describe(c) + " at " + QByteArray::number(size.width()));
        }
    }
}

void TestViewerPicture::blendShowsWeightedNeighbours()
{
    std::vector<uint8_t> earlier = solidPicture(1920, 1080, 40, 100, 200);
    std::vector<uint8_t> later = solidPicture(1920, 1080, 200, 160, 90);
    std::vector<uint8_t> third = solidPicture(1920, 1080, 16, 128, 128);
    m_view->setFrame(earlier.data(), 1920, 1080, true, 1, 1);
    m_view->setFrame(later.data(), 1920, 1080, true, 2, 2);
    m_view->setFrame(third.data(), 1920, 1080, true, 3, 0);

    struct Case {
        int renderIndex;
        int r, g, b;
        const char* what;
    };
    // 0.3 x earlier + 0.7 x later on the offset Y, U, V values, then converted.
    const Case cases[] = {
        {2, 158, 0, 0, "picture 1"},
        {3, 150, 158, 189, "0.3 x picture 1 + 0.7 x picture 2"},
        {4, 147, 227, 255, "picture 2"},
        {6, 1, 0, 1, "picture 3"},
    };
    for (const Case& c : cases) {
        m_view->setRenderIndex(c.renderIndex);
        const QColor got = m_view->grabFramebuffer().pixelColor(80, 45);
        QVERIFY2(closeTo(got, c.r, c.g, c.b), QByteArray(c.what) + ": " + describe(got));
        QVERIFY(m_view->renderIndex() > c.renderIndex); // the paint moved on
    }
}

void TestViewerPicture::firstStreamWaitsForSetZero()
{
    std::vector<uint8_t> first = solidPicture(1920, 1080, 235, 128, 128);
    std::vector<uint8_t> second = solidPicture(1920, 1080, 16, 128, 128);
    std::vector<uint8_t> third = solidPicture(1920, 1080, 126, 128, 128);

    m_view->setFrame(first.data(), 1920, 1080, true, 1, 1);
    m_view->setFrame(second.data(), 1920, 1080, true, 2, 2);
    QTest::ignoreMessage(QtDebugMsg, "ZevViewer::paintGL() return since no buffer to display.");
    m_view->grabFramebuffer();
    QCOMPARE(m_view->renderIndex(), 0); // nothing was drawn

    m_view->setFrame(third.data(), 1920, 1080, true, 3, 0);
    const QColor c = m_view->grabFramebuffer().pixelColor(80, 45);
    QVERIFY2(closeTo(c, 255, 255, 255), "picture 1 first: " + describe(c));
}

void TestViewerPicture::hdPictureReplacesFullPicture()
{
    std::vector<uint8_t> full = solidPicture(1920, 1080, 63, 102, 240);
    std::vector<uint8_t> hd = solidPicture(1280, 720, 32, 240, 118);
    m_view->setFrame(full.data(), 1920, 1080, false, 1, 1);
    QVERIFY(closeTo(m_view->grabFramebuffer().pixelColor(80, 45), 255, 0, 1));

    m_view->setFrame(hd.data(), 1280, 720, false, 2, 2);
    QVERIFY(m_view->frameSetPlane(0, 0) == m_view->frameCopy(3));
    const QColor c = m_view->grabFramebuffer().pixelColor(80, 45);
    QVERIFY2(closeTo(c, 2, 0, 255), describe(c));

    // A picture the view does not take leaves the last one on screen.
    std::vector<uint8_t> odd = solidPicture(640, 480, 235, 128, 128);
    m_view->setFrame(odd.data(), 640, 480, false, 3, 0);
    m_view->setFrame(odd.data(), 1280, 720, true, 3, 0);
    QVERIFY(closeTo(m_view->grabFramebuffer().pixelColor(80, 45), 2, 0, 255));
}

void TestViewerPicture::staleHdSetIsNoBlendCandidate()
{
    // Blended stream, then a plain 1280x720 picture: set 0 keeps its number 6 but now points
    // at the smaller copy. When blending resumes, that set must not be drawn as 1920x1080.
    std::vector<uint8_t> full = solidPicture(1920, 1080, 126, 128, 128);
    std::vector<uint8_t> hd = solidPicture(1280, 720, 235, 128, 128);
    for (int n = 1; n <= 3; ++n)
        m_view->setFrame(full.data(), 1920, 1080, true, n, n % 3);
    m_view->setFrame(hd.data(), 1280, 720, false, 1, 1);
    m_view->setFrame(full.data(), 1920, 1080, true, 4, 1);
    QCOMPARE(m_view->frameSetNumber(0), 6);

    m_view->setRenderIndex(6);
    const QImage grab = m_view->grabFramebuffer();
    QVERIFY(!grab.isNull());
    QVERIFY(m_view->renderIndex() > 6);
    // Picture 4 (set 1) is still shown correctly afterwards.
    m_view->setRenderIndex(8);
    QVERIFY(closeTo(m_view->grabFramebuffer().pixelColor(80, 45), 129, 128, 129));
}

void TestViewerPicture::uprightAndStretched()
{
    // Far wider than 16:9: the picture fills the widget (no bars), top row first, not mirrored.
    m_view->resize(480, 90);
    std::vector<uint8_t> picture = quadrantPicture(1920, 1080);
    m_view->setFrame(picture.data(), 1920, 1080, false, 1, 1);
    const QImage grab = m_view->grabFramebuffer();
    QCOMPARE(grab.size(), QSize(480, 90));
    QVERIFY2(closeTo(grab.pixelColor(5, 5), 255, 255, 255), "top left " + describe(grab.pixelColor(5, 5)));
    QVERIFY2(closeTo(grab.pixelColor(234, 40), 255, 255, 255), "top left inner corner");
    QVERIFY2(closeTo(grab.pixelColor(474, 5), 1, 0, 1), "top right " + describe(grab.pixelColor(474, 5)));
    QVERIFY2(closeTo(grab.pixelColor(5, 84), 1, 0, 1), "bottom left " + describe(grab.pixelColor(5, 84)));
    QVERIFY2(closeTo(grab.pixelColor(474, 84), 1, 0, 1), "bottom right");
}

void TestViewerPicture::repaintsOnlyWhileActive()
{
    // Plain pictures need no timer: each one asks for its paint, inactive or not.
    std::vector<uint8_t> picture = solidPicture(1280, 720, 126, 128, 128);
    m_view->setActive(true);
    QVERIFY(!m_view->repaintTimerRunning());
    const int64_t before = m_view->picturePaints();
    m_view->setFrame(picture.data(), 1280, 720, false, 1, 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_view->picturePaints(), before + 1, sanitized::eventMs(3000));
    QTest::qWait(150);
    QCOMPARE(m_view->picturePaints(), before + 1);

    // The blend's slots: every 16 ms tick moves the render index on, by a paint or, with
    // nothing new to show, by a paint's bookkeeping; only while active.
    std::vector<uint8_t> full = solidPicture(1920, 1080, 126, 128, 128);
    m_view->setActive(false);
    for (int n = 1; n <= 3; ++n)
        m_view->setFrame(full.data(), 1920, 1080, true, n, n % 3);
    QVERIFY(!m_view->repaintTimerRunning());
    m_view->grabFramebuffer();
    auto ticks = [&] { return m_view->picturePaints() + m_view->skippedPaints(); };
    const int64_t idle = ticks();
    QTest::qWait(200);
    QCOMPARE(ticks(), idle);

    m_view->setActive(true);
    QVERIFY(m_view->repaintTimerRunning());
    QTRY_VERIFY_WITH_TIMEOUT(ticks() >= idle + 5, sanitized::eventMs(3000));

    m_view->setActive(false);
    QVERIFY(!m_view->repaintTimerRunning());
    QTest::qWait(50); // a paint already scheduled may still come
    const int64_t stopped = ticks();
    QTest::qWait(200);
    QCOMPARE(ticks(), stopped);
}

void TestViewerPicture::repaintsOnlyWhenScreenWouldChange()
{
    std::vector<uint8_t> first = solidPicture(1920, 1080, 63, 102, 240);
    std::vector<uint8_t> second = solidPicture(1920, 1080, 32, 240, 118);
    m_view->setActive(true);
    m_view->setFrame(first.data(), 1920, 1080, false, 1, 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_view->picturePaints() >= 1, sanitized::eventMs(3000));

    // Nothing new: nothing is drawn.
    int64_t paints = m_view->picturePaints();
    QTest::qWait(250);
    QCOMPARE(m_view->picturePaints(), paints);

    // A new picture, a brightness change, a contrast change: each is drawn, once.
    auto expectOnePaint = [&](const char* what) {
        QTRY_VERIFY2_WITH_TIMEOUT(m_view->picturePaints() == paints + 1, what, sanitized::eventMs(3000));
        QTest::qWait(100);
        QVERIFY2(m_view->picturePaints() == paints + 1, what);
        paints = m_view->picturePaints();
    };
    m_view->setFrame(second.data(), 1920, 1080, false, 2, 2);
    expectOnePaint("new picture");
    QVERIFY(closeTo(m_view->grabFramebuffer().pixelColor(80, 45), 2, 0, 255));
    paints = m_view->picturePaints(); // the grab painted too
    m_view->brightness = 0.7f;
    m_view->adjustmentsChanged();
    expectOnePaint("brightness");
    m_view->contrast = 0.2f;
    m_view->adjustmentsChanged();
    expectOnePaint("contrast");
    // The same bytes again are still a new picture (the view does not compare contents).
    m_view->setFrame(second.data(), 1920, 1080, false, 3, 0);
    expectOnePaint("same picture again");

    // Pictures queued together: only the newest is drawn, the others are counted as replaced.
    const int64_t replaced = m_view->latency().superseded();
    for (int n = 4; n <= 7; ++n)
        m_view->setFrame(n % 2 ? first.data() : second.data(), 1920, 1080, false, n, n % 3);
    expectOnePaint("four pictures at once");
    QCOMPARE(m_view->lastPaintedPicture(), 7);
    QCOMPARE(m_view->latency().superseded(), replaced + 3);
}

void TestViewerPicture::blendedStreamPaintsEveryStepOnce()
{
    // Three pictures of the doubled rate, then none: the paints step from picture 1 through
    // the blends to picture 3 and stop there, as painting on every tick would have shown.
    std::vector<uint8_t> pictures[3] = {solidPicture(1920, 1080, 235, 128, 128),
                                        solidPicture(1920, 1080, 16, 128, 128),
                                        solidPicture(1920, 1080, 126, 128, 128)};
    for (int n = 1; n <= 3; ++n)
        m_view->setFrame(pictures[n - 1].data(), 1920, 1080, true, n, n % 3);
    m_view->setActive(true);
    QTRY_VERIFY_WITH_TIMEOUT(m_view->renderIndex() > 6, sanitized::eventMs(3000));
    QTest::qWait(100);
    const int64_t paints = m_view->picturePaints();
    // Render indices 2 to 6, one paint each; a late tick skips a step, so fewer may come.
    QVERIFY2(paints >= 3 && paints <= 5, QByteArray::number(qlonglong(paints)));
    QTest::qWait(200);
    QCOMPARE(m_view->picturePaints(), paints);
    m_view->setActive(false);
    m_view->setRenderIndex(6);
    QVERIFY(closeTo(m_view->grabFramebuffer().pixelColor(80, 45), 129, 128, 129)); // picture 3

    // Picture 4 brings two more steps: the blend of 3 and 4, then 4.
    std::vector<uint8_t> fourth = solidPicture(1920, 1080, 235, 128, 128);
    m_view->setRenderIndex(7);
    const int64_t before = m_view->picturePaints();
    m_view->setFrame(fourth.data(), 1920, 1080, true, 4, 1);
    m_view->setActive(true);
    QTRY_VERIFY_WITH_TIMEOUT(m_view->renderIndex() > 8, sanitized::eventMs(3000));
    QTest::qWait(200);
    const int64_t more = m_view->picturePaints() - before;
    QVERIFY2(more >= 1 && more <= 2, QByteArray::number(qlonglong(more)));
    m_view->setActive(false);
    m_view->setRenderIndex(8);
    QVERIFY(closeTo(m_view->grabFramebuffer().pixelColor(80, 45), 255, 255, 255));
}

void TestViewerPicture::reusedTexturesShowSamePixels()
{
    // The same pictures and paints through a view that uploads every plane on every paint and
    // one that reuses textures: every grab must be the same, across sizes, modes and resets.
    ZevViewer& reusing = *m_view;
    ZevViewer everyPaint(nullptr, 2);
    everyPaint.setFullUploads(true);
    everyPaint.resize(160, 90);
    everyPaint.show();
    QVERIFY(QTest::qWaitForWindowExposed(&everyPaint, sanitized::eventMs()));

    int step = 0;
    auto feed = [&](int width, int height, bool blend, int n) {
        std::vector<uint8_t> picture = patternPicture(width, height, n + 100 * (width == 1280));
        for (ZevViewer* view : {&reusing, &everyPaint})
            view->setFrame(picture.data(), width, height, blend, n, n % 3);
    };
    auto compare = [&](int renderIndex) {
        ++step;
        for (ZevViewer* view : {&reusing, &everyPaint})
            view->setRenderIndex(renderIndex);
        const QImage a = reusing.grabFramebuffer();
        const QImage b = everyPaint.grabFramebuffer();
        QVERIFY2(!a.isNull() && a == b, "differs at step " + QByteArray::number(step));
    };

    feed(1920, 1080, false, 1);
    compare(0);
    compare(0);
    feed(1920, 1080, false, 2);
    compare(0);
    feed(1280, 720, false, 3);
    compare(0);
    compare(0);
    feed(1920, 1080, false, 4);
    compare(0);
    if (QTest::currentTestFailed())
        return;

    // Blended stream: each picture is followed by the two paints of the doubled rate, some
    // lagging, some jumping ahead, and a reset in the middle.
    for (int n = 1; n <= 8; ++n) {
        feed(1920, 1080, true, n);
        compare(2 * n - 3);
        compare(2 * n - 2);
        if (n >= 5) {
            // Back and forwards, then back by one: the newest picture keeps its slot while the
            // other one is replaced. The two orders leave the newest in either slot.
            compare(n % 2 ? 2 * n : 2 * n - 4);
            compare(n % 2 ? 2 * n - 4 : 2 * n);
            compare(2 * n - 1);
            compare(1);
        }
        if (QTest::currentTestFailed())
            return;
    }
    for (ZevViewer* view : {&reusing, &everyPaint})
        view->resetCounters();
    for (int n = 1; n <= 4; ++n) {
        feed(1920, 1080, true, n);
        compare(2 * n - 1);
        compare(2 * n);
    }
    feed(1920, 1080, false, 9);
    compare(0);
    if (QTest::currentTestFailed())
        return;

    // Reusing saves work: in the steady blend mode each new picture is sent once, instead of
    // two pictures on every paint.
    int64_t before = 0;
    for (int n = 5; n <= 16; ++n) {
        if (n == 9)
            before = reusing.planeUploads();
        feed(1920, 1080, true, n);
        compare(2 * n - 3);
        compare(2 * n - 2);
    }
    QCOMPARE(reusing.planeUploads() - before, int64_t(8 * 3));
}

void TestViewerPicture::singlePictureProgramShowsSamePixels_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("blend");
    QTest::addColumn<float>("brightness");
    QTest::addColumn<float>("contrast");

    QTest::newRow("1920x1080") << 1920 << 1080 << false << 0.5f << 0.5f;
    QTest::newRow("1280x720") << 1280 << 720 << false << 0.5f << 0.5f;
    QTest::newRow("blended stream, a captured picture") << 1920 << 1080 << true << 0.5f << 0.5f;
    QTest::newRow("bright, strong contrast (clamped)") << 1920 << 1080 << false << 1.0f << 1.0f;
    QTest::newRow("dark, no contrast") << 1280 << 720 << false << 0.0f << 0.0f;
}

void TestViewerPicture::singlePictureProgramShowsSamePixels()
{
    // Paints of one picture use the program without the blend; the blending program on the
    // same picture is the reference, pixel for pixel.
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, blend);
    QFETCH(float, brightness);
    QFETCH(float, contrast);
    m_view->resize(320, 180);
    for (int n = 1; n <= 3; ++n) {
        std::vector<uint8_t> picture = patternPicture(width, height, n);
        m_view->setFrame(picture.data(), width, height, blend, n, n % 3);
    }
    m_view->brightness = brightness;
    m_view->contrast = contrast;
    m_view->setRenderIndex(4); // blended stream: picture 2 alone ("ipm" 2)
    const QImage single = m_view->grabFramebuffer();
    m_view->setBlendProgramAlways(true);
    m_view->setRenderIndex(4);
    const QImage reference = m_view->grabFramebuffer();
    QVERIFY(!single.isNull());
    QVERIFY(single == reference);
}

void TestViewerPicture::newContextShowsLastPicture()
{
    // Moving the view into another window gives it a new GL context; the picture it holds
    // must come back without a new one arriving.
    std::vector<uint8_t> picture = solidPicture(1920, 1080, 63, 102, 240);
    m_view->setFrame(picture.data(), 1920, 1080, false, 1, 1);
    QVERIFY(closeTo(m_view->grabFramebuffer().pixelColor(80, 45), 255, 0, 1));

    QWidget window;
    window.resize(160, 90);
    m_view->setParent(&window);
    m_view->move(0, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, sanitized::eventMs()));
    m_view->show();
    const QColor c = m_view->grabFramebuffer().pixelColor(80, 45);
    m_view->setParent(nullptr); // destroyed by cleanup(), not by the window
    QVERIFY2(closeTo(c, 255, 0, 1), describe(c));
}

QTEST_MAIN(TestViewerPicture)
#include "tst_viewerpicture.moc"
