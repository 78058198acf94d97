#include "capture/FastYuvConverter.h"

// The row loops below are written to be vectorised; GCC's -O2 cost model refuses loops that
// need a scalar tail, which leaves them three times slower, so this file asks for the full one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace fastyuv {
namespace {

std::atomic<bool> s_enabled{true};

// Full range 0-255 to video range 16-235: 16 + round(y * 219 / 255), all in 16-bit lanes
// (x / 255 for x < 65535 is (x + 1 + (x >> 8)) >> 8), so a vector holds eight samples.

// 4:2:2 to 4:2:0 halves the chroma rows. A plain two-row average differs visibly from the
// bicubic scaler on grainy pictures, so each output row is the bicubic kernel stretched over
// the eight nearest input rows, taps (-1 -3 8 28 28 8 -3 -1) / 64, with the edge rows repeated.
// The range mapping 128 + (c - 128) * 224 / 255 is folded into the same step and kept in
// 16-bit lanes: with p the positive taps' sum and m the negative ones' (both at most 18360),
// out = ((p - m + 2040) * 900 >> 16) - 12, within one step of the exact rounding.
constexpr int kChromaDirectScale = 57569 * 64; // 224 / 255 * 2^22, for an unfiltered sample
constexpr int kChromaDirectOffset = int((128.0 - 128.0 * 224.0 / 255.0) * (1 << 22)) + (1 << 21);

void lumaRow(const uint8_t* __restrict in, uint8_t* __restrict out, int n)
{
    for (int x = 0; x < n; ++x) {
        const uint16_t t = uint16_t(in[x] * 219 + 127);
        out[x] = static_cast<uint8_t>(16 + ((t + 1 + (t >> 8)) >> 8));
    }
}

void chromaRowFiltered(const uint8_t* const rows[8], uint8_t* __restrict out, int n)
{
    const uint8_t* __restrict r0 = rows[0];
    const uint8_t* __restrict r1 = rows[1];
    const uint8_t* __restrict r2 = rows[2];
    const uint8_t* __restrict r3 = rows[3];
    const uint8_t* __restrict r4 = rows[4];
    const uint8_t* __restrict r5 = rows[5];
    const uint8_t* __restrict r6 = rows[6];
    const uint8_t* __restrict r7 = rows[7];
    for (int x = 0; x < n; ++x) {
        const uint16_t plus = uint16_t(28 * (r3[x] + r4[x]) + 8 * (r2[x] + r5[x]) + 2040);
        const uint16_t minus = uint16_t(3 * (r1[x] + r6[x]) + (r0[x] + r7[x]));
        const uint16_t sum = uint16_t(plus - minus);
        const int v = int((uint32_t(sum) * 900u) >> 16) - 12;
        out[x] = static_cast<uint8_t>(std::min(240, std::max(16, v)));
    }
}

void chromaRowDirect(const uint8_t* __restrict in, uint8_t* __restrict out, int n)
{
    for (int x = 0; x < n; ++x)
        out[x] = static_cast<uint8_t>((in[x] * kChromaDirectScale + kChromaDirectOffset) >> 22);
}

} // namespace

bool canConvert(const AVFrame* src, int width, int height)
{
    if (!src || src->width != width || src->height != height || width <= 0 || height <= 0)
        return false;
    // An odd height makes the scaler halve 4:2:2 chroma by a ratio slightly off two, which the
    // fixed kernel here does not follow: such pictures keep the scaler.
    return (src->format == AV_PIX_FMT_YUVJ422P && height % 2 == 0) || src->format == AV_PIX_FMT_YUVJ420P;
}

bool convert(const AVFrame* src, uint8_t* const dst[4], const int dstLinesize[4], int width, int height)
{
    if (!canConvert(src, width, height))
        return false;
    const bool fullHeightChroma = src->format == AV_PIX_FMT_YUVJ422P;
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    for (int y = 0; y < height; ++y)
        lumaRow(src->data[0] + ptrdiff_t(y) * src->linesize[0], dst[0] + ptrdiff_t(y) * dstLinesize[0], width);
    for (int p = 1; p <= 2; ++p) {
        const uint8_t* plane = src->data[p];
        const int stride = src->linesize[p];
        for (int y = 0; y < chromaHeight; ++y) {
            uint8_t* out = dst[p] + ptrdiff_t(y) * dstLinesize[p];
            if (!fullHeightChroma) {
                chromaRowDirect(plane + ptrdiff_t(y) * stride, out, chromaWidth);
                continue;
            }
            const uint8_t* rows[8];
            for (int t = 0; t < 8; ++t)
                rows[t] = plane + ptrdiff_t(std::min(std::max(2 * y - 3 + t, 0), height - 1)) * stride;
            chromaRowFiltered(rows, out, chromaWidth);
        }
    }
    return true;
}

void matrix601To709(uint8_t* const planes[4], const int linesize[4], int width, int height)
{
    // The 709 matrix times the inverse of the 601 one, on (Y, Cb - 128, Cr - 128): Y gains
    // -0.1182 Cb - 0.2127 Cr (chroma counted on its 224 steps, luma on 219: scaled by
    // 219 / 224; in 1/4096 steps), Cb' = 1.0186 Cb + 0.1146 Cr, Cr' = 0.0750 Cb + 1.0253 Cr.
    constexpr double kLumaScale = 219.0 / 224.0;
    constexpr int kYb = int(-0.1182 * kLumaScale * 4096 - 0.5);
    constexpr int kYr = int(-0.2127 * kLumaScale * 4096 - 0.5);
    constexpr int16_t kBb = int16_t(1.0186 * 256 + 0.5), kBr = int16_t(0.1146 * 256 + 0.5); // in 1/256
    constexpr int16_t kRb = int16_t(0.0750 * 256 + 0.5), kRr = int16_t(1.0253 * 256 + 0.5);
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    // Luma first, from the chroma as it was: each chroma row's luma change (in 1/16 steps)
    // is worked out once for the two luma rows it covers, then added in plain rows.
    // Kept per thread: the capture thread converts every picture, and allocates nothing for it.
    static thread_local std::vector<int16_t> half, delta;
    half.resize(size_t(chromaWidth));
    delta.resize(size_t(chromaWidth) * 2);
    for (int cy = 0; cy < chromaHeight; ++cy) {
        const uint8_t* __restrict cb = planes[1] + ptrdiff_t(cy) * linesize[1];
        const uint8_t* __restrict cr = planes[2] + ptrdiff_t(cy) * linesize[2];
        int16_t* __restrict h = half.data();
        for (int x = 0; x < chromaWidth; ++x)
            h[x] = int16_t((kYb * (cb[x] - 128) + kYr * (cr[x] - 128)) >> 8);
        int16_t* __restrict d = delta.data();
        for (int x = 0; x < chromaWidth; ++x)
            d[2 * x] = d[2 * x + 1] = h[x];
        for (int y = 2 * cy; y < std::min(height, 2 * cy + 2); ++y) {
            uint8_t* __restrict row = planes[0] + ptrdiff_t(y) * linesize[0];
            for (int x = 0; x < width; ++x) {
                const int v = row[x] + ((d[x] + 8) >> 4);
                row[x] = static_cast<uint8_t>(std::min(235, std::max(16, v)));
            }
        }
    }
    for (int y = 0; y < chromaHeight; ++y) {
        uint8_t* __restrict cb = planes[1] + ptrdiff_t(y) * linesize[1];
        uint8_t* __restrict cr = planes[2] + ptrdiff_t(y) * linesize[2];
        for (int x = 0; x < chromaWidth; ++x) {
            // In 16-bit lanes: |b|, |r| <= 112 keep every product and sum below 2^15.
            const int16_t b = int16_t(cb[x] - 128), r = int16_t(cr[x] - 128);
            const int16_t nb = int16_t(int16_t(kBb * b + kBr * r + 128) >> 8);
            const int16_t nr = int16_t(int16_t(kRb * b + kRr * r + 128) >> 8);
            cb[x] = static_cast<uint8_t>(std::min(240, std::max(16, 128 + nb)));
            cr[x] = static_cast<uint8_t>(std::min(240, std::max(16, 128 + nr)));
        }
    }
}

void setEnabled(bool enabled)
{
    s_enabled.store(enabled);
}

bool enabled()
{
    return s_enabled.load();
}

} // namespace fastyuv
