// FFmpeg over I/O of the caller's own: one owner for a custom AVIO context and its buffer, the
// opening of an input over one, and the seek arithmetic every such reader or writer shares.
// Any thread; a context and what its callbacks reach belong to the caller.
#pragma once

#include "capture/FFmpegUtil.h"

#include <memory>

namespace ff {

struct IoDeleter {
    void operator()(AVIOContext* io) const
    {
        if (!io)
            return;
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
using IoContextPtr = std::unique_ptr<AVIOContext, IoDeleter>;

using IoRead = int (*)(void* opaque, uint8_t* buffer, int size);
using IoWrite = int (*)(void* opaque, uint8_t* buffer, int size);
using IoSeek = int64_t (*)(void* opaque, int64_t offset, int whence);

// A context of bufferBytes over the callbacks (a writer when write is given); null when out of
// memory.
inline IoContextPtr makeIo(int bufferBytes, void* opaque, IoRead read, IoWrite write, IoSeek seek)
{
    auto* buffer = static_cast<uint8_t*>(av_malloc(size_t(bufferBytes)));
    if (!buffer)
        return nullptr;
    IoContextPtr io(avio_alloc_context(buffer, bufferBytes, write ? 1 : 0, opaque, read, write, seek));
    if (!io)
        av_free(buffer);
    return io;
}

// Opens an input read through io (which must outlive it; the input never closes it). name is
// only for the log and the format's guess.
inline int openInput(AVIOContext* io, const char* name, InputContextPtr& input)
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return AVERROR(ENOMEM);
    raw->pb = io;
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    const int ret = avformat_open_input(&raw, name, nullptr, nullptr);
    if (ret < 0)
        return ret; // raw was freed by the call
    input.reset(raw);
    return 0;
}

// A seek callback's answer for a stream of size bytes standing at pos: the size for
// AVSEEK_SIZE, else the new position, or -1 when it lies outside [0, limit] (limit < 0: no
// upper bound).
inline int64_t seekTarget(int64_t pos, int64_t size, int64_t offset, int whence, int64_t limit)
{
    if (whence == AVSEEK_SIZE)
        return size;
    whence &= ~AVSEEK_FORCE;
    const int64_t to = (whence == SEEK_CUR ? pos : whence == SEEK_END ? size : 0) + offset;
    if (to < 0 || (limit >= 0 && to > limit))
        return -1;
    return to;
}

} // namespace ff
