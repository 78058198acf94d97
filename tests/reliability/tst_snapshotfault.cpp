// A snapshot that cannot be written (the disk is full; here a file-size limit makes every
// write past 2 kB fail) leaves the window running and must not be listed in the media
// library, nor leave a cut picture in the export folder, nor pop up the preview strip; the
// user is told, once.
#include "window/tst_mainwindow_fixture.h"

#include "gallery/SrcMediaManager.h"
#include "gallery/GalleryWidget.h"
#include "mainwindow/SaveFailureNotice.h"

#include <QtTest>
#include <csignal>
#include <sys/resource.h>

class TestSnapshotFault : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of killing us
        QVERIFY(m_export.isValid());
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
        AppSetting::setString("exportDir", m_export.path().toUtf8().constData());
    }
    void failedSnapshotIsNotListed();

private:
    QTemporaryDir m_config;
    QTemporaryDir m_export;
};

void TestSnapshotFault::failedSnapshotIsNotListed()
{
    wtest::MessageBoxWatcher boxes;
    auto w = wtest::openWindow();
    QVERIFY(wtest::waitLive(*w));
    QVERIFY(w->galleryPreview()->isHidden());
    QTRY_VERIFY(!w->newestPictureSize().isEmpty());

    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 2048;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    w->onCaptureClicked();
    QVERIFY(wtest::waitSnapshots(*w)); // written under the limit
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);

    // The window goes on showing pictures.
    QVERIFY(w->isStreaming() && !w->isStreamStopped());
    const QStringList files = QDir(m_export.path()).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    QStringList listed;
    for (SrcMedia* m : SrcMediaManager::instance()->mediaList())
        listed << QFileInfo(m->path).fileName();
    QVERIFY2(listed.isEmpty(), qPrintable(listed.join(", ")));
    // Nor is a cut JPEG left behind for the next scan to list.
    QVERIFY2(files.isEmpty(), qPrintable(files.join(", ")));
    // No preview strip with a placeholder for nothing; one message that names the folder.
    QVERIFY(w->galleryPreview()->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, sanitized::eventMs());
    QCOMPARE(boxes.texts.first(), SaveFailureNotice::snapshotText(m_export.path() + "/x.jpg"));
    QVERIFY(boxes.texts.first().contains(m_export.path()));

    // With room again the next snapshot works.
    w->onCaptureClicked();
    QVERIFY(wtest::waitSnapshots(*w));
    const QStringList after = QDir(m_export.path()).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    QVERIFY(after.size() >= 1);
    QImage shot(m_export.path() + "/" + after.last());
    QVERIFY(!shot.isNull());
    QVERIFY(!w->galleryPreview()->isHidden());
    QTest::qWait(200); // room for a message the click would post
    QCOMPARE(boxes.texts.size(), 1);
}

QTEST_MAIN(TestSnapshotFault)
#include "tst_snapshotfault.moc"
