// Scales one 8-bit plane with bilinear filtering, sampling at pixel centres as GL_LINEAR does.
// Any thread; no state. Built on libyuv where the build has it (faster at the view's usual
// ratios of 2:1 and 1:2), on libswscale otherwise (display/scale/, chosen in CMake).
#pragma once

#include <cstdint>

namespace planescale {

void bilinear(const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dst, int dstWidth, int dstHeight);

} // namespace planescale
