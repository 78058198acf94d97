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
    // Each frame thread holds a picture inside the encoder (a crash loses them with the open
    // fragment) and about 20 MB of x264's frames at 1080p; on many cores the default (1.5 per
    // core) holds a second or more. Eight at 60 pictures a second and four at 30 hold at most
    // about 130 ms and keep ahead of the mode's rate. Counted on the cores this process may
    // use (av_cpu_count() reads the affinity mask, so a container or taskset gives fewer than
    // the machine has). At 30 pictures a second one per core: on two cores, two encode 1080p
    // at more than twice the rate beside the live view, and a third or fourth would add only
    // their memory.
    const int cores = std::max(1, av_cpu_count());
    return frameRate >= 60 ? std::min(8, cores * 2) : std::min(4, cores);
}

void X264Setup::configure(AVCodecContext* c, AVDictionary** options) const
{
    c->thread_count = frameThreads(m_frameRate);
    av_dict_set(options, "preset", m_preset.toLatin1().constData(), 0);
    // The pictures x264 holds before it hands out a packet are what a crash loses beyond the
    // open fragment: a short look-ahead and no extra threading look-ahead keep that near a
    // quarter of a second at 30 pictures a second. Over a look-ahead that short the
    // macroblock tree has little to weigh, and its buffers cost about 30 MB at 1080p: off,
    // as in the faster presets.
    av_dict_set(options, "x264-params", "rc-lookahead=5:sync-lookahead=0:mbtree=0", 0);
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
