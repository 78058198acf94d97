// The demo as the package installs it (/usr/bin/zevrin-demo, or $ZEVRIN_INSTALLED_DEMO): started
// from its installed path, with no build tree beside it, under the test environment's X server
// ($DISPLAY). For an English and a Chinese system language it must choose that language's
// translation from the copy compiled into it, load it, show a live picture and end cleanly when
// its window is closed. Run by scripts/test-package.sh while the package is installed; not part
// of ctest, which runs without it.
#include "e2e/DemoProcess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

class TestInstalledDemo : public QObject {
    Q_OBJECT
private:
    QString m_demoPath;
    std::string m_display;

private slots:
    void initTestCase()
    {
        m_demoPath = qEnvironmentVariable("ZEVRIN_INSTALLED_DEMO", QStringLiteral("/usr/bin/zevrin-demo"));
        QVERIFY2(QFileInfo(m_demoPath).isExecutable(), qPrintable(m_demoPath + " is not installed"));
        QVERIFY2(!QFileInfo::exists(QFileInfo(m_demoPath).absolutePath() + "/translations"),
                 "a translations folder beside the installed program would hide the compiled-in one");
        m_display = qgetenv("DISPLAY").toStdString();
        QVERIFY2(!m_display.empty(), "no DISPLAY: run under scripts/with-test-env.sh");

        // The demo's settings: analytics to a closed local port, nothing else.
        QSettings settings(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/zevrin.app/Zevrin.ini"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("analyticsEndpoint"), QStringLiteral("http://127.0.0.1:9"));
        settings.sync();
    }

    void liveInItsLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("translation");
        QTest::newRow("English") << "en_US.UTF-8" << ":/translations/zevrin_en.qm";
        QTest::newRow("no language falls back to English") << "C" << ":/translations/zevrin_en.qm";
        QTest::newRow("Simplified Chinese") << "zh_CN.UTF-8" << ":/translations/zevrin_zh_CN.qm";
        QTest::newRow("Traditional Chinese") << "zh_TW.UTF-8" << ":/translations/zevrin_zh.qm";
    }
    void liveInItsLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, translation);

        e2e::ChildProcess demo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.remove(QStringLiteral("LANGUAGE"));
        env.insert(QStringLiteral("LANG"), lang);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (qgetenv("ZEVRIN_TEST_PULSE") != "1") {
            env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
            env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), QStringLiteral("/dev/null"));
        }
        demo.setProcessEnvironment(env);
        // A folder of its own as the working folder: nothing of the build tree can be found
        // relative to it.
        QTemporaryDir cwd;
        demo.setWorkingDirectory(cwd.path());
        demo.start(m_demoPath, QStringList());
        QVERIFY2(demo.waitForStarted(sanitized::eventMs()), qPrintable(demo.errorString()));

        const e2e::LiveWindow live = e2e::waitForLivePicture(m_display, demo);
        const QString log = QString::fromLocal8Bit(demo.readAllStandardError());
        if (!live.live) {
            demo.kill();
            demo.waitForFinished(3000);
            QFAIL(qPrintable(live.failure + "\n" + log + QString::fromLocal8Bit(demo.readAllStandardError())));
        }
        const QString wanted = QStringLiteral("translation: \"%1\" loaded").arg(translation);
        QVERIFY2(log.contains(wanted), qPrintable("wanted \"" + wanted + "\" in:\n" + log));

        QVERIFY2(xclient::requestClose(m_display, live.window.id), "the window takes no WM_DELETE_WINDOW");
        QVERIFY2(demo.waitForFinished(sanitized::eventMs()), "the demo did not end after its window was closed");
        QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(demo.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestInstalledDemo)
#include "tst_installed_demo.moc"
