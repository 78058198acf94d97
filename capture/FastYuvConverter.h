// Direct conversion of the dongle's full-range JPEG pictures to the handed-out video-range
// yuv420p, without a scaler: runs on the capture thread, writes into buffers the caller owns.
#pragma once

#include <cstdint>

struct AVFrame;

namespace fastyuv {

// True when convert() handles this picture: yuvj422p (even height) or yuvj420p already of the
// asked size. Everything else (other formats, other sizes) is left to the scaler.
bool canConvert(const AVFrame* src, int width, int height);

// Writes src as video-range yuv420p into dst (planes and line sizes as av_image_fill_arrays
// gives them). Y and chroma go through the range mapping 16-235 / 16-240; 4:2:2 chroma is
// halved vertically with the bicubic kernel. Returns false, writing nothing, when
// canConvert() is false.
bool convert(const AVFrame* src, uint8_t* const dst[4], const int dstLinesize[4], int width, int height);

// JPEG pictures carry the BT.601 matrix; the view, the recordings' tags and players of HD use
// BT.709. Rewrites a video-range yuv420p picture (after convert() or the scaler, which keeps
// the matrix) from the 601 to the 709 matrix in place: the same colours under 709.
void matrix601To709(uint8_t* const planes[4], const int linesize[4], int width, int height);

// Process-wide switch, on by default; off makes the capture thread use the bicubic scaler
// for every picture (kept for comparison in the benchmarks).
void setEnabled(bool enabled);
bool enabled();

} // namespace fastyuv
