// The live window under load: the application's MainWindow with the simulated dongle, the video
// view sized to 960x540, measured after a warm-up on the main thread's clock.
//   bench_live live <seconds> [fhd30|hd60|fhd60]
//                                  prints one line of key=value figures: whole-process CPU,
//                                  pictures handed out / shown / dropped, latency to the
//                                  screen p50/p95/p99 from the packet read and from the
//                                  hand-off, peak memory; in the capture mode given (the
//                                  window's mode button, as a user switches; default fhd30)
//   bench_live waiting <seconds>   the dongle unplugged: whole-process CPU while the window
//                                  looks for it
//   bench_live idle-encode <seconds>
//                                  an encode thread started for 1080p30 that gets no pictures:
//                                  its own CPU over that time (it must sleep, not spin)
//   bench_live record <seconds> fhd30|hd60|fhd60
//                                  a recording of that length with the live view on: pictures
//                                  handed out / written, performance warnings, stop-to-file
//                                  time, the file, peak memory
#include "bench/BenchProc.h"
#include "capture/AudioVideoThread.h"
#include "capture/sim/SimulatedDongle.h"
#include "display/LiveView.h"
#include "display/SoftwareView.h"
#include "display/ZevViewer.h"
#include "mainwindow/MainWindow.h"
#include "recording/EncodeThread.h"
#include "recording/HeapRelease.h"
#include "settings/AppSetting.h"
#include "settings/CommonQTAppSetting.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::nowMs;
using bench::peakRssMb;
using bench::statusMb;

double processCpuSeconds()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

// CPU seconds of this process's threads by name (from /proc/self/task/<tid>/stat).
std::vector<std::pair<QByteArray, double>> threadCpu()
{
    std::vector<std::pair<QByteArray, double>> out;
    const double tick = double(sysconf(_SC_CLK_TCK));
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid) + QStringLiteral("/stat"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (open < 0 || close < 0 || fields.size() < 13)
            continue;
        out.emplace_back(stat.mid(open + 1, close - open - 1) + '#' + tid.toLatin1(),
                         (fields[11].toDouble() + fields[12].toDouble()) / tick);
    }
    return out;
}

double threadCpuNamed(const QByteArray& name)
{
    double sum = 0;
    bool found = false;
    for (const auto& [n, cpu] : threadCpu())
        if (n.left(n.lastIndexOf('#')) == name) {
            sum += cpu;
            found = true;
        }
    return found ? sum : -1.0;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())))];
}

constexpr int kRing = 1 << 14;
std::array<std::atomic<double>, kRing> s_handOffMs; // hand-off time by picture number
std::array<std::atomic<int64_t>, kRing> s_readNs; // read instant by picture number

// Runs afterUpdate once an update request of a window has been handled: painted and, for a
// widget window, flushed to the screen.
class BenchApp : public QApplication {
public:
    using QApplication::QApplication;
    std::function<void()> afterUpdate;
    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool update = event->type() == QEvent::UpdateRequest;
        const bool handled = QApplication::notify(receiver, event);
        if (update && afterUpdate)
            afterUpdate();
        return handled;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "idle-encode") == 0) {
        QCoreApplication app(argc, argv);
        const int seconds = std::atoi(argv[2]);
        const QString base = QDir::tempPath() + QStringLiteral("/bench-idle-encode");
        EncodeThread encoder(1920, 1080, 30, base);
        encoder.start();
        QThread::msleep(1000); // the writer opens its files first
        const double cpu0 = threadCpuNamed("EncodeThread");
        const double wall0 = nowMs();
        QThread::msleep(unsigned(seconds) * 1000);
        const double cpu1 = threadCpuNamed("EncodeThread");
        if (cpu0 < 0 || cpu1 < 0) {
            std::fprintf(stderr, "no thread named EncodeThread\n");
            return 1;
        }
        const double cpu = cpu1 - cpu0;
        const double wall = (nowMs() - wall0) / 1000.0;
        encoder.received_av_existed();
        encoder.wait(30000);
        std::printf("idle_cpu_s=%.3f wall_s=%.3f cpu_pct=%.3f\n", cpu, wall, cpu / wall * 100);
        QFile::remove(base + QStringLiteral(".mp4"));
        return 0;
    }
    const bool record = argc == 4 && std::strcmp(argv[1], "record") == 0;
    const bool liveInMode = argc == 4 && std::strcmp(argv[1], "live") == 0;
    if (!record && !liveInMode
        && (argc != 3 || (std::strcmp(argv[1], "live") != 0 && std::strcmp(argv[1], "waiting") != 0))) {
        std::fprintf(stderr, "usage: bench_live live <seconds> [fhd30|hd60|fhd60] | waiting <seconds> | "
                             "record <seconds> fhd30|hd60|fhd60\n");
        return 2;
    }
    const QByteArray liveMode = liveInMode ? QByteArray(argv[3]) : QByteArray("fhd30");
    const bool waiting = std::strcmp(argv[1], "waiting") == 0;
    const int seconds = std::atoi(argv[2]);
    returnLargeBlocksWhenFreed(); // as the application's start does
    sim::install();
    if (waiting)
        sim::setPlugged(false);
    AppSetting::setInstance(new CommonQTAppSetting("Zevrin"));
    BenchApp app(argc, argv);
    MainWindow window;
    window.show();
    // Another mode than the start mode: the switch at 3.2 s, the reconnection at the next
    // detection tick (up to 2 s later), then the warm-up.
    const bool switchMode = liveMode != "fhd30";
    const int warmupMs = waiting ? 3000 : (switchMode ? 8000 : 4000);
    // Guarded: after a mode switch the new thread may be allocated where the old one was.
    QPointer<AudioVideoThread> connected;
    bool measuring = false;
    double cpu0 = 0, wall0 = 0, rss0 = 0;
    int firstNumber = -1, lastNumber = -1, lastShown = 0;
    std::vector<double> latencies;     // hand-off -> screen
    std::vector<double> readLatencies; // packet read -> screen
    std::vector<double> readLatencyAtMs; // when each of them was taken
    int64_t paintsSeen = 0;
    int64_t paints0 = 0, skipped0 = 0;
    std::vector<char> shown(kRing, 0);
    int handed = 0;
    int swaps = 0;
    int latestGiven = 0;
    std::vector<std::pair<QByteArray, double>> threads0;

    // The bench's own measure, beside the view's: the end of the paint that first shows a
    // picture is the buffer swap after it (GL view) or the return of the update request that
    // painted and flushed it (software view, seen by BenchApp::notify).
    LiveView* viewConnected = nullptr;
    auto pictureOnScreen = [&](int number) {
        if (number <= 0 || number == lastShown || number < firstNumber)
            return;
        lastShown = number;
        if (!shown[size_t(number) % kRing]) {
            shown[size_t(number) % kRing] = 1;
            const double now = nowMs();
            latencies.push_back(now - s_handOffMs[size_t(number) % kRing].load());
            const int64_t readNs = s_readNs[size_t(number) % kRing].load();
            if (readNs > 0) {
                readLatencies.push_back(now - double(readNs) * 1e-6);
                readLatencyAtMs.push_back(now);
            }
        }
    };
    auto connectView = [&] {
        if (waiting || !window.videoView() || window.videoView() == viewConnected)
            return;
        viewConnected = window.videoView();
        if (ZevViewer* gl = viewConnected->glView()) {
            // After each buffer swap that follows a paint of the view: the newest picture that
            // paint drew (a blended paint counts for its later picture). Swaps of the window
            // without a new paint of the view show nothing new.
            QObject::connect(gl, &QOpenGLWidget::frameSwapped, [&, gl] {
                if (!measuring)
                    return;
                ++swaps;
                const int64_t paints = gl->picturePaints();
                if (paints == paintsSeen)
                    return;
                paintsSeen = paints;
                pictureOnScreen(gl->lastPaintedPicture());
            });
        } else if (SoftwareView* soft = viewConnected->softwareView()) {
            app.afterUpdate = [&, soft] {
                if (!measuring)
                    return;
                const int64_t paints = soft->picturePaints();
                if (paints == paintsSeen)
                    return;
                ++swaps;
                paintsSeen = paints;
                pictureOnScreen(soft->latency().lastShown());
            };
        }
    };
    const auto given = [&](int number) {
        latestGiven = number;
        if (!measuring)
            return;
        if (firstNumber < 0)
            firstNumber = number;
        lastNumber = number;
        ++handed;
    };
    CaptureRun::Subscription feed;
    std::atomic<int> feedOffset{-1};
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        connectView();
        AudioVideoThread* t = window.captureThread();
        if (t && t != connected) {
            connected = t;
            // On the capture thread: the instant the picture is handed out, by the view's
            // number (the view's subscription began with the run).
            feedOffset.store(-1);
            feed = t->captureRun().subscribe({[&feedOffset, &window, &given](PictureRef picture) {
                                                  const int offset = feedOffset.load();
                                                  if (offset < 0)
                                                      return; // handed out before the offset was known
                                                  const int number = picture->number + offset;
                                                  const size_t slot = size_t(number) % kRing;
                                                  s_handOffMs[slot].store(nowMs());
                                                  s_readNs[slot].store(picture->readInstantNs);
                                                  QMetaObject::invokeMethod(&window, [&given, number] { given(number); },
                                                                            Qt::QueuedConnection);
                                              },
                                              {}});
            feedOffset.store(feed.picturesBefore());
        }
    });
    watch.start();
    connectView();
    // BENCH_LIVE_SIZE=max: the window covers the whole screen, as a maximised window on a
    // desktop (no window manager here to maximise it). Otherwise the video view is 960x540.
    const bool maximised = qgetenv("BENCH_LIVE_SIZE") == "max";
    // The window maximises itself when the stream starts: after that, size it so that the video
    // view is 960x540 (the layout settles over a few passes).
    auto sizeView = [&] {
        if (maximised) {
            if (QScreen* screen = window.screen())
                if (window.geometry() != screen->geometry())
                    window.setGeometry(screen->geometry());
            return;
        }
        // A hidden view has no layout size yet: growing the window by its difference to
        // 960x540 would only make the window huge.
        if (!window.videoView() || !window.videoView()->isVisible())
            return;
        if (window.isMaximized() || window.isFullScreen())
            window.showNormal();
        const QSize view = window.videoView()->size();
        if (view != QSize(960, 540))
            window.resize(window.size() + QSize(960, 540) - view);
    };
    for (int ms : {1500, 2000, 2500, 3000, 3500})
        QTimer::singleShot(ms, sizeView);
    if (switchMode && !record)
        QTimer::singleShot(3200, [&window, &liveMode] {
            if (liveMode == "hd60")
                window.onHD60Clicked();
            else
                window.onFHD60Clicked();
        });
    if (record) {
        const QString mode = QString::fromLatin1(argv[3]);
        QTimer::singleShot(3200, [&window, mode] {
            if (mode == "hd60")
                window.onHD60Clicked();
            else if (mode == "fhd60")
                window.onFHD60Clicked();
            else
                window.onFHD30Clicked();
        });
        static std::atomic<int> handedDuringRecording{0};
        static int warnings = 0;
        static double startMs = 0, stopMs = 0;
        static CaptureRun::Subscription counting;
        QTimer::singleShot(7000, [&] {
            window.onRecordClicked();
            startMs = nowMs();
            if (EncodeThread* e = window.encodeThread())
                QObject::connect(e, &EncodeThread::performance_low, [] { ++warnings; });
            if (AudioVideoThread* t = window.captureThread())
                counting = t->captureRun().subscribe({[](PictureRef) { ++handedDuringRecording; }, {}});
        });
        QTimer::singleShot(7000 + seconds * 1000, [&] {
            counting.reset();
            stopMs = nowMs();
            EncodeThread* e = window.encodeThread();
            const bool stillRecording = window.isRecording();
            if (stillRecording)
                window.onRecordClicked();
            auto* poll = new QTimer(&window);
            QObject::connect(poll, &QTimer::timeout, [&, e, poll, stillRecording] {
                if (e && !e->isFinished() && nowMs() - stopMs < 120000)
                    return;
                poll->stop();
                const double doneMs = nowMs();
                std::printf("mode=%dx%d@%d recorded_s=%.2f handed=%d written=%d warnings=%d stopped_by_warning=%d "
                            "stop_to_file_ms=%.0f mux=%d file=%s peak_mb=%.1f\n",
                            window.captureWidth(), window.captureHeight(), window.captureFps(),
                            (stopMs - startMs) / 1000.0, handedDuringRecording.load(), e ? e->picturesWritten() : -1,
                            warnings, int(!stillRecording), doneMs - stopMs,
                            e ? e->muxResult() : -1, e ? qPrintable(e->finalPath()) : "-", peakRssMb());
                std::fflush(stdout);
                window.close();
                QApplication::quit();
            });
            poll->start(10);
        });
        return app.exec();
    }
    QTimer::singleShot(warmupMs, [&] {
        measuring = true;
        if (window.videoView()) {
            paintsSeen = paints0 = window.videoView()->picturePaints();
            skipped0 = window.videoView()->skippedPaints();
        }
        threads0 = threadCpu();
        cpu0 = processCpuSeconds();
        wall0 = nowMs();
        rss0 = statusMb("VmRSS:");
    });
    QTimer::singleShot(warmupMs + seconds * 1000, [&] {
        const double cpu = processCpuSeconds() - cpu0;
        const double wall = (nowMs() - wall0) / 1000.0;
        measuring = false;
        int shownCount = 0;
        if (firstNumber >= 0)
            for (int n = firstNumber; n <= lastNumber; ++n)
                shownCount += shown[size_t(n) % kRing];
        const int span = firstNumber >= 0 ? lastNumber - firstNumber + 1 : 0;
        const QSize view = window.videoView() ? window.videoView()->size() : QSize();
        // The busiest threads over the measured time, by name and thread id (a thread that
        // never named itself carries its creator's name).
        std::map<QByteArray, double> busy;
        for (const auto& [name, cpuSeconds] : threadCpu())
            busy[name] += cpuSeconds;
        for (const auto& [name, cpuSeconds] : threads0)
            busy[name] -= cpuSeconds;
        std::vector<std::pair<double, QByteArray>> ranked;
        for (const auto& [name, cpuSeconds] : busy)
            ranked.emplace_back(cpuSeconds, name);
        std::sort(ranked.rbegin(), ranked.rend());
        QByteArray top;
        for (size_t i = 0; i < std::min<size_t>(8, ranked.size()); ++i)
            top += (i ? "," : "") + QByteArray(ranked[i].second).replace(' ', '_') + ':'
                   + QByteArray::number(ranked[i].first * 1000, 'f', 0) + "ms";
        const LiveView* v = window.videoView();
        // The bench's measure over the view's window (its last five seconds), for the comparison.
        std::vector<double> lastWindow;
        for (size_t i = 0; i < readLatencies.size(); ++i)
            if (readLatencyAtMs[i] >= nowMs() - 5000.0)
                lastWindow.push_back(readLatencies[i]);
        std::printf("bench_last5_p50_ms=%.1f bench_last5_p95_ms=%.1f ", percentile(lastWindow, 50),
                    percentile(lastWindow, 95));
        // The view's own readout beside the bench's measure, and the GL driver's resident code.
        std::printf("view_kind=%s app_p50_ms=%.1f app_p95_ms=%.1f app_samples=%d superseded=%lld gl_libraries_mb=%.1f ",
                    v ? (v->kind() == LiveView::Kind::Gl ? "gl" : "software") : "-",
                    v ? v->latencyMedianMs() : -1.0, v ? v->latencyP95Ms() : -1.0, v ? v->latencySamples() : 0,
                    v ? (long long)v->supersededPictures() : -1LL,
                    bench::residentOfMb({"libLLVM", "swrast_dri", "libgallium", "libglapi", "libGLX_mesa"}));
        std::printf("cpu_s=%.3f wall_s=%.3f cpu_pct=%.1f handed=%d span=%d shown=%d dropped=%d p50_ms=%.1f "
                    "p95_ms=%.1f p99_ms=%.1f rp50_ms=%.1f rp95_ms=%.1f rp99_ms=%.1f paints=%lld skipped=%lld "
                    "peak_mb=%.1f rss_growth_mb=%.1f swaps=%d view=%dx%d window=%dx%d mode=%dx%d@%d streaming=%d top=%s\n",
                    cpu, wall, cpu / wall * 100, handed, span, shownCount, span - shownCount,
                    percentile(latencies, 50), percentile(latencies, 95), percentile(latencies, 99),
                    percentile(readLatencies, 50), percentile(readLatencies, 95), percentile(readLatencies, 99),
                    v ? (long long)(v->picturePaints() - paints0) : -1LL, v ? (long long)(v->skippedPaints() - skipped0) : -1LL, peakRssMb(), statusMb("VmRSS:") - rss0, swaps,
                    view.width(), view.height(), window.width(), window.height(), window.captureWidth(), window.captureHeight(),
                    window.captureFps(), int(window.isStreaming()), top.constData());
        std::fflush(stdout);
        window.close();
        app.quit();
    });
    return app.exec();
}
