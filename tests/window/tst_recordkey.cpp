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
        int queued = 0;
        for (int press = 0; press < 60; ++press) {
            QTest::keyClick(w.get(), Qt::Key_V);
            queued += w->recordingControl()->startQueued() ? 1 : 0;
            QTest::qWait(500);
        }
        qInfo("%d presses waited for a file to be final", queued);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isRecording(), sanitized::eventMs(20000));
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 30, sanitized::eventMs(20000));
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
        QCOMPARE(w->recordingControl()->state() == RecordingControl::State::Recording, false);

        const QStringList files = QDir(m_export.path()).entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 30);
        QStringList lengths;
        for (const QString& name : files) {
            const double seconds = videoSeconds(m_export.path() + QLatin1Char('/') + name);
            lengths << QString::number(seconds, 'f', 2);
            // Half a second each; the bounds are wide (a busy machine delays presses and
            // pictures), but a swallowed press makes a file of three times the longest.
            QVERIFY2(seconds >= 0.2 && seconds <= 1.5, qPrintable(name + ": " + lengths.join(' ')));
        }
        qInfo("lengths: %s", qPrintable(lengths.join(' ')));
        w.reset();
        EncodeWriter::setPerformanceRuleEnabled(true);
    }
};

QTEST_MAIN(TestRecordKey)
#include "tst_recordkey.moc"
