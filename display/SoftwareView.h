// The live video view without OpenGL: the newest YUV 4:2:0 picture converted straight to RGB at
// the size it is painted and drawn with QPainter, stretched to the widget's shape, with the GL
// view's brightness, contrast and blended in-between pictures. Main thread only; shares the
// pictures it holds (references, no copies) and owns its converted image.
//
// Picture sizes as the GL view: 1920x1080 (plain or blended) and 1280x720 (plain only); any
// other size, a blended picture that is not 1920x1080, or a null picture is ignored.
#pragma once

#include "capture/MediaBlocks.h"
#include "display/PaintLatency.h"
#include "display/SoftPictureConverter.h"

#include <QImage>
#include <QWidget>

class QTimer;

class SoftwareView : public QWidget {
    Q_OBJECT
public:
    explicit SoftwareView(QWidget* parent);
    ~SoftwareView() override;

    // Keeps the picture for the next paints. Without blend it is painted as soon as the event
    // loop has handed over every picture queued before it; with blend (the doubled-rate mode,
    // numbered by the capture thread) the next 16 ms slot paints the next step.
    void setFrame(PictureRef picture, bool blend);
    // The blend slots run only while active; a plain picture is painted either way.
    void setActive(bool active);
    // Restarts the doubled numbering, together with the capture thread's own reset.
    void resetCounters();
    // Picture adjustments, 0..1 (0.5 = unchanged); the screen follows at once.
    void setAdjustments(float brightness, float contrast);

    // The picture the view shows now, at the widget's size (black before the first picture).
    QImage grabPicture();

    const PaintLatency& latency() const { return m_latency; }
    int64_t picturePaints() const { return m_paintCount; }
    int64_t skippedPaints() const { return m_skippedPaints; }
    int64_t conversions() const { return m_converter.conversions(); }
    QSize lastConversionSize() const { return m_converter.lastSize(); }
    int renderIndex() const { return m_renderIndex; }
    void setRenderIndex(int index) { m_renderIndex = index; }
    int latestIndex() const { return m_latestIndex; }
    bool blendMode() const { return m_blendMode; }
    bool slotTimerRunning() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void paintQueued();
    void blendSlot();

private:
    // What a paint shows: one picture, or the blend of two (second non-null).
    struct Choice {
        PictureRef first;
        PictureRef second;
        int renderIndex = 0;
        int newestNumber = 0; // capture numbering
        int64_t newestReadNs = 0;
    };
    Choice choose() const;
    bool canShow() const;
    // Converts when what the choice shows differs from the image held; false: nothing to show.
    bool prepare(const Choice& choice, QSize paintSize);
    // Paints now, through to the backing store's flush, and records the latency.
    void paintNow();
    void updateSlotTimer();
    // The render index after a paint (or a slot with nothing to paint) of step renderIndex.
    void advanceStep(int renderIndex);

    bool m_active = false;
    bool m_blendMode = false;
    bool m_paintQueued = false;
    PictureRef m_plain;
    PictureRef m_sets[3];
    int m_setNumbers[3] = {0, 0, 0};
    int m_renderIndex = 0;
    int m_latestIndex = 0;
    int64_t m_lastPaintNs = 0;
    float m_brightness = 0.5f;
    float m_contrast = 0.5f;
    QTimer* m_slotTimer = nullptr;

    SoftPictureConverter m_converter;
    QImage m_image;
    // What m_image holds.
    const Picture* m_imageFirst = nullptr;
    const Picture* m_imageSecond = nullptr;
    PictureRef m_imageKeep[2]; // keeps the pointers above meaningful
    float m_imageBrightness = -1.0f;
    float m_imageContrast = -1.0f;
    QSize m_imagePaintSize;

    PaintLatency m_latency;
    bool m_paintShowedNew = false;
    int64_t m_paintCount = 0;
    int64_t m_skippedPaints = 0;
};
