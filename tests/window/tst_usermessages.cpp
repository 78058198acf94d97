// What the window tells its user off the happy path: an export folder that is gone or is a
// file (the saves go to the Documents folder, said once per start, the setting kept), a
// recording whose folder vanished before the stop (kept for the next start), and the
// red recording sign on the compact bar for a user who records with the menu closed.
#include "tst_mainwindow_fixture.h"

#include "mainwindow/ExportFolderNotice.h"
#include "mainwindow/NoticeBar.h"
#include "mainwindow/SaveFailureNotice.h"
#include "recording/RecordingRecovery.h"
#include "recording/TempFolder.h"
#include "recording/EncodeThread.h"
#include "recording/EncodeWriter.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>

namespace {

QStringList filesIn(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

QString documents() { return QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0); }

// The texts of the export folder's bars the window shows.
QStringList exportFolderBars(MainWindow& w)
{
    QStringList texts;
    for (NoticeBar* bar : w.findChildren<NoticeBar*>(QStringLiteral("exportFolderBar")))
        texts << bar->text();
    return texts;
}

} // namespace

class TestUserMessages : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_places;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QVERIFY(m_places.isValid());
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
        QVERIFY(documents().startsWith(QDir::homePath()));
    }

    void exportFolderFallsBackToDocuments_data()
    {
        QTest::addColumn<bool>("isFile");
        QTest::newRow("a deleted folder") << false;
        QTest::newRow("a file") << true;
    }

    void exportFolderFallsBackToDocuments()
    {
        QFETCH(bool, isFile);
        const QString stored = m_places.path() + (isFile ? QStringLiteral("/a file") : QStringLiteral("/unplugged drive"));
        if (isFile) {
            QFile f(stored);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a folder");
        }
        AppSetting::setString("exportDir", stored.toUtf8().constData());
        const int documentsBefore = filesIn(documents(), QStringLiteral("*.jpg")).size();

        wtest::MessageBoxWatcher boxes;
        auto w = wtest::openWindow();
        // Told at the start which folder is used instead, and why, in a bar that blocks nothing.
        QTRY_COMPARE_WITH_TIMEOUT(exportFolderBars(*w).size(), 1, sanitized::eventMs());
        const QString told = exportFolderBars(*w).first();
        QVERIFY(w->findChild<NoticeBar*>(QStringLiteral("exportFolderBar"))->isVisible());
        QVERIFY2(told.contains(stored) && told.contains(documents()), qPrintable(told));
        const QString notFolder = ExportFolderNotice::messageFor(
            {documents(), stored, ExportFolderChoice::Source::StoredNotAFolder});
        QCOMPARE(told == notFolder, isFile);
        QCOMPARE(w->ui.lblDstPath->text(), documents());

        // The snapshot goes to the Documents folder, and nobody is told twice.
        QVERIFY(wtest::waitLive(*w));
        QTRY_VERIFY(!w->newestPictureSize().isEmpty());
        w->onCaptureClicked();
        QVERIFY(wtest::waitSnapshots(*w));
        QCOMPARE(filesIn(documents(), QStringLiteral("*.jpg")).size(), documentsBefore + 1);
        QTest::qWait(200); // room for a message the click would post
        QCOMPARE(exportFolderBars(*w).size(), 1);
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(settingString("exportDir"), stored);

        // The folder back (the drive plugged in again): the next snapshot goes there.
        if (isFile)
            QVERIFY(QFile::remove(stored));
        QVERIFY(QDir().mkpath(stored));
        w->onCaptureClicked();
        QVERIFY(wtest::waitSnapshots(*w));
        QCOMPARE(filesIn(stored, QStringLiteral("*.jpg")).size(), 1);
        QCOMPARE(filesIn(documents(), QStringLiteral("*.jpg")).size(), documentsBefore + 1);
        QTest::qWait(200);
        QCOMPARE(exportFolderBars(*w).size(), 1);
        QVERIFY(boxes.texts.isEmpty());
        // Its button takes it away.
        QTest::mouseClick(w->findChild<NoticeBar*>(QStringLiteral("exportFolderBar"))->primaryButton(), Qt::LeftButton);
        QTRY_VERIFY(exportFolderBars(*w).isEmpty());
        w.reset();
        QVERIFY(QDir(stored).removeRecursively());
    }

    void storedFolderSaysNothing()
    {
        const QString stored = m_places.path() + QStringLiteral("/here");
        QVERIFY(QDir().mkpath(stored));
        AppSetting::setString("exportDir", stored.toUtf8().constData());
        wtest::MessageBoxWatcher boxes;
        auto w = wtest::openWindow();
        QTest::qWait(300);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
        QVERIFY(exportFolderBars(*w).isEmpty());
        QVERIFY(!w->exportFolder()->hasTold());
        QCOMPARE(w->ui.lblDstPath->text(), stored);
    }

    // Recording with the menu closed: the compact bar shows the sign and the running time
    // beside the rate, keeps the stopped time while stopping, and hides it afterwards.
    void compactBarShowsTheRecordingSign()
    {
        const QString stored = m_places.path() + QStringLiteral("/recordings");
        QVERIFY(QDir().mkpath(stored));
        AppSetting::setString("exportDir", stored.toUtf8().constData());
        wtest::MessageBoxWatcher boxes;
        auto w = wtest::openWindow();
        QVERIFY(wtest::waitLive(*w));
        QCOMPARE(w->ui.widget_menu->currentIndex(), 1); // the compact page, as after every start
        QTRY_VERIFY(w->ui.btnState2_fps->isVisible());
        QVERIFY(!w->ui.btnState2_record->isVisible());

        w->onRecordClicked();
        QVERIFY(w->isRecording());
        QVERIFY(w->ui.btnState2_record->isVisible());
        const QPoint sign = w->ui.btnState2_record->mapTo(w.get(), QPoint(0, 0));
        const QPoint rate = w->ui.btnState2_fps->mapTo(w.get(), QPoint(0, 0));
        QVERIFY2(sign.x() < rate.x() && qAbs(sign.y() - rate.y()) < 30,
                 qPrintable(QStringLiteral("sign %1,%2 rate %3,%4").arg(sign.x()).arg(sign.y()).arg(rate.x()).arg(rate.y())));
        QTRY_VERIFY_WITH_TIMEOUT(w->ui.btnState2_record->text() >= QLatin1String("Rec 00:00:02"), sanitized::eventMs());
        if (!boxes.texts.isEmpty())
            QSKIP("the encoder fell behind on this machine and aborted the recording");
        QCOMPARE(w->ui.btnState2_record->text(), w->ui.btnHintRecord->text());
        QVERIFY(QRegularExpression(QStringLiteral("^Rec 00:00:\\d\\d$")).match(w->ui.btnState2_record->text()).hasMatch());

        w->onRecordClicked(); // stop
        QVERIFY(w->isRecordStopping());
        const QString stopped = w->ui.btnState2_record->text();
        QVERIFY(w->ui.btnState2_record->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!w->isRecordStopping(), sanitized::eventMs());
        QVERIFY(!w->ui.btnState2_record->isVisible());
        QCOMPARE(w->ui.btnState2_record->text(), QStringLiteral("Rec 00:00:00"));
        QVERIFY(stopped >= QLatin1String("Rec 00:00:02"));
        QTRY_VERIFY_WITH_TIMEOUT(w->encodeThread() && w->encodeThread()->isFinished(), sanitized::eventMs());
    }

    // The export folder deleted while recording (a drive pulled out): the stop cannot write
    // the file there. The user is told once that the recording waits for the next start, the
    // temporary file stays, and the next start's recovery saves it where saves now go.
    void recordingIntoAFolderDeletedMidway()
    {
        const QString stored = m_places.path() + QStringLiteral("/pulled drive");
        QVERIFY(QDir().mkpath(stored));
        AppSetting::setString("exportDir", stored.toUtf8().constData());
        const int documentsBefore = filesIn(documents(), QStringLiteral("*.mp4")).size();
        // The encoder's performance rule stays out of it: where the encoder falls behind (a
        // sanitized build on two busy cores), the rule would end the recording before the
        // folder goes.
        struct RuleOff {
            RuleOff() { EncodeWriter::setPerformanceRuleEnabled(false); }
            ~RuleOff() { EncodeWriter::setPerformanceRuleEnabled(true); }
        } ruleOff;
        wtest::MessageBoxWatcher boxes;
        auto w = wtest::openWindow();
        QVERIFY(wtest::waitLive(*w));
        w->onRecordClicked();
        QVERIFY(w->isRecording());
        QTRY_VERIFY_WITH_TIMEOUT(w->encodeThread()->picturesWritten() > 30, sanitized::eventMs());
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
        QVERIFY(QDir(stored).removeRecursively());
        w->onRecordClicked(); // stop
        QTRY_VERIFY_WITH_TIMEOUT(w->encodeThread() && w->encodeThread()->isFinished(), sanitized::eventMs());
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, sanitized::eventMs());
        QTest::qWait(300); // room for a second message
        QCOMPARE(boxes.texts, QStringList{SaveFailureNotice::recordingKeptText(stored + QStringLiteral("/x.mp4"))});
        QVERIFY(QFileInfo(recordingTempFolder() + QStringLiteral("/temp.mp4")).size() > 0);
        QVERIFY(!readRecordingName().isEmpty());
        QVERIFY(!QFileInfo::exists(stored));
        w.reset();

        // The next start: the folder is still gone, so the recording lands in Documents.
        const RecoveryResult r = recoverInterruptedRecording();
        QVERIFY(r.attempted);
        QVERIFY2(!r.recoveredPath.isEmpty(), qPrintable(r.keptPieces.join(", ")));
        QCOMPARE(QFileInfo(r.recoveredPath).absolutePath(), documents());
        QVERIFY(QFileInfo(r.recoveredPath).size() > 0);
        QCOMPARE(filesIn(documents(), QStringLiteral("*.mp4")).size(), documentsBefore + 1);
        QVERIFY(!QFileInfo::exists(recordingTempFolder() + QStringLiteral("/temp.mp4")));
    }
};

int main(int argc, char* argv[])
{
    // A home of the test's own: the saves that fall back land in its Documents folder.
    QTemporaryDir home;
    if (!home.isValid())
        qFatal("no temporary folder for the home");
    qputenv("HOME", home.path().toUtf8());
    QDir().mkpath(home.path() + QStringLiteral("/Documents"));
    QApplication app(argc, argv);
    TestUserMessages test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_usermessages.moc"
