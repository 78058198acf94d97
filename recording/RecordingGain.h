// The process-wide gain of the console sound in recordings: set from the main thread (the
// volume slider and mute, through EncodeThread::setVolume), read when a recording is made
// (EncodeThread keeps it for the whole recording). A single atomic; any thread.
#pragma once

// Stores the gain, never below 0.01 (a muted console stays faintly in the file).
void setRecordingGain(float gain);
float recordingGain();
