// Helpers of the recording tests: synthetic pictures and tones in the capture hand-off
// format, small file writers, and read-back of real files through FFmpeg (streams, packets,
// decoded sound, tone levels by Goertzel). Test thread only.
#pragma once

#include "capture/FFmpegUtil.h"
#include "recording/legacy/ffmpegBSupport.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rt {

// Packed YUV420P with a bar that moves with the index and a counter-dependent shade.
inline std::vector<uint8_t> makePicture(int width, int height, int index, int shade = -1)
{
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    std::vector<uint8_t> yuv(size_t(width) * height + 2 * size_t(cw) * ch);
    const int bar = (index * 16) % width;
    const uint8_t base = shade >= 0 ? uint8_t(shade) : uint8_t(40 + (index * 7) % 160);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = yuv.data() + size_t(y) * width;
        for (int x = 0; x < width; ++x)
            row[x] = (x >= bar && x < bar + 64) ? 235 : uint8_t(base + ((x + y) & 15));
    }
    std::memset(yuv.data() + size_t(width) * height, 128, 2 * size_t(cw) * ch);
    return yuv;
}

// Interleaved 16-bit stereo at the rate, a sine of the frequency and peak amplitude (0..1),
// continuing from sample index start.
inline std::vector<uint8_t> makeTone(double freqHz, double amplitude, int64_t start, int frames,
                                     int rate = 44100, int channels = 2)
{
    std::vector<uint8_t> out(size_t(frames) * channels * 2);
    auto* s = reinterpret_cast<int16_t*>(out.data());
    for (int i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * M_PI * freqHz * double(start + i) / rate);
        const auto sample = int16_t(std::lround(v * 32767.0));
        for (int c = 0; c < channels; ++c)
            s[i * channels + c] = qToLittleEndian(sample);
    }
    return out;
}

inline void put32(QByteArray& b, quint32 v) { v = qToLittleEndian(v); b.append(reinterpret_cast<const char*>(&v), 4); }
inline void put16(QByteArray& b, quint16 v) { v = qToLittleEndian(v); b.append(reinterpret_cast<const char*>(&v), 2); }

// A PCM WAV file: 16-bit, the channel count and rate given, the tone for seconds (0 = header
// only).
inline bool writeWav(const QString& path, int rate, int channels, double freqHz, double seconds,
                     double amplitude = 0.5)
{
    const std::vector<uint8_t> pcm = makeTone(freqHz, amplitude, 0, int(rate * seconds), rate, channels);
    QByteArray b;
    b.append("RIFF");
    put32(b, quint32(36 + pcm.size()));
    b.append("WAVEfmt ");
    put32(b, 16);
    put16(b, 1);
    put16(b, quint16(channels));
    put32(b, quint32(rate));
    put32(b, quint32(rate * channels * 2));
    put16(b, quint16(channels * 2));
    put16(b, 16);
    b.append("data");
    put32(b, quint32(pcm.size()));
    b.append(reinterpret_cast<const char*>(pcm.data()), int(pcm.size()));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

// An AAC file (container from the name) of a tone, through the codec utilities.
inline int writeAacTone(const QString& path, int rate, int channels, double freqHz, double seconds,
                        double amplitude = 0.5)
{
    ff::OutputContextPtr out;
    ff::CodecContextPtr enc;
    const QByteArray p = path.toUtf8();
    int ret = ffmpegBSupport::openAacOutput(p.constData(), out, enc, channels, rate, 128000);
    if (ret < 0)
        return ret;
    const int total = int(rate * seconds);
    int64_t pts = 0;
    ff::FramePtr frame = ff::makeFrame();
    for (int done = 0; done < total;) {
        const int n = std::min(enc->frame_size, total - done);
        frame->nb_samples = n;
        frame->format = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        frame->sample_rate = rate;
        av_frame_get_buffer(frame.get(), 0);
        for (int c = 0; c < channels; ++c) {
            auto* d = reinterpret_cast<float*>(frame->data[c]);
            for (int i = 0; i < n; ++i)
                d[i] = float(amplitude * std::sin(2 * M_PI * freqHz * double(done + i) / rate));
        }
        ret = ffmpegBSupport::encodeAudioFrame(out.get(), enc.get(), frame.get(), &pts);
        av_frame_unref(frame.get());
        if (ret < 0)
            return ret;
        done += n;
    }
    ffmpegBSupport::encodeAudioFrame(out.get(), enc.get(), nullptr, &pts);
    return av_write_trailer(out.get());
}

struct Decoded {
    int sampleRate = 0;
    int channels = 0;
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::vector<float> mono; // channels averaged
    int result = 0;
};

// Decodes the file's audio to mono float at its own rate.
inline Decoded decodeAudio(const QString& path)
{
    Decoded d;
    ff::InputContextPtr in;
    ff::CodecContextPtr dec;
    const QByteArray p = path.toUtf8();
    int index = -1;
    d.result = ffmpegBSupport::openAudioInput(p.constData(), in, dec, &index);
    if (d.result < 0)
        return d;
    d.sampleRate = dec->sample_rate;
    d.channels = dec->ch_layout.nb_channels;
    d.codec = dec->codec_id;
    ff::FramePtr frame = ff::makeFrame();
    ff::SwrContextPtr swr;
    for (;;) {
        const int ret = ffmpegBSupport::decodeAudioFrame(in.get(), dec.get(), frame.get(), index);
        if (ret < 0) {
            d.result = ret == AVERROR_EOF ? 0 : ret;
            break;
        }
        if (!swr) {
            // Same layout, interleaved float: the channels are averaged here, not remixed.
            SwrContext* s = nullptr;
            swr_alloc_set_opts2(&s, &frame->ch_layout, AV_SAMPLE_FMT_FLT, frame->sample_rate,
                                &frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate,
                                0, nullptr);
            swr.reset(s);
            swr_init(s);
        }
        const int ch = frame->ch_layout.nb_channels;
        std::vector<float> inter(size_t(frame->nb_samples + 64) * ch);
        auto* outp = reinterpret_cast<uint8_t*>(inter.data());
        const int got = swr_convert(swr.get(), &outp, frame->nb_samples + 64,
                                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        for (int i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < ch; ++c)
                sum += inter[size_t(i) * ch + c];
            d.mono.push_back(sum / ch);
        }
        av_frame_unref(frame.get());
    }
    return d;
}

// Peak amplitude of the frequency in samples [from, from + count).
inline double goertzel(const std::vector<float>& x, int rate, double freqHz, size_t from = 0,
                       size_t count = 0)
{
    if (count == 0 || from + count > x.size())
        count = from < x.size() ? x.size() - from : 0;
    if (count == 0)
        return 0;
    const double w = 2 * M_PI * freqHz / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s0 = x[from + i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(count);
}

struct PacketInfo {
    int stream;
    int64_t pts;
    int64_t dts;
    int64_t duration;
    bool key;
    int64_t pos; // byte position in the file
};

struct Probe {
    int result = 0;
    std::vector<AVMediaType> types;
    std::vector<AVCodecID> codecs;
    std::vector<AVRational> timeBases;
    std::vector<AVRational> frameRates;
    int width = 0, height = 0, profile = -1, sampleRate = 0, channels = 0;
    QString format;
    std::vector<PacketInfo> packets;
    int decodeErrors = 0;
    int videoFramesDecoded = 0;
    int audioFramesDecoded = 0;
    int bFrames = 0;
    std::vector<std::vector<uint8_t>> lumaRows; // one middle row of luma per decoded picture
    std::vector<double> lumaMeans;              // mean luma of each decoded picture
};

// Opens the file again, lists its streams and every packet, and decodes every packet.
inline Probe probe(const QString& path, bool decode = true)
{
    Probe pr;
    AVFormatContext* raw = nullptr;
    const QByteArray p = path.toUtf8();
    pr.result = avformat_open_input(&raw, p.constData(), nullptr, nullptr);
    if (pr.result < 0)
        return pr;
    ff::InputContextPtr in(raw);
    pr.result = avformat_find_stream_info(in.get(), nullptr);
    if (pr.result < 0)
        return pr;
    pr.format = QString::fromLatin1(in->iformat->name);
    std::vector<ff::CodecContextPtr> decs;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* st = in->streams[i];
        pr.types.push_back(st->codecpar->codec_type);
        pr.codecs.push_back(st->codecpar->codec_id);
        pr.timeBases.push_back(st->time_base);
        pr.frameRates.push_back(st->avg_frame_rate);
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            pr.width = st->codecpar->width;
            pr.height = st->codecpar->height;
            pr.profile = st->codecpar->profile;
        } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            pr.sampleRate = st->codecpar->sample_rate;
            pr.channels = st->codecpar->ch_layout.nb_channels;
        }
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        ff::CodecContextPtr dec(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (dec) {
            avcodec_parameters_to_context(dec.get(), st->codecpar);
            dec->pkt_timebase = st->time_base;
            if (avcodec_open2(dec.get(), codec, nullptr) < 0)
                dec.reset();
        }
        decs.push_back(std::move(dec));
    }
    ff::PacketPtr pkt = ff::makePacket();
    ff::FramePtr frame = ff::makeFrame();
    auto drain = [&](AVCodecContext* dec, AVMediaType type) {
        while (avcodec_receive_frame(dec, frame.get()) >= 0) {
            if (type == AVMEDIA_TYPE_VIDEO) {
                ++pr.videoFramesDecoded;
                if (frame->pict_type == AV_PICTURE_TYPE_B)
                    ++pr.bFrames;
                const uint8_t* row = frame->data[0] + frame->linesize[0] * (frame->height / 2);
                pr.lumaRows.emplace_back(row, row + frame->width);
                double sum = 0;
                for (int y = 0; y < frame->height; y += 8)
                    for (int x = 0; x < frame->width; x += 8)
                        sum += frame->data[0][y * frame->linesize[0] + x];
                pr.lumaMeans.push_back(sum / (((frame->height + 7) / 8) * ((frame->width + 7) / 8)));
            } else {
                ++pr.audioFramesDecoded;
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        const int s = pkt->stream_index;
        pr.packets.push_back({s, pkt->pts, pkt->dts, pkt->duration, (pkt->flags & AV_PKT_FLAG_KEY) != 0, pkt->pos});
        if (decode && decs[s]) {
            if (avcodec_send_packet(decs[s].get(), pkt.get()) < 0)
                ++pr.decodeErrors;
            drain(decs[s].get(), pr.types[s]);
        }
        av_packet_unref(pkt.get());
    }
    if (decode)
        for (size_t s = 0; s < decs.size(); ++s)
            if (decs[s]) {
                avcodec_send_packet(decs[s].get(), nullptr);
                drain(decs[s].get(), pr.types[s]);
            }
    return pr;
}

inline std::vector<PacketInfo> packetsOf(const Probe& pr, int stream)
{
    std::vector<PacketInfo> out;
    for (const PacketInfo& p : pr.packets)
        if (p.stream == stream)
            out.push_back(p);
    return out;
}

// How far one stream runs ahead of the other in the order the packets lie in the file, in
// media time: at each packet, its start against the end of what the other stream has had
// so far. What a player reading the file front to back must read ahead to have both streams at
// one time. A stretch one stream leaves empty (pictures an encoder on busy cores dropped) is
// covered by that stream's packet before it and counts nothing.
inline double longestRunSeconds(const Probe& pr)
{
    std::vector<PacketInfo> byPos = pr.packets;
    std::stable_sort(byPos.begin(), byPos.end(), [](const PacketInfo& a, const PacketInfo& b) { return a.pos < b.pos; });
    if (byPos.empty())
        return 0;
    const auto startOf = [&pr](const PacketInfo& p) { return av_q2d(pr.timeBases[size_t(p.stream)]) * double(p.dts); };
    double fileStart = startOf(byPos.front());
    for (const PacketInfo& p : byPos)
        fileStart = std::min(fileStart, startOf(p));
    std::vector<double> coveredUntil(pr.timeBases.size(), fileStart);
    std::vector<bool> present(pr.timeBases.size(), false);
    for (const PacketInfo& p : byPos)
        present[size_t(p.stream)] = true;
    double longest = 0;
    for (const PacketInfo& p : byPos) {
        const double start = startOf(p);
        for (size_t other = 0; other < coveredUntil.size(); ++other)
            if (int(other) != p.stream && present[other])
                longest = std::max(longest, start - coveredUntil[other]);
        const double end = start + av_q2d(pr.timeBases[size_t(p.stream)]) * double(p.duration);
        coveredUntil[size_t(p.stream)] = std::max(coveredUntil[size_t(p.stream)], end);
    }
    return longest;
}

// Whether the file holds a movie fragment box (a fragmented MP4).
inline bool hasFragments(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("moof");
}

} // namespace rt
