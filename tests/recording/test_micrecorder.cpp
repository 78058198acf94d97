// The microphone recorder with the test run's virtual microphone (a steady 1 kHz tone on the
// default source) and without a reachable sound server.
#include "FakeCapture.h"
#include "SanitizedBuild.h"
#include "RecordingTestUtil.h"

#include "recording/EncodeThread.h"

#include "recording/MicRecorder.h"
#include "recording/TempFolder.h"

#include <QAudioRecorder>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// QAudioRecorder takes 1-3 s to start: wait for it to report a second of sound.
bool waitForSound(const MicRecorder& mic, qint64 ms, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (mic.durationMs() < ms && t.elapsed() < sanitized::eventMs(timeoutMs))
        QTest::qWait(50);
    return mic.durationMs() >= ms;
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
    const QString wav = recordingTempPath("temp.wav");
    MicRecorder mic;
    mic.setVolume(volume);
    mic.setOutputPath(wav);
    mic.start();
    QVERIFY(mic.isRecording());
    QVERIFY2(waitForSound(mic, 2000), qPrintable(QString::number(mic.durationMs())));
    mic.stop();
    QVERIFY(!mic.isRecording());

    // Complete as soon as stop() returns: the encode thread reads it right away.
    QVERIFY(QFileInfo(wav).isFile());
    const rt::Decoded d = rt::decodeAudio(wav);
    QCOMPARE(d.result, 0);
    QVERIFY(d.sampleRate > 0);
    const double seconds = double(d.mono.size()) / d.sampleRate;
    QVERIFY2(seconds > 1.0, qPrintable(QString::number(seconds)));
    const size_t from = d.mono.size() / 4, count = d.mono.size() / 2;
    const double tone = rt::goertzel(d.mono, d.sampleRate, 1000, from, count);
    const double other = rt::goertzel(d.mono, d.sampleRate, 1700, from, count);
    const QString levels = QString("1 kHz %1, 1.7 kHz %2").arg(tone).arg(other);
    if (volume > 0) {
        QVERIFY2(tone > 0.05 && other < tone * 0.1, qPrintable(levels));
    } else {
        QVERIFY2(tone < 0.005, qPrintable(levels)); // still recorded, at volume 0
    }
}

void TestMicRecorder::microphoneMixedIntoRecording()
{
    // The whole sequence of a recording: leftovers removed, microphone started, encode thread
    // fed; at the stop the microphone is stopped before the encode thread is told.
    if (qEnvironmentVariableIsEmpty("ZEVRIN_TEST_PULSE"))
        QSKIP("needs the test environment's sound server (scripts/with-test-env.sh)");
    QTemporaryDir dir;
    const QString base = dir.path() + "/with mic";
    removeRecordingLeftovers();
    MicRecorder mic;
    mic.setOutputPath(recordingTempPath("temp.wav"));
    EncodeThread encoder(1280, 720, 60, base);
    FakeCapture capture(1280, 720, 60, 5.0);
    QObject::connect(&capture, &FakeCapture::updateDisplayBuffer, &encoder, &EncodeThread::updateVideoFrame);
    QObject::connect(&capture, &FakeCapture::updateAudioBuffer, &encoder, &EncodeThread::updateAudioFrame);
    QObject::connect(&capture, &QThread::finished, &encoder, [&] {
        mic.stop();
        encoder.received_av_existed();
    });
    // Polled, not a QSignalSpy: finished is emitted on the encode thread, where a spy's
    // direct slot races with the spy's own wait() here.
    mic.start();
    encoder.start();
    capture.start();
    QVERIFY(QTest::qWaitFor([&] { return encoder.isFinished(); }, sanitized::eventMs(40000)));
    QCOMPARE(encoder.mixResult(), 0);
    QCOMPARE(encoder.muxResult(), 0);

    const rt::Decoded d = rt::decodeAudio(base + ".mp4");
    QCOMPARE(d.sampleRate, 44100);
    QCOMPARE(d.channels, 2);
    const double console = rt::goertzel(d.mono, 44100, 440, 11025, 22050);
    const double micTone = rt::goertzel(d.mono, 44100, 1000, 11025, 22050);
    QVERIFY2(console > 0.05 && micTone > 0.02, qPrintable(QString("console %1, mic %2").arg(console).arg(micTone)));
    QVERIFY(QDir(recordingTempFolder()).isEmpty());
}

void TestMicRecorder::withoutSoundServer()
{
    // No reachable microphone: nothing usable is recorded, nothing crashes, and stop() ends
    // cleanly, so the recording falls back to the console sound.
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/zevrin/pulse");
    const QString wav = recordingTempPath("temp.wav");
    {
        MicRecorder mic;
        mic.setOutputPath(wav);
        mic.start();
        QTest::qWait(1500);
        mic.stop();
        QVERIFY(!mic.isRecording());
        mic.setVolume(0.5f); // only stored
        QCOMPARE(mic.volume(), 0.5f);
    }
    if (saved.isEmpty())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
    if (QFileInfo(wav).isFile()) {
        const rt::Decoded d = rt::decodeAudio(wav);
        QVERIFY(d.result != 0 || rt::goertzel(d.mono, std::max(d.sampleRate, 1), 1000) < 0.005);
    }
}

void TestMicRecorder::stopWithoutStartDoesNothing()
{
    MicRecorder mic;
    mic.stop();
    QVERIFY(!mic.isRecording());
    QCOMPARE(mic.durationMs(), qint64(0));
}

QTEST_GUILESS_MAIN(TestMicRecorder)
#include "test_micrecorder.moc"
