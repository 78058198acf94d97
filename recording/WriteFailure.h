// Telling a file system's refusal apart from the other results of an FFmpeg write: the
// recording stops on the first, it goes on after the others. Pure functions, any thread.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cerrno>

#ifndef EDQUOT // Windows' C library has no quota error: a quota reads as a full disk there
#define EDQUOT ENOSPC
#endif

// Whether an FFmpeg result means the file system takes no more data: full, read-only, no
// permission, over a size limit, or an I/O error. Flow results and codec errors are not.
inline bool isLastingWriteError(int code)
{
    for (int e : {ENOSPC, EDQUOT, EFBIG, EROFS, EIO, EACCES, EPERM})
        if (code == AVERROR(e))
            return true;
    return false;
}

// The lasting failure behind a write's result ret into ctx's file, or 0. The I/O context
// keeps its first error: once it is set every later write into that file is lost too.
inline int lastingWriteFailure(const AVFormatContext* ctx, int ret)
{
    if (ret < 0 && isLastingWriteError(ret))
        return ret;
    if (ctx && ctx->pb && ctx->pb->error < 0)
        return ctx->pb->error;
    return 0;
}
