/*
 * Converts planar YUV to RGB in stages: an optional blend of two pictures, a bilinear scaling of
 * each plane to the target size, then a sum of table entries for each pixel. Scaling comes first
 * so that the colour work is done only at the target size. The tables and scratch buffers are kept
 * in the object, so calls on one object must not overlap.
 */
#include "display/SoftPictureConverter.h"

#include "capture/DoubledTimeline.h"
#include "capture/MediaSizes.h"

#include "display/PlaneScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// BT.709 video range, as the GL view's colour matrix.
constexpr float kYGain = 1.164f;
constexpr float kRV = 1.793f;
constexpr float kGU = -0.213f;
constexpr float kGV = -0.533f;
constexpr float kBU = 2.112f;
constexpr float kFixed = 255.0f * 64.0f;

// One level is 64 units. Rounds, then limits to 0..255 because strong colours push a sum outside
// it: 6368, or 99.5 levels, gives (6368 + 32) >> 6 = 100.
inline uint32_t clampLevel(int32_t fixed)
{
    // +32: the GL output rounds to the nearest level.
    const int32_t level = (fixed + 32) >> 6;
    return static_cast<uint32_t>(level < 0 ? 0 : (level > 255 ? 255 : level));
}

void scalePlane(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh)
{
    planescale::bilinear(src, sw, sh, dst, dw, dh);
}

} // namespace

QSize SoftPictureConverter::conversionSize(QSize pictureSize, QSize paintSize)
{
    // Each direction is limited on its own: a 1920x1080 picture painted at 2560x720 is converted
    // at 1920x720. The inner max keeps clamp's bounds in order for an empty picture size.
    return QSize(std::clamp(paintSize.width(), 1, std::max(1, pictureSize.width())),
                 std::clamp(paintSize.height(), 1, std::max(1, pictureSize.height())));
}

void SoftPictureConverter::buildTables(float brightness, float contrast)
{
    // The tables depend on these two values alone. The initial -1 lies outside 0..1 and so forces
    // the first build.
    if (brightness == m_tableBrightness && contrast == m_tableContrast)
        return;
    m_tableBrightness = brightness;
    m_tableContrast = contrast;
    // The fragment program's arithmetic per plane value, in single precision: the offset, the
    // contrast factor, the brightness shift, the clamp, then the matrix's column.
    const float gain = contrast + 0.5f;
    const float shift = (brightness - 0.5f) * 0.5f;
    for (int i = 0; i < 256; ++i) {
        const float level = static_cast<float>(i) / 255.0f;
        // With brightness and contrast at 0.5, gain is 1 and shift is 0: Y = 235 gives 219/255 =
        // 0.859 and a table entry of 16315, which clampLevel turns into 255.
        const float y = std::clamp((level - 16.0f / 255.0f) * gain + shift, 0.0f, 1.0f);
        const float c = std::clamp((level - 0.5f) * gain, -0.5f, 0.5f);
        m_y[i] = static_cast<int32_t>(std::lround(kYGain * y * kFixed));
        m_rv[i] = static_cast<int32_t>(std::lround(kRV * c * kFixed));
        m_gu[i] = static_cast<int32_t>(std::lround(kGU * c * kFixed));
        m_gv[i] = static_cast<int32_t>(std::lround(kGV * c * kFixed));
        m_bu[i] = static_cast<int32_t>(std::lround(kBU * c * kFixed));
    }
}

bool SoftPictureConverter::convert(const Picture& first, const Picture* second, float brightness,
                                   float contrast, QSize size, QImage& out)
{
    const int pw = first.width;
    const int ph = first.height;
    // Below 2 pixels in either direction the halved chroma planes would be empty.
    if (!first.data || pw < 2 || ph < 2)
        return false;
    const uint8_t* source = first.data;
    if (second) {
        // blend() is given no size, so both pictures must have the full picture's dimensions
        // before it runs.
        if (!second->data || !media::isFullPicture(pw, ph) || second->width != pw || second->height != ph)
            return false;
        // The blend comes before the adjustments, as in the program; the same bytes the
        // recording's in-between pictures are made of.
        m_blended.resize(first.sizeBytes());
        DoubledTimeline::blend(first.data, second->data, m_blended.data());
        source = m_blended.data();
    }

    const QSize target = conversionSize(QSize(pw, ph), size);
    const int w = target.width();
    const int h = target.height();
    const size_t count = static_cast<size_t>(w) * h;
    m_planes.resize(3 * count);
    uint8_t* y = m_planes.data();
    uint8_t* u = y + count;
    uint8_t* v = u + count;
    // The planes lie one after another: at 1920x1080, U starts at byte 2073600 and V at byte
    // 2592000.
    const size_t ySize = static_cast<size_t>(pw) * ph;
    const size_t cSize = static_cast<size_t>(pw / 2) * (ph / 2);
    // Chroma goes straight to the full target size: the program samples it per pixel.
    scalePlane(source, pw, ph, y, w, h);
    scalePlane(source + ySize, pw / 2, ph / 2, u, w, h);
    scalePlane(source + ySize + cSize, pw / 2, ph / 2, v, w, h);

    buildTables(brightness, contrast);
    // An image of the right size and format is reused; scanLine detaches it first if another
    // QImage shares its pixels.
    if (out.size() != target || out.format() != QImage::Format_RGB32)
        out = QImage(target, QImage::Format_RGB32);
    for (int row = 0; row < h; ++row) {
        auto* line = reinterpret_cast<uint32_t*>(out.scanLine(row));
        const uint8_t* yr = y + static_cast<size_t>(row) * w;
        const uint8_t* ur = u + static_cast<size_t>(row) * w;
        const uint8_t* vr = v + static_cast<size_t>(row) * w;
        for (int col = 0; col < w; ++col) {
            const int32_t luma = m_y[yr[col]];
            const uint8_t cu = ur[col];
            const uint8_t cv = vr[col];
            const uint32_t r = clampLevel(luma + m_rv[cv]);
            const uint32_t g = clampLevel(luma + m_gu[cu] + m_gv[cv]);
            const uint32_t b = clampLevel(luma + m_bu[cu]);
            line[col] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    ++m_conversions;
    m_lastSize = target;
    return true;
}
