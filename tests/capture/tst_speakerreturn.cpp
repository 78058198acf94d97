// The live sound comes back by itself when the sound server does: the capture thread plays the
// simulated dongle's tone into a PulseAudio server of this test's own, the server is killed and
// started again (or comes up only after the capture started), and the tone is heard again at
// the virtual speaker's monitor with nothing done meanwhile; the blocks for a recording flow on
// without a gap all the while. The test run's own server is not touched.
#include "CaptureTestSupport.h"

#include "capture/sim/SimPictures.h"
#include "capture/sim/SimulatedDongle.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {

// The 440 Hz tone's amplitude in the left channel of the last 50 ms of interleaved stereo.
double lastWindowTone(const QByteArray& raw, int rate)
{
    const size_t window = size_t(rate) / 20;
    const size_t frames = size_t(raw.size()) / 4;
    if (frames < window)
        return 0;
    const auto* pcm = reinterpret_cast<const int16_t*>(raw.constData());
    const double w = 2.0 * M_PI * 440.0 / rate;
    double re = 0, im = 0;
    for (size_t i = frames - window; i < frames; ++i) {
        re += pcm[2 * i] * std::cos(w * double(i));
        im -= pcm[2 * i] * std::sin(w * double(i));
    }
    return 2.0 * std::sqrt(re * re + im * im) / double(window);
}

} // namespace

class TestSpeakerReturn : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (m_pulseaudio.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            QSKIP("pulseaudio and parec are not installed");
        QVERIFY(m_dir.isValid());
        m_runtime = m_dir.path() + QStringLiteral("/pulse");
        QVERIFY(QDir().mkpath(m_runtime));
        QFile::setPermissions(m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_socket = m_runtime + QStringLiteral("/native");
        qputenv("PULSE_SERVER", QByteArray("unix:") + m_socket.toUtf8());
        qunsetenv("SDL_AUDIODRIVER"); // SDL chooses its driver itself, as in the application
        sim::install();
    }
    void cleanup() { stopServer(); }
    void toneComesBackWithTheServer_data();
    void toneComesBackWithTheServer();

private:
    void startServer();
    void stopServer();
    // Records the speaker's monitor until the tone sounds in its newest 50 ms; the wall time
    // that took, or -1.
    qint64 msUntilTone(int timeoutMs);

    QTemporaryDir m_dir;
    QString m_pulseaudio;
    QString m_runtime;
    QString m_socket;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_keepAlive;
};

void TestSpeakerReturn::startServer()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    env.insert(QStringLiteral("HOME"), m_runtime);
    env.remove(QStringLiteral("PULSE_SERVER"));
    m_server.reset(new QProcess);
    m_server->setProcessEnvironment(env);
    m_server->setStandardOutputFile(QProcess::nullDevice());
    m_server->setStandardErrorFile(QProcess::nullDevice());
    m_server->start(m_pulseaudio, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                                   QStringLiteral("--disallow-exit"), QStringLiteral("--log-target=stderr"),
                                   QStringLiteral("--log-level=error"),
                                   QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_socket,
                                   QStringLiteral("--load=module-null-sink sink_name=vsink")});
    QVERIFY(m_server->waitForStarted(sanitized::eventMs()));
    const auto answers = [] {
        QProcess pactl;
        pactl.setStandardOutputFile(QProcess::nullDevice());
        pactl.setStandardErrorFile(QProcess::nullDevice());
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        return pactl.waitForFinished(sanitized::eventMs()) && pactl.exitCode() == 0;
    };
    QVERIFY2(waitUntil(answers, 15000), "the sound server did not come up");
    // An idle null sink starts a new stream late: keep it running.
    m_keepAlive.reset(new QProcess);
    m_keepAlive->setStandardInputFile(QStringLiteral("/dev/zero"));
    m_keepAlive->setStandardOutputFile(QProcess::nullDevice());
    m_keepAlive->setStandardErrorFile(QProcess::nullDevice());
    m_keepAlive->start(QStringLiteral("pacat"), {QStringLiteral("--latency-msec=20"), QStringLiteral("--raw"),
                                                 QStringLiteral("-d"), QStringLiteral("vsink")});
    QVERIFY(m_keepAlive->waitForStarted(sanitized::eventMs()));
}

void TestSpeakerReturn::stopServer()
{
    for (std::unique_ptr<QProcess>* p : {&m_keepAlive, &m_server}) {
        if (*p && (*p)->state() != QProcess::NotRunning) {
            (*p)->kill(); // as a crashed server goes: no goodbye to its clients
            (*p)->waitForFinished(sanitized::eventMs());
        }
        p->reset();
    }
    QFile::remove(m_socket);
}

qint64 TestSpeakerReturn::msUntilTone(int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    QProcess recorder;
    if (!startSpeakerRecorder(recorder))
        return -1;
    QByteArray raw;
    const bool heard = waitUntil([&] {
        raw += recorder.readAllStandardOutput();
        return lastWindowTone(raw, 44100) > sim::kToneAmplitude / 4.0;
    }, timeoutMs);
    const qint64 ms = t.elapsed();
    recorder.kill();
    recorder.waitForFinished(sanitized::eventMs());
    return heard ? ms : -1;
}

void TestSpeakerReturn::toneComesBackWithTheServer_data()
{
    QTest::addColumn<bool>("serverAtStart");
    QTest::newRow("the server is killed and started again") << true;
    QTest::newRow("the server comes up after the capture started") << false;
}

void TestSpeakerReturn::toneComesBackWithTheServer()
{
    QFETCH(bool, serverAtStart);
    if (serverAtStart)
        startServer();
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1280, 720, 60, false);
    CaptureCollector c(&thread);
    thread.start();
    QVERIFY(waitUntil([&] { return c.blocks.size() >= 10; }, kSlowBuild ? 30000 : 5000));
    if (serverAtStart) {
        QVERIFY2(msUntilTone(10000) >= 0, "the tone is not heard before the server goes");
        stopServer();
        QTest::qWait(1500); // the output is found lost and reopened in vain meanwhile
    } else {
        QTest::qWait(1000);
    }
    startServer();
    QElapsedTimer back;
    back.start();
    const qint64 toneMs = msUntilTone(sanitized::eventMs(15000));
    const qint64 sinceServerMs = back.elapsed();
    const int blocks = c.blocks.size();
    QVERIFY(stopAndWait(thread, c));
    QVERIFY2(toneMs >= 0, "the tone did not come back");
    qInfo("tone back %lld ms after the server answered", sinceServerMs);
    TIMING_VERIFY2(sinceServerMs <= 3000, qPrintable(QString::number(sinceServerMs)));

    // The sound for a recording never paused: every block, numbered without a gap.
    QCOMPARE(c.failedSignals, 0);
    // The outage alone is 2.5 s or more of blocks (a sanitizer build runs far slower).
    QVERIFY2(blocks > (kSlowBuild ? 10 : 40), qPrintable(QString::number(blocks)));
    int64_t longestStepMs = 0;
    for (int i = 1; i < c.blocks.size(); ++i)
        longestStepMs = std::max<int64_t>(longestStepMs, (c.blocks.at(i).captureInstantNs - c.blocks.at(i - 1).captureInstantNs) / 1000000);
    qInfo("%d blocks, at most %lld ms apart", c.blocks.size(), static_cast<long long>(longestStepMs));
    for (int i = 0; i < c.blocks.size(); ++i) {
        QCOMPARE(c.blocks.at(i).number, i + 1);
        QVERIFY(!c.blocks.at(i).silent);
    }
}

QTEST_GUILESS_MAIN(TestSpeakerReturn)
#include "tst_speakerreturn.moc"
