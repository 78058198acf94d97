// The microphone recorder with the test run's virtual microphone (a steady 1 kHz tone on the
// default source), live into the mixer and into a whole recording, and without a reachable
// sound server.
#include "FakeCapture.h"
#include "SanitizedBuild.h"
#include "RecordingTestUtil.h"

#include "recording/EncodeThread.h"

#include "recording/MicRecorder.h"
#include "recording/SoundMixer.h"
#include "recording/RecordingRecovery.h"
#include "recording/TempFolder.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The input takes a moment to start: wait for it to deliver the given sound.
bool waitForSound(const MicRecorder& mic, qint64 ms, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return mic.durationMs() >= ms; }, sanitized::eventMs(timeoutMs));
}

} // namespace

class TestMicRecorder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }
    void init() { removeRecordingLeftovers(); }
    void recordsVirtualMicrophone_data();
    void recordsVirtualMicrophone();
    void microphoneMixedIntoRecording();
    void withoutSoundServer_data();
    void withoutSoundServer();
    void stopWithoutStartDoesNothing();
};

void TestMicRecorder::recordsVirtualMicrophone_data()
{
    QTest::addColumn<float>("volume");
    QTest::newRow("full volume") << 1.0f;
    QTest::newRow("muted before start") << 0.0f;
}

void TestMicRecorder::recordsVirtualMicrophone()
{
    if (qEnvironmentVariableIsEmpty("ZEVRIN_TEST_PULSE"))
        QSKIP("needs the test environment's sound server (scripts/with-test-env.sh)");
    QFETCH(float, volume);
    auto mixer = std::make_shared<SoundMixer>();
    MicRecorder mic;
    mic.setVolume(volume);
    mic.setMixer(mixer);
    mic.start();
    QVERIFY(mic.isRecording());
    QVERIFY(mixer->microphoneOpen());
    QVERIFY2(waitForSound(mic, 1500), qPrintable(QString::number(mic.durationMs())));
    // The virtual microphone (48 kHz) arrives converted to 44.1 kHz stereo.
    QCOMPARE(av_get_bytes_per_sample(mic.inputFormat().sampleFormat), 2);
    QVERIFY(QTest::qWaitFor([&] { return mixer->queuedMicrophoneFrames() >= 11025; }, sanitized::eventMs()));

    const int frames = 11025;
    std::vector<int16_t> silence(size_t(frames) * 2, 0);
    std::vector<float> out(size_t(frames) * 2);
    mixer->mix(silence.data(), frames, 1.0f, out.data());
    std::vector<float> left(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        left[size_t(i)] = out[size_t(2 * i)];
    const double tone = rt::goertzel(left, 44100, 1000);
    const double other = rt::goertzel(left, 44100, 1700);
    const QString levels = QString("1 kHz %1, 1.7 kHz %2").arg(tone).arg(other);
    if (volume > 0)
        QVERIFY2(tone > 0.02 && other < tone * 0.1, qPrintable(levels));
    else
        QVERIFY2(tone < 0.001, qPrintable(levels)); // still captured, at volume 0

    mic.stop();
    QVERIFY(!mic.isRecording());
    QVERIFY(!mixer->microphoneOpen()); // the console sound goes on alone
}

void TestMicRecorder::microphoneMixedIntoRecording()
{
    // The whole sequence of a recording: leftovers removed, microphone started, encode thread
    // fed; at the stop the microphone is stopped before the encode thread is told, and the
    // file holds both sounds.
    if (qEnvironmentVariableIsEmpty("ZEVRIN_TEST_PULSE"))
        QSKIP("needs the test environment's sound server (scripts/with-test-env.sh)");
    QTemporaryDir dir;
    const QString base = dir.path() + "/with mic";
    removeRecordingLeftovers();
    MicRecorder mic;
    EncodeThread encoder(1280, 720, 60, base);
    mic.setMixer(encoder.microphoneMixer());
    FakeCapture capture(1280, 720, 60, 5.0);
    // Made ahead: a sanitized build makes 1280x720 pictures slower than 60 a second, and a
    // hand-out behind real time leaves the real-time microphone ahead of the console sound.
    capture.picturesMadeAhead = 30;
    QObject::connect(&capture, &FakeCapture::pictureReady, &encoder, &EncodeThread::addPicture);
    QObject::connect(&capture, &FakeCapture::soundReady, &encoder, &EncodeThread::addSoundBlock);
    QElapsedTimer handOut;
    qint64 handOutMs = -1;
    QObject::connect(&capture, &QThread::finished, &encoder, [&] {
        handOutMs = handOut.elapsed();
        mic.stop();
        encoder.received_av_existed();
    });
    // Polled, not a QSignalSpy: finished is emitted on the encode thread, where a spy's
    // direct slot races with the spy's own wait() here.
    mic.start();
    // The input takes a moment to start, on busy cores seconds: the recording begins once it
    // delivers, as the measure below is taken at a fixed point of the file.
    QVERIFY2(waitForSound(mic, 100), qPrintable(QString::number(mic.durationMs())));
    encoder.start();
    capture.start();
    handOut.start();
    QVERIFY(QTest::qWaitFor([&] { return encoder.isFinished(); }, sanitized::eventMs(40000)));
    QCOMPARE(encoder.muxResult(), 0);

    const rt::Decoded d = rt::decodeAudio(base + ".mp4");
    QCOMPARE(d.sampleRate, 44100);
    QCOMPARE(d.channels, 2);
    const double console = rt::goertzel(d.mono, 44100, 440, 11025, 22050);
    // Measured over 3.5 s after the first second: the test environment's microphone feed (a
    // real-time player) can fall silent for a moment on busy cores, which a short window meets.
    const double micTone = rt::goertzel(d.mono, 44100, 1000, 44100, 44100 * 7 / 2);
    const QString levels = QString("console %1, mic %2; 5 s handed out in %3 ms").arg(console).arg(micTone).arg(handOutMs);
    QVERIFY2(console > 0.05, qPrintable(levels));
    // A hand-out that fell behind real time anyway (cores busy elsewhere) meets a microphone
    // that runs in real time: the mix drops the microphone sound that runs more than half a
    // second ahead of the console's, so its share is a speed figure there, a failure in a run
    // that kept real time.
    const bool keptRealTime = handOutMs >= 0 && handOutMs <= 5300;
    if (!keptRealTime)
        TIMING_VERIFY2(micTone > 0.02, qPrintable(levels));
    else
        QVERIFY2(micTone > 0.02, qPrintable(levels));
    QVERIFY(QDir(recordingTempFolder()).isEmpty());
}

void TestMicRecorder::withoutSoundServer_data()
{
    QTest::addColumn<bool>("serverListens");
    QTest::newRow("no server at the address") << false;
    // It takes the connection and never answers: start() gives up instead of holding the
    // record click.
    QTest::newRow("a server that never answers") << true;
}

void TestMicRecorder::withoutSoundServer()
{
    // No reachable microphone: nothing crashes or hangs, stop() ends cleanly, and the mixer
    // leaves the console sound alone.
    QFETCH(bool, serverListens);
    QTemporaryDir dir;
    const QString address = dir.path() + QStringLiteral("/native");
    QLocalServer silent;
    if (serverListens)
        QVERIFY(silent.listen(address));
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", QByteArray("unix:") + (serverListens ? address.toUtf8() : QByteArray("/nonexistent/zevrin/pulse")));
    auto mixer = std::make_shared<SoundMixer>();
    {
        MicRecorder mic;
        mic.setMixer(mixer);
        QElapsedTimer started;
        started.start();
        mic.start();
        // The input's own deadline (5 s), not the client library's 30 s connection timeout.
        QVERIFY2(started.elapsed() < 15000, qPrintable(QString::number(started.elapsed())));
        QVERIFY(!mic.isRecording()); // each start connects anew: the unreachable server counts
        QVERIFY(!mixer->microphoneOpen());
        QTest::qWait(1000);
        mic.stop();
        QVERIFY(!mic.isRecording());
        mic.setVolume(0.5f); // only stored
        QCOMPARE(mic.volume(), 0.5f);
    }
    if (saved.isEmpty())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
    QVERIFY(!mixer->microphoneOpen());
}

void TestMicRecorder::stopWithoutStartDoesNothing()
{
    MicRecorder mic;
    mic.stop();
    QVERIFY(!mic.isRecording());
    QCOMPARE(mic.durationMs(), qint64(0));
}

QTEST_GUILESS_MAIN(TestMicRecorder)
#include "tst_micrecorder.moc"
