// The picture does not depend on the sound output: with no sound server at all, and with a
// sound server that has no output and no input (SDL's sound drivers cannot cope with one),
// the capture thread goes live, hands out the console's sound for the recording and says in
// the log why nothing is played. Each case brings its own PulseAudio (or none); the test
// run's server is not used.
#include "CaptureTestSupport.h"

#include "capture/sim/SimulatedDongle.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestNoSound : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // SDL chooses its sound driver itself, as in the application.
        qunsetenv("SDL_AUDIODRIVER");
        sim::install();
    }
    void pictureGoesLiveWithoutPlayback_data();
    void pictureGoesLiveWithoutPlayback();

private:
    QTemporaryDir m_dir;
};

void TestNoSound::pictureGoesLiveWithoutPlayback_data()
{
    QTest::addColumn<bool>("emptyServer");
    QTest::newRow("no sound server") << false;
    QTest::newRow("a sound server without devices") << true;
}

void TestNoSound::pictureGoesLiveWithoutPlayback()
{
    QFETCH(bool, emptyServer);
    QVERIFY(m_dir.isValid());
    const QString runtime = m_dir.path() + (emptyServer ? QStringLiteral("/empty") : QStringLiteral("/none"));
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString socket = runtime + QStringLiteral("/native");

    QProcess server;
    if (emptyServer) {
        const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (pulseaudio.isEmpty())
            QSKIP("pulseaudio is not installed");
        // Nothing but the socket: no sink, no source, no default device.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("HOME"), runtime);
        env.remove(QStringLiteral("PULSE_SERVER"));
        server.setProcessEnvironment(env);
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(pulseaudio, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                                  QStringLiteral("--disallow-exit"), QStringLiteral("--log-target=stderr"),
                                  QStringLiteral("--log-level=error"),
                                  QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        QVERIFY(server.waitForStarted(sanitized::eventMs()));
        QVERIFY2(waitUntil([&] { return QFileInfo::exists(socket); }, 15000), "the sound server did not come up");
    }
    // Nothing listens there in the first case.
    qputenv("PULSE_SERVER", QByteArray("unix:") + socket.toUtf8());

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^no sound playback: .+")));
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1280, 720, 60, false);
    CaptureCollector c(&thread);
    thread.start();
    const bool live = waitUntil([&] { return c.pictures.size() >= 30 && c.blocks.size() >= 20; }, kSlowBuild ? 60000 : 10000);
    QVERIFY(stopAndWait(thread, c));
    if (emptyServer) {
        server.terminate();
        QVERIFY(server.waitForFinished(sanitized::eventMs()));
    }
    QVERIFY2(live, qPrintable(QStringLiteral("%1 pictures, %2 blocks").arg(c.pictures.size()).arg(c.blocks.size())));
    QCOMPARE(c.failedSignals, 0);
    QCOMPARE(thread.failure().stage, CaptureStage::None);
    // The recording still gets the console's sound.
    for (int i = 0; i < c.blocks.size(); ++i) {
        QCOMPARE(c.blocks.at(i).number, i + 1);
        QVERIFY(!c.blocks.at(i).silent);
    }
}

QTEST_GUILESS_MAIN(TestNoSound)
#include "tst_nosound.moc"
