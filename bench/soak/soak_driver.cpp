// Soak driver: simulated capture for a long time with recordings started and stopped, the
// dongle pulled and plugged back and capture modes changed, as a user would over a session.
// Samples the process's memory and threads every 10 s, checks every recording, measures how
// late the event loop answers, and prints a summary with the memory slope. Main thread only.
//
//   soak_driver [--seconds 1200] [--recordings 30] [--unplugs 20] [--modes 10] [--csv file]
#include "capture/AudioVideoThread.h"
#include "capture/CaptureModes.h"
#include "capture/FFmpegUtil.h"
#include "capture/sim/SimulatedDongle.h"
#include "recording/EncodeThread.h"
#include "recording/RecordingRecovery.h"
#include "recording/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Runs a mixed list of recordings, unplugs and mode changes against a simulated dongle and turns
// the outcome into a summary and an exit status. main lays out the list first, gives the events
// equal time slots and works through them in order. Its waits go through pump and pumpUntil, which
// keep the event loop turning so that the sampling and lateness timers can fire. The events share
// one capture thread: a recording only subscribes to it, while an unplug or a mode change replaces
// it. A memory reading that fails is recorded as -1.
long rssKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The kernel keeps one directory per thread of the process here, so counting the entries counts
// the threads.
int threadCount() { return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); }

// Runs the event loop for ms milliseconds.
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    // The condition is tested before the first wait and again after each 20 ms slice, so one that
    // already holds returns at once and one that comes true in the last slice still counts.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        pump(20);
    }
    return true;
}

// A recording is valid when it opens, holds a picture and a sound stream, every packet
// decodes, and it lasts at least half of the time it was recorded for.
bool validRecording(const QString& path, double recordedSeconds, double* seconds)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return false;
    // Owned only from here on: a failed open leaves nothing to close.
    ff::InputContextPtr in(raw);
    if (avformat_find_stream_info(in.get(), nullptr) < 0 || in->nb_streams != 2)
        return false;
    std::vector<ff::CodecContextPtr> decoders;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodec* codec = avcodec_find_decoder(in->streams[i]->codecpar->codec_id);
        // An unknown codec leaves the decoder null, which the next test catches before the
        // parameters are copied into it.
        ff::CodecContextPtr dec(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!dec || avcodec_parameters_to_context(dec.get(), in->streams[i]->codecpar) < 0 ||
            avcodec_open2(dec.get(), codec, nullptr) < 0)
            return false;
        decoders.push_back(std::move(dec));
    }
    ff::PacketPtr pkt = ff::makePacket();
    ff::FramePtr frame = ff::makeFrame();
    int errors = 0;
    int pictures = 0;
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        AVCodecContext* dec = decoders[size_t(pkt->stream_index)].get();
        if (avcodec_send_packet(dec, pkt.get()) < 0)
            ++errors;
        // Emptied after each packet, because a decoder with frames still waiting may refuse the
        // next packet, and that would be counted as an error.
        while (avcodec_receive_frame(dec, frame.get()) >= 0) {
            if (dec->codec_type == AVMEDIA_TYPE_VIDEO)
                ++pictures;
            av_frame_unref(frame.get());
        }
        av_packet_unref(pkt.get());
    }
    *seconds = in->duration > 0 ? double(in->duration) / AV_TIME_BASE : 0.0;
    // The length is stored before this test, so the caller can print it for a rejected file too. A
    // recording of 10 s has to last at least 5 s.
    return errors == 0 && pictures > 0 && *seconds >= recordedSeconds * 0.5;
}

} // namespace

int main(int argc, char* argv[])
{
    // Set before any thread starts and before SDL opens its audio: the disk driver writes the
    // sound to /dev/null, so the run needs no sound server.
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", "/dev/null");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zevrin-soak"));
    const QStringList args = app.arguments();
    // A flag that is absent or has nothing after it gives the fallback; text that is no number
    // gives 0.
    auto value = [&](const char* name, int fallback) {
        const int i = args.indexOf(QString::fromLatin1(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
    };
    const int totalSeconds = value("--seconds", 1200);
    const int recordings = value("--recordings", 30);
    const int unplugs = value("--unplugs", 20);
    const int modeChanges = value("--modes", 10);
    const int csvIndex = args.indexOf(QStringLiteral("--csv"));
    const QString csvPath = csvIndex >= 0 && csvIndex + 1 < args.size() ? args.at(csvIndex + 1) : QString();

    // qDebug chatter of the threads would swamp the summary.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type >= QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    av_log_set_level(AV_LOG_ERROR);

    QTemporaryDir exportDir;
    sim::install();

    // The events, spread evenly: recordings, unplug cycles and mode changes interleaved.
    enum Kind { Record, Unplug, Mode };
    std::vector<Kind> events;
    {
        const int total = recordings + unplugs + modeChanges;
        // Each kind earns its share of a turn per step, and the kind furthest behind goes next;
        // ties go to Record, then Unplug. With 30, 20 and 10 the shares are 1/2, 1/3 and 1/6, and
        // the list begins Record, Unplug, Record, Mode, Unplug, Record.
        double r = 0, u = 0, m = 0;
        for (int i = 0; i < total; ++i) {
            r += double(recordings) / total;
            u += double(unplugs) / total;
            m += double(modeChanges) / total;
            const int doneR = int(std::count(events.begin(), events.end(), Record));
            const int doneU = int(std::count(events.begin(), events.end(), Unplug));
            const int doneM = int(std::count(events.begin(), events.end(), Mode));
            const double lagR = r - doneR, lagU = u - doneU, lagM = m - doneM;
            events.push_back(lagR >= lagU && lagR >= lagM ? Record : (lagU >= lagM ? Unplug : Mode));
        }
    }
    // The defaults give 60 events in 1200 s, so 20000 ms each. The lower bound of 1 keeps an empty
    // list from dividing by zero.
    const int slotMs = totalSeconds * 1000 / int(std::max<size_t>(events.size(), 1));

    int modeIndex = kDefaultCaptureMode;
    std::unique_ptr<AudioVideoThread> capture;
    // Reads modeIndex when called, so a mode change has to set the index first.
    auto startCapture = [&] {
        const CaptureMode& mode = captureMode(modeIndex);
        capture.reset(new AudioVideoThread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"),
                                           mode.width, mode.height, mode.fps, false));
        capture->start();
    };
    auto stopCapture = [&] {
        if (!capture)
            return true;
        capture->requestQuit();
        // After 10 s this gives up and reports false, but the reset below still runs the thread's
        // destructor, which waits for it without a limit.
        const bool ended = pumpUntil([&] { return capture->isFinished(); }, 10000);
        capture.reset();
        return ended;
    };

    // Samples every 10 s, and the event loop's lateness on a 100 ms tick.
    struct Sample { double t; long rssKb; int threads; };
    std::vector<Sample> samples;
    QElapsedTimer clock;
    clock.start();
    QTimer sampler;
    // Fires only while the loop runs, so a sample can come late; it carries its real time, which
    // keeps the slope right.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        samples.push_back({clock.elapsed() / 1000.0, rssKb(), threadCount()});
    });
    sampler.start(10000);
    // Taken before the first capture starts, and it ensures that the summary's front() has an
    // element.
    samples.push_back({0.0, rssKb(), threadCount()});
    qint64 lastTick = clock.elapsed();
    qint64 worstLateMs = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // Ticks at 1000 and 1350 ms count as 250 ms late. The time validRecording spends decoding
        // on this thread is included, as no tick can fire meanwhile.
        worstLateMs = std::max(worstLateMs, now - lastTick - 100);
        lastTick = now;
    });
    tick.start(100);

    int valid = 0, invalid = 0, unplugOk = 0, modeOk = 0, failures = 0;
    startCapture();
    // Gives the first capture time to open its input before an event relies on it.
    pump(2000);
    for (size_t i = 0; i < events.size(); ++i) {
        QElapsedTimer slot;
        slot.start();
        const CaptureMode& mode = captureMode(modeIndex);
        if (events[i] == Record) {
            const QString base = exportDir.path() + QStringLiteral("/Rec %1").arg(i, 4, 10, QChar('0'));
            removeRecordingLeftovers();
            auto encoder = std::make_unique<EncodeThread>(mode.width, mode.height, mode.fps, base);
            // The subscription's callbacks use this bare pointer, so the feed must end before the
            // encoder does; being declared later, it is also destroyed first.
            EncodeThread* e = encoder.get();
            CaptureRun::Subscription feed = capture->captureRun().subscribe(
                {[e](PictureRef p) { e->addPicture(std::move(p)); }, [e](SoundBlockRef b) { e->addSoundBlock(std::move(b)); }});
            encoder->start();
            // Half of the slot, in seconds: 20000 ms gives 10 s. The other half is left for
            // finishing and checking the file.
            const double recordSeconds = slotMs / 2000.0;
            pump(int(recordSeconds * 1000));
            // The feed is cut first, so no picture or sound block follows the call that ends the
            // recording.
            feed.reset();
            encoder->received_av_existed();
            const bool finished = pumpUntil([&] { return encoder->isFinished(); }, 60000);
            double seconds = 0;
            // The order matters: the result is read only once the thread has ended, and the file
            // is decoded only if that result is 0. Otherwise the length stays 0.
            const bool ok = finished && encoder->muxResult() == 0 && validRecording(base + ".mp4", recordSeconds, &seconds);
            ok ? ++valid : ++invalid;
            std::printf("[%7.1f s] recording %zu %dx%d@%d: %s (%.1f s)\n", clock.elapsed() / 1000.0, i, mode.width,
                        mode.height, mode.fps, ok ? "valid" : "INVALID", seconds);
            // Deleted once judged, valid or not, so a long session does not fill the disk.
            QFile::remove(base + ".mp4");
        } else if (events[i] == Unplug) {
            sim::setPlugged(false);
            // No quit is requested here: the capture thread has to notice the loss and end by
            // itself.
            const bool ended = pumpUntil([&] { return capture->isFinished(); }, 10000);
            // Read before the reset below destroys the thread object that holds it.
            const CaptureStage stage = capture->failure().stage;
            capture.reset();
            pump(1500);
            sim::setPlugged(true);
            startCapture();
            // Ending is not enough: the stage must be Read, so a run that stopped for another
            // reason counts as a failure.
            ended && stage == CaptureStage::Read ? ++unplugOk : ++failures;
            std::printf("[%7.1f s] unplug %zu: capture ended %s (%s)\n", clock.elapsed() / 1000.0, i,
                        ended ? "by itself" : "NOT", qPrintable(captureStageName(stage)));
        } else {
            const bool ended = stopCapture();
            // Advanced only after the old capture is gone; the last mode is followed by the first.
            modeIndex = (modeIndex + 1) % kCaptureModeCount;
            startCapture();
            ended ? ++modeOk : ++failures;
            const CaptureMode& next = captureMode(modeIndex);
            std::printf("[%7.1f s] mode change %zu -> %dx%d@%d\n", clock.elapsed() / 1000.0, i, next.width,
                        next.height, next.fps);
        }
        std::fflush(stdout);
        // An event that overran its slot gets no pause, and the following slots are not shortened,
        // so the session can last longer than asked.
        const qint64 rest = slotMs - slot.elapsed();
        if (rest > 0)
            pump(int(rest));
    }
    // Stopped before the last sample, so the end figures, like those at the start, are taken
    // without a capture thread.
    const bool lastStop = stopCapture();
    samples.push_back({clock.elapsed() / 1000.0, rssKb(), threadCount()});

    // Least-squares slope of the memory over the samples after the first minute (the
    // allocators and the encoders settle in that time).
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample& s : samples) {
        if (s.t < 60.0)
            continue;
        n += 1;
        sx += s.t;
        sy += s.rssKb;
        sxx += s.t * s.t;
        sxy += s.t * s.rssKb;
    }
    // Samples of 1000 kB at 60 s and 1060 kB at 120 s give 1 kB/s, printed as 60. With fewer than
    // two samples the divisor would be zero, so the slope is reported as 0.
    const double slopeKbPerMin = n >= 2 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) * 60.0 : 0.0;
    if (!csvPath.isEmpty()) {
        QFile csv(csvPath);
        if (csv.open(QIODevice::WriteOnly)) {
            csv.write("seconds,rss_kb,threads\n");
            for (const Sample& s : samples)
                csv.write(QStringLiteral("%1,%2,%3\n").arg(s.t, 0, 'f', 1).arg(s.rssKb).arg(s.threads).toUtf8());
        }
    }
    // The highest of the samples only; a spike between two of them is not seen. Starting at 0
    // keeps failed readings of -1 out.
    long peak = 0;
    for (const Sample& s : samples)
        peak = std::max(peak, s.rssKb);
    std::printf("SUMMARY seconds=%.0f recordings_valid=%d recordings_invalid=%d unplug_ok=%d/%d mode_changes_ok=%d/%d "
                "other_failures=%d rss_start_kb=%ld rss_end_kb=%ld rss_peak_kb=%ld slope_kb_per_min=%.1f "
                "threads_start=%d threads_end=%d worst_event_loop_late_ms=%lld final_stop=%s\n",
                clock.elapsed() / 1000.0, valid, invalid, unplugOk, unplugs, modeOk, modeChanges, failures,
                samples.front().rssKb, samples.back().rssKb, peak, slopeKbPerMin, samples.front().threads,
                samples.back().threads, static_cast<long long>(worstLateMs), lastStop ? "ok" : "HUNG");
    // Only the events and the final stop decide the exit status; the memory slope and the loop's
    // lateness are printed but not judged.
    return invalid == 0 && failures == 0 && lastStop ? 0 : 1;
}
