// zevrin-demo as its user starts it: a process of its own on an X server of its own (so no
// other test's window can cover it), with a fresh home. The test waits for a live picture on
// that screen, records a few seconds with the record key, closes the window the way a window
// manager's close button does (then, in a second start, with SIGTERM while recording), and
// checks the exit status, the recording and the temporary files.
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

    // Starts the demo on the test's screen and waits for its live picture.
    xclient::WindowInfo startLiveDemo(const QString& shotName)
    {
        if (m_demo.state() != QProcess::NotRunning) { // left by a failed function
            m_demo.kill();
            m_demo.waitForFinished(3000);
        }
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
        if (!m_demo.waitForStarted(sanitized::eventMs())) {
            qWarning() << "the demo did not start:" << m_demo.errorString();
            return {};
        }
        // Its window, then a picture on the screen that keeps changing.
        const e2e::LiveWindow live = e2e::waitForLivePicture(m_display, m_demo);
        if (!live.live) {
            qWarning() << "no live demo:" << live.failure;
            return {};
        }
        live.lastPicture.save(e2e::screenshotDir(m_shotsFallback) + QLatin1Char('/') + shotName, "PNG");
        return live.window;
    }

    // The demo's private temporary folder: named after its executable.
    static QString demoTempFolder()
    {
        const QString ownName = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("zevrin-demo"));
        const QString folder = recordingTempFolder();
        QCoreApplication::setApplicationName(ownName);
        return folder;
    }

    // Nothing of a recording is left behind: the demo's private temporary folder (named after
    // the executable) is empty, and the system's temporary folder holds no recording either.
    static void verifyNoTemporaries()
    {
        const QString privateTemp = demoTempFolder();
        QVERIFY2(entriesOf(privateTemp).isEmpty(), qPrintable(privateTemp + ": " + entriesOf(privateTemp).join(' ')));
        for (const QString& name : entriesOf(QDir::tempPath()))
            QVERIFY2(!name.startsWith(QStringLiteral("temp.")), qPrintable(name));
    }

    static QStringList recordingsIn(const QString& folder)
    {
        return QDir(folder).entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name);
    }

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
        const xclient::WindowInfo win = startLiveDemo(QStringLiteral("demo-live.png"));
        QVERIFY2(win.id != 0, "the demo's window shows no live picture");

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

        verifyNoTemporaries();
    }

    // A logout or a service manager asks with SIGTERM: the demo ends as if its window were
    // closed, and the recording running then is a whole file in the export folder.
    void terminatedWhileRecording()
    {
        const QString documents = QDir::homePath() + QStringLiteral("/Documents");
        const QStringList before = recordingsIn(documents);
        const xclient::WindowInfo win = startLiveDemo(QStringLiteral("demo-live-terminated.png"));
        QVERIFY2(win.id != 0, "the demo's window shows no live picture");

        QVERIFY(xclient::typeKey(m_display, win.id, "v"));
        // The recording has begun when its temporary file has pictures in it. An encoder far
        // too slow for the mode (a sanitized build on two cores) has the demo end the
        // recording itself within seconds: its file is then already in the export folder.
        const QString privateTemp = demoTempFolder();
        const auto endedBySpeed = [&] { return recordingsIn(documents).size() > before.size(); };
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         for (const QFileInfo& f : QDir(privateTemp).entryInfoList(QDir::Files))
                             if (f.size() > 100 * 1024)
                                 return true;
                         return endedBySpeed();
                     },
                     sanitized::eventMs()),
                 "the recording's temporary file did not grow");
        QTest::qWait(1000);
        TIMING_VERIFY2(!endedBySpeed(), "the demo ended its recording for speed before SIGTERM came");

        m_demo.terminate(); // SIGTERM
        QVERIFY2(m_demo.waitForFinished(sanitized::eventMs()), "the demo did not end after SIGTERM");
        QCOMPARE(m_demo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_demo.exitCode(), 0);

        QStringList added = recordingsIn(documents);
        for (const QString& name : before)
            added.removeAll(name);
        QCOMPARE(added.size(), 1);
        const auto r = e2e::readRecording(documents + QLatin1Char('/') + added.first());
        QCOMPARE(r.openResult, 0);
        QCOMPARE(r.videoCodec, AV_CODEC_ID_H264);
        QCOMPARE(r.audioCodec, AV_CODEC_ID_AAC);
        QCOMPARE(r.decodeErrors, 0);
        QVERIFY2(r.durationS > 0.0, qPrintable(QString::number(r.durationS)));
        TIMING_VERIFY2(r.durationS > 1.0, qPrintable(QString::number(r.durationS)));
        verifyNoTemporaries();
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
