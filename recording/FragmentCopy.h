// The recording's fragmented temp.mp4 made into a regular MP4 by moving its sample data as
// bytes: the fragments' indexes are read from their moof boxes, FFmpeg's MP4 writer builds the
// regular index from them (packets without data), and the sample bytes go from the input's
// media data boxes to the output's one in large writes. Encode thread (or the recovery at
// start), blocking; used by ffmpegAVMuxer::copyToRegularMp4, which falls back to a stream copy.
#pragma once

namespace FragmentCopy {

enum class Outcome {
    Done,        // the output is finished
    Unsupported, // the input holds something this copy does not know; nothing was kept
    Failed,      // a read or write failed; failureCode holds the FFmpeg code
};

// The whole fragments of inputPath (a crash's file is cut inside its last one) into a regular
// MP4 at outputPath.
Outcome copy(const char* inputPath, const char* outputPath, int* failureCode);

} // namespace FragmentCopy
