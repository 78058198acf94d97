#include "recording/VideoEncoderSetup.h"

#include "capture/FFmpegUtil.h"

extern "C" {
#include <libavutil/cpu.h>
}

#include <algorithm>

namespace {
constexpr double kSpare = 1.2;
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

QString X264Setup::nextPreset(const QString& preset, double sustainableFps, int frameRate)
{
    const QStringList all = presets();
    const int at = all.indexOf(preset);
    if (at < 0)
        return all.front();
    if (sustainableFps <= 0 || sustainableFps >= kSpare * frameRate || at + 1 >= all.size())
        return preset;
    return all.at(at + 1);
}
