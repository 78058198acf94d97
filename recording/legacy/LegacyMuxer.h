// An earlier version's recording came in pieces: the pictures in a fragmented temp.mp4, the
// console sound in temp.aac. This copies the video stream of one file and the audio stream of
// another into a new MP4 (stream 0 video, stream 1 audio) without re-encoding. Only the legacy
// recovery calls it; blocking, on the caller's thread; a call owns what it opens.
#pragma once

#include "recording/RecordingErrors.h"

namespace legacy {

// None when the whole audio input was copied and the file was finished, CopyFailed otherwise;
// then failureCode, when given, receives the FFmpeg code of the failing call (for example
// AVERROR(ENOSPC) when the output's disk is full). Video timestamps are renumbered from 0 by
// packet durations in the video input's time base, audio ones from 0 in samples.
FinishError muxAudioVideo(const char* audioPath, const char* videoPath, const char* outputPath,
                          int* failureCode = nullptr);

} // namespace legacy
