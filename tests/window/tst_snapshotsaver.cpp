// Snapshots are written on a worker thread: a write that cannot finish (its name is a pipe
// nobody reads yet) leaves the caller's thread and its event loop running, and the picture
// comes out whole once the pipe is read. Then a failed write reports the name it was meant for.
#include "SanitizedBuild.h"

#include "mainwindow/SaveNames.h"
#include "mainwindow/SnapshotSaver.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A picture of one colour per half: the left half dark, the right half bright (mid chroma).
PictureRef twoTonePicture(int width, int height)
{
    struct Owned {
        Picture picture;
        std::vector<uint8_t> bytes;
    };
    auto owned = std::make_shared<Owned>();
    owned->picture.width = width;
    owned->picture.height = height;
    owned->bytes.assign(owned->picture.sizeBytes(), 128);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            owned->bytes[size_t(y) * width + x] = x < width / 2 ? 30 : 220;
    owned->picture.data = owned->bytes.data();
    return PictureRef(owned, &owned->picture);
}

} // namespace

class TestSnapshotSaver : public QObject {
    Q_OBJECT
private slots:
    void aBlockedWriteLeavesTheCallerRunning();
    void aFailedWriteNamesItsPath();
};

void TestSnapshotSaver::aBlockedWriteLeavesTheCallerRunning()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDateTime at = QDateTime::currentDateTime();
    // A pipe under the name the snapshot takes (a pipe is no regular file, so the name is free).
    const QString path = nextSavePath(dir.path(), QStringLiteral(".jpg"), at);
    QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    SnapshotSaver saver;
    QSignalSpy finished(&saver, &SnapshotSaver::finished);
    std::atomic<bool> returned{false};
    bool readBeforeReturn = false; // the reader's, read after join()
    QByteArray written;
    // The reader opens the pipe only once save() has returned, or after a while when it never
    // does (the write would then be on this thread), so that the test cannot hang.
    std::thread reader([&] {
        for (int i = 0; i < 500 && !returned.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        readBeforeReturn = !returned.load();
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            return;
        char chunk[65536];
        ssize_t n;
        while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
            written.append(chunk, int(n));
        ::close(fd);
    });
    saver.save(twoTonePicture(320, 240), dir.path(), at);
    returned.store(true);
    QCOMPARE(saver.pending(), 1);
    // The event loop runs while the worker waits for the reader.
    QTest::qWait(50);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, sanitized::eventMs(10000));
    reader.join();
    QVERIFY2(!readBeforeReturn, "save() waited for the write");
    QCOMPARE(saver.pending(), 0);
    QCOMPARE(finished.first().at(0).toBool(), true);
    QCOMPARE(finished.first().at(1).toString(), path);

    QImage image;
    QVERIFY(image.loadFromData(written, "JPG"));
    QCOMPARE(image.size(), QSize(320, 240));
    // The two halves kept their brightness: the conversion read the picture's planes.
    QVERIFY(qGray(image.pixel(40, 120)) < 60);
    QVERIFY(qGray(image.pixel(280, 120)) > 190);
}

void TestSnapshotSaver::aFailedWriteNamesItsPath()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDateTime at = QDateTime::currentDateTime();
    // A folder under the name: no write can go there (a folder does not count as taken).
    const QString path = nextSavePath(dir.path(), QStringLiteral(".jpg"), at);
    QVERIFY(QDir().mkpath(path));

    SnapshotSaver saver;
    QSignalSpy finished(&saver, &SnapshotSaver::finished);
    saver.save(twoTonePicture(64, 48), dir.path(), at);
    saver.save(PictureRef(), dir.path(), at); // no picture at all
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, sanitized::eventMs(10000));
    for (const QList<QVariant>& result : finished) {
        QCOMPARE(result.at(0).toBool(), false);
        QCOMPARE(result.at(1).toString(), path);
    }
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(saver.pending(), 0);
}

QTEST_MAIN(TestSnapshotSaver)
#include "tst_snapshotsaver.moc"
