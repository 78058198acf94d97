// The window with a disk that stops taking data, on small tmpfs folders mounted in a private
// mount namespace: the temporary folder filling up during a recording stops it by itself with
// one message, and an export folder that is full or read-only makes the next snapshot and the
// next recording fail cleanly while nothing recorded is lost.
#include "window/tst_mainwindow_fixture.h"

#include "gallery/SrcMedia.h"
#include "gallery/SrcMediaManager.h"
#include "mainwindow/SaveFailureNotice.h"
#include "recording/EncodeThread.h"
#include "recording/EncodeWriter.h"
#include "recording/RecordingRecovery.h"
#include "recording/RecordingTestUtil.h"
#include "recording/TempFolder.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Why tmpfs folders cannot be mounted here; empty when they can.
QString g_noMounts;

const QString kDiskText = QStringLiteral("磁碟空間不足或無法寫入，錄影已停止");

// A private copy of the mount table, so that the folders mounted below are seen by this
// process alone and vanish with it. Must run while the process has a single thread: the
// mount namespace belongs to each thread.
void enterPrivateMounts()
{
    if (geteuid() != 0)
        g_noMounts = QStringLiteral("needs root for private tmpfs folders");
    else if (unshare(CLONE_NEWNS) != 0)
        g_noMounts = QStringLiteral("unshare(CLONE_NEWNS): ") + QString::fromLocal8Bit(std::strerror(errno));
    else if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        g_noMounts = QStringLiteral("making / private: ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool mountTmpfs(const QString& folder, const char* size)
{
    QDir().mkpath(folder);
    const QByteArray options = QByteArray("size=") + size;
    return mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, options.constData()) == 0;
}

qint64 freeBytes(const QString& folder)
{
    struct statvfs s {};
    if (statvfs(folder.toLocal8Bit().constData(), &s) != 0)
        return -1;
    return qint64(s.f_bavail) * qint64(s.f_bsize);
}

// Writes a file until the disk takes no more.
void fillDisk(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray chunk(256 * 1024, 'x');
    while (f.write(chunk) == chunk.size() && f.flush()) {
    }
    f.close();
    QVERIFY2(freeBytes(QFileInfo(path).path()) < 64 * 1024,
             qPrintable(QString::number(freeBytes(QFileInfo(path).path()))));
}

QStringList listedIn(const QString& folder)
{
    QStringList out;
    for (SrcMedia* m : SrcMediaManager::instance()->mediaList())
        if (QFileInfo(m->path).absolutePath() == folder)
            out << QFileInfo(m->path).fileName();
    return out;
}

QStringList savedIn(const QString& folder)
{
    return QDir(folder).entryList({"*.mp4", "*.jpg", "*.aac", "*.wav"}, QDir::Files);
}

} // namespace

class TestDiskFull : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
        // No microphone: its file would share the small disk and the outcome would depend on
        // whether the machine has a sound server.
        qputenv("PULSE_SERVER", "unix:/nonexistent-zevrin-test");
        // A loaded machine must not end the recordings with the other warning.
        EncodeWriter::setPerformanceRuleEnabled(false);
    }
    void init()
    {
        if (!g_noMounts.isEmpty())
            QSKIP(qPrintable(g_noMounts));
        m_root.reset(new QTemporaryDir);
        QVERIFY(m_root->isValid());
    }
    void cleanup()
    {
        for (const QString& folder : m_mounts)
            umount2(folder.toLocal8Bit().constData(), MNT_DETACH);
        m_mounts.clear();
        m_root.reset();
    }

    void fullTemporaryFolderStopsTheRecording();
    void fullBeforeTheRecordingStarts();
    void exportFolderRefuses_data();
    void exportFolderRefuses();

private:
    bool mountDisk(const QString& folder, const char* size)
    {
        if (!mountTmpfs(folder, size))
            return false;
        m_mounts << folder;
        return true;
    }

    QTemporaryDir m_config;
    std::unique_ptr<QTemporaryDir> m_root;
    QStringList m_mounts;
};

void TestDiskFull::fullTemporaryFolderStopsTheRecording()
{
    // The temporaries on a small disk of their own, the export folder elsewhere with room.
    const QString disk = m_root->path() + "/disk";
    if (!mountDisk(disk, "24m"))
        QSKIP(qPrintable("tmpfs cannot be mounted here: " + QString::fromLocal8Bit(std::strerror(errno))));
    qputenv("XDG_DATA_HOME", (disk + "/data").toUtf8());
    const QString exportDir = m_root->path() + "/export";
    QDir().mkpath(exportDir);
    AppSetting::setString("exportDir", exportDir.toUtf8().constData());
    QVERIFY(recordingTempFolder().startsWith(disk));

    auto w = wtest::openWindow();
    QVERIFY(wtest::waitLive(*w));
    wtest::MessageBoxWatcher boxes;
    w->onRecordClicked();
    QVERIFY(w->isRecording());
    EncodeThread* first = w->encodeThread();
    QTRY_VERIFY_WITH_TIMEOUT(first->picturesWritten() >= 60, sanitized::eventMs(20000));
    // What lies in closed fragments now must survive the disk filling up.
    const int onDisk = rt::probe(recordingTempPath("temp.mp4")).videoFramesDecoded;
    QVERIFY2(onDisk >= 12, qPrintable(QString::number(onDisk)));

    fillDisk(disk + "/filler");
    QElapsedTimer sinceFull;
    sinceFull.start();
    QTRY_VERIFY_WITH_TIMEOUT(w->isRecordStopping(), sanitized::eventMs(5000));
    const qint64 stoppedAfterMs = sinceFull.elapsed();
    qDebug("stopped %lld ms after the disk filled", stoppedAfterMs);
    TIMING_VERIFY2(stoppedAfterMs < 5000, qPrintable(QString::number(stoppedAfterMs)));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, sanitized::eventMs(5000));
    QCOMPARE(boxes.texts.first(), kDiskText);
    QTRY_VERIFY_WITH_TIMEOUT(first->isFinished(), sanitized::eventMs(30000));
    QVERIFY(first->writeFailure() != 0);

    // The live picture goes on.
    const auto picturesShown = [&w] {
        const AudioVideoThread* t = w->captureThread();
        return t ? t->captureRun().pictureCount() : -1;
    };
    const int shown = picturesShown();
    QTRY_VERIFY_WITH_TIMEOUT(picturesShown() > shown, sanitized::eventMs());
    QVERIFY(w->isStreaming() && !w->isStreamStopped());
    QVERIFY(w->ui.glMask->isHidden());

    // The part recorded before the disk filled is in the export folder and plays.
    QCOMPARE(first->muxResult(), 0);
    const rt::Probe kept = rt::probe(first->finalPath());
    QCOMPARE(kept.result, 0);
    QCOMPARE(int(kept.types.size()), 2);
    QVERIFY2(kept.videoFramesDecoded >= onDisk, qPrintable(QString("%1 of %2").arg(kept.videoFramesDecoded).arg(onDisk)));
    QCOMPARE(kept.decodeErrors, 0); // a packet the full disk cut short is not copied
    QTRY_VERIFY(listedIn(exportDir).contains(QFileInfo(first->finalPath()).fileName()));
    // The next recording deletes this one's encode thread: its address may be reused.
    const QString firstPath = first->finalPath();

    // With room again the next recording works, and no second message comes.
    QVERIFY(QFile::remove(disk + "/filler"));
    QTRY_VERIFY_WITH_TIMEOUT(!w->isRecording(), sanitized::eventMs(5000));
    w->onRecordClicked();
    QVERIFY(w->isRecording());
    EncodeThread* second = w->encodeThread();
    QVERIFY(second->finalPath() != firstPath);
    QTRY_VERIFY_WITH_TIMEOUT(second->picturesWritten() >= 45, sanitized::eventMs(20000));
    w->onRecordClicked();
    QVERIFY(w->isRecordStopping());
    QTRY_VERIFY_WITH_TIMEOUT(second->isFinished(), sanitized::eventMs(30000));
    QCOMPARE(second->writeFailure(), 0);
    QCOMPARE(second->muxResult(), 0);
    const rt::Probe next = rt::probe(second->finalPath());
    QCOMPARE(next.result, 0);
    QCOMPARE(int(next.types.size()), 2);
    QVERIFY(next.videoFramesDecoded >= 30);
    QCOMPARE(boxes.texts.size(), 1);
}

void TestDiskFull::fullBeforeTheRecordingStarts()
{
    // A temporary folder whose disk is already full: the recording ends at once, with the
    // message, and leaves nothing in the export folder.
    const QString disk = m_root->path() + "/disk";
    if (!mountDisk(disk, "2m"))
        QSKIP(qPrintable("tmpfs cannot be mounted here: " + QString::fromLocal8Bit(std::strerror(errno))));
    qputenv("XDG_DATA_HOME", (disk + "/data").toUtf8());
    const QString exportDir = m_root->path() + "/export";
    QDir().mkpath(exportDir);
    AppSetting::setString("exportDir", exportDir.toUtf8().constData());
    recordingTempFolder();
    fillDisk(disk + "/filler");

    auto w = wtest::openWindow();
    QVERIFY(wtest::waitLive(*w));
    wtest::MessageBoxWatcher boxes;
    w->onRecordClicked();
    QVERIFY(w->isRecording());
    EncodeThread* encoder = w->encodeThread();
    QTRY_VERIFY_WITH_TIMEOUT(w->isRecordStopping(), sanitized::eventMs(5000));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, sanitized::eventMs(5000));
    QCOMPARE(boxes.texts.first(), kDiskText);
    QTRY_VERIFY_WITH_TIMEOUT(encoder->isFinished(), sanitized::eventMs(30000));
    QTest::qWait(300);
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(w->isStreaming() && !w->isStreamStopped());
    QVERIFY2(savedIn(exportDir).isEmpty(), qPrintable(savedIn(exportDir).join(", ")));
    QVERIFY(listedIn(exportDir).isEmpty());
}

void TestDiskFull::exportFolderRefuses_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("full") << "full";
    QTest::newRow("read-only") << "read-only";
}

void TestDiskFull::exportFolderRefuses()
{
    // The export folder on a small disk of its own, the temporaries elsewhere with room.
    QFETCH(QString, fault);
    const QString exportDir = m_root->path() + "/export";
    if (!mountDisk(exportDir, "4m"))
        QSKIP(qPrintable("tmpfs cannot be mounted here: " + QString::fromLocal8Bit(std::strerror(errno))));
    qputenv("XDG_DATA_HOME", (m_root->path() + "/data").toUtf8());
    AppSetting::setString("exportDir", exportDir.toUtf8().constData());
    const QByteArray exportPath = exportDir.toLocal8Bit();

    auto w = wtest::openWindow();
    QVERIFY(wtest::waitLive(*w));
    QTRY_VERIFY(!w->newestPictureSize().isEmpty());
    wtest::MessageBoxWatcher boxes;
    if (fault == "full")
        fillDisk(exportDir + "/filler");
    else
        QCOMPARE(mount("tmpfs", exportPath.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);

    // The snapshot fails: nothing is listed and no cut picture is left; the user is told.
    w->onCaptureClicked();
    QVERIFY(wtest::waitSnapshots(*w));
    QVERIFY(w->isStreaming() && !w->isStreamStopped());
    QVERIFY2(savedIn(exportDir).isEmpty(), qPrintable(savedIn(exportDir).join(", ")));
    QVERIFY(listedIn(exportDir).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, sanitized::eventMs());
    QCOMPARE(boxes.texts.first(), SaveFailureNotice::snapshotText(exportDir + "/snapshot.jpg"));
    boxes.texts.clear();

    // The recording runs into the temporary folder; its final file cannot be written.
    w->onRecordClicked();
    QVERIFY(w->isRecording());
    EncodeThread* encoder = w->encodeThread();
    QTRY_VERIFY_WITH_TIMEOUT(encoder->picturesWritten() >= 45, sanitized::eventMs(20000));
    w->onRecordClicked();
    QTRY_VERIFY_WITH_TIMEOUT(encoder->isFinished(), sanitized::eventMs(30000));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, sanitized::eventMs(5000));
    // Only the final file failed: the user learns that the recording waits for the next start.
    QCOMPARE(boxes.texts.first(), SaveFailureNotice::recordingKeptText(encoder->finalPath(), encoder->writeFailure()));
    // A full disk is told as one, not as a missing folder.
    QCOMPARE(SaveFailureNotice::isDiskFull(encoder->writeFailure(), exportDir), fault == "full");
    QTest::qWait(500);
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(encoder->muxResult() != 0);
    QVERIFY(w->isStreaming() && !w->isStreamStopped());
    QVERIFY2(savedIn(exportDir).isEmpty(), qPrintable(savedIn(exportDir).join(", ")));
    QVERIFY(listedIn(exportDir).isEmpty());

    // Nothing recorded is lost: once the folder takes files again, the pieces left in the
    // temporary folder become the recording.
    if (fault == "full")
        QVERIFY(QFile::remove(exportDir + "/filler"));
    else
        QCOMPARE(mount("tmpfs", exportPath.constData(), "tmpfs", MS_REMOUNT, nullptr), 0);
    const RecoveryResult r = recoverInterruptedRecording();
    QVERIFY(r.attempted);
    QVERIFY2(!r.recoveredPath.isEmpty(), qPrintable(r.keptPieces.join(", ")));
    QCOMPARE(QFileInfo(r.recoveredPath).absolutePath(), exportDir);
    const rt::Probe pr = rt::probe(r.recoveredPath);
    QCOMPARE(pr.result, 0);
    QCOMPARE(int(pr.types.size()), 2);
    QVERIFY(pr.videoFramesDecoded >= 30);
}

int main(int argc, char* argv[])
{
    enterPrivateMounts(); // before any thread exists
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestDiskFull test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_diskfull.moc"
