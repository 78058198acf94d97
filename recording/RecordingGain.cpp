/*
 * Keeps the gain in one atomic, 1.0 until first set, without an upper limit.
 */
#include "recording/RecordingGain.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<float> g_recordingGain{1.0f};
} // namespace

void setRecordingGain(float gain) { g_recordingGain.store(std::max(gain, 0.01f)); }

float recordingGain() { return g_recordingGain.load(); }
