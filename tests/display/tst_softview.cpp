// The software view on its own, without OpenGL: when it paints and what it converts (new
// pictures painted at once, only the newest of a batch, nothing for a hidden or minimised
// window, never more than the picture's size), sizes it ignores, mode changes, the latency
// record, and the choice between the two views. Main thread, offscreen or under Xvfb.
#include "SanitizedBuild.h"
#include "capture/PicturePool.h"
#include "display/LiveView.h"
#include "display/PaintLatency.h"
#include "display/SoftwareView.h"
#include "viewertestutil.h"

#include <QtTest>

using viewertest::patternPicture;
using viewertest::solidPicture;

namespace {

PictureRef picture(int width, int height, int number, uint8_t y = 126)
{
    std::vector<uint8_t> bytes = solidPicture(width, height, y, 128, 128);
    PictureRef p = copyPicture(bytes.data(), width, height, number);
    const_cast<Picture*>(p.get())->readInstantNs = PaintLatency::nowNs();
    return p;
}

int centreLuma(const QImage& image)
{
    return qGray(image.pixel(image.width() / 2, image.height() / 2));
}

} // namespace

class TestSoftView : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_view.reset(new SoftwareView(nullptr));
        m_view->resize(320, 180);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get(), sanitized::eventMs()));
    }
    void cleanup() { m_view.reset(); }

    void paintsNewestOfABatchOnce()
    {
        SoftwareView& v = *m_view;
        v.setActive(true);
        QVERIFY(!v.slotTimerRunning()); // plain pictures need no timer
        v.setFrame(picture(1920, 1080, 1), false);
        QTRY_COMPARE_WITH_TIMEOUT(v.picturePaints(), int64_t(1), sanitized::eventMs(3000));
        QCOMPARE(v.conversions(), int64_t(1));
        QCOMPARE(v.latency().samples(PaintLatency::nowNs()), 1);
        QVERIFY(v.latency().medianMs(PaintLatency::nowNs()) >= 0.0);

        // Four pictures handed over before the event loop runs: one paint, one conversion, of
        // the newest; the three before it are counted as never shown.
        for (int n = 2; n <= 5; ++n)
            v.setFrame(picture(1920, 1080, n, uint8_t(40 * n)), false);
        QCOMPARE(v.conversions(), int64_t(1)); // nothing converted on arrival
        QTRY_COMPARE_WITH_TIMEOUT(v.picturePaints(), int64_t(2), sanitized::eventMs(3000));
        QTest::qWait(100);
        QCOMPARE(v.picturePaints(), int64_t(2));
        QCOMPARE(v.conversions(), int64_t(2));
        QCOMPARE(v.latency().lastShown(), 5);
        QCOMPARE(v.latency().superseded(), int64_t(3));
        QCOMPARE(v.latency().samples(PaintLatency::nowNs()), 2);
        QCOMPARE(centreLuma(v.grabPicture()), centreLuma(v.grab().toImage()));

        // A repaint Qt asks for (an expose) with nothing new converts nothing.
        v.update();
        QTest::qWait(100);
        QCOMPARE(v.conversions(), int64_t(2));
    }

    void ignoresSizesItDoesNotTake()
    {
        SoftwareView& v = *m_view;
        v.setFrame(picture(1920, 1080, 1, 200), false);
        QTRY_COMPARE_WITH_TIMEOUT(v.picturePaints(), int64_t(1), sanitized::eventMs(3000));
        const int shown = centreLuma(v.grabPicture());
        v.setFrame(picture(640, 480, 2, 30), false);
        v.setFrame(picture(1280, 720, 3, 30), true); // the blend takes 1920x1080 only
        v.setFrame(nullptr, false);
        QTest::qWait(100);
        QCOMPARE(v.picturePaints(), int64_t(1));
        QCOMPARE(centreLuma(v.grabPicture()), shown);
        QVERIFY(!v.blendMode());
    }

    void convertsAtPaintedSizeOnly_data()
    {
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("converted");
        QTest::newRow("smaller") << QSize(960, 540) << QSize(1920, 1080) << QSize(960, 540);
        QTest::newRow("1x1") << QSize(1, 1) << QSize(1920, 1080) << QSize(1, 1);
        QTest::newRow("wider than 16:9") << QSize(1000, 100) << QSize(1280, 720) << QSize(1000, 100);
        QTest::newRow("a 4K screen") << QSize(3840, 2160) << QSize(1920, 1080) << QSize(1920, 1080);
        QTest::newRow("4K, 720p picture") << QSize(3840, 2160) << QSize(1280, 720) << QSize(1280, 720);
    }
    void convertsAtPaintedSizeOnly()
    {
        QFETCH(QSize, widget);
        QFETCH(QSize, picture);
        QFETCH(QSize, converted);
        SoftwareView& v = *m_view;
        v.resize(widget);
        QTest::qWait(50);
        v.setFrame(::picture(picture.width(), picture.height(), 1, 235), false);
        QTRY_VERIFY_WITH_TIMEOUT(v.picturePaints() >= 1, sanitized::eventMs(3000));
        QCOMPARE(v.lastConversionSize(), converted);
        // Stretched over the whole widget, whatever was converted.
        const QImage screen = v.grab().toImage();
        QCOMPARE(screen.size(), widget);
        QVERIFY(qGray(screen.pixel(widget.width() - 1, widget.height() - 1)) > 240);
        QVERIFY(qGray(screen.pixel(0, 0)) > 240);
    }

    void hiddenOrMinimisedConvertsNothing()
    {
        SoftwareView& v = *m_view;
        v.setActive(true);
        v.showMinimized();
        QTest::qWait(100);
        for (int n = 1; n <= 3; ++n)
            v.setFrame(picture(1920, 1080, n), false);
        for (int n = 1; n <= 3; ++n)
            v.setFrame(picture(1920, 1080, n), true);
        QTest::qWait(200);
        QCOMPARE(v.conversions(), int64_t(0));
        v.hide();
        v.setFrame(picture(1280, 720, 4), false);
        QTest::qWait(100);
        QCOMPARE(v.conversions(), int64_t(0));
        // Shown again: the newest picture comes up.
        v.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&v, sanitized::eventMs()));
        QTRY_VERIFY_WITH_TIMEOUT(v.conversions() >= 1, sanitized::eventMs(3000));
        QCOMPARE(v.lastConversionSize(), QSize(320, 180));
    }

    void modeChangeShowsNothingOfTheOldMode()
    {
        SoftwareView& v = *m_view;
        v.setActive(true);
        // A blended stream of bright pictures, then the plain mode's dark one: only the dark.
        for (int n = 1; n <= 4; ++n)
            v.setFrame(picture(1920, 1080, n, 235), true);
        QVERIFY(v.slotTimerRunning());
        QTRY_VERIFY_WITH_TIMEOUT(v.picturePaints() >= 1, sanitized::eventMs(3000));
        v.setFrame(picture(1280, 720, 1, 16), false);
        QVERIFY(!v.slotTimerRunning());
        QVERIFY(centreLuma(v.grabPicture()) < 10);
        QTRY_VERIFY_WITH_TIMEOUT(centreLuma(v.grab().toImage()) < 10, sanitized::eventMs(3000));

        // Back to the blend with a new numbering (a new capture thread): the old plain picture
        // is gone at once, the new stream's first picture is shown.
        v.setFrame(picture(1920, 1080, 1, 126), true);
        QVERIFY(qAbs(centreLuma(v.grabPicture()) - 128) <= 1);
        // The stream stops (an unplug) between two paints: the last picture stays.
        v.setActive(false);
        QVERIFY(!v.slotTimerRunning());
        QVERIFY(qAbs(centreLuma(v.grabPicture()) - 128) <= 1);
    }

    void blendedStreamStepsThroughInBetweens()
    {
        SoftwareView& v = *m_view;
        const uint8_t levels[4] = {16, 235, 16, 235};
        for (int n = 1; n <= 4; ++n)
            v.setFrame(picture(1920, 1080, n, levels[n - 1]), true);
        QCOMPARE(v.latestIndex(), 8);
        // Step 7: 0.3 x picture 3 + 0.7 x picture 4 (Y 16 and 235: 0.3 x 0 + 0.7 x 219 above black).
        v.setRenderIndex(7);
        const int blended = centreLuma(v.grabPicture());
        QVERIFY2(qAbs(blended - qRound(1.164 * 0.7 * 219)) <= 2, QByteArray::number(blended));
        v.setRenderIndex(8);
        QVERIFY(centreLuma(v.grabPicture()) >= 254);
        // A step far behind is pulled up to two pictures behind the newest.
        v.setRenderIndex(1);
        QVERIFY(centreLuma(v.grabPicture()) >= 254); // step 4: picture 2
    }

    void latencyFigures()
    {
        PaintLatency l;
        const int64_t t0 = 1'000'000'000'000;
        QCOMPARE(l.medianMs(t0), -1.0);
        // Pictures 1..20 read 10..29 ms before the paint that shows them.
        for (int n = 1; n <= 20; ++n) {
            l.paintShows(n, t0 + n * 40'000'000);
            l.paintShows(n, t0 + n * 40'000'000); // a second paint of the same picture
            l.paintReachedScreen(t0 + n * 40'000'000 + (9 + n) * 1'000'000);
        }
        const int64_t end = t0 + 21 * 40'000'000;
        QCOMPARE(l.samples(end), 20);
        QCOMPARE(l.medianMs(end), 19.0);
        QCOMPARE(l.p95Ms(end), 28.0);
        QCOMPARE(l.superseded(), int64_t(0));
        // Two pictures never shown, then a new numbering (counters reset): no false count.
        l.paintShows(23, end);
        l.paintShows(1, end);
        QCOMPARE(l.superseded(), int64_t(2));
        // A screen update without a new picture adds no sample; old samples leave the window.
        l.paintReachedScreen(end + 1);
        l.paintReachedScreen(end + 2);
        QCOMPARE(l.samples(end + 2), 21);
        QCOMPARE(l.samples(end + PaintLatency::kWindowNs), 1);
    }

    void choosesTheView_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("renderer"); // "-": no context
        QTest::addColumn<bool>("software");
        QTest::newRow("hardware") << "" << "" << "Mesa Intel(R) UHD Graphics 620" << false;
        QTest::newRow("llvmpipe") << "" << "" << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
        QTest::newRow("softpipe") << "" << "" << "softpipe" << true;
        QTest::newRow("swrast") << "" << "" << "Software Rasterizer (swrast)" << true;
        QTest::newRow("no context") << "" << "" << "-" << true;
        QTest::newRow("setting forces gl") << "" << "gl" << "llvmpipe" << false;
        QTest::newRow("setting forces software") << "" << "software" << "NVIDIA GeForce" << true;
        QTest::newRow("environment over setting") << "GL" << "software" << "llvmpipe" << false;
        QTest::newRow("environment software") << " software " << "gl" << "NVIDIA GeForce" << true;
        QTest::newRow("unknown words: by renderer") << "fast" << "auto" << "NVIDIA GeForce" << false;
    }
    void choosesTheView()
    {
        QFETCH(QString, environment);
        QFETCH(QString, setting);
        QFETCH(QString, renderer);
        QFETCH(bool, software);
        const LiveView::Choice c
            = LiveView::choose(environment, setting, renderer == QLatin1String("-") ? nullptr : &renderer);
        QCOMPARE(c.kind == LiveView::Kind::Software, software);
        QVERIFY(!c.reason.isEmpty());
    }

    void choiceTakesTheStartsProbe()
    {
        // The application's start probes once and passes the answer on; the window's choice
        // then asks no second time.
        qunsetenv("ZEVRIN_LIVE_VIEW");
        qputenv("ZEVRIN_GL_RENDERER", "Mesa Intel(R) Xe Graphics (TGL GT2)");
        QVERIFY(LiveView::choose().kind == LiveView::Kind::Gl);
        qputenv("ZEVRIN_GL_RENDERER", "llvmpipe (LLVM 15.0.6, 256 bits)");
        QVERIFY(LiveView::choose().kind == LiveView::Kind::Software);
        qputenv("ZEVRIN_GL_RENDERER", "-");
        QVERIFY(LiveView::choose().kind == LiveView::Kind::Software);
        qputenv("ZEVRIN_LIVE_VIEW", "gl");
        QVERIFY(LiveView::choose().kind == LiveView::Kind::Gl);
        qunsetenv("ZEVRIN_LIVE_VIEW");
        qunsetenv("ZEVRIN_GL_RENDERER");
    }

private:
    std::unique_ptr<SoftwareView> m_view;
};

QTEST_MAIN(TestSoftView)
#include "tst_softview.moc"
