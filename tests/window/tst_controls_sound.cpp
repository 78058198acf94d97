// The volume slider and the sound switch as heard on the virtual speaker: the simulated
// dongle's sound is played by the live window and recorded back from the speaker's monitor.
#include "tst_mainwindow_fixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <cmath>

namespace {

// RMS of what the virtual speaker plays for `ms` milliseconds (16-bit stereo samples).
double speakerLevel(int ms)
{
    QProcess rec;
    rec.start(QStringLiteral("parec"),
              {QStringLiteral("-d"), QStringLiteral("vsink.monitor"), QStringLiteral("--raw"),
               QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
               QStringLiteral("--latency-msec=20")});
    if (!rec.waitForStarted(sanitized::eventMs()))
        return -1.0;
    QTest::qWait(ms + 300);
    rec.terminate();
    rec.waitForFinished(sanitized::eventMs());
    const QByteArray pcm = rec.readAllStandardOutput();
    // The first 300 ms may still hold what played before the change.
    const int skip = 44100 * 4 * 300 / 1000;
    const int count = (pcm.size() - skip) / 2;
    if (count <= 0)
        return -1.0;
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData() + skip);
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / count);
}

} // namespace

class TestControlsSound : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    std::unique_ptr<MainWindow> m_window;

private slots:
    void initTestCase()
    {
        if (qgetenv("ZEVRIN_TEST_PULSE") != "1")
            QSKIP("needs the test environment's sound server (scripts/with-test-env.sh)");
        if (QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            QSKIP("parec is not installed");
        QVERIFY(m_config.isValid());
        wtest::setUpProcess(m_config, wtest::Sound::Server);
        m_window = wtest::openWindow();
        QVERIFY(wtest::waitLive(*m_window));
        QTest::qWait(500); // playback starts a little after the first picture
        // The first recording stream of a sound server can start a second late (seen with the
        // window's start-up OpenGL probe before it): one throw-away reading first.
        speakerLevel(200);
    }

    void cleanupTestCase() { m_window.reset(); }

    void volumeSliderReachesThePlayback()
    {
        MainWindow& w = *m_window;
        w.ui.VoiceSlider->setValue(128);
        const double full = speakerLevel(800);
        w.ui.VoiceSlider->setValue(0);
        const double silent = speakerLevel(800);
        w.ui.VoiceSlider->setValue(128);
        const double back = speakerLevel(800);

        QVERIFY2(full > 100.0, qPrintable(QString::number(full)));
        QVERIFY2(silent >= 0.0 && silent < 2.0, qPrintable(QString::number(silent)));
        // A sanitized capture thread falls behind real time; the gaps lower the level heard.
        TIMING_VERIFY2(back > full * 0.5, qPrintable(QStringLiteral("%1 vs %2").arg(back).arg(full)));
    }

    void soundSwitchSilencesAtOnce()
    {
        MainWindow& w = *m_window;
        w.ui.VoiceSlider->setValue(128);
        w.onVoiceClicked(); // sound off
        const double off = speakerLevel(800);
        w.onMuteClicked(); // sound on: the running thread was not muted, so it plays again
        const double on = speakerLevel(800);
        QVERIFY2(off >= 0.0 && off < 2.0, qPrintable(QString::number(off)));
        QVERIFY2(on > 100.0, qPrintable(QString::number(on)));
    }
};

QTEST_MAIN(TestControlsSound)
#include "tst_controls_sound.moc"
