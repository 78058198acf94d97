#include "recording/VideoEncoderSetup.h"

#include "capture/FFmpegUtil.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
}

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <tuple>

namespace {
constexpr double kSpare = 1.2;
constexpr int kWarmupPictures = 4;
constexpr int kTimedPictures = 24;
} // namespace

QStringList X264Setup::presets() { return {QStringLiteral("veryfast"), QStringLiteral("superfast")}; }

X264Setup::X264Setup(const QString& preset, int frameRate) : m_preset(preset), m_frameRate(frameRate) {}

int X264Setup::frameThreads(int frameRate)
{
    // Each frame thread holds a picture inside the encoder, and a crash loses them with the
    // open fragment; on many cores the default (1.5 per core) holds a second or more. Eight
    // at 60 pictures a second and four at 30 hold at most about 130 ms and keep ahead of the
    // mode's rate. Counted on the cores this process may use (av_cpu_count() reads the
    // affinity mask, so a container or taskset gives fewer than the machine has): on two,
    // four frame threads keep the encoder's share of the cores against the live view's
    // render threads better than x264's own three.
    return std::min(frameRate >= 60 ? 8 : 4, std::max(1, av_cpu_count() * 2));
}

void X264Setup::configure(AVCodecContext* c, AVDictionary** options) const
{
    c->thread_count = frameThreads(m_frameRate);
    av_dict_set(options, "preset", m_preset.toLatin1().constData(), 0);
    // The pictures x264 holds before it hands out a packet are what a crash loses beyond the
    // open fragment: a short look-ahead and no extra threading look-ahead keep that near a
    // quarter of a second at 30 pictures a second.
    av_dict_set(options, "x264-params", "rc-lookahead=5:sync-lookahead=0", 0);
}

QString X264Setup::description() const
{
    return QStringLiteral("libx264 %1, %2 frame threads").arg(m_preset).arg(frameThreads(m_frameRate));
}

double X264Setup::measureFps(const QString& preset, int width, int height, int frameRate)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return 0;
    ff::CodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c)
        return 0;
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, frameRate};
    c->framerate = AVRational{frameRate, 1};
    c->bit_rate = 5000000;
    c->gop_size = 12;
    c->profile = FF_PROFILE_H264_HIGH;
    AVDictionary* options = nullptr;
    X264Setup(preset, frameRate).configure(c.get(), &options);
    av_dict_set(&options, "bf", "0", 0);
    int ret = avcodec_open2(c.get(), codec, &options);
    av_dict_free(&options);
    if (ret < 0) {
        FF_LOG_FAIL("X264Setup", "avcodec_open2", ret);
        return 0;
    }
    ff::FramePtr frame = ff::makeFrame();
    ff::PacketPtr packet = ff::makePacket();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (!packet || av_frame_get_buffer(frame.get(), 32) < 0)
        return 0;
    // Moving detail the encoder cannot skip: a noisy field with a bar that moves.
    uint32_t seed = 1;
    auto paint = [&](int n) {
        av_frame_make_writable(frame.get());
        for (int y = 0; y < height; ++y) {
            uint8_t* row = frame->data[0] + y * frame->linesize[0];
            for (int x = 0; x < width; ++x) {
                seed = seed * 1103515245u + 12345u;
                row[x] = uint8_t(((x + n * 8) % 256 < 32 ? 220 : 60) + (seed >> 28));
            }
        }
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < height / 2; ++y)
                std::fill(frame->data[p] + y * frame->linesize[p], frame->data[p] + y * frame->linesize[p] + width / 2,
                          uint8_t(128 + (n % 16)));
        frame->pts = n;
    };
    auto drain = [&] {
        while (avcodec_receive_packet(c.get(), packet.get()) >= 0)
            av_packet_unref(packet.get());
    };
    using clock = std::chrono::steady_clock;
    clock::duration busy{0};
    for (int n = 0; n < kWarmupPictures + kTimedPictures; ++n) {
        paint(n); // not timed: the recording's pictures come ready
        const auto began = clock::now();
        if (avcodec_send_frame(c.get(), frame.get()) < 0)
            return 0;
        drain();
        if (n >= kWarmupPictures)
            busy += clock::now() - began;
    }
    const auto began = clock::now();
    avcodec_send_frame(c.get(), nullptr);
    drain();
    busy += clock::now() - began;
    const double seconds = std::chrono::duration<double>(busy).count();
    return seconds > 0 ? kTimedPictures / seconds : 0;
}

QString X264Setup::calibrate(int width, int height, int frameRate)
{
    static std::mutex lock;
    static std::map<std::tuple<int, int, int>, QString> measured;
    std::lock_guard<std::mutex> guard(lock);
    const auto key = std::make_tuple(width, height, frameRate);
    const auto known = measured.find(key);
    if (known != measured.end())
        return known->second;
    QString chosen = presets().back();
    for (const QString& preset : presets()) {
        const double fps = measureFps(preset, width, height, frameRate);
        qDebug("X264Setup: %s encodes %dx%d at %.0f pictures a second (%d wanted)", qPrintable(preset),
               width, height, fps, frameRate);
        if (fps >= kSpare * frameRate) {
            chosen = preset;
            break;
        }
    }
    measured[key] = chosen;
    return chosen;
}
