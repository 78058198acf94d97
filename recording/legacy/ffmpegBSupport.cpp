/*
 * Wraps libavformat and libavcodec for audio: opening a file for decoding, creating an AAC file,
 * and moving one frame at a time through a decoder or an encoder. Both open functions build
 * everything in local holders and hand it over at the very end, so a caller gets a complete set or
 * empty holders. Decoding reads packets only when the decoder has no frame ready, while encoding
 * writes out whatever packets a frame releases. An output is finished by encoding a null frame and
 * then writing the trailer, which is left to the caller.
 */
#include "recording/legacy/ffmpegBSupport.h"

#include "recording/RecordingLog.h"

#include <cstring>

namespace ffmpegBSupport {

namespace {
constexpr const char* kTag = "ffmpegBSupport";
}

const char* errorText(int code)
{
    // One buffer per thread instead of one per process: a second post-processing thread
    // could otherwise overwrite a text while it is being logged.
    thread_local char buffer[255];
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

int openAudioInput(const char* path, ff::InputContextPtr& input, ff::CodecContextPtr& decoder,
                   int* streamIndex)
{
    // Emptied first, so that after a failure the caller does not go on with a file from an earlier
    // call.
    input.reset();
    decoder.reset();

    AVFormatContext* raw = nullptr;
    // On failure avformat_open_input frees the context itself and leaves raw null, which is why
    // the holder takes it only after the check.
    int ret = avformat_open_input(&raw, path, nullptr, nullptr);
    if (ret < 0) {
        qCDebug(lcRecording, "%s: Could not open input file '%s' (error '%s')", kTag, path, errorText(ret));
        return ret;
    }
    ff::InputContextPtr in(raw);

    // Raw AAC has no file header describing the stream, so some packets are read ahead to learn
    // its rate and channels. They are buffered, and av_read_frame still returns them later.
    ret = avformat_find_stream_info(in.get(), nullptr);
    if (ret < 0) {
        qCDebug(lcRecording, "%s: Could not open find stream info (error '%s')", kTag, errorText(ret));
        return ret;
    }

    const AVCodec* codec = nullptr;
    // The result is either a stream index or a negative error. Because a codec is asked for, a
    // stream without an available decoder is not chosen.
    ret = av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (ret < 0) {
        qCDebug(lcRecording, "%s: Cannot find an audio stream in the input file (error '%s')", kTag,
               errorText(ret));
        return ret;
    }
    const int index = ret;
    // Written before the decoder is opened, so it can be set even though the call fails later.
    if (streamIndex)
        *streamIndex = index;

    ff::CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec) {
        qCDebug(lcRecording, "%s: Could not allocate input codec context", kTag);
        return AVERROR(ENOMEM);
    }
    ret = avcodec_parameters_to_context(dec.get(), in->streams[index]->codecpar);
    if (ret < 0) {
        qCDebug(lcRecording, "%s: Could not open input codec (error '%s')", kTag, errorText(ret));
        return ret;
    }
    // Codec parameters carry no time base, so the decoder is told separately which unit the
    // packets' timestamps are in.
    dec->pkt_timebase = in->streams[index]->time_base;

    ret = avcodec_open2(dec.get(), codec, nullptr);
    if (ret < 0) {
        qCDebug(lcRecording, "%s: Could not open input codec (error '%s')", kTag, errorText(ret));
        return ret;
    }

    input = std::move(in);
    decoder = std::move(dec);
    return 0;
}

// The order is fixed by what each step reads: the container's flags before the encoder opens, the
// opened encoder before the stream parameters, and those before the header.
int openAacOutput(const char* path, ff::OutputContextPtr& output, ff::CodecContextPtr& encoder,
                  int channels, int sampleRate, int64_t bitRateBps)
{
    output.reset();
    encoder.reset();

    AVIOContext* pb = nullptr;
    // Creates the file, or empties an existing one, before anything else is checked, so a later
    // failure leaves a file at path.
    int ret = avio_open(&pb, path, AVIO_FLAG_WRITE);
    if (ret < 0) {
        qCDebug(lcRecording, "%s: Could not open output file '%s' (error '%s')", kTag, path, errorText(ret));
        return ret;
    }

    ff::OutputContextPtr out(avformat_alloc_context());
    if (!out) {
        qCDebug(lcRecording, "%s: Could not allocate output format context", kTag);
        avio_closep(&pb);
        return AVERROR(ENOMEM);
    }
    out->pb = pb;

    // From here on the file belongs to the context: the holder closes it on every return.
    out->oformat = av_guess_format(nullptr, path, nullptr);
    if (!out->oformat) {
        qCDebug(lcRecording, "%s: Could not find output file format", kTag);
        // avio_closep also sets the pointer to null, so the holder finds nothing to close a second
        // time.
        avio_closep(&out->pb);
        return AVERROR_EXIT;
    }

    av_freep(&out->url);
    // The context frees its url with FFmpeg's allocator, so the string has to be a copy made by
    // that allocator.
    out->url = av_strdup(path);
    if (!out->url)
        return AVERROR(ENOMEM);

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        qCDebug(lcRecording, "%s: Could not find an AAC encoder.", kTag);
        return AVERROR_EXIT;
    }

    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    if (!stream) {
        qCDebug(lcRecording, "%s: Could not create new stream", kTag);
        return AVERROR(ENOMEM);
    }

    ff::CodecContextPtr enc(avcodec_alloc_context3(codec));
    if (!enc) {
        qCDebug(lcRecording, "%s: Could not allocate output codec context", kTag);
        return AVERROR(ENOMEM);
    }

    // Only the channel count is known here, so the layout is the default one for it: 1 gives mono,
    // 2 gives stereo.
    av_channel_layout_default(&enc->ch_layout, channels);
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // Lets an AAC encoder that is marked experimental open; avcodec_open2 would refuse it
    // otherwise.
    enc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    enc->sample_rate = sampleRate;
    enc->bit_rate = bitRateBps;
    // One tick is one sample, which is what lets encodeAudioFrame advance timestamps by sample
    // counts: at 48000 Hz a 1024-sample frame lasts 1024 ticks, about 21.3 ms.
    enc->time_base = AVRational{1, sampleRate};
    stream->time_base = enc->time_base;
    // Containers such as MP4 keep the codec configuration in their header instead of in the
    // packets. The encoder has to know this before it is opened.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    ret = avcodec_open2(enc.get(), codec, nullptr);
    if (ret < 0) {
        qCDebug(lcRecording, "%s: Could not open output codec (error '%s')", kTag, errorText(ret));
        return ret;
    }

    // Done after opening, because only then has the encoder filled in values such as its frame
    // size and extradata.
    ret = avcodec_parameters_from_context(stream->codecpar, enc.get());
    if (ret < 0) {
        qCDebug(lcRecording, "%s: Could not initialize output stream parameters", kTag);
        return ret;
    }

    ret = avformat_write_header(out.get(), nullptr);
    if (ret < 0) {
        qCDebug(lcRecording, "%s: Could not write output file header (error '%s')", kTag, errorText(ret));
        return ret;
    }

    output = std::move(out);
    encoder = std::move(enc);
    return 0;
}

int decodeAudioFrame(AVFormatContext* input, AVCodecContext* decoder, AVFrame* frame,
                     int streamIndex)
{
    ff::PacketPtr packet = ff::makePacket();
    if (!packet)
        return AVERROR(ENOMEM);

    // The decoder is asked first, since one packet can yield several frames and some may be left
    // from an earlier call. Only EAGAIN leads to the inner loop, which sends one packet, or the
    // end marker, and then comes back here.
    for (;;) {
        int ret = avcodec_receive_frame(decoder, frame);
        if (ret == 0 || ret == AVERROR_EOF)
            return ret;
        if (ret != AVERROR(EAGAIN)) {
            qCDebug(lcRecording, "%s: Cannot receive decoded data (error '%s')", kTag, errorText(ret));
            return ret;
        }

        for (;;) {
            ret = av_read_frame(input, packet.get());
            if (ret == AVERROR_EOF) {
                // A null packet starts draining: the decoder gives out the frames it still holds
                // and then answers AVERROR_EOF, which ends the outer loop.
                ret = avcodec_send_packet(decoder, nullptr);
                // A decoder already told about the end answers EOF again: not a failure.
                if (ret < 0 && ret != AVERROR_EOF) {
                    qCDebug(lcRecording, "%s: Could not feed decode data (error '%s')", kTag, errorText(ret));
                    return ret;
                }
                break;
            }
            if (ret < 0) {
                qCDebug(lcRecording, "%s: Could not read packet (error '%s')", kTag, errorText(ret));
                return ret;
            }
            if (streamIndex == -1 || packet->stream_index == streamIndex) {
                ret = avcodec_send_packet(decoder, packet.get());
                // The decoder keeps its own reference to the data, so the packet is released
                // whether or not it was accepted.
                av_packet_unref(packet.get());
                if (ret < 0) {
                    qCDebug(lcRecording, "%s: Could not feed decode data (error '%s')", kTag, errorText(ret));
                    return ret;
                }
                break;
            }
            av_packet_unref(packet.get());
        }
    }
}

int encodeAudioFrame(AVFormatContext* output, AVCodecContext* encoder, AVFrame* frame,
                     int64_t* ptsCounter)
{
    // Replaces any timestamp the frame came with, so the output has no gaps: frames of 1024, 1024
    // and 500 samples get 0, 1024 and 2048, and the counter ends at 2548.
    if (frame && ptsCounter) {
        frame->pts = *ptsCounter;
        *ptsCounter += frame->nb_samples;
    }

    int ret = avcodec_send_frame(encoder, frame);
    // Flushing an encoder that is already flushed answers AVERROR_EOF, which is accepted for a
    // null frame only.
    if (ret < 0 && !(frame == nullptr && ret == AVERROR_EOF)) {
        qCDebug(lcRecording, "%s: Could not feed encode data (error '%s')", kTag, errorText(ret));
        return ret;
    }

    ff::PacketPtr packet = ff::makePacket();
    if (!packet)
        return AVERROR(ENOMEM);
    // A frame may release no packet at all, and a flush may release several, so packets are taken
    // until the encoder has none ready.
    for (;;) {
        ret = avcodec_receive_packet(encoder, packet.get());
        if (ff::isFlow(ret))
            return 0;
        if (ret < 0) {
            qCDebug(lcRecording, "%s: Could not receive encoded data (error '%s')", kTag, errorText(ret));
            return ret;
        }
        // av_write_frame leaves the packet with its caller, hence the unref on success and failure
        // alike. With a single stream there is nothing to interleave.
        ret = av_write_frame(output, packet.get());
        av_packet_unref(packet.get());
        if (ret < 0) {
            qCDebug(lcRecording, "%s: Could not write packet (error '%s')", kTag, errorText(ret));
            return ret;
        }
    }
}

} // namespace ffmpegBSupport
