// Hot-plug: a burst of the system's device events becomes one listing a moment later, other
// subsystems none; the window connects on it without waiting for its 2 s check; a capture node
// the user may not open is told once (run as an unprivileged user, as root may open anything).
#include "SanitizedBuild.h"
#include "capture/DeviceDiscoveryWatcher.h"
#include "mainwindow/NoticeBar.h"
#include "window/tst_mainwindow_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

class TestHotplug : public QObject {
    Q_OBJECT
private:
    QTemporaryDir* m_config = nullptr;
    bool asNobody() const { return qEnvironmentVariableIsSet("ZEVRIN_HOTPLUG_NODE"); }

private slots:
    void initTestCase()
    {
        if (asNobody())
            return;
        m_config = new QTemporaryDir;
        wtest::setUpProcess(*m_config, wtest::Sound::Discarded);
    }
    void cleanupTestCase() { delete m_config; }

    void burstBecomesOneListing()
    {
        if (asNobody())
            QSKIP("child run");
        DeviceDiscoveryWatcher watcher;
        QSignalSpy changed(&watcher, &DeviceDiscoveryWatcher::devicesChanged);
        // What plugging a dongle brings: two picture nodes and its sound card's devices.
        QElapsedTimer t;
        t.start();
        watcher.deviceEvent("video4linux", "add", "/dev/video4");
        watcher.deviceEvent("video4linux", "add", "/dev/video5");
        watcher.deviceEvent("sound", "add", "");
        watcher.deviceEvent("sound", "add", "/dev/snd/pcmC2D0c");
        QVERIFY(changed.wait(sanitized::eventMs(2000)));
        QVERIFY2(t.elapsed() < sanitized::eventMs(500), qPrintable(QString::number(t.elapsed())));
        QTest::qWait(DeviceDiscoveryWatcher::kSettleMs * 2);
        QCOMPARE(changed.size(), 1);
        // Another subsystem's event is none of the listing's business.
        watcher.deviceEvent("usb", "add", "/dev/bus/usb/001/004");
        watcher.deviceEvent("input", "remove", "/dev/input/event3");
        QTest::qWait(DeviceDiscoveryWatcher::kSettleMs * 2);
        QCOMPARE(changed.size(), 1);
        watcher.deviceEvent("video4linux", "remove", "/dev/video4");
        QVERIFY(changed.wait(sanitized::eventMs(2000)));
    }

    // The window lists and connects on the event, its 2 s check stopped.
    void windowConnectsOnTheEvent()
    {
        if (asNobody())
            QSKIP("child run");
        sim::setPlugged(false);
        auto w = wtest::openWindow();
        for (QTimer* timer : w->findChildren<QTimer*>())
            if (timer->interval() == 2000)
                timer->stop();
        auto* watcher = w->findChild<DeviceDiscoveryWatcher*>();
        QVERIFY(watcher);
        QTest::qWait(100);
        QVERIFY(!w->captureThread());
        sim::setPlugged(true);
        watcher->deviceEvent("video4linux", "add", "/dev/video0");
        QTRY_VERIFY_WITH_TIMEOUT(w->captureThread() != nullptr, sanitized::eventMs(1000));
        QVERIFY(wtest::waitLive(*w));

        // A node it may not open: told in a bar, naming the group.
        QTranslator english;
        QVERIFY(english.load(QStringLiteral(ZEVRIN_BUILD_DIR "/translations/zevrin_en.qm")));
        QCoreApplication::installTranslator(&english);
        emit watcher->accessDenied("/dev/video9");
        QCoreApplication::removeTranslator(&english);
        bool told = false;
        for (NoticeBar* bar : w->findChildren<NoticeBar*>())
            told = told || (bar->text().contains("/dev/video9") && bar->text().contains("add your user to the video group"));
        QVERIFY(told);
        w->close();
    }

    // As an unprivileged user: a node that exists but refuses is told once; one that opens,
    // or is not there, is not.
    void refusedNodeIsToldOnce()
    {
        if (asNobody()) {
            const QString refused = qEnvironmentVariable("ZEVRIN_HOTPLUG_NODE");
            const QString open = qEnvironmentVariable("ZEVRIN_HOTPLUG_OPEN");
            DeviceDiscoveryWatcher watcher;
            QSignalSpy denied(&watcher, &DeviceDiscoveryWatcher::accessDenied);
            const QStringList nodes{refused, open, refused + "-gone"};
            QCOMPARE(watcher.checkAccess(nodes), QStringList{refused});
            QCOMPARE(watcher.checkAccess(nodes), QStringList{});
            QCOMPARE(denied.size(), 1);
            // Unplugged and plugged again: told again.
            watcher.deviceEvent("video4linux", "remove", refused);
            QCOMPARE(watcher.checkAccess(nodes), QStringList{refused});
            return;
        }
        if (geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("needs root and setpriv to run the check as another user");
        const QString dir = QStringLiteral("/tmp/zevrin-hotplug-%1").arg(getpid());
        QVERIFY(QDir().mkpath(dir));
        ::chmod(dir.toLocal8Bit().constData(), 0755);
        const QString refused = dir + "/video7", open = dir + "/video8";
        for (const QString& f : {refused, open})
            QVERIFY(QFile(f).open(QIODevice::WriteOnly));
        ::chmod(refused.toLocal8Bit().constData(), 0600);
        ::chmod(open.toLocal8Bit().constData(), 0666);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZEVRIN_HOTPLUG_NODE", refused);
        env.insert("ZEVRIN_HOTPLUG_OPEN", open);
        env.insert("TMPDIR", "/tmp");
        env.insert("HOME", "/tmp");
        env.insert("XDG_RUNTIME_DIR", "/tmp");
        child.setProcessEnvironment(env);
        child.setWorkingDirectory("/");
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath(),
                                "-platform", "offscreen", "refusedNodeIsToldOnce"});
        QVERIFY(child.waitForFinished(sanitized::eventMs(30000)));
        const QByteArray out = child.readAll();
        QDir(dir).removeRecursively();
        if (out.contains("Permission denied") && child.exitCode() != 0 && !out.contains("PASS"))
            QSKIP(qPrintable("the test program cannot run as another user here: " + out.left(300)));
        QVERIFY2(child.exitCode() == 0 && out.contains("PASS   : TestHotplug::refusedNodeIsToldOnce()"), out.constData());
    }
};

QTEST_MAIN(TestHotplug)
#include "tst_hotplug.moc"
