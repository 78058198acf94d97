// The recording's fragmented MP4 copied into a regular one. Blocking, on the caller's thread:
// the encode thread at a recording's stop, and the recovery of an interrupted recording
// wherever it runs. A call owns the FFmpeg objects it opens; calls share nothing.
#pragma once

#include "recording/RecordingErrors.h"

namespace ffmpegAVMuxer {

// Every stream of the fragmented MP4 at inputPath copied into a regular MP4 at outputPath: the
// recording's own fragments by moving their bytes (FragmentCopy), anything else packet by
// packet in file order (streamCopyToRegularMp4). A file cut short (a crash) gives what its
// whole fragments hold. None when the file was finished; otherwise CopyFailed with
// failureCode, when given, set to the failing call's FFmpeg code. Any failed write is a
// failure; the caller removes the output.
FinishError copyToRegularMp4(const char* inputPath, const char* outputPath, int* failureCode = nullptr);
// The same by FFmpeg's packet-by-packet stream copy alone.
FinishError streamCopyToRegularMp4(const char* inputPath, const char* outputPath, int* failureCode = nullptr);

} // namespace ffmpegAVMuxer
