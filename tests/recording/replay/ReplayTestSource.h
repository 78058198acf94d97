// The replay tests' packets: a real recording made by the recording writer (x264 and AAC at a
// small size), each picture numbered by its shade, read back as the ring gets them. Test
// thread only.
#pragma once

#include "recording/EncodeWriter.h"
#include "recording/RecordingTestUtil.h"
#include "recording/replay/ReplayClip.h"

#include <algorithm>
#include <vector>

namespace replaytest {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 30;
constexpr int kShades = 50;

// The picture number (mod kShades) a picture carries, and reads back from the middle row's
// median (the row is the shade plus a 0..15 pattern, and a fifth of it is the bright bar).
inline int shadeOf(int index) { return 16 + 4 * (index % kShades); }
inline int indexOf(const std::vector<uint8_t>& row)
{
    std::vector<uint8_t> sorted = row;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    return int(std::lround((double(sorted[sorted.size() / 2]) - 10.0 - 16.0) / 4.0));
}

// A recording of `pictures` numbered pictures with its sound, made by the recording writer,
// and its packets as the ring gets them.
struct Source {
    QString recording; // the writer's fragmented file
    ReplayStreams streams;
    std::vector<ReplayPacketRef> packets;
};

inline bool makeSource(const QString& base, int pictures, Source* source)
{
    {
        EncodeWriter writer(kWidth, kHeight, kFps, base);
        if (writer.openResult() != WriterError::None)
            return false;
        const int perPicture = 44100 / kFps;
        for (int i = 0; i < pictures; ++i) {
            std::vector<uint8_t> pic = rt::makePicture(kWidth, kHeight, i, shadeOf(i));
            writer.write_video_frame(pic.data(), i);
            const std::vector<uint8_t> pcm = rt::makeTone(440, 0.3, int64_t(i) * perPicture, perPicture);
            writer.encodeAudioData(pcm.data(), int(pcm.size()));
        }
        writer.close_output();
    }
    source->recording = base + ".mp4";
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, source->recording.toUtf8().constData(), nullptr, nullptr) < 0)
        return false;
    ff::InputContextPtr in(raw);
    if (avformat_find_stream_info(in.get(), nullptr) < 0 || in->nb_streams != 2)
        return false;
    for (unsigned i = 0; i < 2; ++i) {
        const AVStream* st = in->streams[i];
        ff::CodecParametersPtr par(avcodec_parameters_alloc());
        avcodec_parameters_copy(par.get(), st->codecpar);
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            source->streams.video = std::move(par);
            source->streams.videoTimeBase = st->time_base;
            source->streams.frameRate = st->avg_frame_rate;
        } else {
            par->frame_size = 1024; // as the encoder gives it
            source->streams.audio = std::move(par);
            source->streams.audioTimeBase = st->time_base;
        }
    }
    ff::PacketPtr pkt = ff::makePacket();
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        const AVStream* st = in->streams[pkt->stream_index];
        const auto kind = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? ReplayPacket::Stream::Video
                                                                          : ReplayPacket::Stream::Audio;
        if (ReplayPacketRef p = ReplayPacket::make(kind, pkt.get(), st->time_base))
            source->packets.push_back(std::move(p));
        av_packet_unref(pkt.get());
    }
    return source->streams.video && source->streams.audio && !source->packets.empty();
}

} // namespace replaytest
