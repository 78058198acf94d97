// What the window's saves leave in the media library and its gallery list, with the simulated
// dongle: finished recordings and snapshots join on top without a scan, a snapshot of a
// rewritten buffer takes the newest picture, and a save that failed adds nothing.
#include "tst_mainwindow_fixture.h"

#include "gallery/GalleryController.h"
#include "gallery/GalleryWidget.h"
#include "gallery/SrcMedia.h"
#include "gallery/SrcMediaManager.h"
#include "mainwindow/SaveNames.h"
#include "recording/EncodeThread.h"

namespace {

QStringList libraryNames()
{
    QStringList out;
    for (SrcMedia* m : SrcMediaManager::instance()->mediaList())
        out << QFileInfo(m->path).fileName();
    return out;
}

QStringList listNames(MainWindow& w)
{
    QStringList out;
    for (SrcMedia* item : w.gallery()->listRecords())
        out << (item ? QFileInfo(item->path).fileName() : QStringLiteral("<none>"));
    return out;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.mp4"), QStringLiteral("*.jpg")}, QDir::Files);
}

} // namespace

class TestMainWindowLibrary : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_export;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<wtest::MessageBoxWatcher> m_boxes;

    // Records two and a half seconds and waits until the encoder has finished its file. False when
    // the encoder could not keep up on this machine and aborted the recording.
    bool recordClip(MainWindow& w)
    {
        w.onRecordClicked();
        if (!w.isRecording())
            return false;
        EncodeThread* encoder = w.encodeThread();
        QTest::qWait(2500);
        if (!m_boxes->texts.isEmpty())
            return false;
        w.onRecordClicked();
        if (!QTest::qWaitFor([&] { return encoder->isFinished() && !w.isRecording(); }, sanitized::eventMs(20000)))
            return false;
        QTest::qWait(50); // the queued finished() is delivered
        return m_boxes->texts.isEmpty();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid() && m_export.isValid());
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
        AppSetting::setString("exportDir", m_export.path().toUtf8().constData());
        m_boxes.reset(new wtest::MessageBoxWatcher());
        m_window = wtest::openWindow();
        QVERIFY(wtest::waitLive(*m_window));
    }

    void cleanupTestCase() { m_window.reset(); }

    // Two recordings and three snapshots: the gallery page lists the five, newest on top,
    // with no scan in between.
    void recordingsAndSnapshotsJoinTheGallery()
    {
        MainWindow& w = *m_window;
        QTRY_VERIFY(w.gallery()->mediaList().isEmpty() && w.currentMediaIndex() == -1);
        w.onOpengalleryClicked(); // the list is built (empty) and then follows the library
        QVERIFY(listNames(w).isEmpty());

        QStringList expected; // newest first
        auto newFile = [&](const QStringList& before) {
            const QStringList now = filesIn(m_export.path());
            QStringList added;
            for (const QString& name : now)
                if (!before.contains(name))
                    added << name;
            return added;
        };

        QStringList before = filesIn(m_export.path());
        if (!recordClip(w))
            QSKIP("the encoder fell behind on this machine and aborted the recording");
        QStringList added = newFile(before);
        QCOMPARE(added.size(), 1);
        QVERIFY(added.first().endsWith(QLatin1String(".mp4")));
        expected.prepend(added.first());
        QCOMPARE(libraryNames(), expected);

        for (int i = 0; i < 2; ++i) {
            before = filesIn(m_export.path());
            w.onCaptureClicked();
            QVERIFY(wtest::waitSnapshots(w));
            added = newFile(before);
            QCOMPARE(added.size(), 1);
            expected.prepend(added.first());
        }

        before = filesIn(m_export.path());
        if (!recordClip(w))
            QSKIP("the encoder fell behind on this machine and aborted the recording");
        added = newFile(before);
        QCOMPARE(added.size(), 1);
        expected.prepend(added.first());

        before = filesIn(m_export.path());
        w.onCaptureClicked();
        QVERIFY(wtest::waitSnapshots(w));
        added = newFile(before);
        QCOMPARE(added.size(), 1);
        expected.prepend(added.first());

        QCOMPARE(expected.size(), 5);
        QCOMPARE(libraryNames(), expected);
        QCOMPARE(listNames(w), expected);
        QCOMPARE(QFileInfo(w.galleryPreview()->media()->path).fileName(), expected.first());
    }

    // The window fell behind (its thread was busy while the capture thread went on with
    // several more pictures): the snapshot converts the picture the window holds, intact.
    void aSnapshotAfterTheWindowFellBehind()
    {
        MainWindow& w = *m_window;
        QVERIFY(wtest::waitLive(w));
        QTRY_VERIFY(w.newestPictureSize().height() > 0);
        const QSize size = w.newestPictureSize();
        const QStringList before = filesIn(m_export.path());
        QThread::msleep(400); // at 30 pictures a second, a dozen more pictures are made
        w.onCaptureClicked();
        QVERIFY(wtest::waitSnapshots(w));
        const QStringList after = filesIn(m_export.path());
        QCOMPARE(after.size(), before.size() + 1);
        QString added;
        for (const QString& name : after)
            if (!before.contains(name))
                added = name;
        const QImage shot(m_export.path() + QLatin1Char('/') + added);
        QCOMPARE(shot.size(), size);
        QVERIFY2(wtest::meanLuma(shot) > 2.0, "the snapshot is black");
        QCOMPARE(libraryNames().first(), added);
    }

    // A snapshot whose file cannot be written adds nothing. The tests run as root, where
    // permissions do not stop a write: the name the snapshot will take is a folder instead.
    void aFailedSnapshotIsNotListed()
    {
        MainWindow& w = *m_window;
        QVERIFY(wtest::waitLive(w));
        const QStringList libraryBefore = libraryNames();
        const QStringList filesBefore = filesIn(m_export.path());
        QTemporaryDir blocked;
        QVERIFY(blocked.isValid());
        AppSetting::setString("exportDir", blocked.path().toUtf8().constData());
        // Every name the next seconds can give (a folder of the name does not count as taken).
        const QDateTime now = QDateTime::currentDateTime();
        for (int s = -1; s <= 5; ++s) {
            const QString path = nextSavePath(blocked.path(), QStringLiteral(".jpg"), now.addSecs(s));
            QVERIFY(QDir().mkpath(path));
        }
        m_boxes->texts.clear();
        w.onCaptureClicked();
        QVERIFY(wtest::waitSnapshots(w));
        QCOMPARE(libraryNames(), libraryBefore);
        QCOMPARE(QDir(blocked.path()).entryList(QDir::Files), QStringList());
        // The user is told what was not saved, and where it was meant to go.
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts.size(), 1, sanitized::eventMs());
        QVERIFY2(m_boxes->texts.first().contains(blocked.path()), qPrintable(m_boxes->texts.first()));
        m_boxes->texts.clear();

        // The same click with a writable folder again saves and lists.
        AppSetting::setString("exportDir", m_export.path().toUtf8().constData());
        w.onCaptureClicked();
        QVERIFY(wtest::waitSnapshots(w));
        QCOMPARE(filesIn(m_export.path()).size(), filesBefore.size() + 1);
        QCOMPARE(libraryNames().size(), libraryBefore.size() + 1);
    }
};

QTEST_MAIN(TestMainWindowLibrary)
#include "tst_mainwindow_library.moc"
