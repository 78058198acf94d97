// The dongle pulled twenty times in a row, while live and while recording: the capture
// thread ends by itself each time, every recording is complete, and neither the number of
// threads nor the memory grows.
#include "ReliabilitySupport.h"
#include "SanitizedBuild.h"

#include "capture/AudioVideoThread.h"
#include "capture/sim/SimulatedDongle.h"
#include "recording/EncodeThread.h"
#include "recording/RecordingRecovery.h"
#include "recording/TempFolder.h"

#include <QtTest>

#include <memory>

class TestUnplug : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", "/dev/null");
        QCoreApplication::setApplicationName(QString::fromLatin1(rel::kAppName));
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        m_export = m_data.path() + "/export";
        QDir().mkpath(m_export);
        sim::install();
    }
    void init() { sim::setPlugged(true); }

    void donglePulledRepeatedly_data();
    void donglePulledRepeatedly();

private:
    QTemporaryDir m_data;
    QString m_export;
};

void TestUnplug::donglePulledRepeatedly_data()
{
    QTest::addColumn<bool>("recording");
    QTest::newRow("live") << false;
    QTest::newRow("recording") << true;
}

void TestUnplug::donglePulledRepeatedly()
{
    QFETCH(bool, recording);
    constexpr int kCycles = 20;
    int threadsAfterWarmup = 0;
    long rssAfterWarmupKb = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        sim::setPlugged(true);
        AudioVideoThread capture(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 640, 480, 30, false);
        std::unique_ptr<EncodeThread> encoder;
        const QString base = m_export + QStringLiteral("/Rec %1").arg(cycle, 4, 10, QChar('0'));
        std::atomic<int> pictures{0};
        CaptureRun::Subscription counting = capture.captureRun().subscribe({[&pictures](PictureRef) { ++pictures; }, {}});
        CaptureRun::Subscription feed;
        if (recording) {
            removeRecordingLeftovers();
            encoder.reset(new EncodeThread(640, 480, 30, base));
            EncodeThread* e = encoder.get();
            feed = capture.captureRun().subscribe({[e](PictureRef p) { e->addPicture(std::move(p)); },
                                                   [e](SoundBlockRef b) { e->addSoundBlock(std::move(b)); }});
            connect(&capture, &QThread::finished, encoder.get(), &EncodeThread::received_av_existed);
            encoder->start();
        }
        capture.start();
        QVERIFY(QTest::qWaitFor([&] { return recording ? encoder->picturesWritten() >= 30 : pictures >= 25; }, sanitized::eventMs(20000)));
        sim::setPlugged(false);
        QVERIFY2(capture.wait(sanitized::eventMs(5000)), qPrintable(QStringLiteral("cycle %1").arg(cycle)));
        QCOMPARE(capture.failure().stage, CaptureStage::Read);
        if (recording) {
            QVERIFY(QTest::qWaitFor([&] { return encoder->isFinished(); }, sanitized::eventMs(20000)));
            QCOMPARE(encoder->muxResult(), 0);
            const rt::Probe pr = rt::probe(base + ".mp4");
            QCOMPARE(pr.result, 0);
            QCOMPARE(int(pr.types.size()), 2);
            QCOMPARE(pr.decodeErrors, 0);
            // Every picture handed to the writer before the pull is in the file.
            QVERIFY2(pr.videoFramesDecoded >= encoder->picturesWritten() - 1,
                     qPrintable(QStringLiteral("%1 of %2").arg(pr.videoFramesDecoded).arg(encoder->picturesWritten())));
            QVERIFY(!QFileInfo::exists(recordingNameFilePath()));
            QFile::remove(base + ".mp4");
        }
        QCoreApplication::processEvents();
        if (cycle == 2) {
            threadsAfterWarmup = rel::threadCount();
            rssAfterWarmupKb = rel::rssKb();
        }
    }
    // A thread that is just ending (the sound output's, a pool's) may still be listed: growth
    // is what stays.
    (void)QTest::qWaitFor([&] { return rel::threadCount() <= threadsAfterWarmup; }, sanitized::eventMs());
    const int threads = rel::threadCount();
    const long rssKb = rel::rssKb();
    qDebug("threads %d -> %d, RSS %ld -> %ld kB", threadsAfterWarmup, threads, rssAfterWarmupKb, rssKb);
    QVERIFY2(threads <= threadsAfterWarmup, qPrintable(QStringLiteral("%1 -> %2 threads").arg(threadsAfterWarmup).arg(threads)));
    // 17 more cycles; a leak of one picture buffer a cycle would show as several MB.
    // AddressSanitizer holds freed memory in its quarantine (256 MB), so the resident size
    // grows there without a leak; LeakSanitizer checks that build for leaks instead.
    if (sanitized::kBuild)
        qInfo("under a sanitizer: memory growth not checked (%ld -> %ld kB)", rssAfterWarmupKb, rssKb);
    else
        QVERIFY2(rssKb - rssAfterWarmupKb < 12 * 1024, qPrintable(QStringLiteral("%1 -> %2 kB").arg(rssAfterWarmupKb).arg(rssKb)));
}

QTEST_GUILESS_MAIN(TestUnplug)
#include "tst_unplug.moc"
