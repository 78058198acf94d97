// The process-wide gain of the console sound in recordings: set from the main thread (the
// volume slider and mute, through EncodeThread::setVolume), read on the encode thread for every
// sound block. A single atomic; any thread.
#pragma once

// Stores the gain, never below 0.01 (a muted console stays faintly in the file).
void setRecordingGain(float gain);
float recordingGain();
