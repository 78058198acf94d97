/*
 * Resizes one 8-bit plane with libyuv's bilinear filter, or copies it when sizes match; rows are
 * unpadded, so each width is passed as stride too.
 */
#include "display/PlaneScale.h"

#include <libyuv/scale.h>

#include <cstring>

namespace planescale {

void bilinear(const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dst, int dstWidth, int dstHeight)
{
    if (srcWidth == dstWidth && srcHeight == dstHeight) {
        std::memcpy(dst, src, static_cast<size_t>(srcWidth) * srcHeight);
        return;
    }
    libyuv::ScalePlane(src, srcWidth, srcWidth, srcHeight, dst, dstWidth, dstWidth, dstHeight,
                       libyuv::kFilterBilinear);
}

} // namespace planescale
