// The packed yuv420p buffer the capture thread writes a picture into (exactly
// av_image_get_buffer_size bytes), followed by guard bytes a conversion must leave untouched.
// Test thread only.
#pragma once

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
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
