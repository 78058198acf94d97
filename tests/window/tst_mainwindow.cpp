// The main window's pages and connection life cycle with the simulated dongle, in the real
// window under the test X server: splash, waiting, live, interrupted, and closing.
#include "tst_mainwindow_fixture.h"

#include "capture/PicturePool.h"

#include <QPointer>
#include <QRegularExpression>
#include <vector>

class TestMainWindow : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
    }

    void init() { sim::setPlugged(true); }

    void noDeviceShowsSplashThenInstructions()
    {
        sim::setPlugged(false);
        QElapsedTimer clock;
        clock.start();
        auto w = wtest::openWindow();
        // The splash holds for 1.5 s from the window's creation; a sanitized window on a busy
        // machine may only be shown after that. Then the splash is not seen.
        const bool splashSeen = w->ui.introtextWidget->isHidden();
        TIMING_VERIFY2(splashSeen, qPrintable(QStringLiteral("window shown after %1 ms").arg(clock.elapsed())));
        const QString splash = w->ui.centralwidget->styleSheet();
        if (splashSeen)
            QVERIFY2(splash.contains(QLatin1String(":/images/zevrin.png")), qPrintable(splash));

        bool dialogSeen = false;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, [&] { dialogSeen = dialogSeen || wtest::anyDialogVisible(); });
        watcher.start(50);

        // The splash holds for 1.5 s; nothing of the live state shows meanwhile.
        while (clock.elapsed() < 1300) {
            QVERIFY(w->ui.introtextWidget->isHidden());
            QTest::qWait(50);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!w->ui.introtextWidget->isHidden(), sanitized::eventMs(1500));
        QVERIFY2(clock.elapsed() >= 1400, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(w->ui.centralwidget->styleSheet(),
                 QStringLiteral("#centralwidget{border-image: url(:/images/intro_defined_text.png) 0 0 0 0 "
                                "stretch stretch;}"));

        // Two detection ticks find nothing: still waiting, no thread, no message.
        QTest::qWait(2800);
        QVERIFY(!w->captureThread());
        QCOMPARE(w->videoDeviceName(), QStringLiteral("dummy"));
        QCOMPARE(w->audioDeviceName(), QStringLiteral("dummy"));
        QVERIFY(!w->ui.introtextWidget->isHidden());
        QVERIFY(w->ui.widget_menu->isHidden());
        QVERIFY(w->ui.glHolder->isHidden());
        QVERIFY(w->ui.glMask->isHidden());
        QVERIFY(!dialogSeen);
    }

    void plugInGoesLiveByItself()
    {
        sim::setPlugged(false);
        auto w = wtest::openWindow();
        QTest::qWait(2300); // the first tick has found nothing
        QVERIFY(!w->captureThread());

        sim::setPlugged(true);
        QElapsedTimer clock;
        clock.start();
        // Only the window's own timer connects here.
        QTRY_VERIFY_WITH_TIMEOUT(w->isStreaming(), sanitized::eventMs(4000));
        TIMING_VERIFY2(clock.elapsed() < 3500, qPrintable(QString::number(clock.elapsed())));

        QVERIFY(!w->ui.widget_menu->isHidden());
        QCOMPARE(w->ui.widget_menu->currentIndex(), 1);
        QVERIFY(!w->ui.glHolder->isHidden());
        QVERIFY(w->ui.introtextWidget->isHidden());
        QVERIFY(w->ui.glMask->isHidden());
        QCOMPARE(w->newestPictureSize(), QSize(1920, 1080));

        // The rate label is refreshed every 30 pictures: "  FHD 30.00 fps"-like, never "inf",
        // followed by the view's measured latency once it has one: "  FHD 30.00 fps · 28 ms".
        const QRegularExpression rate(QStringLiteral("^  FHD (\\d+\\.\\d\\d) fps(?: \u00b7 (\\d+) ms)?$"));
        // The first readings average over the time since the capture loop started, opening
        // included, so they run low; within a few seconds the rate settles near 30.
        auto shown = [&] {
            const QRegularExpressionMatch m = rate.match(w->ui.btnState2_fps->text());
            return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown() > 0, sanitized::eventMs(4000));
        TIMING_TRY_VERIFY(shown() > 26.0 && shown() < 34.0, 6000);
        QTRY_VERIFY_WITH_TIMEOUT(!rate.match(w->ui.btnState2_fps->text()).captured(2).isEmpty(),
                                 sanitized::eventMs(4000));
        QVERIFY(rate.match(w->ui.btnState2_fps->text()).captured(2).toInt() > 0);
        QCOMPARE(w->ui.btnState3_fps->text(), w->ui.btnState2_fps->text());
    }

    void livePictureIsTheMovingSimulatedOne()
    {
        auto w = wtest::openWindow();
        QVERIFY(wtest::waitLive(*w));
        const QImage first = wtest::grabView(*w);
        QVERIFY(!first.isNull());
        QVERIFY2(wtest::meanLuma(first) > 2.0, "the view shows no picture");
        // The next picture comes 33 ms later on a free machine, later on a busy one. (Not a
        // QTRY: it evaluates its condition once more after a success, and a new grab may come
        // back to the same picture of the two-second cycle.)
        QImage second;
        const bool changed = QTest::qWaitFor(
            [&] {
                second = wtest::grabView(*w);
                return second != first;
            },
            sanitized::eventMs());
        QVERIFY2(changed, "the view's picture does not change");
        QCOMPARE(first.size(), second.size());
    }

    void unplugThenReplug()
    {
        auto w = wtest::openWindow();
        QVERIFY(wtest::waitLive(*w));

        // The pulled cable ends the thread by itself; the next tick shows the instructions.
        sim::setPlugged(false);
        QVERIFY(wtest::waitThreadGone(*w));
        QVERIFY(!w->isStreaming());
        w->checkDeviceAndTryConnect();
        QVERIFY(!w->captureThread());
        QVERIFY(!w->ui.introtextWidget->isHidden());
        QVERIFY(w->ui.widget_menu->isHidden());
        QVERIFY(w->ui.glHolder->isHidden());
        QVERIFY(w->ui.glMask->isHidden());

        sim::setPlugged(true);
        QVERIFY(wtest::waitLive(*w));
        QVERIFY(w->ui.introtextWidget->isHidden());
        QVERIFY(!w->ui.widget_menu->isHidden());
    }

    void stopMasksAndTickWhileFinishingStartsNoSecondThread()
    {
        auto w = wtest::openWindow();
        QVERIFY(wtest::waitLive(*w));
        QPointer<AudioVideoThread> old = w->captureThread();

        w->stopStream();
        QVERIFY(!w->ui.glMask->isHidden());
        QVERIFY(w->isStreamStopped());
        // Its finished signal cannot have been handled yet: no event has run since.
        w->checkDeviceAndTryConnect();
        QCOMPARE(w->captureThread(), old.data());
        w->tryConnectStream();
        QCOMPARE(w->captureThread(), old.data());

        // Frames still queued from the old thread change nothing while it winds down.
        QVERIFY(wtest::waitThreadGone(*w));
        QVERIFY(!w->isStreaming());
        QVERIFY(!w->ui.glMask->isHidden());
        QTRY_VERIFY(old.isNull()); // deleted later, after finished

        QVERIFY(wtest::waitLive(*w));
        QVERIFY(w->ui.glMask->isHidden());
    }

    void sidePanelPagesCycle()
    {
        auto w = wtest::openWindow();
        QVERIFY(wtest::waitLive(*w));
        QCOMPARE(w->ui.widget_menu->currentIndex(), 1);
        QTest::mouseClick(w->ui.btnState2, Qt::LeftButton);
        QCOMPARE(w->ui.widget_menu->currentIndex(), 2);
        QTest::mouseClick(w->ui.btnState3, Qt::LeftButton);
        QCOMPARE(w->ui.widget_menu->currentIndex(), 0);
        QTest::mouseClick(w->ui.btnState1, Qt::LeftButton);
        QCOMPARE(w->ui.widget_menu->currentIndex(), 1);

        // The page stays as it was across a disconnection.
        QTest::mouseClick(w->ui.btnState2, Qt::LeftButton);
        sim::setPlugged(false);
        QVERIFY(wtest::waitThreadGone(*w));
        w->checkDeviceAndTryConnect();
        QVERIFY(w->ui.widget_menu->isHidden());
        sim::setPlugged(true);
        QVERIFY(wtest::waitLive(*w));
        QCOMPARE(w->ui.widget_menu->currentIndex(), 2);
    }

    void doubleClickFullScreenAndBack()
    {
        auto w = wtest::openWindow();
        QVERIFY(wtest::waitLive(*w));

        QTest::mouseDClick(w->videoView(), Qt::LeftButton);
        QTRY_VERIFY(w->isFullScreen());
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QTRY_VERIFY(!w->isFullScreen());
        QVERIFY(w->isMaximized());

        // A capture failure also leaves full screen, and stops the stream without a message.
        QTest::mouseDClick(w->videoView(), Qt::LeftButton);
        QTRY_VERIFY(w->isFullScreen());
        w->connectError();
        QTRY_VERIFY(!w->isFullScreen());
        QVERIFY(w->isMaximized());
        QVERIFY(w->isStreamStopped());
        QVERIFY(!wtest::anyDialogVisible());
    }

    // The frame slot on its own, fed by hand (no dongle): the rate label's text and refresh rule.
    void frameSlotRateLabel_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<bool>("updateFPS");
        QTest::addColumn<QString>("expected");
        const QString layoutText = QStringLiteral("FHD 30 fps");
        QTest::newRow("two decimals, rounded") << 29.974 << true << QStringLiteral("  FHD 29.97 fps");
        QTest::newRow("rounded up") << 59.996 << true << QStringLiteral("  FHD 60.00 fps");
        QTest::newRow("not a refresh picture") << 30.0 << false << layoutText;
        QTest::newRow("infinite first rate") << qInf() << true << layoutText;
        QTest::newRow("undefined rate") << qQNaN() << true << layoutText;
    }

    void frameSlotRateLabel()
    {
        QFETCH(double, fps);
        QFETCH(bool, updateFPS);
        QFETCH(QString, expected);
        sim::setPlugged(false);
        auto w = wtest::openWindow();
        std::vector<unsigned char> picture(1920 * 1080 * 3 / 2, 128);
        w->showPicture(copyPicture(picture.data(), 1920, 1080, 1));
        if (updateFPS)
            w->showRate(fps);
        QCOMPARE(w->ui.btnState2_fps->text(), expected);
        QCOMPARE(w->ui.btnState3_fps->text(), expected);
        QVERIFY(w->isStreaming());
        QVERIFY(!w->ui.widget_menu->isHidden());
        QVERIFY(!w->ui.glHolder->isHidden());
    }

    void framesAfterStopAreIgnored()
    {
        sim::setPlugged(false);
        auto w = wtest::openWindow();
        std::vector<unsigned char> picture(1920 * 1080 * 3 / 2, 128);
        w->stopStream();
        QVERIFY(w->ui.glMask->isHidden()); // nothing was streaming: no mask
        w->showPicture(copyPicture(picture.data(), 1920, 1080, 1));
        w->showRate(30.0);
        QVERIFY(!w->isStreaming());
        QVERIFY(w->ui.widget_menu->isHidden());
        QVERIFY(w->ui.glHolder->isHidden());
        QCOMPARE(w->ui.btnState2_fps->text(), QStringLiteral("FHD 30 fps"));
    }

    // Last: closing also ends the thumbnail loader of this process.
    void closeStopsTheCaptureThread()
    {
        auto w = wtest::openWindow();
        QVERIFY(wtest::waitLive(*w));
        QPointer<AudioVideoThread> thread = w->captureThread();
        QVERIFY(w->close());
        QVERIFY(w->isStreamStopped());
        QVERIFY(!w->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(thread.isNull() || thread->isFinished(), sanitized::eventMs(5000));
        w.reset(); // the destructor must not meet a running thread
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
