// Bad input the fuzzers found in the video thumbnail path (kept under pending/), replayed
// with the behaviour that mends it. Main thread.
#include "fuzz/FuzzTargets.h"

#include "gallery/FFMDecVideo.h"
#include "gallery/SrcThumbnailLoader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
bool near(QRgb got, const QColor& want, int tolerance = 40)
{
    return qAbs(qRed(got) - want.red()) <= tolerance && qAbs(qGreen(got) - want.green()) <= tolerance
        && qAbs(qBlue(got) - want.blue()) <= tolerance;
}
} // namespace

class TestBadInputPending : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fuzz::setUp(true); }

    // Inputs the fuzzers found, kept under pending/<target>/ until the fix is in; they then
    // move to regressions/<target>/ and this test's row goes with them.
    void replayPending_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("input");
        QDir pending(QStringLiteral(ZEVRIN_FUZZ_DIR "/pending"));
        for (const QString& target : pending.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QDir dir(pending.filePath(target));
            for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
                QFile file(dir.filePath(name));
                if (file.open(QIODevice::ReadOnly))
                    QTest::newRow(qPrintable(target + QLatin1Char('/') + name)) << target << file.readAll();
            }
        }
    }

    void replayPending()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, input);
        const fuzz::Target* harness = fuzz::findTarget(target);
        QVERIFY2(harness, qPrintable(target));
        const QString failure =
            harness->run(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // A stream whose picture size changes (two recordings cut together): every frame is
    // converted at its own size and keeps its colour, and the thumbnail is the second picture.
    // "growing" converts a small frame with the scaler of the larger size the file declares:
    // that writes past the frame's buffer inside libswscale, which the sanitizers do not see
    // (valgrind does); "shrinking" shows the same fault as a black picture.
    void videoSizeChangeKeepsPictures_data()
    {
        QTest::addColumn<QSize>("first");
        QTest::addColumn<QSize>("rest");
        QTest::newRow("shrinking") << QSize(64, 48) << QSize(32, 24);
        QTest::newRow("growing") << QSize(32, 32) << QSize(128, 96);
    }

    void videoSizeChangeKeepsPictures()
    {
        QFETCH(QSize, first);
        QFETCH(QSize, rest);
        const QByteArray clip = fuzz::sizeChangingVideo(first, rest);
        QVERIFY(!clip.isEmpty());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("cut.MP4"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(clip), qint64(clip.size()));
        file.close();

        FFMDecVideo decoder;
        QCOMPARE(decoder.open(path.toLocal8Bit()), ThumbnailError::None);
        const QList<QSize> sizes{first, rest, rest, rest};
        const QList<int> hues{0, 0, 70, 140};
        for (int i = 0; i < sizes.size(); ++i) {
            FFMDecVideo::FramePtr frame = decoder.decodeNextFrame();
            QVERIFY2(frame, qPrintable(QStringLiteral("frame %1 missing").arg(i)));
            const AVFrame* f = frame->frame.get();
            QCOMPARE(QSize(f->width, f->height), sizes.at(i));
            // Every pixel right of the white bar (at most x = 9) has the picture's colour.
            const QColor want = QColor::fromHsv(hues.at(i), 200, 220);
            for (int y = 0; y < f->height; y += 3) {
                for (int x = 12; x < f->width; x += 3) {
                    const uint8_t* px = f->data[0] + y * f->linesize[0] + 3 * x;
                    QVERIFY2(near(qRgb(px[0], px[1], px[2]), want),
                             qPrintable(QStringLiteral("frame %1 at %2,%3 is %4,%5,%6, not %7")
                                            .arg(i).arg(x).arg(y).arg(px[0]).arg(px[1]).arg(px[2])
                                            .arg(want.name())));
                }
            }
        }
        const QImage thumbnail = SrcThumbnailLoader::makeThumbnail(path, true);
        QCOMPARE(thumbnail.size(), QSize(SrcThumbnailLoader::kThumbnailWidth, SrcThumbnailLoader::kThumbnailHeight));
        QVERIFY(near(thumbnail.pixel(thumbnail.width() - 20, thumbnail.height() / 2), QColor::fromHsv(0, 200, 220)));
    }
};

QTEST_GUILESS_MAIN(TestBadInputPending)
#include "tst_badinput_pending.moc"
