// The microphone's samples in the mix's format: any rate, channel count and sample format the
// input offers, converted (FFmpeg's resampler, as amix's own conversion) to interleaved 16-bit
// stereo at 44100 Hz. One per opened input, used on the thread that reads it.
#pragma once

#include "capture/FFmpegUtil.h"

#include <cstdint>
#include <vector>

class MicConverter {
public:
    // False (after logging) when that input cannot be converted.
    bool open(int rate, int channels, AVSampleFormat format);
    // frames of interleaved input -> out (replaced): the converted frames, 16-bit stereo 44.1 kHz.
    // Returns the number of frames in out, or a negative FFmpeg code.
    int convert(const uint8_t* input, int frames, std::vector<int16_t>& out);
    int bytesPerFrame() const { return m_bytesPerFrame; }

private:
    ff::SwrContextPtr m_swr; // null: the input is already in the mix's format
    int m_bytesPerFrame = 0;
};
