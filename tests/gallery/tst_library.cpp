// The media library on real folders: which files are listed, their order, and how scans,
// folder choices and snapshots change the library, also when scans overlap or the folder
// vanishes under a scan.
#include "SanitizedBuild.h"
#include "gallery/SrcMedia.h"
#include "gallery/SrcMediaManager.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

namespace {
// Creates an empty file, so whatever the scans list is chosen without any real media content. A
// failing QVERIFY leaves only this helper: the test is marked failed, but its caller runs on.
void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Reads every record, so call it only while the list's records are alive.
QStringList namesOf(const QList<SrcMedia*>& list)
{
    QStringList names;
    for (const SrcMedia* m : list)
        names << QFileInfo(m->path).fileName();
    return names;
}
} // namespace

class TestLibrary : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_root;

    // With gapMs the pause after each file spreads the creation times, so `files` runs from oldest
    // to newest.
    QString makeFolder(const QString& name, const QStringList& files, int gapMs = 0)
    {
        const QString folder = m_root.filePath(name);
        QDir().mkpath(folder);
        for (const QString& file : files) {
            touch(folder + QLatin1Char('/') + file);
            if (gapMs)
                QThread::msleep(gapMs);
        }
        return folder;
    }

    // Waits for every scan started so far to be delivered and taken over.
    void settle()
    {
        // The scans run in the global thread pool, and their results reach this thread as queued
        // events. Waiting for the pool alone would not deliver them; the second round of events
        // takes up what handling the first one queued.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(sanitized::eventMs()));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() { QVERIFY(m_root.isValid()); }

    void listingRules()
    {
        const QString folder = makeFolder(QStringLiteral("rules"),
                                          {"a.mp4", "b.JPG", "c.Jpg", "clip.part.mp4", "x.mp4.bak",
                                           "notes.txt", "noext", "D.MP4", "e.jpeg"});
        QDir(folder).mkpath(QStringLiteral("sub"));
        QDir(folder).mkpath(QStringLiteral("folder.jpg"));
        touch(folder + QStringLiteral("/sub/deep.jpg"));
#ifndef Q_OS_WIN // there QFile::link makes a shortcut, an ordinary file, not a symbolic link
        QVERIFY(QFile::link(folder + QStringLiteral("/b.JPG"), folder + QStringLiteral("/link.jpg")));
#endif

        QFileInfoList files;
        SrcMediaManager::listMediaFiles(folder, files);
        QSet<QString> listed;
        for (const QFileInfo& info : files)
            listed << info.fileName();
        QCOMPARE(listed, (QSet<QString>{"a.mp4", "b.JPG", "c.Jpg", "clip.part.mp4", "D.MP4"}));

        const QList<SrcMedia*> records = SrcMediaManager::scanFolder(folder);
        QCOMPARE(records.size(), 5);
        for (const SrcMedia* m : records) {
            const QString name = QFileInfo(m->path).fileName();
            QVERIFY(QFileInfo(m->path).isAbsolute());
            QCOMPARE(m->isVideo, name == QLatin1String("a.mp4") || name == QLatin1String("D.MP4"));
            QVERIFY(m->thumbnail.isNull());
            QVERIFY(m->birthTime.isValid());
        }
        qDeleteAll(records);

        QFileInfoList untouched;
        SrcMediaManager::listMediaFiles(QString(), untouched);
        QVERIFY(untouched.isEmpty());
    }

    void newestFirst()
    {
        const QString folder = makeFolder(QStringLiteral("order"),
                                          {"first.jpg", "second.mp4", "third.jpg", "fourth.jpg"}, 30);
        const QList<SrcMedia*> records = SrcMediaManager::scanFolder(folder);
        QCOMPARE(namesOf(records),
                 (QStringList{"fourth.jpg", "third.jpg", "second.mp4", "first.jpg"}));
        // Strictly newer, not equal: with equal times the order checked above would prove nothing.
        for (int i = 1; i < records.size(); ++i)
            QVERIFY(records[i - 1]->birthTime > records[i]->birthTime);
        qDeleteAll(records);
    }

    void scanOfNothing_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty folder") << makeFolder(QStringLiteral("empty"), {});
        QTest::newRow("missing folder") << m_root.filePath(QStringLiteral("does-not-exist"));
        // This file was made by listingRules. When this test runs alone the path does not exist,
        // and the row passes as another missing folder.
        QTest::newRow("a file, not a folder") << m_root.filePath(QStringLiteral("rules/a.mp4"));
        QTest::newRow("no folder at all") << QString();
    }
    void scanOfNothing()
    {
        QFETCH(QString, folder);
        QVERIFY(SrcMediaManager::scanFolder(folder).isEmpty());
    }

    // The library's life in the order the application goes through it: the start-up scan
    // of an empty folder, a folder choice, a choice that finds nothing, a snapshot, and a
    // choice that replaces everything.
    void libraryFollowsScansAndSnapshots()
    {
        // The manager is one shared object and owns the records it delivers, so the lists below
        // are not deleted here.
        SrcMediaManager* manager = SrcMediaManager::instance();
        QCOMPARE(SrcMediaManager::instance(), manager);
        QSignalSpy scanning(manager, &SrcMediaManager::sigFolderScaning);
        QSignalSpy finished(manager, &SrcMediaManager::sigFolderScanFinished);
        QSignalSpy refreshed(manager, &SrcMediaManager::sigMediaListRefreshed);

        const QString empty = makeFolder(QStringLiteral("start-empty"), {});
        manager->startScan(empty);
        QCOMPARE(scanning.count(), 1); // at once, before the scan runs
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, sanitized::eventMs(20000));
        // The arguments are the scanned folder and whether the scan found any media. takeFirst
        // also empties the spy, so each later step again waits for a count of 1.
        QCOMPARE(finished.takeFirst(), (QList<QVariant>{empty, false}));
        QVERIFY(refreshed.takeFirst().at(0).value<QList<SrcMedia*>>().isEmpty());
        QCOMPARE(manager->folder(), empty);

        const QString first = makeFolder(QStringLiteral("first"), {"old.jpg", "mid.mp4", "new.jpg"}, 30);
        manager->startScan(first);
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, sanitized::eventMs(20000));
        QCOMPARE(finished.takeFirst(), (QList<QVariant>{first, true}));
        const QList<SrcMedia*> firstList = refreshed.takeFirst().at(0).value<QList<SrcMedia*>>();
        QCOMPARE(namesOf(firstList), (QStringList{"new.jpg", "mid.mp4", "old.jpg"}));
        QCOMPARE(manager->mediaList(), firstList);

        // A choice that finds nothing keeps the previous folder's media.
        manager->startScan(empty);
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, sanitized::eventMs(20000));
        QCOMPARE(finished.takeFirst(), (QList<QVariant>{empty, false}));
        // Compares pointers, not names: the records themselves must survive, not be replaced by
        // equal ones.
        QCOMPARE(refreshed.takeFirst().at(0).value<QList<SrcMedia*>>(), firstList);
        QCOMPARE(manager->mediaList(), firstList);

        // A snapshot goes on top at once, without a scan.
        const QString shot = first + QStringLiteral("/shot.jpg");
        touch(shot);
        manager->addMedia(shot);
        // Checked without waiting, because addMedia must emit the signal before it returns.
        QCOMPARE(refreshed.count(), 1);
        const QList<SrcMedia*> withShot = refreshed.takeFirst().at(0).value<QList<SrcMedia*>>();
        QCOMPARE(withShot.size(), firstList.size() + 1);
        QCOMPARE(withShot.first()->path, shot);
        QCOMPARE(withShot.mid(1), firstList);
        // This spy is never emptied: the three startScan calls so far make 3, and addMedia adds
        // none.
        QCOMPARE(scanning.count(), 3);

        // A file removed from the folder behind the library's back (a recording thrown away)
        // leaves the list with the next snapshot, the others keep their order.
        QVERIFY(QFile::remove(first + QStringLiteral("/mid.mp4")));
        const QString shot2 = first + QStringLiteral("/shot2.jpg");
        touch(shot2);
        manager->addMedia(shot2);
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(namesOf(refreshed.takeFirst().at(0).value<QList<SrcMedia*>>()),
                 (QStringList{"shot2.jpg", "shot.jpg", "new.jpg", "old.jpg"}));
        QCOMPARE(namesOf(manager->mediaList()), (QStringList{"shot2.jpg", "shot.jpg", "new.jpg", "old.jpg"}));

        const QString second = makeFolder(QStringLiteral("second"), {"other.mp4"});
        manager->startScan(second);
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, sanitized::eventMs(20000));
        QCOMPARE(finished.takeFirst(), (QList<QVariant>{second, true}));
        const QList<SrcMedia*> secondList = refreshed.takeFirst().at(0).value<QList<SrcMedia*>>();
        QCOMPARE(namesOf(secondList), QStringList{"other.mp4"});
        QVERIFY(secondList.first()->isVideo);
        QCOMPARE(manager->folder(), second);
    }

    // A folder chosen while an earlier scan still runs: each scan hands over its own result,
    // and the library ends with the folder chosen last, whichever scan finishes first.
    void overlappingScans()
    {
        SrcMediaManager* manager = SrcMediaManager::instance();
        QStringList many;
        // Names run from "photo 0000.jpg" to "photo 4999.jpg". So many files against two give the
        // small scan a chance to overtake the big one.
        for (int i = 0; i < 5000; ++i)
            many << QStringLiteral("photo %1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        const QString big = makeFolder(QStringLiteral("big"), many);
        const QString small = makeFolder(QStringLiteral("small"), {"one.jpg", "two.mp4"});

        struct Round {
            QString firstChoice;
            QString lastChoice;
        };
        // Both orders are tried, so the folder chosen last is once the slow one and twice the
        // quick one.
        for (const Round& round : {Round{big, small}, Round{small, big}, Round{big, small}}) {
            QSignalSpy finished(manager, &SrcMediaManager::sigFolderScanFinished);
            QSignalSpy refreshed(manager, &SrcMediaManager::sigMediaListRefreshed);
            manager->startScan(round.firstChoice);
            manager->startScan(round.lastChoice);
            settle();
            // An overtaken scan may deliver its result or none, so one or two deliveries are both
            // right; the last one is fixed by the checks after the loop.
            QVERIFY(finished.count() >= 1 && finished.count() <= 2);
            QCOMPARE(finished.count(), refreshed.count());
            for (int i = 0; i < finished.count(); ++i) {
                const QString folder = finished.at(i).at(0).toString();
                // The signal carries only pointers. An earlier list can still be counted, but its
                // records may be deleted by now and must not be read.
                const QList<SrcMedia*> list = refreshed.at(i).at(0).value<QList<SrcMedia*>>();
                QCOMPARE(list.size(), folder == big ? 5000 : 2);
                if (i == finished.count() - 1) {
                    // Only the last list is still alive.
                    for (const SrcMedia* m : list)
                        QCOMPARE(QFileInfo(m->path).absolutePath(), folder);
                }
            }
            QCOMPARE(finished.last().at(0).toString(), round.lastChoice);
            QCOMPARE(manager->folder(), round.lastChoice);
            QCOMPARE(manager->mediaList().size(), round.lastChoice == big ? 5000 : 2);
        }
    }

    void folderVanishesDuringScan()
    {
        SrcMediaManager* manager = SrcMediaManager::instance();
        QStringList many;
        for (int i = 0; i < 3000; ++i)
            many << QStringLiteral("v%1.mp4").arg(i);
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QString folder = makeFolder(QStringLiteral("vanishing-%1").arg(attempt), many);
            const QList<SrcMedia*> before = manager->mediaList();
            QSignalSpy finished(manager, &SrcMediaManager::sigFolderScanFinished);
            manager->startScan(folder);
            // Windows refuses to remove a folder a scan holds open: its files go, it may stay.
            const bool removed = QDir(folder).removeRecursively();
            QVERIFY(removed || QSysInfo::kernelType() == QLatin1String("winnt"));
            settle();
            QCOMPARE(finished.count(), 1);
            if (finished.first().at(1).toBool())
                QVERIFY(manager->mediaList().size() <= many.size());
            else
                QCOMPARE(manager->mediaList(), before);
        }
    }
};

// Runs with a QCoreApplication: queued scan results need its event handling, but nothing here
// needs a display.
QTEST_GUILESS_MAIN(TestLibrary)
#include "tst_library.moc"
