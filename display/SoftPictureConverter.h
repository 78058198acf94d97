// Turns YUV 4:2:0 pictures into an RGB image at the size they are painted, with brightness,
// contrast and the in-between blend computed as the GL view's fragment program computes them.
// Owned by the software view, main thread; keeps its scratch planes between calls.
#pragma once

#include "capture/MediaBlocks.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

class SoftPictureConverter {
public:
    // first alone (second null), or 0.3 x first + 0.7 x second (the blend, 1920x1080 only),
    // adjusted by brightness and contrast (0..1, 0.5 = unchanged), into `out` at `size`.
    // size is clamped to 1 .. the picture's own size in each direction: a bigger target is
    // drawn scaled up by the painter. Returns false (out untouched) for an unusable picture.
    bool convert(const Picture& first, const Picture* second, float brightness, float contrast,
                 QSize size, QImage& out);

    // Pictures converted so far, and the size of the last conversion (diagnostics, tests).
    int64_t conversions() const { return m_conversions; }
    QSize lastSize() const { return m_lastSize; }

    // The size convert() works at for a picture of pictureSize painted at paintSize.
    static QSize conversionSize(QSize pictureSize, QSize paintSize);

private:
    void buildTables(float brightness, float contrast);

    // Fixed point (1/64 of an 8-bit level) contributions of each plane value to R, G and B,
    // after the offsets, the adjustments and their clamps.
    int32_t m_y[256];
    int32_t m_rv[256];
    int32_t m_gu[256];
    int32_t m_gv[256];
    int32_t m_bu[256];
    float m_tableBrightness = -1.0f;
    float m_tableContrast = -1.0f;

    std::vector<uint8_t> m_blended; // the blend at the picture's size
    std::vector<uint8_t> m_planes;  // Y, U, V at the conversion size
    int64_t m_conversions = 0;
    QSize m_lastSize;
};
