// The window through a stall of the simulated dongle's picture during a recording: "No signal"
// in the top bar while it lasts, the recording and its running time go on, the rate comes
// back after it; a stall past the recording's limit ends the recording, says so once, and the
// file is saved.
#include "tst_mainwindow_fixture.h"

#include "recording/EncodeThread.h"
#include "recording/RecordingSession.h"

class TestMainWindowStall : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_export;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QVERIFY(m_export.isValid());
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
        AppSetting::setString("exportDir", m_export.path().toUtf8().constData());
    }
    void cleanup() { sim::setStalled(false); }

    void recordingThroughStalls()
    {
        wtest::MessageBoxWatcher boxes;
        auto w = wtest::openWindow();
        QVERIFY(wtest::waitLive(*w));
        w->ui.widget_menu->setCurrentIndex(1); // the compact bar
        const QString noSignal = MainWindow::tr("No signal");
        QTRY_VERIFY_WITH_TIMEOUT(w->ui.btnState2_fps->text().contains(QStringLiteral("fps")), sanitized::eventMs());

        w->onRecordClicked();
        QVERIFY(w->isRecording());
        QTest::qWait(1500);

        // A stall within the limit: told, the recording goes on, the rate comes back.
        sim::setStalled(true);
        QTRY_COMPARE_WITH_TIMEOUT(w->ui.btnState2_fps->text(), noSignal, sanitized::eventMs(4000));
        QTest::qWait(2500); // past the 2 s that end a connection without a recording
        QVERIFY(w->isRecording() && !w->isRecordStopping());
        QVERIFY(w->captureThread());
        QCOMPARE(w->ui.btnState2_fps->text(), noSignal);
        sim::setStalled(false);
        QTRY_VERIFY_WITH_TIMEOUT(w->ui.btnState2_fps->text().contains(QStringLiteral("fps")), sanitized::eventMs(5000));
        QVERIFY(w->isRecording());
        QVERIFY(boxes.texts.isEmpty());

        // Past the limit: the recording ends, one message, and the file is there.
        EncodeThread* encoder = w->encodeThread();
        sim::setStalled(true);
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty(), sanitized::eventMs(RecordingSession::kStallLimitMs + 5000));
        sim::setStalled(false);
        QVERIFY(!w->isRecording() || w->isRecordStopping());
        QTRY_VERIFY_WITH_TIMEOUT(encoder->isFinished(), sanitized::eventMs(30000));
        QTest::qWait(500);
        QCOMPARE(boxes.texts.size(), 1);
        const QString told = boxes.texts.first();
        const QString expected = RecordingSession::tr("The dongle stopped sending pictures; the recording was saved up to %1");
        QVERIFY2(told.startsWith(expected.left(expected.indexOf(QLatin1String("%1")))), qPrintable(told));
        QCOMPARE(encoder->muxResult(), 0);
        QCOMPARE(QDir(m_export.path()).entryList({QStringLiteral("*.mp4")}, QDir::Files).size(), 1);
        // The connection comes back by itself once pictures come.
        QVERIFY(wtest::waitLive(*w, 15000));
    }
};

QTEST_MAIN(TestMainWindowStall)
#include "tst_mainwindow_stall.moc"
