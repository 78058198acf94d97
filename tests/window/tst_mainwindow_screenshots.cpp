// Screenshots of the window's states with the simulated dongle: splash, waiting, live with the
// menu page, and the settings panel. Saved as PNG files into $ZEVRIN_SCREENSHOT_DIR when set
// (scripts/screenshots.sh, for the documentation), else into a temporary folder.
#include "tst_mainwindow_fixture.h"

#include <QTranslator>

#include <functional>

class TestMainWindowScreenshots : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_scratch;
    QString m_dir;
    QList<QImage> m_shots;
    QTranslator m_english;

    // inState, when given, tells whether the window still shows the state after the grab
    // (the states only move forward, so it showed it during the grab too).
    void save(MainWindow& w, const QString& name, const std::function<bool()>& inState = {})
    {
        QTest::qWait(150); // let the view paint its newest picture
        const QImage shot = w.grab().toImage();
        const bool inItsState = !inState || inState();
        QVERIFY(!shot.isNull());
        const QString path = m_dir + QLatin1Char('/') + name;
        QVERIFY2(shot.save(path, "PNG"), qPrintable(path));
        const QImage back(path);
        QCOMPARE(back.size(), w.size());
        for (const QImage& earlier : m_shots)
            TIMING_VERIFY2(earlier != back, qPrintable(name + QStringLiteral(" looks like an earlier state")));
        if (inItsState)
            m_shots << back;
        else
            qInfo("%s: the window was not in that state any more when grabbed (a busy machine): not compared",
                  qPrintable(name));
        qInfo("saved %s", qPrintable(path));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
        m_dir = qEnvironmentVariable("ZEVRIN_SCREENSHOT_DIR");
        if (m_dir.isEmpty())
            m_dir = m_scratch.path();
        QVERIFY(QDir().mkpath(m_dir));
        // What an English-speaking user sees (the source texts need CJK fonts).
        if (m_english.load(QStringLiteral(ZEVRIN_BUILD_DIR "/translations/zevrin_en.qm")))
            QCoreApplication::installTranslator(&m_english);
    }

    void statesInOrder()
    {
        sim::setPlugged(false);
        auto w = wtest::openWindow();
        w->resize(1920, 1080);
        QTest::qWait(300);
        // The splash holds for 1.5 s from the window's creation: a sanitized build or a busy
        // machine may show the window after it has gone. Then the grab shows the waiting state
        // and is not compared.
        save(*w, QStringLiteral("splash.png"), [&] { return w->ui.introtextWidget->isHidden(); });

        QTRY_VERIFY_WITH_TIMEOUT(!w->ui.introtextWidget->isHidden(), sanitized::eventMs(3000));
        save(*w, QStringLiteral("waiting.png"));

        sim::setPlugged(true);
        QVERIFY(wtest::waitLive(*w));
        w->ui.widget_menu->setCurrentIndex(2);
        QTest::qWait(1200); // the rate label has been refreshed
        save(*w, QStringLiteral("live-menu.png"));

        w->onSettingClicked();
        QVERIFY(w->ui.settingWidget->isVisible());
        save(*w, QStringLiteral("settings-panel.png"));
    }
};

QTEST_MAIN(TestMainWindowScreenshots)
#include "tst_mainwindow_screenshots.moc"
