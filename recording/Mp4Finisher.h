// The stop's last step: the recording's fragmented temp.mp4 made into the regular MP4 the user
// sees (ffmpegAVMuxer::copyToRegularMp4). Blocking, on the caller's thread: the encode thread at
// the stop, the recovery of an interrupted recording at the next start. Nothing is shared
// between calls.
#pragma once

#include "recording/RecordingErrors.h"

#include <QString>

namespace Mp4Finisher {

struct Result {
    FinishError error = FinishError::Pending;
    int failureCode = 0; // the FFmpeg code of the failing call (CopyFailed)
    int finishMs = -1;   // how long the copy took
};

// Makes finalPath from tempPath. On failure nothing is left at finalPath and tempPath is kept.
Result finish(const QString& tempPath, const QString& finalPath);

} // namespace Mp4Finisher
