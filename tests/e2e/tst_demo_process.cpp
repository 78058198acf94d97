// zevrin-demo as its user starts it: a process of its own on an X server of its own (so no
// other test's window can cover it), with a fresh home. The test waits for a live picture on
// that screen, records a few seconds with the record key, closes the window the way a window
// manager's close button does, and checks the exit status and the temporary files.
#include "e2e/DemoProcess.h"
#include "SanitizedBuild.h"

#include "recording/TempFolder.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace {

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestDemoProcess : public QObject {
    Q_OBJECT
private:
    e2e::ChildProcess m_xserver;
    std::string m_display;
    e2e::ChildProcess m_demo;
    QTemporaryDir m_shotsFallback;

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed");
        m_display = e2e::startXServer(m_xserver);
        QVERIFY2(!m_display.empty(), "the test's X server did not start or takes no connection");

        // The demo's settings: analytics to a closed local port, nothing else.
        QSettings settings(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/zevrin.app/Zevrin.ini"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("analyticsEndpoint"), QStringLiteral("http://127.0.0.1:9"));
        settings.sync();
    }

    void cleanupTestCase()
    {
        if (m_demo.state() != QProcess::NotRunning) {
            m_demo.kill();
            m_demo.waitForFinished(3000);
        }
        m_xserver.terminate();
        m_xserver.waitForFinished(3000);
    }

    void liveThenClosedCleanly()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(m_display));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (qgetenv("ZEVRIN_TEST_PULSE") != "1") {
            // No sound server: the sound goes to a file sink so that the capture still opens.
            env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
            env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), QStringLiteral("/dev/null"));
        }
        m_demo.setProcessEnvironment(env);
        m_demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_demo.start(QStringLiteral(ZEVRIN_BUILD_DIR "/zevrin-demo"), QStringList());
        QVERIFY2(m_demo.waitForStarted(sanitized::eventMs()), qPrintable(m_demo.errorString()));

        // Its window, then a picture on the screen that keeps changing.
        const e2e::LiveWindow live = e2e::waitForLivePicture(m_display, m_demo);
        QVERIFY2(live.live, qPrintable(live.failure));
        const xclient::WindowInfo win = live.window;
        live.lastPicture.save(e2e::screenshotDir(m_shotsFallback) + QStringLiteral("/demo-live.png"), "PNG");

        // A short recording with the record key: its temporary files are what must not stay.
        const QString documents = QDir::homePath() + QStringLiteral("/Documents");
        QVERIFY(xclient::typeKey(m_display, win.id, "v"));
        QTest::qWait(3000);
        QVERIFY(xclient::typeKey(m_display, win.id, "v"));
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(documents).entryList({QStringLiteral("*.mp4")}, QDir::Files).isEmpty(), sanitized::eventMs());
        const QString video = documents + QLatin1Char('/') + QDir(documents).entryList({QStringLiteral("*.mp4")}, QDir::Files).first();
        // Read once a try: a sanitized build decodes slowly, and QTRY counts tries, not time.
        // The file is listed while its mux may still be writing: read until it is whole. An
        // encoder that fell behind the 3 s pressed (a sanitizer, a busy machine) gives a shorter
        // file: only a non-empty one that decodes is asked, its length is a speed check.
        double durationS = 0;
        int decodeErrors = 0;
        (void)QTest::qWaitFor(
            [&] {
                const auto r = e2e::readRecording(video);
                durationS = r.durationS;
                decodeErrors = r.decodeErrors;
                return decodeErrors == 0 && durationS > 2.0;
            },
            sanitized::eventMs());
        QCOMPARE(decodeErrors, 0);
        QVERIFY2(durationS > 0.0, qPrintable(QString::number(durationS)));
        TIMING_VERIFY2(durationS > 2.0, qPrintable(QString::number(durationS)));

        // The close button's request, not a signal: the application runs its own closing.
        QVERIFY2(xclient::requestClose(m_display, win.id), "the window takes no WM_DELETE_WINDOW");
        QVERIFY2(m_demo.waitForFinished(sanitized::eventMs()), "the demo did not end after its window was closed");
        QCOMPARE(m_demo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_demo.exitCode(), 0);

        // The demo's private temporary folder (named after the executable) holds nothing, and
        // nothing of a recording is left in the system's temporary folder either.
        const QString ownName = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("zevrin-demo"));
        const QString privateTemp = recordingTempFolder();
        QCoreApplication::setApplicationName(ownName);
        QVERIFY2(entriesOf(privateTemp).isEmpty(), qPrintable(privateTemp + ": " + entriesOf(privateTemp).join(' ')));
        for (const QString& name : entriesOf(QDir::tempPath()))
            QVERIFY2(!name.startsWith(QStringLiteral("temp.")), qPrintable(name));
    }
};

int main(int argc, char* argv[])
{
    // A first start: the demo and this test share an empty home.
    std::unique_ptr<QTemporaryDir> home(e2e::useFreshHome());
    QCoreApplication app(argc, argv);
    TestDemoProcess test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_demo_process.moc"
