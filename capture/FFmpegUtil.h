// Ownership of FFmpeg objects: one deleter template and an alias per object kind, plus the
// error-text helper every component uses when it logs a failed call. Any thread.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QString>
#include <QtGlobal>
#include <memory>

namespace ff {

template <typename T> struct Deleter;

template <> struct Deleter<AVFrame> {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
template <> struct Deleter<AVPacket> {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
template <> struct Deleter<AVCodecContext> {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
template <> struct Deleter<SwsContext> {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
template <> struct Deleter<SwrContext> {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
template <> struct Deleter<AVFilterGraph> {
    void operator()(AVFilterGraph* p) const { avfilter_graph_free(&p); }
};
template <> struct Deleter<AVDictionary> {
    void operator()(AVDictionary* p) const { av_dict_free(&p); }
};
template <> struct Deleter<AVCodecParameters> {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};

// Input and output format contexts share a type but not a release call.
struct InputDeleter {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct OutputDeleter {
    void operator()(AVFormatContext* p) const
    {
        if (!p)
            return;
        if (p->oformat && !(p->oformat->flags & AVFMT_NOFILE) && p->pb)
            avio_closep(&p->pb);
        avformat_free_context(p);
    }
};

template <typename T> using Ptr = std::unique_ptr<T, Deleter<T>>;
using FramePtr = Ptr<AVFrame>;
using PacketPtr = Ptr<AVPacket>;
using CodecContextPtr = Ptr<AVCodecContext>;
using SwsContextPtr = Ptr<SwsContext>;
using SwrContextPtr = Ptr<SwrContext>;
using FilterGraphPtr = Ptr<AVFilterGraph>;
using DictionaryPtr = Ptr<AVDictionary>;
using CodecParametersPtr = Ptr<AVCodecParameters>;
using InputContextPtr = std::unique_ptr<AVFormatContext, InputDeleter>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;

inline FramePtr makeFrame() { return FramePtr(av_frame_alloc()); }
inline PacketPtr makePacket() { return PacketPtr(av_packet_alloc()); }

// The text FFmpeg gives for an error code, for log lines.
inline QString errorText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

// True for the two codes that mean "no more now" or "no more ever": flow, not failure.
inline bool isFlow(int code) { return code == AVERROR(EAGAIN) || code == AVERROR_EOF; }

} // namespace ff

// One log line for a failed FFmpeg call: the tag, the call, the error text and the code.
#define FF_LOG_FAIL(tag, call, code) \
    qDebug("%s: %s failed: %s (%d)", tag, call, qPrintable(ff::errorText(code)), (code))
