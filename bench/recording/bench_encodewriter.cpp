// Encoding speed of the recording writer against the ffmpeg command line: the same raw
// pictures and sound, libx264 veryfast, no B-frames, GOP 12, High profile, the mode's bit
// rate, AAC 128 kb/s. Prints pictures per second of both and our speed / ffmpeg's (median of
// several runs) as a Markdown table. Run it under `taskset -c <cores>` to pin both to those cores
// (ffmpeg inherits the pinning); bench/recording/run.sh does both.
//   bench_encodewriter [--runs N] [--pictures N]
#include "capture/MediaSizes.h"
#include "recording/EncodeThread.h"
#include "recording/EncodeWriter.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Mode {
    const char* name;
    int width, height, fps;
};

// A textured, moving picture: x264's work depends on the content, so both sides get the same.
std::vector<uint8_t> makePicture(int w, int h, int index)
{
    std::vector<uint8_t> yuv(size_t(w) * h * 3 / 2);
    uint32_t seed = 0x9e3779b9u;
    std::vector<uint8_t> noise(4096);
    for (auto& n : noise) {
        seed = seed * 1664525u + 1013904223u;
        n = uint8_t(seed >> 29); // light film grain over a smooth, moving picture
    }
    const int bar = (index * 12) % w;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = ((x + 2 * index) * 3 / 4 + y / 2) & 127;
            v += noise[size_t((x + index * 5) * 7 + y * 31) & 4095];
            if (x >= bar && x < bar + 80)
                v = 220;
            yuv[size_t(y) * w + x] = uint8_t(16 + v % 220);
        }
    uint8_t* u = yuv.data() + size_t(w) * h;
    const size_t cw = size_t(w) / 2, ch = size_t(h) / 2;
    for (size_t y = 0; y < ch; ++y)
        for (size_t x = 0; x < cw; ++x) {
            u[y * cw + x] = uint8_t(128 + ((x + size_t(index)) & 31) - 16);
            u[cw * ch + y * cw + x] = uint8_t(128 + ((y + size_t(index)) & 31) - 16);
        }
    return yuv;
}

std::vector<uint8_t> makeSound(size_t bytes)
{
    std::vector<uint8_t> pcm(bytes);
    auto* s = reinterpret_cast<int16_t*>(pcm.data());
    for (size_t i = 0; i < bytes / 4; ++i) {
        const auto v = int16_t(8000.0 * std::sin(2 * M_PI * 440.0 * double(i) / media::kSoundRate));
        s[2 * i] = s[2 * i + 1] = v;
    }
    return pcm;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 3, pictures = 240;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--pictures"))
            pictures = std::max(24, std::atoi(argv[++i]));
    }
    av_log_set_level(AV_LOG_QUIET);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    EncodeThread::setVolume(1.0f);

    const Mode modes[] = {{"1920x1080/30", 1920, 1080, 30},
                          {"1920x1080/60", 1920, 1080, 60},
                          {"1280x720/60", 1280, 720, 60}};
    constexpr int kDistinct = 60; // pictures generated; the sequence repeats them
    QTemporaryDir dir;

    std::printf("| mode | pictures | ours, pictures/s | ffmpeg, pictures/s | ours / ffmpeg |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const Mode& m : modes) {
        std::vector<std::vector<uint8_t>> pics;
        for (int i = 0; i < kDistinct; ++i)
            pics.push_back(makePicture(m.width, m.height, i));
        constexpr size_t kGroup = media::kSoundGroupBytes;
        const size_t soundBytes = size_t(double(pictures) / m.fps * media::kSoundRate) * media::kSoundFrameBytes / kGroup * kGroup;
        const std::vector<uint8_t> sound = makeSound(soundBytes);

        // The same input for the command line: the pictures repeated, the sound.
        const QString rawVideo = dir.path() + "/in.yuv";
        const QString rawSound = dir.path() + "/in.pcm";
        {
            QFile f(rawVideo);
            f.open(QIODevice::WriteOnly);
            for (int i = 0; i < pictures; ++i)
                f.write(reinterpret_cast<const char*>(pics[i % kDistinct].data()), qint64(pics[0].size()));
            QFile s(rawSound);
            s.open(QIODevice::WriteOnly);
            s.write(reinterpret_cast<const char*>(sound.data()), qint64(sound.size()));
        }

        // Back-to-back pairs in alternating order; the ratio is the median of the pairs'
        // ratios, so that a shared machine's changing load hits both sides alike.
        auto runOurs = [&]() -> double {
            // Ours: construction to close, sound groups interleaved as the encode thread does.
            const auto t0 = std::chrono::steady_clock::now();
            {
                EncodeWriter writer(m.width, m.height, m.fps, dir.path() + "/temp");
                if (!writer.isOpen()) {
                    std::fprintf(stderr, "writer failed to open (%s)\n", qPrintable(toString(writer.openResult())));
                    std::exit(1);
                }
                const int picturesPerGroup = m.fps / 2;
                size_t soundAt = 0;
                for (int i = 0; i < pictures; ++i) {
                    writer.write_video_frame(pics[i % kDistinct].data());
                    if ((i + 1) % picturesPerGroup == 0 && soundAt + kGroup <= sound.size()) {
                        writer.encodeAudioData(sound.data() + soundAt, int(kGroup));
                        soundAt += kGroup;
                    }
                }
                writer.close_output();
            }
            const double oursS = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            return pictures / oursS;
        };
        auto runFfmpeg = [&]() -> double {
            const QStringList args = {
                "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", QString("%1x%2").arg(m.width).arg(m.height),
                "-r", QString::number(m.fps), "-i", rawVideo,
                "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", rawSound,
                "-map", "0:v", "-c:v", "libx264", "-preset", "veryfast", "-bf", "0", "-g", "12",
                "-profile:v", "high", "-level", "5.1", "-x264-params", "rc-lookahead=5:sync-lookahead=0:mbtree=0",
                "-b:v", QString::number(EncodeWriter::bitRateFor(m.width, m.fps)),
                "-map", "1:a", "-c:a", "aac", "-b:a", "128k",
                "-movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", "-frag_duration", "100000",
                dir.path() + "/cli.mp4"};
            const auto t1 = std::chrono::steady_clock::now();
            QProcess ffmpeg;
            ffmpeg.start("ffmpeg", args);
            if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
                std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
                std::exit(1);
            }
            const double cliS = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
            return pictures / cliS;
        };
        std::vector<double> ours, theirs, ratios;
        for (int r = 0; r < runs; ++r) {
            double o, t;
            if (r % 2 == 0) {
                o = runOurs();
                t = runFfmpeg();
            } else {
                t = runFfmpeg();
                o = runOurs();
            }
            ours.push_back(o);
            theirs.push_back(t);
            ratios.push_back(o / t);
        }
        std::printf("| %s | %d | %.1f | %.1f | %.2f |\n", m.name, pictures, median(ours), median(theirs),
                    median(ratios));
        std::fflush(stdout);
    }
    return 0;
}
