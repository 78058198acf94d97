// The packed yuv420p buffer the capture thread writes a picture into (exactly
// av_image_get_buffer_size bytes), followed by guard bytes a conversion must leave untouched,
// and the PSNR the picture tests compare planes by. Test thread only.
#pragma once

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

struct PackedPicture {
    static constexpr uint8_t kGuard = 0xA5;
    static constexpr int kGuardBytes = 64;

    std::vector<uint8_t> bytes;
    uint8_t* data[4] = {};
    int linesize[4] = {};
    int size = 0;

    PackedPicture(int width, int height)
    {
        size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
        bytes.assign(size_t(size + kGuardBytes), kGuard);
        av_image_fill_arrays(data, linesize, bytes.data(), AV_PIX_FMT_YUV420P, width, height, 1);
    }
    bool guardIntact() const
    {
        return std::all_of(bytes.begin() + size, bytes.end(), [](uint8_t b) { return b == kGuard; });
    }
    std::vector<uint8_t> picture() const { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + size); }
};

// Peak signal-to-noise ratio of two 8-bit planes of n bytes, in dB; 99 when they are equal.
inline double psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(n);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}
