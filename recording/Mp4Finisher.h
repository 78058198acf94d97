// The stop's last step: the recording's fragmented temp.mp4 made into the regular MP4 the user
// sees. The file is written under a hidden name beside its final one (partPath), synced, and
// renamed into place, so that the export folder never shows half a file. Blocking, on the
// caller's thread: the encode thread at the stop, the recovery of an interrupted recording at
// the next start. Nothing is shared between calls.
#pragma once

#include "recording/RecordingErrors.h"

#include <QString>

namespace Mp4Finisher {

struct Result {
    FinishError error = FinishError::Pending;
    int failureCode = 0; // the FFmpeg code of the failing call (CopyFailed)
    int finishMs = -1;   // how long the copy took
};

// Makes finalPath from tempPath: first cuts off a last fragment that a crash or a full disk
// left cut (cutToWholeFragments). On failure nothing is left at finalPath or its partPath, and
// tempPath is kept.
Result finish(const QString& tempPath, const QString& finalPath);

// ".<name>.part" beside finalPath: where finish writes before the rename.
QString partPath(const QString& finalPath);
// Puts the finished part file in place: synced, renamed to finalPath, the folder synced. 0 or
// the FFmpeg code of the failed step; on failure the part file is removed.
int putInPlace(const QString& part, const QString& finalPath);

// Drops what follows tempPath's last whole fragment, so that even the file itself opens. False
// when it could not be shortened.
bool cutToWholeFragments(const QString& tempPath);

// Whether finalPath already holds the whole of tempPath's recording: a file that opens with
// the same streams, each with the packet count and, within one packet, the duration of
// tempPath's whole fragments.
bool holdsRecording(const QString& finalPath, const QString& tempPath);

} // namespace Mp4Finisher
