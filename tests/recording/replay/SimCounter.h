// Reads the simulated dongle's picture counter back from a picture: the three seven-segment
// digits it draws at the top left (capture/sim/SimPictures.cpp), from a luma plane of the
// dongle's size. The white flash (every whole second) has dark digits on white. Any thread.
#pragma once

#include <cstdint>

namespace simcounter {

// The counter 0..999, or -1 when a digit is no digit.
inline int read(const uint8_t* luma, int stride, int width, int height)
{
    static const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const bool flash = luma[5 * stride + 5] > 150;
    // Ink is 255 (235 in video range) on 40, or on the bar's 220 (205); 0 on white in the flash.
    auto ink = [&](int x, int y) {
        const uint8_t v = luma[y * stride + x];
        return flash ? v < 128 : v > 222;
    };
    const int h = height / 8;
    const int w = h / 2;
    const int t = h / 10 > 2 ? h / 10 : 2;
    const int half = h / 2;
    const int y = height / 20;
    int value = 0;
    for (int d = 0, scale = 1, x = width / 20 + 2 * (w + w / 2); d < 3; ++d, scale *= 10, x -= w + w / 2) {
        const int points[7][2] = {{x + w / 2, y + t / 2},
                                  {x + w - t / 2, y + t + (half - t) / 2},
                                  {x + w - t / 2, y + half + (half - t) / 2},
                                  {x + w / 2, y + h - t / 2 - 1},
                                  {x + t / 2, y + half + (half - t) / 2},
                                  {x + t / 2, y + t + (half - t) / 2},
                                  {x + w / 2, y + half}};
        int bits = 0;
        for (int s = 0; s < 7; ++s)
            if (ink(points[s][0], points[s][1]))
                bits |= 1 << s;
        int digit = -1;
        for (int k = 0; k < 10; ++k)
            if (kSegments[k] == bits)
                digit = k;
        if (digit < 0)
            return -1;
        value += digit * scale;
    }
    return value;
}

} // namespace simcounter
