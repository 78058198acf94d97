// Controls that act on the live picture, with the simulated dongle in the real window: the
// change-mode hotkey cycle and the mode buttons, brightness and contrast, and the sound
// switch's effect on the next capture thread.
#include "tst_mainwindow_fixture.h"

#include <QRegularExpression>

namespace {

QString modeStyle(const char* stem, bool on)
{
    return QStringLiteral("background-color: transparent;border-image: url(:/images/") + QLatin1String(stem)
        + (on ? QStringLiteral("_on.png);") : QStringLiteral("_normal.png);"));
}

void checkModeButtons(MainWindow& w, int selected)
{
    QCOMPARE(w.ui.btnFHD60->styleSheet(), modeStyle("status3_FHD60", selected == 0));
    QCOMPARE(w.ui.btnFHD30->styleSheet(), modeStyle("status3_FHD30", selected == 1));
    QCOMPARE(w.ui.btnHD60->styleSheet(), modeStyle("status3_HD60", selected == 2));
}

} // namespace

class TestControlsLive : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    std::unique_ptr<MainWindow> m_window;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
        m_window = wtest::openWindow();
    }

    void init()
    {
        QVERIFY(wtest::waitLive(*m_window));
    }

    void cleanupTestCase() { m_window.reset(); }

    void changeModeKeyCycles()
    {
        MainWindow& w = *m_window;
        QCOMPARE(w.captureModeIndex(), 1);

        struct Step {
            int index, width, height, fps;
            const char* label;
            double shownFps;
        };
        const Step steps[] = {
            {2, 1280, 720, 60, "HD", 60.0},
            {0, 1920, 1080, 60, "FHD", 60.0}, // 30 pictures a second shown as 60 with blending
            {1, 1920, 1080, 30, "FHD", 30.0},
        };
        for (const Step& s : steps) {
            QTest::keyClick(&w, Qt::Key_D);
            QCOMPARE(w.captureModeIndex(), s.index);
            QCOMPARE(w.captureWidth(), s.width);
            QCOMPARE(w.captureHeight(), s.height);
            QCOMPARE(w.captureFps(), s.fps);
            checkModeButtons(w, s.index);
            QVERIFY(!w.ui.glMask->isHidden()); // the mask covers the last picture
            QVERIFY(w.isStreamStopped());

            // A second press during the stop does nothing.
            QTest::keyClick(&w, Qt::Key_D);
            QCOMPARE(w.captureModeIndex(), s.index);

            QVERIFY(wtest::waitThreadGone(w));
            QVERIFY(wtest::waitLive(w));
            QVERIFY(w.ui.glMask->isHidden());
            QCOMPARE(w.newestPictureSize(), QSize(s.width, s.height));

            const QRegularExpression rate(QStringLiteral("^  %1 (\\d+\\.\\d\\d) fps(?: \u00b7 \\d+ ms)?$").arg(QLatin1String(s.label)));
            QTRY_VERIFY_WITH_TIMEOUT(rate.match(w.ui.btnState2_fps->text()).hasMatch(), sanitized::eventMs(5000));
            TIMING_TRY_VERIFY(qAbs(rate.match(w.ui.btnState2_fps->text()).captured(1).toDouble() - s.shownFps)
                                  < s.shownFps * 0.2,
                              5000);
        }
    }

    void modeButtons_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("HD60") << 2;
        QTest::newRow("FHD60") << 0;
        QTest::newRow("FHD30") << 1;
    }

    void modeButtons()
    {
        QFETCH(int, index);
        MainWindow& w = *m_window;
        w.ui.widget_menu->setCurrentIndex(2);
        QPushButton* buttons[3] = {w.ui.btnFHD60, w.ui.btnFHD30, w.ui.btnHD60};
        QTest::mouseClick(buttons[index], Qt::LeftButton);
        QCOMPARE(w.captureModeIndex(), index);
        checkModeButtons(w, index);
        QVERIFY(w.isStreamStopped());

        // The selected mode again: nothing happens.
        QVERIFY(wtest::waitThreadGone(w));
        QVERIFY(wtest::waitLive(w));
        QTest::mouseClick(buttons[index], Qt::LeftButton);
        QVERIFY(!w.isStreamStopped());
        QVERIFY(w.captureThread());
    }

    void picturesSlidersReachTheView()
    {
        MainWindow& w = *m_window;
        LiveView* view = w.videoView();

        w.ui.BritnessSlider->setValue(50);
        w.ui.ContrastSlider->setValue(50);
        QCOMPARE(view->brightness(), 0.5f);
        QCOMPARE(view->contrast(), 0.5f);
        // The four grabs draw one and the same picture: no events run between them, so no new
        // picture reaches the view. It must not be the dongle's once-a-second white flash (the
        // first picture after a reconnection), where brightening changes nothing.
        double normal = 255;
        for (int tries = 0; tries < 50 && normal > 200; ++tries)
            normal = wtest::meanLuma(wtest::grabView(w));
        QVERIFY2(normal <= 200, qPrintable(QString::number(normal)));

        w.ui.BritnessSlider->setValue(99);
        QCOMPARE(view->brightness(), 0.99f);
        const double bright = wtest::meanLuma(view->grabFramebuffer());
        w.ui.BritnessSlider->setValue(0);
        QCOMPARE(view->brightness(), 0.0f);
        const double dark = wtest::meanLuma(view->grabFramebuffer());
        w.ui.BritnessSlider->setValue(50);

        w.ui.ContrastSlider->setValue(0);
        QCOMPARE(view->contrast(), 0.0f);
        const double flat = wtest::meanLuma(view->grabFramebuffer());
        w.ui.ContrastSlider->setValue(50);

        // Brightness 0.99 adds about 0.25 to Y, 0 takes 0.25 off; contrast 0 halves Y.
        QVERIFY2(bright > normal + 15, qPrintable(QStringLiteral("%1 vs %2").arg(bright).arg(normal)));
        QVERIFY2(dark < normal - 15, qPrintable(QStringLiteral("%1 vs %2").arg(dark).arg(normal)));
        QVERIFY2(flat < normal - 5, qPrintable(QStringLiteral("%1 vs %2").arg(flat).arg(normal)));
    }

    void soundOffMutesOnlyTheNextThread()
    {
        MainWindow& w = *m_window;
        w.ui.widget_menu->setCurrentIndex(1); // the switch counts even while its page is hidden
        QVERIFY(!w.captureThread()->captureRun().isMuted());

        w.onVoiceClicked(); // sound off
        QVERIFY(!w.captureThread()->captureRun().isMuted()); // the running thread keeps its sound
        w.stopStream();
        QVERIFY(wtest::waitThreadGone(w));
        QVERIFY(wtest::waitLive(w));
        QVERIFY(w.captureThread()->captureRun().isMuted());

        w.onMuteClicked(); // sound on: heard from the next thread on
        QVERIFY(w.captureThread()->captureRun().isMuted());
        w.stopStream();
        QVERIFY(wtest::waitThreadGone(w));
        QVERIFY(wtest::waitLive(w));
        QVERIFY(!w.captureThread()->captureRun().isMuted());
    }
};

QTEST_MAIN(TestControlsLive)
#include "tst_controls_live.moc"
