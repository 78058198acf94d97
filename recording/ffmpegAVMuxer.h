// Audio and video muxer: copies the video stream of one file and the audio stream of another
// into a new MP4 (stream 0 video, stream 1 audio) without re-encoding, and copies a recording's
// fragmented MP4 into a regular one. Blocking, on the caller's thread: the encode thread at a
// recording's stop (copyToRegularMp4), and the recovery of an interrupted recording wherever it
// runs (both functions). A call owns the FFmpeg objects it opens; calls share nothing.
#pragma once

namespace ffmpegAVMuxer {

// 0 when the whole audio input was copied and the file was finished, -12 otherwise; then
// failureCode, when given, receives the FFmpeg code of the failing call (for example
// AVERROR(ENOSPC) when the output's disk is full). Video timestamps are renumbered from 0 by
// packet durations in the video input's time base, audio ones from 0 in samples.
int muxAudioVideo(const char* audioPath, const char* videoPath, const char* outputPath,
                  int* failureCode = nullptr);

// Every stream of the fragmented MP4 at inputPath copied into a regular MP4 at outputPath: the
// recording's own fragments by moving their bytes (FragmentCopy), anything else packet by
// packet in file order (streamCopyToRegularMp4). A file cut short (a crash) gives what its
// whole fragments hold. 0 when the file was finished; otherwise -12 with failureCode, when
// given, set to the failing call's FFmpeg code. Any failed write is a failure; the caller
// removes the output.
int copyToRegularMp4(const char* inputPath, const char* outputPath, int* failureCode = nullptr);
// The same by FFmpeg's packet-by-packet stream copy alone.
int streamCopyToRegularMp4(const char* inputPath, const char* outputPath, int* failureCode = nullptr);

} // namespace ffmpegAVMuxer
