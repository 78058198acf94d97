/*
 * Scales one 8-bit plane with libswscale, treating it as a grey picture, or copies it when both
 * sizes match. Rows are packed without padding on both sides, so each width also serves as the
 * stride.
 */
#include "display/PlaneScale.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>

namespace planescale {

void bilinear(const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dst, int dstWidth, int dstHeight)
{
    if (srcWidth == dstWidth && srcHeight == dstHeight) {
        std::memcpy(dst, src, static_cast<size_t>(srcWidth) * srcHeight);
        return;
    }
    // A context per call: sws_getCachedContext keeps it while the sizes stay the same.
    thread_local SwsContext* context = nullptr;
    context = sws_getCachedContext(context, srcWidth, srcHeight, AV_PIX_FMT_GRAY8, dstWidth, dstHeight,
                                   AV_PIX_FMT_GRAY8, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // Without a context nothing is written, so dst keeps its previous bytes.
    if (!context)
        return;
    const uint8_t* srcPlanes[1] = {src};
    const int srcStrides[1] = {srcWidth};
    uint8_t* dstPlanes[1] = {dst};
    const int dstStrides[1] = {dstWidth};
    sws_scale(context, srcPlanes, srcStrides, 0, srcHeight, dstPlanes, dstStrides);
}

} // namespace planescale
