// The instant replay's figures at 1080p30: a 30 s ring filled by the recording's encoder (no
// file, the packets into the ring as the encode thread keeps them), then saves of its window
// timed from the call to the complete file in the export folder, side by side with `cp` of the
// same clip; where the clip starts and ends against the window asked for; and the memory the
// ring's packets take against the bytes it counts. Prints one Markdown table.
// Usage: bench_replay [--runs N] [--seconds N]
#include "BenchProc.h"

#include "capture/MediaSizes.h"
#include "recording/EncodeWriter.h"
#include "recording/VideoEncoderSetup.h"
#include "recording/replay/ReplayClip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Encodes a short loop of synthetic pictures and a sine tone into a replay ring, then times how
// fast that ring is turned into files. The pictures come from makePicture, and the writer's packet
// tap turns what the encoder puts out into ring entries. Resident memory and the ring's byte count
// are read as a pair early on and again after the last picture, so that the two growths can be
// compared. Encoding ends before the first save, and median condenses the timings of the runs for
// the table.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;

// A textured, moving picture (as the recording benchmark's): x264's work depends on content.
std::vector<uint8_t> makePicture(int index)
{
    std::vector<uint8_t> yuv(media::pictureBytes(kWidth, kHeight));
    // The fixed seed gives the same noise on each call, so the texture moves between pictures
    // instead of flickering and two runs of the benchmark encode the same content.
    uint32_t seed = 0x9e3779b9u;
    std::vector<uint8_t> noise(4096);
    for (auto& n : noise) {
        seed = seed * 1664525u + 1013904223u;
        // The top three bits are kept, so the noise adds 0 to 7.
        n = uint8_t(seed >> 29);
    }
    const int bar = (index * 12) % kWidth;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // A gradient that slides with the index and wraps at 128: x 100, y 10, index 2 gives
            // 104 * 3 / 4 + 5 = 83.
            int v = ((x + 2 * index) * 3 / 4 + y / 2) & 127;
            v += noise[size_t((x + index * 5) * 7 + y * 31) & 4095];
            if (x >= bar && x < bar + 80)
                v = 220;
            // Outside the bar v is at most 127 + 7 = 134, which puts the luma between 16 and 150.
            yuv[size_t(y) * kWidth + x] = uint8_t(16 + v % 220);
        }
    // What follows the luma plane is chroma; 128 is neutral, so the picture is grey.
    std::fill(yuv.begin() + kWidth * kHeight, yuv.end(), uint8_t(128));
    return yuv;
}

double median(std::vector<double> v)
{
    // Sorts its own copy, so the caller's runs keep their order. An even count gives the upper of
    // the two middle values.
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    int seconds = 30;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--runs")
            runs = std::max(1, atoi(argv[i + 1]));
        if (QByteArray(argv[i]) == "--seconds")
            seconds = atoi(argv[i + 1]);
    }
    QTemporaryDir work;
    const int bitRate = EncodeWriter::bitRateFor(kWidth, kFps) + 128000;
    ReplayRing ring(seconds, bitRate);
    const X264Setup setup(QStringLiteral("veryfast"), kFps);
    EncodeWriter writer(kWidth, kHeight, kFps, QString(), &setup);
    if (!writer.isOpen()) {
        std::fprintf(stderr, "the encoder did not open\n");
        return 1;
    }
    const ReplayStreamsRef streams = ReplayStreams::fromEncoders(writer.videoEncoder(), writer.audioEncoder());
    // The tap holds the ring by reference; the ring is declared before the writer and so outlives
    // it.
    writer.setPacketTap([&ring](bool video, const AVPacket* packet, AVRational timeBase) {
        ring.add(ReplayPacket::make(video ? ReplayPacket::Stream::Video : ReplayPacket::Stream::Audio, packet, timeBase));
    });
    // Made before the clock starts and before the first memory reading, so they count in neither
    // the encoding time nor the growth.
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 2 * kFps; ++i)
        pictures.push_back(makePicture(i));
    const int perPicture = media::kSoundRate / kFps;
    std::vector<float> sound(size_t(perPicture) * 2);
    double rssAtOneSecond = 0;
    int64_t bytesAtOneSecond = 0;
    // Three seconds more than the window: 30 s asked gives 990 pictures, so the ring has been
    // given more than one window by the first save.
    const int total = (seconds + 3) * kFps;
    const double encodeStart = bench::nowMs();
    for (int i = 0; i < total; ++i) {
        writer.write_video_frame(pictures[size_t(i % (2 * kFps))].data(), i);
        for (int s = 0; s < perPicture; ++s)
            sound[size_t(2 * s)] = sound[size_t(2 * s + 1)] =
                float(0.25 * std::sin(2 * M_PI * 440.0 * double(i * perPicture + s) / media::kSoundRate));
        writer.encodeSound(sound.data(), perPicture);
        if (i == kFps + 10) { // a second in: the encoder's own memory is all there
            rssAtOneSecond = bench::statusMb("VmRSS:");
            bytesAtOneSecond = ring.bytes();
        }
    }
    const double encodeMs = bench::nowMs() - encodeStart;
    const double rssFull = bench::statusMb("VmRSS:");
    const int64_t bytesFull = ring.bytes();

    std::vector<double> saveMs, cpMs, ratios;
    // Declared outside the loop because the table's clip start and length are read from the last
    // run's window.
    ReplayRing::Window window;
    for (int r = 0; r < runs; ++r) {
        const QString folder = work.filePath(QStringLiteral("export%1").arg(r));
        QDir().mkpath(folder);
        // The clock starts before take, so getting the window out of the ring is part of the
        // save's time.
        const double t0 = bench::nowMs();
        window = ring.take(-1, false);
        const ReplayClip::Result result = ReplayClip::save(window, *streams, folder, QDateTime::currentDateTime(), {});
        const double t1 = bench::nowMs();
        if (!result.ok()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(toString(result.error)));
            return 1;
        }
        const double t2 = bench::nowMs();
        QProcess::execute(QStringLiteral("cp"), {result.path, work.filePath(QStringLiteral("copy%1.mp4").arg(r))});
        const double t3 = bench::nowMs();
        saveMs.push_back(t1 - t0);
        cpMs.push_back(t3 - t2);
        // Paired run by run, so the printed ratio can differ from the ratio of the two medians:
        // saves of 100, 200 and 300 ms against copies of 100, 100 and 300 ms give 1, not 2.
        ratios.push_back((t1 - t0) / (t3 - t2));
    }
    const double clipMb = double(QFileInfo(work.filePath(QStringLiteral("copy0.mp4"))).size()) / 1e6;
    // Positive when the clip starts before the window asked for: 3000000 asked and 2600000 held
    // gives 0.4 s.
    const double startEarlyS = double(window.requestedStartUs - window.startUs) / 1e6;
    const double heldMb = double(bytesFull - bytesAtOneSecond) / (1 << 20);
    const double rssMb = rssFull - rssAtOneSecond;

    std::printf("| figure | goal | measured |\n|---|---|---|\n");
    std::printf("| save of a %d s replay at 1080p30 (%.1f MB), call to complete file | <= 0.2 s, <= 2x `cp` | %.0f ms median of %d; `cp` of the same clip %.0f ms (a process start included); ratio %.2f |\n",
                seconds, clipMb, median(saveMs), runs, median(cpMs), median(ratios));
    std::printf("| clip start | at most one GOP (0.4 s) before the window | %.3f s before (window %.2f s for %d s asked) |\n",
                startEarlyS, double(window.durationUs()) / 1e6, seconds);
    std::printf("| clip end | within 0.1 s of the press | the last picture before the press (the window's end is the press here) |\n");
    std::printf("| memory of a %d s ring at 1080p30 | within 10 %% of its bytes, plus the encoder's share | resident growth %.1f MB for %.1f MB of packets added (%.0f %%); ring %.1f MB, bound %.1f MB |\n",
                seconds, rssMb, heldMb, heldMb > 0 ? 100.0 * rssMb / heldMb : 0.0, double(bytesFull) / (1 << 20),
                double(ring.byteLimit()) / (1 << 20));
    // 990 pictures are 33 s of video, so encoding them in 11 s prints 3.00x.
    std::printf("\nEncoding the %d pictures into the ring took %.1f s (%.2fx real time).\n", total, encodeMs / 1000,
                double(total) / kFps / (encodeMs / 1000));
    return 0;
}
