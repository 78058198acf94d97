// The simulated dongle's pictures and sound, made by this code at run time: a cycle of MJPEG
// pictures per mode (encoded once on first use, then shared process-wide) and the 48 kHz tone
// with its once-a-second beep. Thread-safe.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

constexpr int kSampleRate = 48000;
constexpr int kPacketFrames = 2400;    // 50 ms
constexpr int kToneAmplitude = 3000;   // quiet 440 Hz
constexpr int kBeepAmplitude = 12000;  // 1 kHz, the first 100 ms of every second
constexpr int kBeepFrames = 4800;

// The encoded picture number index (from 0) of a stream of width x height at fps; it repeats
// every two seconds. Every fps-th picture (each whole second) is the white flash.
std::vector<uint8_t> encodedPicture(int width, int height, int fps, int64_t index);

// One 50 ms packet of interleaved 16-bit stereo: packet number index from 0.
void soundPacket(int64_t index, int16_t* samples);

// A JPEG that does not decode: the picture's header survives, its data is gone.
std::vector<uint8_t> damaged(const std::vector<uint8_t>& jpeg);

} // namespace sim
