// Pictures in the capture thread's hand-off format (planar YUV 4:2:0, alignment 1) for the
// video view tests. Test thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace viewertest {

// A picture of one colour.
inline std::vector<uint8_t> solidPicture(int width, int height, uint8_t y, uint8_t u, uint8_t v)
{
    const size_t ySize = size_t(width) * height;
    const size_t cSize = size_t(width / 2) * (height / 2);
    std::vector<uint8_t> picture(ySize + 2 * cSize);
    std::fill(picture.begin(), picture.begin() + ySize, y);
    std::fill(picture.begin() + ySize, picture.begin() + ySize + cSize, u);
    std::fill(picture.begin() + ySize + cSize, picture.end(), v);
    return picture;
}

// White top-left quadrant on black, neutral chroma: shows whether the picture is upright and
// not mirrored.
inline std::vector<uint8_t> quadrantPicture(int width, int height)
{
    std::vector<uint8_t> picture = solidPicture(width, height, 16, 128, 128);
    for (int row = 0; row < height / 2; ++row)
        std::fill(picture.begin() + size_t(row) * width, picture.begin() + size_t(row) * width + width / 2, 235);
    return picture;
}

// A picture whose every plane varies across rows and columns, different for every seed.
inline std::vector<uint8_t> patternPicture(int width, int height, int seed)
{
    std::vector<uint8_t> picture(size_t(width) * height + 2 * size_t(width / 2) * (height / 2));
    uint8_t* y = picture.data();
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            *y++ = uint8_t(16 + (col / 8 + row / 8 + seed * 13) % 200);
    uint8_t* u = y;
    uint8_t* v = u + size_t(width / 2) * (height / 2);
    for (int row = 0; row < height / 2; ++row) {
        for (int col = 0; col < width / 2; ++col) {
            *u++ = uint8_t(64 + (col / 4 + seed * 29) % 128);
            *v++ = uint8_t(64 + (row / 4 + seed * 17) % 128);
        }
    }
    return picture;
}

} // namespace viewertest
