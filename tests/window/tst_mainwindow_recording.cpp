// The window's side of recording and snapshots with the simulated dongle: the saved files'
// names, the record button's states and running time, the forced stop on a mode change, and
// JPG snapshots of the shown picture.
#include "tst_mainwindow_fixture.h"

#include "gallery/SrcMedia.h"
#include "gallery/SrcMediaManager.h"
#include "mainwindow/RecordingControl.h"
#include "mainwindow/SaveNames.h"
#include "recording/EncodeThread.h"
#include "recording/RecordingTestUtil.h"

#include <QRegularExpression>

namespace {

void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

QStringList filesIn(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

} // namespace

class TestMainWindowRecording : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_export;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<wtest::MessageBoxWatcher> m_boxes;

    // An encoder that cannot keep up (a loaded machine) aborts the recording with a warning;
    // the steps below then cannot be checked.
    bool encoderFellBehind()
    {
        return !m_boxes->texts.isEmpty();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QVERIFY(m_export.isValid());
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
        AppSetting::setString("exportDir", m_export.path().toUtf8().constData());
        m_boxes.reset(new wtest::MessageBoxWatcher());
    }

    void init()
    {
        m_boxes->texts.clear();
        m_boxes->titles.clear();
        m_boxes->parents.clear();
    }

    void cleanupTestCase() { m_window.reset(); }

    void saveNames_data()
    {
        QTest::addColumn<QStringList>("existing"); // names in the folder; a trailing "/" is a folder
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("expected");
        QStringList all99;
        for (int i = 1; i <= 99; ++i)
            all99 << QStringLiteral("20240131-235959%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        QTest::newRow("empty folder") << QStringList() << ".mp4" << "20240131-23595901.mp4";
        QTest::newRow("first taken") << QStringList{"20240131-23595901.mp4"} << ".mp4" << "20240131-23595902.mp4";
        QTest::newRow("first free in a gap")
            << QStringList{"20240131-23595901.mp4", "20240131-23595903.mp4"} << ".mp4" << "20240131-23595902.mp4";
        QTest::newRow("other extension does not count")
            << QStringList{"20240131-23595901.jpg"} << ".mp4" << "20240131-23595901.mp4";
        QTest::newRow("a folder of that name does not count")
            << QStringList{"20240131-23595901.jpg/"} << ".jpg" << "20240131-23595901.jpg";
        QTest::newRow("past 99 the counter grows") << all99 << ".jpg" << "20240131-235959100.jpg";
    }

    void saveNames()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, extension);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString& name : existing) {
            if (name.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
            else
                touch(dir.path() + QLatin1Char('/') + name);
        }
        const QDateTime at(QDate(2024, 1, 31), QTime(23, 59, 59));
        QCOMPARE(nextSavePath(dir.path(), extension, at), dir.path() + QLatin1Char('/') + expected);
    }

    void nothingWithoutPicture()
    {
        sim::setPlugged(false);
        auto w = wtest::openWindow();
        w->onRecordClicked();
        w->onCaptureClicked();
        QTest::keyClick(w.get(), Qt::Key_V);
        QTest::keyClick(w.get(), Qt::Key_P);
        QVERIFY(!w->isRecording());
        QVERIFY(w->ui.btnHintRecord->isHidden());
        QVERIFY(filesIn(m_export.path(), QStringLiteral("*")).isEmpty());
        sim::setPlugged(true);
    }

    void recordStartTimeStop()
    {
        m_window = wtest::openWindow();
        MainWindow& w = *m_window;
        QVERIFY(wtest::waitLive(w));
        w.ui.widget_menu->setCurrentIndex(2);

        QTest::mouseClick(w.ui.btnRecord, Qt::LeftButton);
        QVERIFY(w.isRecording());
        QVERIFY(!w.ui.btnHintRecord->isHidden());
        EncodeThread* encoder = w.encodeThread();
        QVERIFY(encoder);
        // One tick a second, rounded to the nearest second (ticks may come late on a busy machine).
        QTRY_VERIFY_WITH_TIMEOUT(w.ui.btnHintRecord->text() >= QLatin1String("Rec 00:00:02"), sanitized::eventMs(4000));
        QVERIFY(QRegularExpression(QStringLiteral("^Rec 00:00:\\d\\d$")).match(w.ui.btnHintRecord->text()).hasMatch());
        TIMING_VERIFY2(QRegularExpression(QStringLiteral("^Rec 00:00:0[23]$")).match(w.ui.btnHintRecord->text()).hasMatch(),
                       qPrintable(w.ui.btnHintRecord->text()));
        if (encoderFellBehind())
            QSKIP("the encoder fell behind on this machine and aborted the recording");

        QElapsedTimer sinceStop;
        sinceStop.start();
        QTest::mouseClick(w.ui.btnRecord, Qt::LeftButton); // stop
        QVERIFY(w.isRecordStopping());
        QVERIFY(!w.ui.btnHintRecord->isHidden());
        QCOMPARE(w.ui.btnHintRecord->text(), RecordingControl::savingText());
        QCOMPARE(w.ui.btnState2_record->text(), RecordingControl::savingText());
        // A press while the file is being made is kept and said so; a second takes it back.
        QTest::mouseClick(w.ui.btnRecord, Qt::LeftButton);
        QVERIFY(w.recordingControl()->startQueued());
        QCOMPARE(w.ui.btnHintRecord->text(), RecordingControl::stillSavingText());
        QTest::mouseClick(w.ui.btnRecord, Qt::LeftButton);
        QVERIFY(!w.recordingControl()->startQueued());
        QCOMPARE(w.encodeThread(), encoder);

        // The sign says "Saved" once the file is there, and no sooner.
        QSignalSpy saved(w.recordingControl(), &RecordingControl::recordingSaved);
        QTRY_COMPARE_WITH_TIMEOUT(w.ui.btnHintRecord->text(), RecordingControl::savedText(), sanitized::eventMs(20000));
        QVERIFY(encoder->isFinished());
        QVERIFY(!w.isRecording()); // a press now would start the next one at once
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().first().toString(), encoder->finalPath());
        QVERIFY(QFileInfo(encoder->finalPath()).size() > 10000);

        // The saved state stays until 3 s after the stop: a timer, never early by more than a
        // coarse timer's 5 %; how much later it is seen to go on a busy machine is speed.
        QTRY_VERIFY_WITH_TIMEOUT(w.ui.btnHintRecord->isHidden(), sanitized::eventMs());
        QVERIFY2(sinceStop.elapsed() >= 2850, qPrintable(QString::number(sinceStop.elapsed())));
        TIMING_VERIFY2(sinceStop.elapsed() < 4000, qPrintable(QString::number(sinceStop.elapsed())));
        QCOMPARE(w.ui.btnHintRecord->text(), QStringLiteral("Rec 00:00:00"));
        QVERIFY(!w.isRecording());
        QVERIFY(!w.isRecordStopping());

        QTRY_VERIFY_WITH_TIMEOUT(encoder->isFinished(), sanitized::eventMs(20000));
        const QStringList mp4 = filesIn(m_export.path(), QStringLiteral("*.mp4"));
        QCOMPARE(mp4.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}01\\.mp4$")).match(mp4.first()).hasMatch(),
                 qPrintable(mp4.first()));
        QVERIFY2(QFileInfo(m_export.path() + QLatin1Char('/') + mp4.first()).size() > 10000,
                 qPrintable(QStringLiteral("mux %1, pictures %2")
                                .arg(encoder->muxResult())
                                .arg(encoder->picturesWritten())));
    }

    void modeChangeForcesTheStop()
    {
        MainWindow& w = *m_window;
        QVERIFY(wtest::waitLive(w));
        w.onRecordClicked();
        QVERIFY(w.isRecording());
        EncodeThread* encoder = w.encodeThread();
        QTest::qWait(1500);

        if (encoderFellBehind())
            QSKIP("the encoder fell behind on this machine and aborted the recording");

        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(&w, Qt::Key_D); // 1080p30 -> 720p60 stops the stream and the recording
        QVERIFY(w.isRecordStopping());
        // Not without a word: the sign says that the recording was stopped and saved.
        QTRY_COMPARE_WITH_TIMEOUT(w.ui.btnHintRecord->text(), RecordingControl::modeChangedText(), sanitized::eventMs(3000));
        QVERIFY(encoder->isFinished());
        QTRY_VERIFY_WITH_TIMEOUT(w.ui.btnHintRecord->isHidden(), sanitized::eventMs(3000));
        QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
        TIMING_VERIFY2(clock.elapsed() < 2800, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!w.isRecording());
        QTRY_VERIFY_WITH_TIMEOUT(encoder->isFinished(), sanitized::eventMs(20000));
        QCOMPARE(filesIn(m_export.path(), QStringLiteral("*.mp4")).size(), 2);
    }

    void performanceWarningAbortsTheRecording()
    {
        MainWindow& w = *m_window;
        w.received_performance_low(); // no recording: no message
        QTest::qWait(100);
        QVERIFY(m_boxes->texts.isEmpty());

        QVERIFY(wtest::waitLive(w));
        w.onRecordClicked();
        QVERIFY(w.isRecording());
        EncodeThread* encoder = w.encodeThread();
        QElapsedTimer clock;
        clock.start();
        w.received_performance_low();
        QCOMPARE(m_boxes->texts,
                 QStringList{QStringLiteral("系統效能不足導致錄影中止，請將關閉系統其他程式或更換較高等級電腦")});
        // Over the window, with the program's name as its title.
        QCOMPARE(m_boxes->titles, QStringList{QStringLiteral("Zevrin")});
        QCOMPARE(m_boxes->parents, QList<QWidget*>{&w});
        QVERIFY(w.isRecordStopping());
        QTRY_VERIFY_WITH_TIMEOUT(w.ui.btnHintRecord->isHidden(), sanitized::eventMs(3000));
        QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(encoder->isFinished(), sanitized::eventMs(20000));
        QVERIFY(!w.isStreamStopped()); // the picture goes on
    }

    // Recordings started while the capture has long been running: each file holds its own
    // pictures and sound from its first second. A picture or sound block numbered before the
    // counters restarted, reaching the new encoder, once left a file with a single picture.
    void recordingsBackToBack()
    {
        MainWindow& w = *m_window;
        QVERIFY(wtest::waitLive(w));
        for (int round = 0; round < 5; ++round) {
            QTRY_VERIFY_WITH_TIMEOUT(!w.isRecording(), sanitized::eventMs(5000));
            QTest::qWait(100 + 37 * round); // a different moment of the picture cycle each time
            w.onRecordClicked();
            QVERIFY(w.isRecording());
            EncodeThread* encoder = w.encodeThread();
            QTest::qWait(1500);
            if (encoderFellBehind())
                QSKIP("the encoder fell behind on this machine and aborted the recording");
            w.onRecordClicked();
            QTRY_VERIFY_WITH_TIMEOUT(encoder->isFinished(), sanitized::eventMs(20000));
            QCOMPARE(encoder->muxResult(), 0);

            const rt::Probe pr = rt::probe(encoder->finalPath(), false);
            QCOMPARE(pr.result, 0);
            int pictures = 0, blocks = 0;
            for (const rt::PacketInfo& p : pr.packets)
                (pr.types[size_t(p.stream)] == AVMEDIA_TYPE_VIDEO ? pictures : blocks) += 1;
            // 1.5 s is 45 pictures and 64 AAC frames; a sixth of the pictures and an eighth of
            // the sound show the file holds its own recording (the fault left one picture), the
            // full amounts are speed (a sanitized build on two cores made 15 sound frames).
            const QString counts = QStringLiteral("round %1: %2 pictures, %3 sound frames").arg(round).arg(pictures).arg(blocks);
            QVERIFY2(pictures >= 8 && blocks >= 8, qPrintable(counts));
            TIMING_VERIFY2(blocks >= 20, qPrintable(counts));
        }
    }

    void snapshotsOfTheShownPicture()
    {
        MainWindow& w = *m_window;
        QVERIFY(wtest::waitLive(w)); // now 1280x720
        QCOMPARE(w.captureHeight(), 720);
        QTRY_COMPARE(w.newestPictureSize(), QSize(1280, 720));

        const QStringList before = filesIn(m_export.path(), QStringLiteral("*.jpg"));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&w, Qt::Key_P);
        QVERIFY(wtest::waitSnapshots(w));
        const QStringList after = filesIn(m_export.path(), QStringLiteral("*.jpg"));
        QCOMPARE(after.size(), before.size() + 3);
        for (const QString& name : after) {
            const QImage shot(m_export.path() + QLatin1Char('/') + name);
            QCOMPARE(shot.size(), QSize(1280, 720));
            QVERIFY2(wtest::meanLuma(shot) > 2.0, "the snapshot is black");
        }
        // The snapshots are in the media library at once.
        QStringList listed;
        for (SrcMedia* m : SrcMediaManager::instance()->mediaList())
            listed << QFileInfo(m->path).fileName();
        for (const QString& name : after)
            QVERIFY2(listed.contains(name), qPrintable(name));

        // Back to 1920x1080 (via 1080p60, blended): full-size snapshots.
        QTest::keyClick(&w, Qt::Key_D);
        QCOMPARE(w.captureModeIndex(), 0);
        QVERIFY(w.isStreamStopped());
        QVERIFY(wtest::waitThreadGone(w));
        QVERIFY(wtest::waitLive(w));
        QTRY_COMPARE(w.newestPictureSize(), QSize(1920, 1080));
        w.onCaptureClicked();
        QVERIFY(wtest::waitSnapshots(w));
        const QStringList full = filesIn(m_export.path(), QStringLiteral("*.jpg"));
        QCOMPARE(full.size(), after.size() + 1);
        QCOMPARE(QImage(m_export.path() + QLatin1Char('/') + full.last()).size(), QSize(1920, 1080));
    }

    // A dongle whose sound device cannot be opened: the picture goes live all the same, and
    // a recording gets a sound track of silence, as long as its picture.
    void aDongleWithoutSoundRecordsSilence()
    {
        MainWindow& w = *m_window;
        QVERIFY(wtest::waitLive(w));
        sim::setSoundMissing(true);
        sim::setPlugged(false);
        QVERIFY(wtest::waitThreadGone(w));
        sim::setPlugged(true);
        const bool live = wtest::waitLive(w, 15000);
        bool recorded = false;
        EncodeThread* encoder = nullptr;
        if (live) {
            QTRY_VERIFY_WITH_TIMEOUT(!w.isRecording(), sanitized::eventMs());
            w.onRecordClicked();
            recorded = w.isRecording();
            encoder = w.encodeThread();
            QTest::qWait(1500);
            if (recorded)
                w.onRecordClicked();
        }
        sim::setSoundMissing(false); // the next connection has its sound again
        QVERIFY(live);
        QVERIFY(recorded);
        if (encoderFellBehind())
            QSKIP("the encoder fell behind on this machine and aborted the recording");
        QTRY_VERIFY_WITH_TIMEOUT(encoder->isFinished(), sanitized::eventMs());
        QCOMPARE(encoder->muxResult(), 0);
        const rt::Probe pr = rt::probe(encoder->finalPath(), false);
        QCOMPARE(pr.result, 0);
        QCOMPARE(int(pr.types.size()), 2);
        int pictures = 0, blocks = 0;
        for (const rt::PacketInfo& p : pr.packets)
            (pr.types[size_t(p.stream)] == AVMEDIA_TYPE_VIDEO ? pictures : blocks) += 1;
        QVERIFY2(pictures >= 8 && blocks >= 20, qPrintable(QStringLiteral("%1 pictures, %2 sound frames").arg(pictures).arg(blocks)));
    }
};

QTEST_MAIN(TestMainWindowRecording)
#include "tst_mainwindow_recording.moc"
