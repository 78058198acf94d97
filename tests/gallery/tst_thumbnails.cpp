// Thumbnails of real photos and videos: sizes, which frame a video gives, the files that
// cannot give one, and the loader's queue rules (one request per record, cancelled records
// never announced, refusal after a stop).
#include "SanitizedBuild.h"
#include "MediaFixtures.h"

#include "gallery/FFMDecVideo.h"
#include "gallery/SrcMedia.h"
#include "gallery/SrcMediaManager.h"
#include "gallery/SrcThumbnailLoader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// QTest::addColumn and QFETCH carry values in a QVariant, so ThumbnailError must be a registered
// metatype before badVideoGivesNullThumbnail can have a column of it. The macro has to stand at
// namespace scope, ahead of the classes that use it.
Q_DECLARE_METATYPE(ThumbnailError)

class ThumbnailReceiver : public QObject {
    Q_OBJECT
public:
    // One entry per announcement, in order of delivery. The pointer serves only as the record's
    // identity and is not followed here; init() empties the list before each test.
    QList<QPair<void*, QImage>> results;

    // Counts instead of stopping at the first match, so a record announced twice gives 2 and fails
    // the tests that expect exactly 1.
    int countFor(const void* media) const
    {
        int n = 0;
        for (const auto& r : results)
            n += r.first == media ? 1 : 0;
        return n;
    }
    // A null image has two meanings: the record was not announced, or it was announced without a
    // picture. Check countFor() first where the difference matters.
    QImage imageFor(const void* media) const
    {
        for (const auto& r : results)
            if (r.first == media)
                return r.second;
        return QImage();
    }

public slots:
    // The name and parameter types must stay in step with the SLOT() text in initTestCase(), which
    // is matched at run time and not by the compiler.
    void onThumbnailLoaded(void* media, QImage thumbnail) { results.append({media, thumbnail}); }
};

// All tests share one loader, one receiver and one folder. Qt Test runs the private slots in the
// order they are declared, so initTestCase() starts the loader for everyone and the test that
// stops it has to be declared last.
class TestThumbnails : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    ThumbnailReceiver m_receiver;
    // The loader is handed raw pointers, and the receiver tells records apart by address. Keeping
    // each record until the test object goes means no queued pointer dangles and no address is
    // reused for a later record.
    std::vector<std::unique_ptr<SrcMedia>> m_records;

    QString file(const QString& name) const { return m_dir.filePath(name); }
    SrcMedia* record(const QString& path)
    {
        // When the vector grows it moves the unique_ptrs, not the records, so pointers returned
        // earlier stay valid.
        m_records.emplace_back(new SrcMedia(path));
        return m_records.back().get();
    }
    // A photo queued after everything else: once it is announced, every earlier request has
    // been worked off (the queue is first in, first out).
    void drainQueue()
    {
        // Static, so the numbering runs on through all tests and each call gets its own file:
        // sentinel-1.jpg, then sentinel-2.jpg. The record is new each time too, so its count
        // starts at 0.
        static int n = 0;
        const QString path = file(QStringLiteral("sentinel-%1.jpg").arg(++n));
        // A failed check in here returns from drainQueue() only. The test is marked as failed, but
        // the caller carries on with its next line.
        QVERIFY(fixtures::writeJpg(path, 64, 48, Qt::gray));
        SrcMedia* sentinel = record(path);
        QCOMPARE(SrcThumbnailLoader::requestThumbnail(sentinel), ThumbnailRequest::Accepted);
        // Waiting this way runs the event loop, which also delivers the announcements posted
        // before the sentinel's. Only after that does a count of 0 for an earlier record prove
        // that it was left out.
        QTRY_COMPARE_WITH_TIMEOUT(m_receiver.countFor(sentinel), 1, sanitized::eventMs(20000));
    }
    static long peakRssKb()
    {
        // ru_maxrss is the highest memory use of the whole process so far and never falls; on
        // Linux it is in kilobytes. A difference of two readings therefore shows only growth
        // beyond the earlier peak, and is 0 if memory was used below it.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Before startup() there is nothing to connect to, and the call has to say so. This check
        // only works ahead of the first startup() in the process.
        QCOMPARE(SrcThumbnailLoader::connectThumbnailLoaded(&m_receiver, SLOT(onThumbnailLoaded(void*, QImage))), ThumbnailRequest::NoLoader);
        SrcThumbnailLoader::startup();
        SrcThumbnailLoader* first = SrcThumbnailLoader::instance();
        // A second startup() must keep the running loader: a new instance would leave existing
        // connections and queued requests with the old one.
        SrcThumbnailLoader::startup();
        QCOMPARE(SrcThumbnailLoader::instance(), first);
        QCOMPARE(SrcThumbnailLoader::connectThumbnailLoaded(&m_receiver, SLOT(onThumbnailLoaded(void*, QImage))), ThumbnailRequest::Accepted);
    }

    // Qt Test calls this before every test and again before every data row, so counts start from
    // zero each time. An announcement arriving late from an earlier test belongs to another record
    // and does not disturb the next one's counts.
    void init() { m_receiver.results.clear(); }

    void photoComesBackAtThumbnailSize_data()
    {
        // All rows expect exactly 370x220, so the aspect ratio is not kept: 600x1200 is squeezed
        // into a landscape picture and 64x48 is enlarged.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("4000x3000") << 4000 << 3000;
        QTest::newRow("portrait 600x1200") << 600 << 1200;
        QTest::newRow("smaller than thumbnail 64x48") << 64 << 48;
    }
    void photoComesBackAtThumbnailSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const QString path = file(QStringLiteral("photo-%1x%2.jpg").arg(width).arg(height));
        QVERIFY(fixtures::writeJpg(path, width, height, QColor(200, 30, 30)));
        SrcMedia* media = record(path);
        QCOMPARE(SrcThumbnailLoader::requestThumbnail(media), ThumbnailRequest::Accepted);
        QTRY_COMPARE_WITH_TIMEOUT(m_receiver.countFor(media), 1, sanitized::eventMs(20000));
        const QImage image = m_receiver.imageFor(media);
        QCOMPARE(image.size(), QSize(370, 220));
        // Three bytes a pixel: a thousand thumbnails are a quarter smaller than in 32-bit.
        QCOMPARE(image.format(), QImage::Format_RGB888);
        // (185, 110) is the centre of 370x220. The colour is compared with near() because JPG
        // compression does not keep exact values.
        QVERIFY(fixtures::near(image.pixel(185, 110), QColor(200, 30, 30)));
    }

    void videoThumbnailIsTheSecondFrame_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("320x240") << 320 << 240;
        QTest::newRow("1920x1080") << 1920 << 1080;
    }
    void videoThumbnailIsTheSecondFrame()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const QString path = file(QStringLiteral("clip-%1x%2.mp4").arg(width).arg(height));
        // Each frame has its own colour, so one pixel tells which frame was taken: green means the
        // second.
        QVERIFY(fixtures::writeVideo(path, width, height, {Qt::red, Qt::green, Qt::blue, Qt::white}));

        // The decoder gives the frame at the video's own size...
        FFMDecVideo decoder;
        QCOMPARE(decoder.open(path.toLocal8Bit()), ThumbnailError::None);
        // At 0.04 s a frame, four frames last about 0.16 s, which leaves a margin above 0.1 for
        // how the container rounds its times.
        QVERIFY(decoder.videoDurationSec() > 0.1);
        // QCOMPARE allows doubles a relative error, which is no allowance at all around zero, so
        // the duration without sound has to be exactly 0.0.
        QCOMPARE(decoder.audioDurationSec(), 0.0);
        const QImage frame = decoder.thumbnailFrame();
        QCOMPARE(frame.size(), QSize(width, height));
        QCOMPARE(frame.format(), QImage::Format_RGB32);
        QVERIFY2(fixtures::near(frame.pixel(width / 2, height / 2), Qt::green),
                 qPrintable(QColor(frame.pixel(width / 2, height / 2)).name()));
        decoder.close();

        // ...and the loader scales it like a photo, so a large library stays small in memory.
        SrcMedia* media = record(path);
        QVERIFY(media->isVideo);
        QCOMPARE(SrcThumbnailLoader::requestThumbnail(media), ThumbnailRequest::Accepted);
        QTRY_COMPARE_WITH_TIMEOUT(m_receiver.countFor(media), 1, sanitized::eventMs(20000));
        const QImage thumbnail = m_receiver.imageFor(media);
        QCOMPARE(thumbnail.size(), QSize(370, 220));
        QVERIFY(fixtures::near(thumbnail.pixel(185, 110), Qt::green));
    }

    // The loader scales the decoded picture where it lies instead of through a full-size
    // RGB32 copy; its thumbnail must be, pixel for pixel, that copy scaled.
    void videoThumbnailMatchesTheScaledFrame_data()
    {
        // The rows cover shrinking, sides that do not divide evenly, a one-to-one copy and
        // enlarging, since rounding of source positions can go wrong differently in each.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1920x1080") << 1920 << 1080;
        QTest::newRow("odd 641x361") << 641 << 361;
        QTest::newRow("exactly the thumbnail size") << 370 << 220;
        QTest::newRow("smaller 160x90") << 160 << 90;
    }
    void videoThumbnailMatchesTheScaledFrame()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const QString path = file(QStringLiteral("detail-%1x%2.mp4").arg(width).arg(height));
        // In a plain coloured frame every source pixel looks alike, so a scaler that picks the
        // wrong ones would still pass. Patterned frames make such a slip visible, and a different
        // third argument for each tells the frames apart.
        QVERIFY(fixtures::writeVideo(path, {fixtures::pattern(width, height, 1),
                                            fixtures::pattern(width, height, 2),
                                            fixtures::pattern(width, height, 3)}));
        FFMDecVideo decoder;
        QCOMPARE(decoder.open(path.toLocal8Bit()), ThumbnailError::None);
        // Qt::FastTransformation copies one source pixel for each target pixel and blends nothing.
        // That is what makes an exact comparison possible; with smooth scaling, small rounding
        // differences would break it.
        const QImage expected =
            decoder.thumbnailFrame().scaled(370, 220, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        decoder.close();
        QVERIFY(!expected.isNull());

        // Called directly on the test's own thread, without queue or signal, so a mismatch can
        // only come from making the picture.
        const QImage thumbnail = SrcThumbnailLoader::makeThumbnail(path, true);
        QCOMPARE(thumbnail.size(), QSize(370, 220));
        QCOMPARE(thumbnail.format(), QImage::Format_RGB888);
        // Images of different formats do not compare as equal, so the thumbnail is brought to
        // RGB32 first. Going from RGB888 loses nothing, as both hold 8 bits a channel.
        QVERIFY(thumbnail.convertToFormat(QImage::Format_RGB32) == expected);
    }

    void decoderStepsThroughFramesAndSeeks()
    {
        const QString path = file(QStringLiteral("steps.mp4"));
        const QList<QColor> colors{Qt::red, Qt::green, Qt::blue, Qt::white, Qt::black, Qt::yellow};
        QVERIFY(fixtures::writeVideo(path, 160, 120, colors));
        FFMDecVideo decoder;
        QCOMPARE(decoder.open(path.toLocal8Bit()), ThumbnailError::None);
        for (const QColor& c : colors) {
            FFMDecVideo::FramePtr f = decoder.decodeNextFrame();
            QVERIFY(f);
            QCOMPARE(f->frame->format, int(AV_PIX_FMT_RGB24));
            // Address of the centre pixel of a 160x120 frame: down 60 rows, then 80 pixels of 3
            // bytes. The row step must be linesize, not 160 * 3 = 480, because FFmpeg may pad
            // rows.
            const uint8_t* px = f->frame->data[0] + 60 * f->frame->linesize[0] + 80 * 3;
            QVERIFY(fixtures::near(qRgb(px[0], px[1], px[2]), c));
        }
        // Asked twice because the end has to be a lasting state: each further call gives a null
        // pointer again, not an old frame.
        QVERIFY(!decoder.decodeNextFrame());
        QVERIFY(!decoder.decodeNextFrame());

        // Frame 4 (black) starts at 0.16 s; asking for 0.17 s gives the frame showing then.
        QCOMPARE(decoder.seek(0.17), ThumbnailError::None);
        FFMDecVideo::FramePtr f = decoder.decodeNextFrame();
        QVERIFY(f);
        const uint8_t* px = f->frame->data[0] + 60 * f->frame->linesize[0] + 80 * 3;
        QVERIFY(fixtures::near(qRgb(px[0], px[1], px[2]), Qt::black));

        // After a failed open() the object must still take calls: seek() reports DecoderFailed and
        // decodeNextFrame() gives a null pointer.
        FFMDecVideo unopened;
        QCOMPARE(unopened.open(file(QStringLiteral("none.mp4")).toLocal8Bit()), ThumbnailError::FileMissing);
        QCOMPARE(unopened.seek(1.0), ThumbnailError::DecoderFailed);
        QVERIFY(!unopened.decodeNextFrame());
    }

    void oneFrameVideoGivesNullThumbnail()
    {
        const QString path = file(QStringLiteral("single.mp4"));
        QVERIFY(fixtures::writeVideo(path, 160, 120, {Qt::red}));
        FFMDecVideo decoder;
        QCOMPARE(decoder.open(path.toLocal8Bit()), ThumbnailError::None);
        QVERIFY(decoder.thumbnailFrame().isNull());
        // A video too short to have a second frame is not an error. The null picture comes with
        // failed() still false, unlike the files in badVideoGivesNullThumbnail that cannot be
        // opened.
        QVERIFY(!decoder.failed());

        SrcMedia* media = record(path);
        QCOMPARE(SrcThumbnailLoader::requestThumbnail(media), ThumbnailRequest::Accepted);
        // The count is checked before the picture, because imageFor() would also return a null
        // image if the announcement had never come.
        QTRY_COMPARE_WITH_TIMEOUT(m_receiver.countFor(media), 1, sanitized::eventMs(20000));
        QVERIFY(m_receiver.imageFor(media).isNull());
    }

    // Damaged and missing videos: the decoder reports it and the loader still announces the
    // record, with a null picture, so the gallery knows.
    void badVideoGivesNullThumbnail_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<ThumbnailError>("openResult");
        QTest::newRow("missing file") << "missing" << ThumbnailError::FileMissing;
        QTest::newRow("zero bytes") << "empty" << ThumbnailError::CannotOpen;
        QTest::newRow("text named .mp4") << "text" << ThumbnailError::CannotOpen;
        QTest::newRow("truncated recording") << "truncated" << ThumbnailError::CannotOpen;
        QTest::newRow("photo named .mp4") << "jpg" << ThumbnailError::None; // opens as a one-picture stream
    }
    void badVideoGivesNullThumbnail()
    {
        QFETCH(QString, kind);
        QFETCH(ThumbnailError, openResult);
        const QString path = file(QStringLiteral("bad-%1.mp4").arg(kind));
        // The kind "missing" matches none of the branches, so no file is written for it.
        if (kind == QLatin1String("empty")) {
            QVERIFY(fixtures::writeBytes(path, QByteArray()));
        } else if (kind == QLatin1String("text")) {
            QVERIFY(fixtures::writeBytes(path, "not a video at all\n"));
        } else if (kind == QLatin1String("truncated")) {
            QVERIFY(fixtures::writeVideo(path, 320, 240, {Qt::red, Qt::green, Qt::blue}));
            QFile f(path);
            QVERIFY(f.resize(f.size() / 2));
        } else if (kind == QLatin1String("jpg")) {
            QVERIFY(fixtures::writeJpg(path, 100, 80, Qt::red));
        }
        FFMDecVideo decoder;
        QCOMPARE(decoder.open(path.toLocal8Bit()), openResult);
        // The photo opens without an error but holds a single picture, so it ends like a one-frame
        // video: no failure, yet no second frame to give. For the other kinds, thumbnailFrame() is
        // called below on a decoder whose open() failed and must still return a null image.
        QVERIFY(decoder.failed() || kind == QLatin1String("jpg"));
        QVERIFY(decoder.thumbnailFrame().isNull());

        SrcMedia* media = record(path);
        // True for each kind, even with no file at the path, so being a video does not depend on
        // the contents.
        QVERIFY(media->isVideo);
        QCOMPARE(SrcThumbnailLoader::requestThumbnail(media), ThumbnailRequest::Accepted);
        QTRY_COMPARE_WITH_TIMEOUT(m_receiver.countFor(media), 1, sanitized::eventMs(20000));
        QVERIFY(m_receiver.imageFor(media).isNull());
    }

    // Photos that cannot be read are not announced at all: the placeholder stays.
    void unreadablePhotoIsNotAnnounced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("zero bytes") << "empty";
        QTest::newRow("text named .jpg") << "text";
        QTest::newRow("deleted after the scan") << "deleted";
        QTest::newRow("half a JPG") << "halved";
    }
    void unreadablePhotoIsNotAnnounced()
    {
        QFETCH(QString, kind);
        const QString path = file(QStringLiteral("bad-%1.jpg").arg(kind));
        if (kind == QLatin1String("empty")) {
            QVERIFY(fixtures::writeBytes(path, QByteArray()));
        } else if (kind == QLatin1String("text")) {
            QVERIFY(fixtures::writeBytes(path, "hello, I am text\n"));
        } else if (kind == QLatin1String("deleted")) {
            QVERIFY(fixtures::writeJpg(path, 100, 80, Qt::red));
        } else if (kind == QLatin1String("halved")) {
            QVERIFY(fixtures::writeJpg(path, 100, 80, Qt::red));
            QFile f(path);
            // Forty bytes end before any picture data, so there is nothing to show even in part.
            QVERIFY(f.resize(40));
        }
        SrcMedia* media = record(path);
        QVERIFY(!media->isVideo);
        // The file goes only after the record was made, as when a photo disappears between scan
        // and loading. The request is still accepted; the failure shows up only when the loader
        // gets to it.
        if (kind == QLatin1String("deleted"))
            QVERIFY(QFile::remove(path));
        QCOMPARE(SrcThumbnailLoader::requestThumbnail(media), ThumbnailRequest::Accepted);
        // An announcement that must not come cannot be waited for. Draining the queue proves that
        // the request was handled before the count is read.
        drainQueue();
        QCOMPARE(m_receiver.countFor(media), 0);
    }

    // A photo whose header claims a huge picture is decoded at thumbnail size, never whole.
    void hugeDeclaredPhotoIsDecodedSmall_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("12000x12000") << 12000;
        QTest::newRow("30000x30000") << 30000;
    }
    void hugeDeclaredPhotoIsDecodedSmall()
    {
        QFETCH(int, side);
        QByteArray jpg;
        {
            // The inner scope closes the buffer before jpg is used below.
            QBuffer buffer(&jpg);
            buffer.open(QIODevice::WriteOnly);
            QImage small(64, 64, QImage::Format_RGB32);
            small.fill(Qt::blue);
            QVERIFY(small.save(&buffer, "JPG"));
        }
        const QString path = file(QStringLiteral("huge-%1.jpg").arg(side));
        QVERIFY(fixtures::writeBytes(path, fixtures::jpgDeclaring(jpg, side, side)));
        // QImageReader takes the size from the header without decoding the picture, so this
        // confirms that the fixture really claims the huge size.
        QCOMPARE(QImageReader(path).size(), QSize(side, side));

        const long before = peakRssKb();
        SrcMedia* media = record(path);
        QCOMPARE(SrcThumbnailLoader::requestThumbnail(media), ThumbnailRequest::Accepted);
        drainQueue();
        const QImage image = m_receiver.imageFor(media);
        // Both outcomes are allowed, since the header claims far more than the 64x64 picture
        // behind it: no picture at all, or one at thumbnail size. What matters is the memory
        // measured next.
        QVERIFY(image.isNull() || image.size() == QSize(370, 220));
        // Whole, the picture would take side * side * 4 bytes (576 MB or 3.6 GB).
        const long grownMb = (peakRssKb() - before) / 1024;
        QVERIFY2(grownMb < 200, qPrintable(QStringLiteral("peak grew by %1 MB").arg(grownMb)));
    }

    void recordWithThumbnailIsNotQueued()
    {
        const QString path = file(QStringLiteral("has-thumb.jpg"));
        QVERIFY(fixtures::writeJpg(path, 100, 80, Qt::red));
        SrcMedia* media = record(path);
        // Any non-null image counts as an existing thumbnail; 10x10 shows that its size is not
        // looked at.
        media->thumbnail = QImage(10, 10, QImage::Format_RGB32);
        QCOMPARE(SrcThumbnailLoader::requestThumbnail(media), ThumbnailRequest::AlreadyMade);
        drainQueue();
        QCOMPARE(m_receiver.countFor(media), 0);
        // A null record gets NoLoader although the loader is running, so that answer does not
        // always mean a stopped loader.
        QCOMPARE(SrcThumbnailLoader::requestThumbnail(nullptr), ThumbnailRequest::NoLoader);
    }

    void sameRecordIsQueuedOnce()
    {
        const QString videoPath = file(QStringLiteral("busy.mp4"));
        QVERIFY(fixtures::writeVideo(videoPath, 1280, 720, {Qt::red, Qt::green}));
        const QString photoPath = file(QStringLiteral("twice.jpg"));
        QVERIFY(fixtures::writeJpg(photoPath, 800, 600, Qt::red));
        SrcMedia* video = record(videoPath);
        SrcMedia* photo = record(photoPath);
        // The video keeps the loader busy while the photo waits in the queue: asked for
        // again both while queued and while being made, each is still made once.
        for (int i = 0; i < 3; ++i) {
            // A repeated request is answered with Accepted as well, so callers cannot tell it from
            // a first one. Six accepted requests here must end in two announcements.
            QCOMPARE(SrcThumbnailLoader::requestThumbnail(video), ThumbnailRequest::Accepted);
            QCOMPARE(SrcThumbnailLoader::requestThumbnail(photo), ThumbnailRequest::Accepted);
        }
        // Second copies of either request would stand ahead of the sentinel, so they would have
        // been announced by the time this returns.
        drainQueue();
        QCOMPARE(m_receiver.countFor(video), 1);
        QCOMPARE(m_receiver.countFor(photo), 1);
    }

    // A record the library releases must never come back in a signal, wherever its request
    // was: still queued, being made, or already made and on its way to the main thread.
    void cancelledRecordIsNeverAnnounced()
    {
        const QString videoPath = file(QStringLiteral("cancel.mp4"));
        QVERIFY(fixtures::writeVideo(videoPath, 1280, 720, {Qt::red, Qt::green}));
        const QString photoPath = file(QStringLiteral("cancel.jpg"));
        QVERIFY(fixtures::writeJpg(photoPath, 800, 600, Qt::red));
        SrcMedia* video = record(videoPath);
        SrcMedia* photo = record(photoPath);

        QCOMPARE(SrcThumbnailLoader::requestThumbnail(video), ThumbnailRequest::Accepted);
        QCOMPARE(SrcThumbnailLoader::requestThumbnail(photo), ThumbnailRequest::Accepted);
        QCOMPARE(SrcThumbnailLoader::cancelThumbnail(photo), ThumbnailRequest::Accepted); // queued behind the video
        QCOMPARE(SrcThumbnailLoader::cancelThumbnail(video), ThumbnailRequest::Accepted); // queued or being made
        drainQueue();
        QCOMPARE(m_receiver.countFor(video), 0);
        QCOMPARE(m_receiver.countFor(photo), 0);

        // Made and posted while the main thread was busy, cancelled before it was delivered.
        QCOMPARE(SrcThumbnailLoader::requestThumbnail(photo), ThumbnailRequest::Accepted);
        // msleep() does not run the event loop, so a finished thumbnail stays posted and
        // undelivered. Waiting with QTest::qWait() would deliver it and spoil the case.
        QThread::msleep(1500);
        QCOMPARE(SrcThumbnailLoader::cancelThumbnail(photo), ThumbnailRequest::Accepted);
        drainQueue();
        QCOMPARE(m_receiver.countFor(photo), 0);

        // A cancelled record may be asked for again and is then made as usual.
        QCOMPARE(SrcThumbnailLoader::requestThumbnail(video), ThumbnailRequest::Accepted);
        QTRY_COMPARE_WITH_TIMEOUT(m_receiver.countFor(video), 1, sanitized::eventMs(20000));
        QVERIFY(!m_receiver.imageFor(video).isNull());
    }

    // Names with spaces, non-ASCII letters and bytes that are not UTF-8 at all: a scan lists
    // them and the loader gets through all of them.
    void awkwardFileNames()
    {
        // A folder of its own, because scanFolder() would otherwise also list the files that
        // earlier tests left in m_dir.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList good{QStringLiteral("with space.jpg"),
                               QStringLiteral("\u7167\u7247 caf\u00e9.JPG"),
                               QStringLiteral("clip with space.mp4"),
                               QStringLiteral("\u5f71\u7247 \u00e9t\u00e9.mp4")};
        for (const QString& name : good) {
            const QString path = dir.filePath(name);
            if (name.endsWith(QLatin1String("mp4")))
                QVERIFY(fixtures::writeVideo(path, 160, 120, {Qt::red, Qt::green}));
            else
                QVERIFY(fixtures::writeJpg(path, 160, 120, Qt::green));
        }
        // Raw bytes 0xff 0xfe in the name, written past Qt's own name encoding.
        const QByteArray rawName = QFile::encodeName(dir.path()) + "/bad\xff\xfe name.jpg";
        const int fd = ::open(rawName.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        {
            // The contents are copied from a good photo, so only the name is unusual and a failure
            // cannot be blamed on the picture.
            QFile src(dir.filePath(good.first()));
            QVERIFY(src.open(QIODevice::ReadOnly));
            const QByteArray bytes = src.readAll();
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        }
        ::close(fd);

        // The scan returns raw pointers; the loop below hands them to m_records, which keeps them
        // alive for the loader and deletes them at the end.
        const QList<SrcMedia*> scanned = SrcMediaManager::scanFolder(dir.path());
        for (SrcMedia* m : scanned)
            m_records.emplace_back(m);
        // Qt cannot spell the undecodable name, so it may be left out; the rest must be there.
        QVERIFY(scanned.size() >= good.size());
        for (SrcMedia* m : scanned)
            QVERIFY(SrcThumbnailLoader::requestThumbnail(m) == ThumbnailRequest::Accepted);
        drainQueue();
        for (SrcMedia* m : scanned) {
            const QString name = QFileInfo(m->path).fileName();
            // Only the four readable names are checked. If the scan does list the undecodable one,
            // its request must be accepted, but whether a picture comes back is left open.
            if (good.contains(name)) {
                QVERIFY2(m_receiver.countFor(m) == 1, qPrintable(name));
                QCOMPARE(m_receiver.imageFor(m).size(), QSize(370, 220));
            }
        }
        // Removed by its raw bytes, since Qt may be unable to spell the name and the temporary
        // folder could then not be deleted.
        QCOMPARE(::unlink(rawName.constData()), 0);
    }

    // Must stay last: the loader cannot be started again in this process.
    void stoppedLoaderRefusesRequests()
    {
        const QString path = file(QStringLiteral("after-stop.jpg"));
        QVERIFY(fixtures::writeJpg(path, 100, 80, Qt::red));
        SrcMedia* media = record(path);
        SrcThumbnailLoader::requestStop();
        // Stopping twice must do no harm, whether or not the thread has already ended.
        SrcThumbnailLoader::requestStop();
        // Waits for the thread to finish, so the refusals below come from a loader that has really
        // stopped and not from one still on its way out. The instance itself remains available
        // after the stop.
        QVERIFY(SrcThumbnailLoader::instance()->wait(sanitized::eventMs()));
        QCOMPARE(SrcThumbnailLoader::requestThumbnail(media), ThumbnailRequest::NoLoader);
        QCOMPARE(SrcThumbnailLoader::cancelThumbnail(media), ThumbnailRequest::NoLoader);
        // startup() after a stop must not bring the loader back, which the request below confirms.
        // Any test placed after this one would have its requests refused.
        SrcThumbnailLoader::startup();
        QCOMPARE(SrcThumbnailLoader::requestThumbnail(media), ThumbnailRequest::NoLoader);
    }
};

// The guiless main creates a QCoreApplication: it provides the event loop that brings results to
// the receiver and needs no display, and QImage works without a GUI application.
QTEST_GUILESS_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
