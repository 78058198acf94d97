// Recovery of an earlier version's interrupted recording, whose temporary folder holds the
// pictures in temp.mp4, the console sound in temp.aac and the microphone in temp.wav (no
// recording writes that layout any more). Called by RecordingRecovery only, on its thread;
// blocking.
#pragma once

#include "recording/RecordingErrors.h"

#include <QString>

namespace legacy {

// Whether the temporary folder holds that layout (a temp.aac with content).
bool oldLayoutLeft();

// Makes target from the pieces: the microphone mixed into the console sound when temp.wav is
// a readable WAV file, else the console sound alone. On failure nothing is left at target and
// the pieces are kept.
FinishError recoverOldLayout(const QString& target);

} // namespace legacy
