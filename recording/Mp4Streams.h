// A stream copy's output stream: the input stream's parameters, time base and metadata, no
// codec tag (the output's muxer picks its own). Any thread; the stream belongs to out.
#pragma once

#include "recording/RecordingLog.h"

// Null after logging on failure, with *error set to the FFmpeg code.
inline AVStream* addCopyStream(AVFormatContext* out, const AVStream* in, int* error, const char* tag)
{
    AVStream* st = avformat_new_stream(out, nullptr);
    if (!st) {
        qCDebug(lcRecording, "%s: Failed allocating output stream", tag);
        *error = AVERROR(ENOMEM);
        return nullptr;
    }
    const int ret = avcodec_parameters_copy(st->codecpar, in->codecpar);
    if (ret < 0) {
        qCDebug(lcRecording, "%s: Failed to copy codec parameters", tag);
        *error = ret;
        return nullptr;
    }
    st->codecpar->codec_tag = 0;
    st->time_base = in->time_base;
    st->avg_frame_rate = in->avg_frame_rate;
    av_dict_copy(&st->metadata, in->metadata, 0);
    return st;
}
