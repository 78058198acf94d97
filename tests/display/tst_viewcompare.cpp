// The software view draws what the GL view draws: the same pictures in the three modes (plain
// 1920x1080, plain 1280x720, blended 1920x1080 steps) at several brightness and contrast values
// and painted sizes, compared pixel by pixel. Main thread, under the test environment's X
// server (GL through its driver).
#include "SanitizedBuild.h"
#include "capture/PicturePool.h"
#include "display/SoftwareView.h"
#include "display/ZevViewer.h"
#include "viewertestutil.h"

#include <QtTest>

#include <algorithm>

using viewertest::patternPicture;

namespace {

struct Difference {
    double mean = 0;
    int p999 = 0; // 99.9th percentile of the per-channel differences
    int max = 0;
};

Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    std::vector<int> all;
    all.reserve(size_t(a.width()) * a.height() * 3);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (int c : {qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q))}) {
                all.push_back(c);
                sum += c;
                d.max = std::max(d.max, c);
            }
        }
    }
    d.mean = sum / double(all.size());
    std::nth_element(all.begin(), all.begin() + long(all.size() * 999 / 1000), all.end());
    d.p999 = all[all.size() * 999 / 1000];
    return d;
}

} // namespace

class TestViewCompare : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ZevViewer probe(nullptr, 2);
        probe.resize(16, 16);
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe, sanitized::eventMs()));
        QVERIFY2(probe.isValid(), "no OpenGL context");
    }

    void sameAsTheGlView_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<float>("brightness");
        QTest::addColumn<float>("contrast");
        const struct {
            float b, c;
        } adjustments[] = {{0.5f, 0.5f}, {1.0f, 0.5f}, {0.0f, 0.5f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {0.8f, 0.25f}};
        for (const char* mode : {"fhd", "hd", "blend-even", "blend-odd"}) {
            for (const auto& a : adjustments) {
                for (QSize size : {QSize(480, 270), QSize(1000, 300)})
                    QTest::addRow("%s b%.2f c%.2f %dx%d", mode, double(a.b), double(a.c), size.width(), size.height())
                        << QString::fromLatin1(mode) << size << a.b << a.c;
            }
        }
        // At the picture's own size (no scaling of the luma plane).
        QTest::addRow("hd at its size") << "hd" << QSize(1280, 720) << 0.5f << 0.5f;
        QTest::addRow("blend-odd at its size") << "blend-odd" << QSize(1920, 1080) << 0.7f << 0.6f;
    }

    void sameAsTheGlView()
    {
        QFETCH(QString, mode);
        QFETCH(QSize, size);
        QFETCH(float, brightness);
        QFETCH(float, contrast);
        ZevViewer gl(nullptr, 2);
        SoftwareView soft(nullptr);
        gl.resize(size);
        soft.resize(size);
        gl.show();
        soft.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gl, sanitized::eventMs()));
        QVERIFY(QTest::qWaitForWindowExposed(&soft, sanitized::eventMs()));
        gl.brightness = brightness;
        gl.contrast = contrast;
        soft.setAdjustments(brightness, contrast);

        const bool blend = mode.startsWith(QLatin1String("blend"));
        const int width = mode == QLatin1String("hd") ? 1280 : 1920;
        const int height = mode == QLatin1String("hd") ? 720 : 1080;
        const int count = blend ? 4 : 1;
        for (int n = 1; n <= count; ++n) {
            const std::vector<uint8_t> bytes = patternPicture(width, height, n);
            PictureRef picture = copyPicture(bytes.data(), width, height, n);
            gl.setFrame(picture, blend);
            soft.setFrame(picture, blend);
        }
        if (blend) {
            // Step 7: 0.3 x picture 3 + 0.7 x picture 4; step 8: picture 4.
            const int step = mode == QLatin1String("blend-odd") ? 7 : 8;
            gl.setRenderIndex(step);
            soft.setRenderIndex(step);
        }
        const QImage a = gl.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        const QImage b = soft.grabPicture();
        QCOMPARE(a.size(), size);
        QCOMPARE(b.size(), size);
        const Difference d = compare(a, b);
        const QByteArray what = "mean " + QByteArray::number(d.mean, 'f', 2) + " p99.9 "
            + QByteArray::number(d.p999) + " max " + QByteArray::number(d.max);
        // The blend's bytes are truncated (as the recording's in-between pictures) and the
        // filter's weights rounded: about a level on average. Where the pattern's chroma wraps
        // round (a step of half the range) the two filters' sampling points differ by a
        // fraction of a pixel, which shows in a few pixels only. A wrong matrix, adjustment or
        // blend weight moves the mean by several levels.
        QVERIFY2(d.mean <= 1.2, what);
        QVERIFY2(d.p999 <= 8, what);
        QVERIFY2(d.max <= 32, what);
    }
};

QTEST_MAIN(TestViewCompare)
#include "tst_viewcompare.moc"
