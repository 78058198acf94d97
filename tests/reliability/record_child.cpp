// A small recorder process for the reliability tests: records from the simulated dongle with
// the real capture and encode threads, the way the recording control does, so that a test can
// kill it, starve it of disk space or plant links in its temporary folder. Main thread only.
//
//   record_child --out <base> [--seconds s] [--width w --height h --fps f] [--recover]
//     --seconds 0 records until killed; otherwise it stops after s seconds, waits for the
//     file and prints "FINISHED mux=<result>", then "ALIVE" once the event loop
//     still runs a second later. "STARTED" is printed once the first picture was written.
//     --recover runs the start-up recovery first and prints "RECOVERED <path>";
//     --recover-only does only that and exits.
//     A disk that refuses the recording prints "WRITE_FAILED" and stops it as --seconds does.
//     --pause-at <step> stops the making of the final file (at the stop or in the recovery) at
//     that step of Mp4Finisher, prints "PAUSED <step>" and waits there to be killed.
#include "capture/AudioVideoThread.h"
#include "capture/sim/SimulatedDongle.h"
#include "recording/EncodeThread.h"
#include "recording/Mp4FinisherTestHook.h"
#include "recording/RecordingRecovery.h"
#include "recording/TempFolder.h"
#include "settings/AppSetting.h"
#include "settings/CommonQTAppSetting.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

QByteArray g_pauseAt; // set once before any thread starts

void pauseAtStep(const char* step)
{
    if (g_pauseAt != step)
        return;
    std::printf("PAUSED %s\n", step);
    std::fflush(stdout);
    for (;;)
        ::pause(); // until the test kills the process
}

} // namespace

int main(int argc, char* argv[])
{
    // Sound goes nowhere: the tests need no sound server.
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", "/dev/null");
    // Writes past a size limit fail with EFBIG instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zevrin-reliability"));
    AppSetting::setInstance(new CommonQTAppSetting("zevrin-reliability"));
    const QStringList args = app.arguments();
    auto value = [&](const char* name, const QString& fallback) {
        const int i = args.indexOf(QString::fromLatin1(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const QString base = value("--out", QString());
    const double seconds = value("--seconds", "0").toDouble();
    const int width = value("--width", "640").toInt();
    const int height = value("--height", "480").toInt();
    const int fps = value("--fps", "30").toInt();
    if (base.isEmpty())
        return 2;
    g_pauseAt = value("--pause-at", QString()).toLatin1();
    if (!g_pauseAt.isEmpty())
        Mp4FinisherTestHook::setStepHook(pauseAtStep);

    if (args.contains(QStringLiteral("--recover")) || args.contains(QStringLiteral("--recover-only"))) {
        const RecoveryResult r = recoverInterruptedRecording();
        std::printf("RECOVERED %s KEPT %s\n", qPrintable(r.recoveredPath), qPrintable(r.keptPieces.join(';')));
        std::fflush(stdout);
        if (args.contains(QStringLiteral("--recover-only")))
            return 0;
    }

    sim::install();
    auto* capture = new AudioVideoThread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"),
                                         width, height, fps, false);
    // The order the recording control uses.
    removeRecordingLeftovers();
    auto* encoder = new EncodeThread(width, height, fps, base);
    CaptureRun::Subscription feed = capture->captureRun().subscribe(
        {[encoder](PictureRef p) { encoder->addPicture(std::move(p)); },
         [encoder](SoundBlockRef b) { encoder->addSoundBlock(std::move(b)); }});
    QObject::connect(capture, &QThread::finished, encoder, &EncodeThread::received_av_existed);
    // The recording control's reaction: the recording stops, the process goes on.
    QObject::connect(encoder, &EncodeThread::write_failed, &app, [&] {
        std::printf("WRITE_FAILED\n");
        std::fflush(stdout);
        encoder->received_av_existed();
        capture->requestQuit();
    });
    encoder->start();
    capture->start();

    QTimer started;
    QObject::connect(&started, &QTimer::timeout, [&] {
        if (encoder->picturesWritten() > 0) {
            std::printf("STARTED\n");
            std::fflush(stdout);
            started.stop();
            if (seconds > 0)
                QTimer::singleShot(int(seconds * 1000), [&] {
                    encoder->received_av_existed();
                    capture->requestQuit();
                });
        }
    });
    started.start(20);
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, [&] {
        std::fprintf(stderr, "PROGRESS pictures=%d\n", encoder->picturesWritten());
    });
    progress.start(200);

    // Both threads may hand queued work to this loop while they end: never block it.
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (!encoder->isFinished() || !capture->isFinished())
            return;
        done.stop();
        std::printf("FINISHED mux=%d\n", encoder->muxResult());
        std::fflush(stdout);
        QTimer::singleShot(1000, [&] {
            std::printf("ALIVE\n");
            std::fflush(stdout);
            app.quit();
        });
    });
    done.start(50);
    const int rc = app.exec();
    delete encoder;
    delete capture;
    return rc;
}
