// Audio and video muxer: copies the video stream of one file and the audio stream of another
// into a new MP4 (stream 0 video, stream 1 audio) without re-encoding. Encode thread.
#pragma once

namespace ffmpegAVMuxer {

// 0 when the whole audio input was copied and the file was finished, -12 otherwise; then
// failureCode, when given, receives the FFmpeg code of the failing call (for example
// AVERROR(ENOSPC) when the output's disk is full). Video timestamps are renumbered from 0 by
// packet durations in the video input's time base, audio ones from 0 in samples.
int muxAudioVideo(const char* audioPath, const char* videoPath, const char* outputPath,
                  int* failureCode = nullptr);

} // namespace ffmpegAVMuxer
