#include "recording/legacy/LegacyMuxer.h"

#include "capture/MediaSizes.h"
#include "recording/Mp4Streams.h"
#include "recording/RecordingLog.h"
#include "recording/WriteFailure.h"
#include "recording/legacy/ffmpegBSupport.h"

namespace legacy {

namespace {
constexpr const char* kTag = "LegacyMuxer";
} // namespace

FinishError muxAudioVideo(const char* audioPath, const char* videoPath, const char* outputPath, int* failureCode)
{
    ff::InputContextPtr videoIn;
    ff::InputContextPtr audioIn;
    ff::CodecContextPtr audioDecoder;
    ff::OutputContextPtr out;
    int audioIndex = -1;
    int result = 0;

    // Everything is released by the holders when the function returns.
    // Only the end of the audio input counts as success; an opening step that met the end of
    // its file has failed.
    auto fail = [](int code) { return code == AVERROR_EOF ? AVERROR_INVALIDDATA : code; };
    auto finish = [&](int code) {
        videoIn.reset();
        audioIn.reset();
        out.reset();
        if (failureCode)
            *failureCode = code == AVERROR_EOF ? 0 : code;
        if (code == AVERROR_EOF)
            return FinishError::None;
        qCDebug(lcRecording, "%s: Error occurred: %s", kTag, ffmpegBSupport::errorText(code));
        return FinishError::CopyFailed;
    };
    // A file whose index could not be written (the disk filled up at the end) plays nowhere:
    // the trailer's result decides, not only the end of the input.
    auto writeTrailer = [&](int readResult) {
        const int ret = av_write_trailer(out.get());
        if (ret < 0) {
            REC_LOG_FAIL(kTag, "av_write_trailer", ret);
            return ret;
        }
        return readResult;
    };

    {
        AVFormatContext* raw = nullptr;
        result = avformat_open_input(&raw, videoPath, nullptr, nullptr);
        if (result < 0) {
            qCDebug(lcRecording, "%s: Could not open video input file '%s'", kTag, videoPath);
            return finish(fail(result));
        }
        videoIn.reset(raw);
    }
    // The recording's own video file names every parameter the copy needs in its header; the
    // default five seconds of probing decoded about 150 pictures (a quarter of a second at
    // 1080p) to learn nothing more. One decoded picture gives the same stream parameters.
    videoIn->max_analyze_duration = AV_TIME_BASE / 10;
    result = avformat_find_stream_info(videoIn.get(), nullptr);
    if (result < 0) {
        qCDebug(lcRecording, "%s: Failed to retrieve video input stream information", kTag);
        return finish(fail(result));
    }

    result = ffmpegBSupport::openAudioInput(audioPath, audioIn, audioDecoder, &audioIndex);
    if (result < 0)
        return finish(fail(result));
    // The temporaries of a recording that a full disk or a crash cut short end in a packet
    // cut short too: copied, it would decode as garbage at the end of the file.
    videoIn->flags |= AVFMT_FLAG_DISCARD_CORRUPT;
    audioIn->flags |= AVFMT_FLAG_DISCARD_CORRUPT;

    {
        AVFormatContext* raw = nullptr;
        avformat_alloc_output_context2(&raw, nullptr, nullptr, outputPath);
        if (!raw) {
            qCDebug(lcRecording, "%s: Could not create output context for '%s'", kTag, outputPath);
            return finish(fail(AVERROR_UNKNOWN));
        }
        out.reset(raw);
    }

    const int videoIndex = av_find_best_stream(videoIn.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0) {
        qCDebug(lcRecording, "%s: Cannot find an video stream in the video input file", kTag);
        return finish(fail(videoIndex));
    }
    AVStream* videoSrc = videoIn->streams[videoIndex];
    AVStream* audioSrc = audioIn->streams[audioIndex];

    int error = 0;
    AVStream* videoOut = addCopyStream(out.get(), videoSrc, &error, kTag);
    if (!videoOut)
        return finish(fail(error));
    AVStream* audioOut = addCopyStream(out.get(), audioSrc, &error, kTag);
    if (!audioOut)
        return finish(fail(error));

    // The counting units of the renumbered timestamps below.
    const int sampleRate = audioDecoder->sample_rate > 0 ? audioDecoder->sample_rate : media::kSoundRate;
    const AVRational videoUnit = videoSrc->time_base;
    const AVRational audioUnit{1, sampleRate};
    audioOut->time_base = audioUnit;

    if (!(out->oformat->flags & AVFMT_NOFILE)) {
        result = avio_open(&out->pb, outputPath, AVIO_FLAG_WRITE);
        if (result < 0) {
            qCDebug(lcRecording, "%s: Could not open output file '%s'", kTag, outputPath);
            return finish(fail(result));
        }
    }

    result = avformat_write_header(out.get(), nullptr);
    if (result < 0) {
        qCDebug(lcRecording, "%s: Error occurred when opening output file", kTag);
        return finish(fail(result));
    }
    // The MP4 writer may have chosen finer time bases than the ones asked for; the packets are
    // numbered in the units above and converted to whatever it picked.

    ff::PacketPtr packet = ff::makePacket();
    if (!packet)
        return finish(fail(AVERROR(ENOMEM)));

    int64_t videoTs = 0;
    for (;;) {
        int ret = av_read_frame(videoIn.get(), packet.get());
        if (ret < 0)
            break;
        if (packet->stream_index != videoIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        // A picture keeps its place on the recording's clock: pictures the encoder never got
        // (the first ones of a recording, or ones dropped on a busy machine) leave a gap
        // instead of pulling every later picture ahead of the sound. Without gaps this is
        // 0, d, 2d, ... as before.
        const int64_t duration = packet->duration;
        int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (ts == AV_NOPTS_VALUE || ts < videoTs)
            ts = videoTs;
        packet->pts = packet->dts = ts;
        videoTs = ts + duration;
        packet->stream_index = 0;
        packet->pos = -1;
        av_packet_rescale_ts(packet.get(), videoUnit, videoOut->time_base);
        ret = av_write_frame(out.get(), packet.get());
        av_packet_unref(packet.get());
        if (ret < 0) {
            qCDebug(lcRecording, "%s: Error muxing packet", kTag);
            REC_LOG_FAIL(kTag, "av_write_frame (video)", ret);
            // The output's disk refuses the data: the file cannot be finished, and calling
            // it complete would let the temporaries be deleted.
            if (const int lasting = lastingWriteFailure(out.get(), ret)) {
                writeTrailer(lasting);
                return finish(lasting);
            }
            break;
        }
    }
    videoIn.reset();

    // Input packets count in 1/D; one AAC packet of N samples lasts N * D / R there.
    const int64_t inDen = audioSrc->time_base.num > 0 ? audioSrc->time_base.den / audioSrc->time_base.num : sampleRate;
    const int64_t factor = inDen / sampleRate > 0 ? inDen / sampleRate : 1;
    int64_t audioTs = 0;
    for (;;) {
        int ret = av_read_frame(audioIn.get(), packet.get());
        if (ret < 0) {
            result = writeTrailer(ret);
            break;
        }
        if (packet->stream_index != audioIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        const int64_t duration = packet->duration / factor;
        packet->pts = packet->dts = audioTs;
        audioTs += duration;
        packet->duration = duration;
        packet->stream_index = 1;
        packet->pos = -1;
        av_packet_rescale_ts(packet.get(), audioUnit, audioOut->time_base);
        ret = av_write_frame(out.get(), packet.get());
        av_packet_unref(packet.get());
        if (ret < 0) {
            qCDebug(lcRecording, "%s: Error muxing packet", kTag);
            REC_LOG_FAIL(kTag, "av_write_frame (audio)", ret);
            writeTrailer(ret);
            result = ret;
            break;
        }
    }

    return finish(result);
}

} // namespace legacy
