// Audio mixer: mixes two audio files into one AAC file with the "amix" filter, at the first
// input's channel layout, sample rate and bit rate. Only the legacy recovery of an interrupted
// recording calls it (an earlier version's temp.aac with its temp.wav; recordings mix the
// microphone live), on the thread that runs the recovery; blocking, one call at a time. The
// FFmpeg objects of a call are its own and freed before it returns.
#pragma once

#include "recording/RecordingErrors.h"

namespace ffmpegAMixer {

// None on success; OutOfMemory when a step ran out of memory; CopyFailed when a step failed
// otherwise.
FinishError mixAudio(const char* firstPath, const char* secondPath, const char* outputPath);

} // namespace ffmpegAMixer
