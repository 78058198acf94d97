// Two starts of zevrin-demo by one user, as real processes on an X server of their own with a
// shared fresh home: the second start hands over to the running copy (its window comes to the
// front) and leaves the running recording alone; a dead copy's lock is taken over; a copy that
// holds the lock but cannot be reached is reported to the user.
#include "e2e/DemoProcess.h"
#include "e2e/E2eSupport.h"
#include "SanitizedBuild.h"
#include "e2e/XClient.h"

#include "app/SingleInstance.h"
#include "recording/TempFolder.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

#include <signal.h>

namespace {

using e2e::ChildProcess;

QString documents() { return QDir::homePath() + QStringLiteral("/Documents"); }

QStringList recordingsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.mp4"), QStringLiteral("*.aac"), QStringLiteral("*.wav")},
                                  QDir::Files);
}

// The demo's private temporary folder, as the demo itself names it (after its executable).
QString demoTempFolder()
{
    const QString ownName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("zevrin-demo"));
    const QString folder = recordingTempFolder();
    QCoreApplication::setApplicationName(ownName);
    return folder;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private:
    ChildProcess m_xserver;
    std::string m_display;
    std::vector<std::unique_ptr<ChildProcess>> m_demos;

    ChildProcess& startDemo()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(m_display));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The live sound goes to a file sink; only the microphone uses the sound server.
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
        env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), QStringLiteral("/dev/null"));
        m_demos.emplace_back(new ChildProcess);
        ChildProcess& demo = *m_demos.back();
        demo.setProcessEnvironment(env);
        demo.start(QStringLiteral(ZEVRIN_BUILD_DIR "/zevrin-demo"), QStringList());
        return demo;
    }

    // The process's first window (the main window, or a message box shown instead).
    xclient::WindowInfo windowOf(const QProcess& demo)
    {
        xclient::WindowInfo win;
        QElapsedTimer t;
        t.start();
        while ((win = xclient::findWindowOfProcess(m_display, long(demo.processId()))).id == 0 &&
               t.elapsed() < sanitized::eventMs() && demo.state() == QProcess::Running)
            QTest::qWait(100);
        return win;
    }

    // The end of what a copy wrote to its error output, for a failure's message.
    static QString errorsOf(QProcess& demo) { return QString::fromLocal8Bit(demo.readAllStandardError().right(2000)); }

    // Asks the window to close as its close button does; true when the copy then ends. A
    // message box the copy shows blocks the close as it blocks the user's: it is answered as
    // the user would, and the close asked again. (On two busy cores the demo's encoder falls
    // behind real time; the copy then stops the recording itself and says so in a box.)
    bool closeAndWait(QProcess& demo, const xclient::WindowInfo& win, QString* failure)
    {
        if (!xclient::requestClose(m_display, win.id)) {
            *failure = QStringLiteral("the window takes no close request");
            return false;
        }
        QElapsedTimer t;
        t.start();
        while (!demo.waitForFinished(500)) {
            if (t.elapsed() > sanitized::eventMs(15000)) {
                *failure = QStringLiteral("still running %1 ms after the close request\n").arg(t.elapsed()) +
                           errorsOf(demo);
                return false;
            }
            bool answered = false;
            for (const xclient::WindowInfo& box : xclient::windowsOfProcess(m_display, long(demo.processId()))) {
                if (box.id == win.id)
                    continue;
                qInfo("the copy shows a message (%dx%d): answered, the close asked again", box.width, box.height);
                if (!xclient::requestClose(m_display, box.id))
                    xclient::typeKey(m_display, box.id, "Return");
                answered = true;
            }
            if (answered)
                xclient::requestClose(m_display, win.id);
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed");
        m_display = e2e::startXServer(m_xserver);
        QVERIFY2(!m_display.empty(), "the test's X server did not start or takes no connection");

        QSettings settings(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/zevrin.app/Zevrin.ini"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("analyticsEndpoint"), QStringLiteral("http://127.0.0.1:9"));
        settings.sync();
    }

    void cleanup()
    {
        for (auto& demo : m_demos) {
            if (demo->state() != QProcess::NotRunning) {
                demo->kill();
                demo->waitForFinished(3000);
            }
        }
        m_demos.clear();
        for (const QString& name : recordingsIn(documents()))
            QFile::remove(documents() + QLatin1Char('/') + name);
    }

    void cleanupTestCase()
    {
        m_xserver.terminate();
        m_xserver.waitForFinished(3000);
    }

    // The fault this guards against: a second start "recovered" the first one's running
    // recording into the export folder, and the first one's file was lost when it stopped.
    void secondStartShowsTheRunningCopyAndLeavesItsRecording()
    {
        ChildProcess& first = startDemo();
        QVERIFY2(first.waitForStarted(sanitized::eventMs()), qPrintable(first.errorString()));
        const e2e::LiveWindow live = e2e::waitForLivePicture(m_display, first);
        QVERIFY2(live.live, qPrintable(QStringLiteral("the first copy: ") + live.failure + '\n' + errorsOf(first)));
        xclient::WindowInfo win = live.window;

        const QString temp = demoTempFolder();
        QVERIFY(xclient::typeKey(m_display, win.id, "v"));
        // The running recording's note and its growing picture file.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(temp + "/temp.name").isFile() && QFileInfo(temp + "/temp.mp4").size() > 0,
                                 sanitized::eventMs(15000));

        // Another window covers the running copy's.
        const unsigned long cover = xclient::createCover(m_display, 0, 0, 1280, 800);
        QVERIFY(cover != 0);
        QVERIFY(xclient::isAbove(m_display, cover, win.id));

        ChildProcess& second = startDemo();
        QVERIFY2(second.waitForStarted(sanitized::eventMs()), qPrintable(second.errorString()));
        QVERIFY2(second.waitForFinished(sanitized::eventMs(15000)), "the second start did not end");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        const QByteArray secondLog = second.readAllStandardError();
        QVERIFY2(!secondLog.contains("recovered interrupted recording"), secondLog.right(2000).constData());

        // The running copy's window came to the front; its recording is untouched.
        QTRY_VERIFY_WITH_TIMEOUT(xclient::isAbove(m_display, win.id, cover), sanitized::eventMs(10000));
        xclient::destroyWindow(m_display, cover);
        QCOMPARE(first.state(), QProcess::Running);
        // Unless the copy stopped the recording itself: where its encoder keeps up with less than
        // its share of real time (a sanitized build on two busy cores), it ends the recording
        // into the export folder and says so in a box. That is a speed figure; the file it wrote
        // is still checked below.
        QByteArray firstLog;
        const auto stoppedForSpeed = [&] {
            QCoreApplication::processEvents(); // what the copy has written so far is read
            firstLog += first.readAllStandardError();
            return firstLog.contains("received_performance_low");
        };
        if (!stoppedForSpeed()) {
            QVERIFY2(QFileInfo(temp + "/temp.name").isFile() || stoppedForSpeed(), firstLog.right(2000).constData());
            QVERIFY(QFileInfo(temp + "/temp.mp4").size() > 0 || stoppedForSpeed());
            QVERIFY2(recordingsIn(documents()).isEmpty() || stoppedForSpeed(),
                     qPrintable(recordingsIn(documents()).join(' ')));
        }

        // Stopped, the recording is one complete file.
        QTest::qWait(1000); // a recording of some length, not a check of timing
        TIMING_VERIFY2(!stoppedForSpeed(), "the running copy's encoder fell behind; it stopped its recording itself");
        if (!stoppedForSpeed())
            QVERIFY(xclient::typeKey(m_display, win.id, "v"));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo(temp + "/temp.name").exists() && recordingsIn(documents()).size() == 1,
                                 sanitized::eventMs(20000));
        const QString video = documents() + QLatin1Char('/') + recordingsIn(documents()).first();
        QVERIFY2(video.endsWith(QLatin1String(".mp4")), qPrintable(video));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto r = e2e::readRecording(video);
                return r.decodeErrors == 0 && r.durationS > 0.5;
            }(),
            sanitized::eventMs(10000));

        win = xclient::findWindowOfProcess(m_display, long(first.processId()));
        QString failure;
        QVERIFY2(closeAndWait(first, win, &failure), qPrintable(failure));
        QCOMPARE(first.exitCode(), 0);
        QVERIFY2(!QFileInfo::exists(SingleInstance::lockPath(temp)), "the lock outlived its copy");
    }

    void deadCopysLockIsTakenOver()
    {
        ChildProcess& dead = startDemo();
        QVERIFY(dead.waitForStarted(sanitized::eventMs()));
        QVERIFY2(windowOf(dead).id != 0, qPrintable("the first copy shows no window\n" + errorsOf(dead)));
        const QString lock = SingleInstance::lockPath(demoTempFolder());
        QVERIFY(QFileInfo(lock).isFile());
        dead.kill(); // SIGKILL: no clean-up runs, the lock file stays
        QVERIFY(dead.waitForFinished(sanitized::eventMs()));
        QVERIFY(QFileInfo(lock).isFile());

        ChildProcess& next = startDemo();
        QVERIFY(next.waitForStarted(sanitized::eventMs()));
        const xclient::WindowInfo win = windowOf(next);
        QVERIFY2(win.id != 0, qPrintable("the start after a killed copy shows no window\n" + errorsOf(next)));
        QCOMPARE(next.state(), QProcess::Running);
        QString failure;
        QVERIFY2(closeAndWait(next, win, &failure), qPrintable(failure));
        QCOMPARE(next.exitStatus(), QProcess::NormalExit);
        QCOMPARE(next.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(lock));
    }

    // A live process holds the lock (this test) but answers nobody: the start tells the user
    // and ends without touching anything.
    void unreachableCopyIsReported()
    {
        const QString temp = demoTempFolder();
        QLockFile held(SingleInstance::lockPath(temp));
        held.setStaleLockTime(0);
        QVERIFY(held.tryLock(0));

        ChildProcess& demo = startDemo();
        demo.setProcessChannelMode(QProcess::SeparateChannels);
        QVERIFY(demo.waitForStarted(sanitized::eventMs()));
        // Its only window is the message box.
        const xclient::WindowInfo box = windowOf(demo);
        QVERIFY2(box.id != 0, "no message for the user");
        QVERIFY2(box.width < 900 && box.height < 600, qPrintable(QStringLiteral("%1x%2").arg(box.width).arg(box.height)));
        QCOMPARE(demo.state(), QProcess::Running);
        if (!xclient::requestClose(m_display, box.id))
            QVERIFY(xclient::typeKey(m_display, box.id, "Return"));
        QVERIFY2(demo.waitForFinished(sanitized::eventMs(10000)), "the start did not end after its message");
        QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
        QVERIFY(demo.exitCode() != 0);
        QVERIFY2(demo.readAllStandardError().contains("already running"), "no log line of the refusal");
        QVERIFY(held.isLocked() && QFileInfo(SingleInstance::lockPath(temp)).isFile());
        QVERIFY(recordingsIn(documents()).isEmpty());
    }
};

int main(int argc, char* argv[])
{
    std::unique_ptr<QTemporaryDir> home(e2e::useFreshHome());
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_single_instance.moc"
