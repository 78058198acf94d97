// The record key against the file's finish: presses made right after a stop are never lost,
// whether they come before or after the last file is final.
#include "tst_mainwindow_fixture.h"

#include "mainwindow/RecordingControl.h"
#include "recording/EncodeThread.h"
#include "recording/EncodeWriter.h"
#include "recording/RecordingTestUtil.h"

class TestRecordKey : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_export;

    // The length of a file's picture track in seconds, from its packets.
    static double videoSeconds(const QString& path)
    {
        const rt::Probe pr = rt::probe(path, false);
        if (pr.result != 0)
            return -1;
        int64_t first = INT64_MAX, end = INT64_MIN;
        int video = -1;
        for (size_t i = 0; i < pr.types.size(); ++i)
            if (pr.types[i] == AVMEDIA_TYPE_VIDEO)
                video = int(i);
        for (const rt::PacketInfo& p : pr.packets) {
            if (p.stream != video)
                continue;
            first = std::min(first, p.pts);
            end = std::max(end, p.pts + p.duration);
        }
        if (video < 0 || first == INT64_MAX)
            return 0;
        return double(end - first) * av_q2d(pr.timeBases[size_t(video)]);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QVERIFY(m_export.isValid());
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
        AppSetting::setString("exportDir", m_export.path().toUtf8().constData());
    }

    // Thirty recordings, one press every half second: each press starts or stops one, so
    // thirty files of about half a second come out, and nothing runs after the last press.
    // A press swallowed while the last recording's sign was still up once gave one 3 s file,
    // 28 short ones, and a last recording that ran until the window closed.
    void thirtyRecordingsHalfASecondApart()
    {
        wtest::MessageBoxWatcher boxes;
        // The encoder's performance rule stays out of it: on a loaded machine it may end a
        // recording by itself, which is not what is tested here.
        EncodeWriter::setPerformanceRuleEnabled(false);
        auto w = wtest::openWindow();
        QVERIFY(wtest::waitLive(*w));
        QSignalSpy saved(w->recordingControl(), &RecordingControl::recordingSaved);
        // A start kept while a file was saved, then taken back by the next press before that
        // file was final, makes no recording: that is the machine's speed (a sanitized
        // build), not a lost press, and it is counted.
        int kept = 0, takenBack = 0;
        for (int press = 0; press < 60; ++press) {
            const bool wasKept = w->recordingControl()->startQueued();
            QTest::keyClick(w.get(), Qt::Key_V);
            const bool nowKept = w->recordingControl()->startQueued();
            kept += nowKept ? 1 : 0;
            takenBack += wasKept && !nowKept ? 1 : 0;
            QTest::qWait(500);
        }
        qInfo("%d presses kept for a file to be final, %d of them taken back", kept, takenBack);
        TIMING_VERIFY2(takenBack == 0, qPrintable(QString::number(takenBack)));
        const int wanted = 30 - takenBack;
        QTRY_VERIFY_WITH_TIMEOUT(!w->isRecording(), sanitized::eventMs(20000));
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), wanted, sanitized::eventMs(20000));
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
        QCOMPARE(w->recordingControl()->state() == RecordingControl::State::Recording, false);

        const QStringList files = QDir(m_export.path()).entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), wanted);
        QStringList lengths;
        for (const QString& name : files) {
            const double seconds = videoSeconds(m_export.path() + QLatin1Char('/') + name);
            lengths << QString::number(seconds, 'f', 2);
            // Half a second each. A swallowed press made a file of three times the upper
            // bound; a start kept for a slow finish makes a shorter one, which is speed.
            QVERIFY2(seconds > 0 && seconds <= 1.5, qPrintable(name + ": " + lengths.join(' ')));
            TIMING_VERIFY2(seconds >= 0.2, qPrintable(name + ": " + lengths.join(' ')));
        }
        qInfo("lengths: %s", qPrintable(lengths.join(' ')));
        w.reset();
        EncodeWriter::setPerformanceRuleEnabled(true);
    }

    // A press right after a stop, while the file is still being made: kept, said so, and
    // carried out the moment the file is final, with no further press.
    void aPressWhileSavingStartsTheNextRecording()
    {
        wtest::MessageBoxWatcher boxes;
        EncodeWriter::setPerformanceRuleEnabled(false);
        auto w = wtest::openWindow();
        QVERIFY(wtest::waitLive(*w));
        QSignalSpy saved(w->recordingControl(), &RecordingControl::recordingSaved);
        w->onRecordClicked();
        EncodeThread* first = w->encodeThread();
        QTRY_VERIFY_WITH_TIMEOUT(first->picturesWritten() >= 20, sanitized::eventMs(20000));
        QElapsedTimer sinceStop;
        sinceStop.start();
        w->onRecordClicked(); // stop
        w->onRecordClicked(); // the next one, while the file is being made
        QVERIFY(w->recordingControl()->startQueued());
        QCOMPARE(w->ui.btnState2_record->text(), RecordingControl::stillSavingText());
        QTRY_VERIFY_WITH_TIMEOUT(w->recordingControl()->state() == RecordingControl::State::Recording,
                                 sanitized::eventMs(20000));
        qInfo("the next recording started %lld ms after the stop", sinceStop.elapsed());
        QCOMPARE(saved.size(), 1); // the first file was final before the next one started
        QVERIFY(QFileInfo(saved.first().first().toString()).size() > 10000);
        // (The new encoder may sit at the old one's address: its file tells them apart.)
        EncodeThread* second = w->encodeThread();
        QVERIFY(second->finalPath() != saved.first().first().toString());
        QCOMPARE(w->ui.btnState2_record->text(), QStringLiteral("Rec 00:00:00"));
        QTRY_VERIFY_WITH_TIMEOUT(second->picturesWritten() >= 20, sanitized::eventMs(20000));
        w->onRecordClicked();
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, sanitized::eventMs(20000));
        QVERIFY(videoSeconds(saved.at(1).first().toString()) > 0.3);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
        w.reset();
        EncodeWriter::setPerformanceRuleEnabled(true);
    }
};

QTEST_MAIN(TestRecordKey)
#include "tst_recordkey.moc"
