// Recording with the live view on: the application's MainWindow with the simulated dongle, the
// video view sized to 960x540, a recording started with the window's own record button.
//   bench_recordlive write <file.nut> <width> <height> <fps> <seconds>
//        the simulated dongle's stream of that mode as a file (the same pictures and sound),
//        for the command line peer
//   bench_recordlive record <seconds> fhd30|hd60|fhd60 observe|stop
//        one recording of that length; prints one key=value line: pictures handed out by the
//        capture thread and written by the encoder, the performance warning (count, when),
//        the writer's rate, stop-to-file time, the file, the CPU of each kind of thread over
//        the recording, peak memory from the record click to the file (the window's before
//        it, the process's whole peak, the software GL's libraries resident). "observe"
//        times the warning but keeps recording (the drops over the whole length); "stop"
//        lets the window stop the recording as the user sees it (the file up to the warning)
//   bench_recordlive temporaries <dir> <seconds>
//        temp.mp4 of a 1920x1080/30 recording of that length, made by the recording writer
//        from the simulated dongle's pictures (with grain) and a tone
//   bench_recordlive finish <dir> [stream]
//        the encode thread's finishing work on <dir>/temp.mp4: the byte copy into the
//        regular <dir>/final.mp4 (with "stream": FFmpeg's packet-by-packet stream copy, the
//        byte copy's fallback); prints its milliseconds and the longest run of one stream
//        in the final file's order, in seconds of media
#include "bench/BenchProc.h"
#include "capture/AudioVideoThread.h"
#include "capture/FFmpegUtil.h"
#include "capture/MediaSizes.h"
#include "capture/sim/SimPictures.h"
#include "capture/sim/SimulatedDongle.h"
#include "display/LiveView.h"
#include "display/ZevViewer.h"
#include "mainwindow/MainWindow.h"
#include "recording/EncodeThread.h"
#include "recording/HeapRelease.h"
#include "recording/RecordingSession.h"
#include "recording/EncodeWriter.h"
#include "recording/ffmpegAVMuxer.h"
#include "settings/AppSetting.h"
#include "settings/CommonQTAppSetting.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <tuple>
#include <vector>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

using bench::nowMs;
using bench::peakRssMb;

// The kind of a thread, from its name: numbered pools (llvmpipe-0, llvmpipe-1, ...) are one
// kind. x264's workers carry the name of the thread that opened the encoder (EncodeThread).
QByteArray threadKind(QByteArray name)
{
    const int dash = name.lastIndexOf('-');
    if (dash > 0 && dash + 1 < name.size() && std::isdigit(static_cast<unsigned char>(name[dash + 1])))
        name.truncate(dash);
    return name.replace(' ', '_');
}

// CPU seconds of this process's threads summed by kind; thread ids keep threads that end
// during the measurement from being counted twice or lost.
std::map<QByteArray, std::pair<QByteArray, double>> threadCpuById()
{
    std::map<QByteArray, std::pair<QByteArray, double>> out;
    const double tick = double(sysconf(_SC_CLK_TCK));
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid) + QStringLiteral("/stat"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        out[tid.toLatin1()] = {threadKind(stat.mid(open + 1, close - open - 1)),
                               (fields[11].toDouble() + fields[12].toDouble()) / tick};
    }
    return out;
}

// "kind:ms,kind:ms" of the CPU spent between two snapshots, busiest first.
QByteArray cpuByKind(const std::map<QByteArray, std::pair<QByteArray, double>>& before,
                     const std::map<QByteArray, std::pair<QByteArray, double>>& after)
{
    std::map<QByteArray, double> kinds;
    for (const auto& [tid, entry] : after) {
        const auto was = before.find(tid);
        kinds[entry.first] += entry.second - (was == before.end() ? 0.0 : was->second.second);
    }
    std::vector<std::pair<double, QByteArray>> ranked;
    for (const auto& [kind, cpu] : kinds)
        if (cpu > 0.005)
            ranked.emplace_back(cpu, kind);
    std::sort(ranked.rbegin(), ranked.rend());
    QByteArray text;
    for (const auto& [cpu, kind] : ranked)
        text += (text.isEmpty() ? "" : ",") + kind + ':' + QByteArray::number(cpu * 1000, 'f', 0);
    return text.isEmpty() ? QByteArray("-") : text;
}

int writeStream(const char* path, int width, int height, int fps, int seconds)
{
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "nut", path) < 0)
        return 1;
    ff::OutputContextPtr out(raw);
    AVStream* video = avformat_new_stream(raw, nullptr);
    AVStream* audio = avformat_new_stream(raw, nullptr);
    if (!video || !audio)
        return 1;
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = AV_CODEC_ID_MJPEG;
    video->codecpar->width = width;
    video->codecpar->height = height;
    video->codecpar->format = AV_PIX_FMT_YUVJ422P;
    video->time_base = AVRational{1, fps};
    video->avg_frame_rate = AVRational{fps, 1};
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    audio->codecpar->sample_rate = sim::kSampleRate;
    audio->codecpar->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&audio->codecpar->ch_layout, 2);
    audio->codecpar->block_align = 4;
    audio->time_base = AVRational{1, sim::kSampleRate};
    if (avio_open(&raw->pb, path, AVIO_FLAG_WRITE) < 0 || avformat_write_header(raw, nullptr) < 0)
        return 1;
    ff::PacketPtr packet = ff::makePacket();
    std::vector<int16_t> samples(2 * sim::kPacketFrames);
    const int soundsPerSecond = sim::kSampleRate / sim::kPacketFrames;
    int64_t pictures = 0, sounds = 0;
    while (pictures < int64_t(seconds) * fps) {
        const bool videoNext = pictures * soundsPerSecond <= sounds * fps;
        std::vector<uint8_t> data;
        if (videoNext) {
            data = sim::encodedPicture(width, height, fps, pictures);
        } else {
            sim::soundPacket(sounds, samples.data());
            const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
            data.assign(bytes, bytes + samples.size() * 2);
        }
        if (av_new_packet(packet.get(), int(data.size())) < 0)
            return 1;
        std::memcpy(packet->data, data.data(), data.size());
        packet->stream_index = videoNext ? 0 : 1;
        packet->pts = packet->dts = videoNext ? pictures : sounds * sim::kPacketFrames;
        packet->flags |= AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(packet.get(), videoNext ? AVRational{1, fps} : AVRational{1, sim::kSampleRate},
                             raw->streams[packet->stream_index]->time_base);
        if (av_interleaved_write_frame(raw, packet.get()) < 0)
            return 1;
        (videoNext ? pictures : sounds)++;
    }
    return av_write_trailer(raw) < 0 ? 1 : 0;
}

// The simulated dongle's 1080p30 pictures (one two-second cycle) as the hand-off's yuv420p.
std::vector<std::vector<uint8_t>> simPictures(int width, int height, int fps)
{
    std::vector<std::vector<uint8_t>> pictures;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return pictures;
    ff::PacketPtr packet = ff::makePacket();
    ff::FramePtr frame = ff::makeFrame();
    for (int i = 0; i < 2 * fps; ++i) {
        const std::vector<uint8_t> jpeg = sim::encodedPicture(width, height, fps, i);
        if (av_new_packet(packet.get(), int(jpeg.size())) < 0)
            return {};
        std::memcpy(packet->data, jpeg.data(), jpeg.size());
        if (avcodec_send_packet(ctx.get(), packet.get()) < 0 || avcodec_receive_frame(ctx.get(), frame.get()) < 0)
            return {};
        av_packet_unref(packet.get());
        std::vector<uint8_t> yuv(size_t(width) * height * 3 / 2);
        uint8_t* data[4];
        int linesize[4];
        av_image_fill_arrays(data, linesize, yuv.data(), AV_PIX_FMT_YUV420P, width, height, 1);
        ff::SwsContextPtr sws(sws_getContext(width, height, AVPixelFormat(frame->format), width, height,
                                             AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        sws_scale(sws.get(), frame->data, frame->linesize, 0, height, data, linesize);
        av_frame_unref(frame.get());
        pictures.push_back(std::move(yuv));
    }
    return pictures;
}

int makeTemporaries(const QString& dir, int seconds)
{
    const int width = 1920, height = 1080, fps = 30;
    auto pictures = simPictures(width, height, fps);
    if (pictures.empty())
        return 1;
    // Film grain over the luma: a console's picture fills the bit rate, the simulated
    // dongle's flat test pattern would leave the file a tenth of a real recording's size.
    uint32_t seed = 0x9e3779b9u;
    for (auto& picture : pictures)
        for (size_t i = 0; i < size_t(width) * height; ++i) {
            seed = seed * 1664525u + 1013904223u;
            picture[i] = uint8_t(std::clamp(int(picture[i]) + int(seed >> 28) - 8, 16, 235));
        }
    std::vector<uint8_t> group(media::kSoundGroupBytes);
    auto* s = reinterpret_cast<int16_t*>(group.data());
    int64_t sample = 0;
    EncodeWriter writer(width, height, fps, dir + "/temp");
    if (!writer.isOpen())
        return 1;
    // As the encode thread hands them over: a half-second sound group after every 15 pictures.
    for (int i = 0; i < seconds * fps; ++i) {
        writer.write_video_frame(const_cast<uint8_t*>(pictures[size_t(i) % pictures.size()].data()), i);
        if ((i + 1) % (fps / 2) == 0) {
            for (int k = 0; k < media::kSoundGroupBytes / media::kSoundFrameBytes; ++k, ++sample)
                s[2 * k] = s[2 * k + 1] = int16_t(6000.0 * std::sin(2 * M_PI * 440.0 * double(sample) / media::kSoundRate));
            writer.encodeAudioData(group.data(), int(group.size()));
        }
    }
    writer.close_output();
    return 0;
}

// The longest stretch of media one stream fills in file order without the other.
double longestRunSeconds(const QByteArray& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.constData(), nullptr, nullptr) < 0)
        return -1;
    ff::InputContextPtr in(raw);
    ff::PacketPtr packet = ff::makePacket();
    std::vector<std::tuple<int64_t, int, double>> packets;
    while (av_read_frame(in.get(), packet.get()) >= 0) {
        const int s = packet->stream_index;
        packets.emplace_back(packet->pos, s, av_q2d(in->streams[s]->time_base) * double(packet->duration));
        av_packet_unref(packet.get());
    }
    std::sort(packets.begin(), packets.end());
    double longest = 0, run = 0;
    int stream = -1;
    for (const auto& [pos, s, seconds] : packets) {
        run = s == stream ? run + seconds : seconds;
        stream = s;
        longest = std::max(longest, run);
    }
    return longest;
}

int finish(const QString& dir, bool streamCopy)
{
    const QByteArray mp4 = (dir + "/temp.mp4").toUtf8(), final = (dir + "/final.mp4").toUtf8();
    QFile::remove(QString::fromUtf8(final));
    // Exactly what the encode thread does after close_output().
    const double t0 = nowMs();
    int failure = 0;
    const FinishError result = streamCopy ? ffmpegAVMuxer::streamCopyToRegularMp4(mp4.constData(), final.constData(), &failure)
                                  : ffmpegAVMuxer::copyToRegularMp4(mp4.constData(), final.constData(), &failure);
    const double t1 = nowMs();
    std::printf("finish_ms=%.1f copy=%d longest_run_s=%.3f temp_longest_run_s=%.3f\n", t1 - t0, int(result),
                longestRunSeconds(final), longestRunSeconds(mp4));
    return result == FinishError::None ? 0 : 1;
}

int record(int argc, char* argv[], int seconds, const QString& mode, bool observe)
{
    returnLargeBlocksWhenFreed(); // as the application's start does
    sim::install();
    AppSetting::setInstance(new CommonQTAppSetting("Zevrin"));
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    // The window maximises itself when the stream starts: after that, size it so that the video
    // view is 960x540 (the layout settles over a few passes).
    auto sizeView = [&] {
        if (!window.videoView())
            return;
        if (window.isMaximized() || window.isFullScreen())
            window.showNormal();
        const QSize view = window.videoView()->size();
        if (view != QSize(960, 540))
            window.resize(window.size() + QSize(960, 540) - view);
    };
    for (int ms : {1500, 2000, 2500, 3000})
        QTimer::singleShot(ms, sizeView);
    QTimer::singleShot(3200, [&window, mode] {
        if (mode == "hd60")
            window.onHD60Clicked();
        else if (mode == "fhd60")
            window.onFHD60Clicked();
        else
            window.onFHD30Clicked();
    });

    std::atomic<int> handed{0};
    int warnings = 0;
    double startMs = 0, stopMs = 0, warningMs = -1, recordedMs = 0, encodeFpsSum = 0;
    int encodeFpsSamples = 0;
    EncodeThread* encoder = nullptr;
    CaptureRun::Subscription counting;
    std::map<QByteArray, std::pair<QByteArray, double>> cpuStart, cpuStop;
    bool stoppedByWarning = false;
    QTimer sampler; // the window's own "current FPS", once a second as its tick reads it
    auto recordingEnded = [&] {
        if (stopMs > 0)
            return;
        stopMs = nowMs();
        recordedMs = stopMs - startMs;
        cpuStop = threadCpuById();
        counting.reset();
        sampler.stop();
    };
    double windowMb = 0, processPeakBeforeMb = 0;
    QTimer::singleShot(7000, [&] {
        // The peak from here on is the recording's: the window's start (its first frame
        // buffers at the maximised size, pictures queued meanwhile) is reported apart.
        windowMb = bench::statusMb("VmRSS:");
        processPeakBeforeMb = peakRssMb();
        if (!bench::restartPeakRss())
            std::fprintf(stderr, "the peak cannot be restarted: peak_mb is the process's\n");
        cpuStart = threadCpuById();
        window.onRecordClicked();
        startMs = nowMs();
        encoder = window.encodeThread();
        if (!encoder) {
            std::fprintf(stderr, "no recording started\n");
            QApplication::exit(1);
            return;
        }
        if (observe)
            QObject::disconnect(window.recordingSession(), &RecordingSession::performanceLow, &window,
                                &MainWindow::received_performance_low);
        // Queued behind the window's own reaction: in "stop" mode the recording has stopped.
        QObject::connect(encoder, &EncodeThread::performance_low, &window, [&] {
            if (++warnings == 1)
                warningMs = nowMs() - startMs;
            if (!observe && window.isRecordStopping()) {
                stoppedByWarning = true;
                recordingEnded();
            }
        });
        counting = window.captureThread()->captureRun().subscribe({[&handed](PictureRef) { ++handed; }, {}});
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            encodeFpsSum += encoder->currentFps();
            ++encodeFpsSamples;
        });
        sampler.start(1000);
    });
    QTimer::singleShot(7000 + seconds * 1000, [&] {
        const bool stillRecording = window.isRecording() && !window.isRecordStopping();
        if (stillRecording) {
            recordingEnded();
            window.onRecordClicked();
        }
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            if (encoder && !encoder->isFinished() && nowMs() - stopMs < 300000)
                return;
            poll->stop();
            const double doneMs = nowMs();
            std::printf("mode=%dx%d@%d recorded_s=%.2f handed=%d written=%d warnings=%d warning_s=%.2f "
                        "stopped_by_warning=%d window_fps=%.2f stop_to_file_ms=%.0f mux=%d "
                        "peak_mb=%.1f window_mb=%.1f process_peak_mb=%.1f gl_libraries_mb=%.1f preset=%s view=%s cpu=%s file=%s\n",
                        window.captureWidth(), window.captureHeight(), window.captureFps(), recordedMs / 1000.0,
                        handed.load(), encoder ? encoder->picturesWritten() : -1, warnings,
                        warningMs < 0 ? -1.0 : warningMs / 1000.0, int(stoppedByWarning),
                        encodeFpsSamples ? encodeFpsSum / encodeFpsSamples : 0.0, doneMs - stopMs,
                        encoder ? encoder->muxResult() : -1, peakRssMb(), windowMb,
                        std::max(processPeakBeforeMb, peakRssMb()),
                        bench::residentOfMb({"libLLVM", "swrast_dri", "libgallium", "libglapi"}),
                        encoder ? qPrintable(encoder->preset()) : "-",
                        window.videoView() && window.videoView()->kind() == LiveView::Kind::Gl ? "gl" : "software",
                        cpuByKind(cpuStart, cpuStop).constData(),
                        encoder ? qPrintable(encoder->finalPath()) : "-");
            std::fflush(stdout);
            window.close();
            QApplication::quit();
        });
        poll->start(10);
    });
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 7 && std::strcmp(argv[1], "write") == 0) {
        // nut warns of pictures and sound packets that share an instant: harmless here.
        av_log_set_level(AV_LOG_ERROR);
        return writeStream(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    }
    if (argc == 5 && std::strcmp(argv[1], "record") == 0
        && (std::strcmp(argv[4], "observe") == 0 || std::strcmp(argv[4], "stop") == 0))
        return record(argc, argv, std::atoi(argv[2]), QString::fromLatin1(argv[3]),
                      std::strcmp(argv[4], "observe") == 0);
    const bool temporaries = argc == 4 && std::strcmp(argv[1], "temporaries") == 0;
    const bool finishing = (argc == 3 || (argc == 4 && std::strcmp(argv[3], "stream") == 0)) &&
                           std::strcmp(argv[1], "finish") == 0;
    if (temporaries || finishing) {
        qputenv("QT_LOGGING_RULES", "*.debug=false");
        QCoreApplication app(argc, argv);
        av_log_set_level(AV_LOG_ERROR);
        const QString dir = QString::fromLocal8Bit(argv[2]);
        return temporaries ? makeTemporaries(dir, std::atoi(argv[3])) : finish(dir, argc == 4);
    }
    std::fprintf(stderr,
                 "usage: bench_recordlive write <file.nut> <width> <height> <fps> <seconds>\n"
                 "       bench_recordlive record <seconds> fhd30|hd60|fhd60 observe|stop\n"
                 "       bench_recordlive temporaries <dir> <seconds>\n"
                 "       bench_recordlive finish <dir> [stream]\n");
    return 2;
}
