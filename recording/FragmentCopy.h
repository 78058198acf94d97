// The recording's fragmented temp.mp4 made into a regular MP4 by moving its sample data as
// bytes: the fragments' indexes are read from their moof boxes, FFmpeg's MP4 writer builds the
// regular index from them (packets without data), and the sample bytes go from the input's
// media data boxes to the output's one in large writes. Encode thread (or the recovery at
// start), blocking; used by ffmpegAVMuxer::copyToRegularMp4, which falls back to a stream copy.
#pragma once

#include <cstdint>

struct AVFormatContext;

namespace FragmentCopy {

enum class Outcome {
    Done,        // the output is finished
    Unsupported, // the input holds something this copy does not know; nothing was kept
    Failed,      // a read or write failed; failureCode holds the FFmpeg code
};

// in: the input opened by FFmpeg (its streams' parameters are copied, and its first packets
// read to check the index against; after this it must be opened anew); inputPath's first inputLength bytes are the whole boxes to copy (a crash's file is cut
// after its last whole media data box).
Outcome copy(AVFormatContext* in, const char* inputPath, int64_t inputLength, const char* outputPath,
             int* failureCode);

} // namespace FragmentCopy
