// The thumbnails kept on disk: where an entry lies and what it carries, hits, entries made
// again when their file changed, damaged or foreign entries, a cache that cannot be written,
// files that could not give a thumbnail, files inside the cache itself, files replaced after
// the scan; then the gallery page asking for the rows on screen first and filling the cache
// for the others in the background.
#include "MediaFixtures.h"
#include "SanitizedBuild.h"

#include "gallery/GalleryController.h"
#include "gallery/GalleryListModel.h"
#include "gallery/GalleryListView.h"
#include "gallery/GalleryWidget.h"
#include "gallery/SrcMedia.h"
#include "gallery/SrcMediaManager.h"
#include "gallery/SrcThumbnailLoader.h"
#include "gallery/ThumbnailDiskCache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {
const QSize kListSize(210, 119);

// Sets a file's modification time `seconds` from now, as a rewrite a little later would.
bool setMTime(const QString& path, qint64 seconds)
{
    const QByteArray name = QFile::encodeName(path);
    struct utimbuf times {};
    times.actime = times.modtime = time_t(QDateTime::currentSecsSinceEpoch() + seconds);
    return ::utime(name.constData(), &times) == 0;
}

QRgb centre(const QImage& image)
{
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
}

// Every file below `folder`, relative.
QStringList filesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}
} // namespace

class TestThumbCache : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    int m_n = 0;

    QString fresh(const QString& suffix) { return m_dir.filePath(QStringLiteral("f%1.%2").arg(++m_n).arg(suffix)); }
    QString freshRoot() { return m_dir.filePath(QStringLiteral("cache%1").arg(++m_n)); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // An entry lies at <root>/<size folder>/<md5 of the URI>.png, is the user's alone, carries
    // the file's URI, time and size, keeps the picture's proportions within its size, and is
    // found again as it was written; nothing else is left in the folder.
    void entryIsWhereOthersLookAndIsFoundAgain()
    {
        const QString root = freshRoot();
        const ThumbnailDiskCache cache(root);
        const QString path = m_dir.filePath(QStringLiteral("a photo \u7167\u7247 #1.jpg"));
        QVERIFY(fixtures::writeJpg(path, 1600, 400, Qt::red));
        const QImage shown = SrcThumbnailLoader::makeCachedThumbnail(cache, path, false, kListSize);
        QCOMPARE(shown.size(), kListSize);
        QVERIFY(fixtures::near(centre(shown), Qt::red));

        const ThumbnailDiskCache::Source source = ThumbnailDiskCache::describe(path);
        QVERIFY(source.uri.startsWith(QLatin1String("file:///")));
        QVERIFY(source.uri.contains(QLatin1String("a%20photo%20%E7%85%A7%E7%89%87%20%231.jpg")));
        const QString md5 = QString::fromLatin1(
            QCryptographicHash::hash(source.uri.toUtf8(), QCryptographicHash::Md5).toHex());
        QCOMPARE(filesBelow(root), QStringList{QStringLiteral("large/") + md5 + QStringLiteral(".png")});
        const QString entry = root + QStringLiteral("/large/") + md5 + QStringLiteral(".png");
        auto mode = [](const QString& file) {
            struct stat st {};
            return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        QCOMPARE(mode(entry), 0600);
        QCOMPARE(mode(root + QStringLiteral("/large")), 0700);
        QCOMPARE(mode(root), 0700);
        QImageReader reader(entry);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage stored = reader.read();
        QCOMPARE(stored.text(QStringLiteral("Thumb::URI")), source.uri);
        QCOMPARE(stored.text(QStringLiteral("Thumb::MTime")), QString::number(source.mtimeSec));
        QCOMPARE(stored.text(QStringLiteral("Thumb::Size")), QString::number(source.bytes));
        QCOMPARE(stored.size(), QSize(256, 64));
        // As plain text chunks, which every reader of the shared folders understands.
        QFile raw(entry);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(raw.readAll().contains(QByteArray("tEXtThumb::URI") + '\0' + source.uri.toLatin1()));

        QImage found;
        QCOMPARE(cache.find(source, 256, &found), ThumbnailDiskCache::Lookup::Hit);
        QCOMPARE(found.size(), QSize(256, 64));
        QVERIFY(cache.has(source, 256));
        // The preview's larger thumbnail has an entry of its own size.
        QCOMPARE(cache.find(source, 512, &found), ThumbnailDiskCache::Lookup::Miss);
        const QImage preview = SrcThumbnailLoader::makeCachedThumbnail(cache, path, false, QSize(370, 220));
        QCOMPARE(preview.size(), QSize(370, 220));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/x-large/") + md5 + QStringLiteral(".png")));

        // A hit gives what a fresh decode gives, without touching the file's pixels: the
        // entry is rewritten here so the hit can be told from a decode.
        QImage marked(256, 64, QImage::Format_RGB32);
        marked.fill(Qt::green);
        QVERIFY(cache.store(source, 256, marked));
        QVERIFY(fixtures::near(centre(SrcThumbnailLoader::makeCachedThumbnail(cache, path, false, kListSize)),
                               Qt::green, 0));
        QCOMPARE(ThumbnailDiskCache::sideFor(119), 128);
        QCOMPARE(ThumbnailDiskCache::sideFor(210), 256);
        QCOMPARE(ThumbnailDiskCache::sideFor(370), 512);
    }

    // A file changed since its entry was made gets a new thumbnail, and the entry follows.
    void changedFileIsMadeAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("rewritten later") << "later";
        QTest::newRow("same time, other size") << "size";
        QTest::newRow("photo replaced by a video") << "video";
    }
    void changedFileIsMadeAgain()
    {
        QFETCH(QString, change);
        const ThumbnailDiskCache cache(freshRoot());
        const QString path = fresh(change == QLatin1String("video") ? QStringLiteral("mp4") : QStringLiteral("jpg"));
        const bool video = change == QLatin1String("video");
        QVERIFY(fixtures::writeJpg(path, 640, 480, Qt::red));
        QVERIFY(setMTime(path, -100));
        QVERIFY(fixtures::near(centre(SrcThumbnailLoader::makeCachedThumbnail(cache, path, false, kListSize)), Qt::red));

        if (change == QLatin1String("later")) {
            QVERIFY(fixtures::writeJpg(path, 640, 480, Qt::blue));
        } else if (change == QLatin1String("size")) {
            QVERIFY(fixtures::writeJpg(path, 800, 480, Qt::blue));
            QVERIFY(setMTime(path, -100));
        } else {
            QVERIFY(fixtures::writeVideo(path, 320, 240, {Qt::black, Qt::blue}));
            QVERIFY(setMTime(path, -100));
        }
        const QImage again = SrcThumbnailLoader::makeCachedThumbnail(cache, path, video, kListSize);
        QVERIFY2(fixtures::near(centre(again), Qt::blue), qPrintable(QColor(centre(again)).name()));
        QImage found;
        QCOMPARE(cache.find(ThumbnailDiskCache::describe(path), 256, &found), ThumbnailDiskCache::Lookup::Hit);
        QVERIFY(fixtures::near(centre(found), Qt::blue));
    }

    // What someone else (or a crash, or a full disk) left at a file's entry is never shown:
    // the thumbnail is made from the file and the entry replaced.
    void damagedOrForeignEntryIsReplaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("truncated PNG") << "truncated";
        QTest::newRow("zero bytes") << "empty";
        QTest::newRow("not a PNG") << "garbage";
        QTest::newRow("another file's URI") << "foreign";
        QTest::newRow("no URI at all") << "anonymous";
        QTest::newRow("header claims 60000x60000") << "huge";
        QTest::newRow("a folder in its place") << "folder";
        QTest::newRow("a compressed URI inflating to 64 MB") << "bomb";
    }
    void damagedOrForeignEntryIsReplaced()
    {
        QFETCH(QString, kind);
        const QString root = freshRoot();
        const ThumbnailDiskCache cache(root);
        const QString path = fresh(QStringLiteral("jpg"));
        QVERIFY(fixtures::writeJpg(path, 640, 480, Qt::red));
        const ThumbnailDiskCache::Source source = ThumbnailDiskCache::describe(path);
        const QString entry = cache.entryPath(source.uri, 256);
        QVERIFY(QDir().mkpath(QFileInfo(entry).path()));

        // An entry written the standard way, with another picture in it.
        auto pngOf = [&](const QString& uri, const QSize& size) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "png");
            QImage green(size, QImage::Format_RGB32);
            green.fill(Qt::green);
            // Long texts go out compressed (zTXt), as other programs may write them.
            if (!uri.isEmpty())
                green.setText(QStringLiteral("Thumb::URI"), uri);
            green.setText(QStringLiteral("Thumb::MTime"), QString::number(source.mtimeSec));
            writer.write(green);
            return bytes;
        };
        if (kind == QLatin1String("truncated")) {
            QVERIFY(fixtures::writeBytes(entry, pngOf(source.uri, QSize(256, 192)).left(300)));
        } else if (kind == QLatin1String("empty")) {
            QVERIFY(fixtures::writeBytes(entry, QByteArray()));
        } else if (kind == QLatin1String("garbage")) {
            QVERIFY(fixtures::writeBytes(entry, QByteArray(5000, 'x')));
        } else if (kind == QLatin1String("foreign")) {
            QVERIFY(fixtures::writeBytes(entry, pngOf(QStringLiteral("file:///somewhere/else.jpg"), QSize(256, 192))));
        } else if (kind == QLatin1String("anonymous")) {
            QVERIFY(fixtures::writeBytes(entry, pngOf(QString(), QSize(256, 192))));
        } else if (kind == QLatin1String("huge")) {
            QByteArray png = pngOf(source.uri, QSize(16, 16));
            // IHDR's width and height, big-endian, right after the signature and chunk head;
            // the chunk's checksum no longer matches either.
            const quint32 side = 60000;
            for (int i = 0; i < 4; ++i) {
                png[16 + i] = char((side >> (24 - 8 * i)) & 0xff);
                png[20 + i] = char((side >> (24 - 8 * i)) & 0xff);
            }
            QVERIFY(fixtures::writeBytes(entry, png));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(entry));
        } else if (kind == QLatin1String("bomb")) {
            // A zTXt chunk: key, a zero, compression method 0, then zlib data (qCompress less
            // its four-byte length), checksum left wrong.
            const QByteArray text = qCompress(QByteArray(64 * 1024 * 1024, 'a')).mid(4);
            QByteArray png = pngOf(QString(), QSize(16, 16));
            QByteArray chunk;
            const QByteArray body = QByteArray("zTXtThumb::URI") + '\0' + '\0' + text;
            for (int i = 0; i < 4; ++i)
                chunk += char(((body.size() - 4) >> (24 - 8 * i)) & 0xff);
            chunk += body + QByteArray(4, '\0');
            png.insert(33, chunk);
            QVERIFY(fixtures::writeBytes(entry, png));
        }

        QImage found;
        QCOMPARE(cache.find(source, 256, &found), ThumbnailDiskCache::Lookup::Miss);
        const QImage shown = SrcThumbnailLoader::makeCachedThumbnail(cache, path, false, kListSize);
        QVERIFY2(fixtures::near(centre(shown), Qt::red), qPrintable(QColor(centre(shown)).name()));
        if (kind != QLatin1String("folder")) {
            QCOMPARE(cache.find(source, 256, &found), ThumbnailDiskCache::Lookup::Hit);
            QVERIFY(fixtures::near(centre(found), Qt::red));
        }
    }

    // A cache the disk will not take: thumbnails are still made and shown, nothing half
    // written stays behind, and it is said once, not per file.
    void unwritableCacheStillShowsThumbnails_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("its folder cannot be made") << "blocked";
        QTest::newRow("read-only folder") << "readonly";
        QTest::newRow("disk full") << "full";
    }
    void unwritableCacheStillShowsThumbnails()
    {
        QFETCH(QString, kind);
        QString root = freshRoot();
        if (kind == QLatin1String("blocked")) {
            QVERIFY(fixtures::writeBytes(root, "a file where the folder would be"));
            root += QStringLiteral("/thumbnails");
        } else if (kind == QLatin1String("readonly")) {
            if (::geteuid() == 0)
                QSKIP("the superuser writes into read-only folders");
            QVERIFY(QDir().mkpath(root));
            QVERIFY(QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const ThumbnailDiskCache cache(root);
        const QString path = fresh(QStringLiteral("jpg"));
        // Detailed, so its entry is far larger than the file size limit below.
        QVERIFY(fixtures::pattern(640, 480, 4).save(path, "JPG", 95));
        const QImage reference = SrcThumbnailLoader::makeCachedThumbnail(ThumbnailDiskCache(QString()), path, false, kListSize);
        QVERIFY(!reference.isNull());

        rlimit saved{};
        if (kind == QLatin1String("full")) {
            QVERIFY(QDir().mkpath(root + QStringLiteral("/large")));
            std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
            rlimit small = saved;
            small.rlim_cur = 2048;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        QImage shown[3];
        for (QImage& s : shown)
            s = SrcThumbnailLoader::makeCachedThumbnail(cache, path, false, kListSize);
        if (kind == QLatin1String("full"))
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
        for (const QImage& s : shown)
            QVERIFY(s == reference);
        if (QFileInfo(root).isDir())
            QCOMPARE(filesBelow(root), QStringList());
        QImage found;
        QCOMPARE(cache.find(ThumbnailDiskCache::describe(path), 256, &found), ThumbnailDiskCache::Lookup::Miss);
        if (kind == QLatin1String("readonly"))
            QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // A file no thumbnail can be made of is recorded under fail/zevrin/ and not decoded again
    // until it changes.
    void failureIsRecordedUntilTheFileChanges()
    {
        const QString root = freshRoot();
        const ThumbnailDiskCache cache(root);
        const QString path = fresh(QStringLiteral("mp4"));
        QVERIFY(fixtures::writeBytes(path, "not a video\n"));
        QVERIFY(setMTime(path, -100));
        QVERIFY(SrcThumbnailLoader::makeCachedThumbnail(cache, path, true, kListSize).isNull());
        const ThumbnailDiskCache::Source source = ThumbnailDiskCache::describe(path);
        QVERIFY(QFileInfo::exists(cache.failurePath(source.uri)));
        QVERIFY(cache.failurePath(source.uri).startsWith(root + QStringLiteral("/fail/zevrin/")));
        QCOMPARE(QImage(cache.failurePath(source.uri)).text(QStringLiteral("Thumb::URI")), source.uri);
        QCOMPARE(cache.find(source, 256, nullptr), ThumbnailDiskCache::Lookup::KnownFailure);

        QVERIFY(fixtures::writeVideo(path, 320, 240, {Qt::black, Qt::green}));
        const QImage made = SrcThumbnailLoader::makeCachedThumbnail(cache, path, true, kListSize);
        QVERIFY(fixtures::near(centre(made), Qt::green));
    }

    // Pictures inside the cache folder (a user pointing the export folder at it) get
    // thumbnails, but no entries: each would be a new picture to make an entry of.
    void filesInsideTheCacheGetNoEntry()
    {
        const QString root = freshRoot();
        QVERIFY(QDir().mkpath(root + QStringLiteral("/large")));
        const QString inside = root + QStringLiteral("/large/picture.jpg");
        QVERIFY(fixtures::writeJpg(inside, 640, 480, Qt::red));
        const QString link = m_dir.filePath(QStringLiteral("link-to-cache%1").arg(++m_n));
        QVERIFY(QFile::link(root, link));
        for (const ThumbnailDiskCache& cache : {ThumbnailDiskCache(root), ThumbnailDiskCache(link)}) {
            QVERIFY(cache.covers(ThumbnailDiskCache::describe(inside)));
            QVERIFY(fixtures::near(centre(SrcThumbnailLoader::makeCachedThumbnail(cache, inside, false, kListSize)), Qt::red));
            QCOMPARE(filesBelow(root), QStringList{QStringLiteral("large/picture.jpg")});
        }
        QVERIFY(!ThumbnailDiskCache(root).covers(ThumbnailDiskCache::describe(m_dir.filePath("x.jpg"))));
        QVERIFY(!ThumbnailDiskCache(root).covers(ThumbnailDiskCache::describe(root + QStringLiteral("-sibling/x.jpg"))));
    }

    // Records are made by the scan; the file may be replaced before its thumbnail is made.
    // The thumbnail is then the file's as it is now, or none, never the one cached before.
    void fileReplacedAfterTheScan_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::newRow("another picture") << "picture";
        QTest::newRow("deleted") << "deleted";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("text") << "text";
    }
    void fileReplacedAfterTheScan()
    {
        QFETCH(QString, replacement);
        const ThumbnailDiskCache cache(freshRoot());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("clip.mp4"));
        QVERIFY(fixtures::writeVideo(path, 320, 240, {Qt::black, Qt::red}));
        QVERIFY(setMTime(path, -100));
        const QList<SrcMedia*> scanned = SrcMediaManager::scanFolder(folder.path());
        QCOMPARE(scanned.size(), 1);
        std::unique_ptr<SrcMedia> media(scanned.first());
        QVERIFY(fixtures::near(centre(SrcThumbnailLoader::makeCachedThumbnail(cache, media->path, true, kListSize)), Qt::red));

        QVERIFY(QFile::remove(path));
        if (replacement == QLatin1String("picture"))
            QVERIFY(fixtures::writeVideo(path, 320, 240, {Qt::black, Qt::blue, Qt::blue}));
        else if (replacement == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (replacement == QLatin1String("text"))
            QVERIFY(fixtures::writeBytes(path, "replaced\n"));
        const QImage shown = SrcThumbnailLoader::makeCachedThumbnail(cache, media->path, media->isVideo, kListSize);
        if (replacement == QLatin1String("picture"))
            QVERIFY2(fixtures::near(centre(shown), Qt::blue), qPrintable(QColor(centre(shown)).name()));
        else
            QVERIFY(shown.isNull());
    }

    // The page asks for the rows on screen first, in their order, and for nothing further
    // down than the next screen; the background then fills the disk cache for every row, and
    // rows scrolled to later come from it. Only a bounded number of thumbnails stays held.
    void visibleRowsFirstThenTheRestInTheBackground()
    {
        const int count = 60;
        QTemporaryDir folder, cacheRoot;
        QVERIFY(folder.isValid() && cacheRoot.isValid());
        for (int i = 0; i < count; ++i) {
            const QString path = folder.filePath(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
            QVERIFY(fixtures::writeJpg(path, 640, 360, QColor::fromHsv(i * 6, 200, 220)));
        }
        SrcThumbnailLoader::startup();
        SrcThumbnailLoader::setDiskCacheRoot(cacheRoot.path());
        QSignalSpy arrived(SrcThumbnailLoader::instance(), &SrcThumbnailLoader::listThumbnailLoaded);

        QWidget window;
        window.resize(300, 700);
        auto* layout = new QVBoxLayout(&window);
        auto* preview = new GalleryWidget(&window);
        preview->hide();
        GalleryController controller(&window, preview, layout);
        QCOMPARE(SrcThumbnailLoader::connectThumbnailLoaded(&controller, SLOT(onThumbnailLoaded(void*, QImage))), ThumbnailRequest::Accepted);
        controller.listModel()->setThumbnailCapacity(20);
        QList<SrcMedia*> records = SrcMediaManager::scanFolder(folder.path());
        std::vector<std::unique_ptr<SrcMedia>> owned;
        for (SrcMedia* m : records)
            owned.emplace_back(m);
        controller.onMediaListRefreshed(records);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Before the page opens only the preview's record is asked for.
        QTRY_VERIFY_WITH_TIMEOUT(!records.first()->thumbnail.isNull(), sanitized::eventMs());
        QCOMPARE(arrived.size(), 0);
        QCOMPARE(SrcThumbnailLoader::backgroundPending(), 0);
        QVERIFY(QDir(cacheRoot.filePath("large")).entryList(QDir::Files).isEmpty());
        controller.openGalleryPage();
        GalleryListView* view = controller.listView();
        QTRY_VERIFY(view->lastVisibleRow() > 0);
        const int first = view->firstVisibleRow();
        const int last = view->lastVisibleRow();
        QCOMPARE(first, 0);
        QVERIFY(last < 10);

        // The screen's rows arrive first, top to bottom.
        QTRY_VERIFY_WITH_TIMEOUT(arrived.size() >= last + 1, sanitized::eventMs());
        for (int row = 0; row <= last; ++row)
            QCOMPARE(arrived.at(row).at(0).value<void*>(), static_cast<void*>(records.at(row)));
        // The background makes every other row's cache entry without holding it.
        QTRY_VERIFY_WITH_TIMEOUT(SrcThumbnailLoader::backgroundPending() == 0
                                     && QDir(cacheRoot.filePath("large")).entryList(QDir::Files).size() == count,
                                 sanitized::eventMs(60000));
        QTest::qWait(100);
        for (const QList<QVariant>& delivery : qAsConst(arrived))
            QVERIFY(records.indexOf(static_cast<SrcMedia*>(delivery.at(0).value<void*>())) <= 2 * last + 1);
        QVERIFY(controller.listModel()->heldThumbnails() <= 20);

        // Scrolled through to the end: every row on the way gets its thumbnail, the held
        // ones stay bounded, and the rows at the end are held.
        QScrollBar* bar = view->verticalScrollBar();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            const int top = view->firstVisibleRow(), bottom = view->lastVisibleRow();
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (int row = top; row <= bottom; ++row)
                        if (!controller.listModel()->hasThumbnail(records.at(row)))
                            return false;
                    return true;
                }(),
                20000);
            QVERIFY(controller.listModel()->heldThumbnails() <= 20);
        }
        const int end = view->lastVisibleRow();
        QCOMPARE(end, count - 1);
        QVERIFY(fixtures::near(centre(controller.listThumbnail(records.at(end))),
                               QColor::fromHsv(end * 6, 200, 220)));
        QVERIFY(!controller.listModel()->hasThumbnail(records.at(0)));

        controller.onMediaListRefreshed({});
        SrcThumbnailLoader::requestStop();
        QVERIFY(SrcThumbnailLoader::instance()->wait(sanitized::eventMs()));
    }
};

QTEST_MAIN(TestThumbCache)
#include "tst_thumbcache.moc"
