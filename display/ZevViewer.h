// The live video view: holds references to the capture thread's YUV 4:2:0 pictures (no copy)
// and draws them through a YUV-to-RGB shader with brightness, contrast and, at doubled rate,
// blended in-between pictures. Main thread only; owns its geometry and GL objects, and shares
// the pictures it holds.
//
// Picture sizes: 1920x1080 (plain or blended) and 1280x720 (plain only). Any other size, a
// blended picture that is not 1920x1080, or a null buffer is ignored: the view keeps showing the
// picture it had, nothing is scaled.
#pragma once

#include "capture/MediaBlocks.h"
#include "display/PaintLatency.h"

#include <QColor>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <chrono>
#include <cstdint>
#include <memory>

class QOpenGLShader;
class QOpenGLShaderProgram;
class QTimer;

class ZevViewer : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    // pixelLayout: 2 = planar YUV 4:2:0, the only layout the capture thread produces.
    ZevViewer(QWidget* parent, int pixelLayout);
    ~ZevViewer() override;

    // Keeps the picture (a reference: it stays intact as long as the view holds it) for the
    // next paints. blend is true in the doubled-rate mode, where the picture's number picks
    // one of three sets (number % 3). A plain picture schedules its paint at once (pictures
    // queued together are painted once, the newest); a blended one waits for the next 16 ms
    // slot.
    void setFrame(PictureRef picture, bool blend);
    // The same for a plain buffer (planar YUV 4:2:0, alignment 1), copied into a picture of
    // the view's own; storage_idx picks the set in the doubled-rate mode. The caller's buffer
    // is not used after the call.
    void setFrame(uint8_t* buffer, int width, int height, bool blend, int frame_idx, int storage_idx);

    // In the blend mode, while active, every tick of the 16 ms timer schedules a repaint when
    // the paint would show something other than what is on screen; otherwise the tick does the
    // paint's bookkeeping (render index, paint time) without drawing. The timer only runs
    // while active in the blend mode: plain pictures are painted as they arrive.
    void setActive(bool active);
    // Restarts the doubled numbering, together with the capture thread's own reset.
    void resetCounters();

    // Picture adjustments, 0..1 (0.5 = unchanged); read by the next paint.
    float brightness = 0.5f;
    float contrast = 0.5f;

    // Which frame sets the next blended paint samples (the steps of capture/DoubledTimeline.h).
    // Sets are searched 0, 1, 2; -1 = none.
    struct BlendChoice {
        int renderIndex; // after the clamp to latestIndex - 4 .. latestIndex
        int ipm;         // 0: first set alone, 1: 0.3 x first + 0.7 x second, 2: first alone
        int firstSet;
        int secondSet;
    };
    static BlendChoice chooseBlendSets(int renderIndex, int latestIndex, const int setNumbers[3]);
    // The render index after a paint that came elapsedMs after the previous one: one step, or
    // two when painting fell behind (more than 25 ms), so the view does not lag the capture.
    static int advanceRenderIndex(int renderIndex, int64_t elapsedMs);

    // Inspection (tests, diagnostics).
    int renderIndex() const { return m_renderIndex; }
    void setRenderIndex(int index) { m_renderIndex = index; }
    int latestIndex() const { return m_latestIndex; }
    bool blendMode() const { return m_blendMode; }
    bool isActive() const { return m_active; }
    int frameSetNumber(int set) const;
    const uint8_t* frameSetPlane(int set, int plane) const; // plane 0 = Y, 1 = U, 2 = V
    const uint8_t* frameCopy(int copy) const;
    // The picture held as frame copy `copy` (null: none).
    PictureRef heldPicture(int copy) const;

    // By default a picture's three planes go to GL only when the textures do not already hold
    // them (the screen shows the same pixels); true sends all six planes on every paint.
    void setFullUploads(bool full) { m_fullUploads = full; }
    // Planes sent to GL so far (diagnostics, benchmarks).
    int64_t planeUploads() const { return m_planeUploads; }
    // true: every tick repaints, also when the screen would not change (benchmark comparison).
    void setPaintEveryTick(bool always) { m_paintEveryTick = always; }
    // true: the blending program also draws the paints that show one picture, as the only
    // program (tests compare the two, benchmarks measure the difference).
    void setBlendProgramAlways(bool always) { m_blendProgramAlways = always; }
    // Paints that drew a picture, and ticks that found nothing new to draw (diagnostics).
    int64_t picturePaints() const { return m_paintCount; }
    int64_t skippedPaints() const { return m_skippedPaints; }
    // The capture thread's number of the newest picture the last paint drew (0: none yet).
    int lastPaintedPicture() const { return m_lastPaintedPicture; }
    bool repaintTimerRunning() const;
    // Packet read to the swap of the composition that first showed each picture.
    const PaintLatency& latency() const { return m_latency; }
    // Call after writing brightness or contrast: the screen follows without a new picture.
    void adjustmentsChanged();

public slots:
    void checkUpdate();

private slots:
    // Deletes the GL objects and the CPU-side geometry; from the destructor and when Qt is
    // about to destroy the widget's context.
    void releaseGL();
    void onFrameSwapped();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    struct FrameSet {
        uint8_t* y = nullptr;
        uint8_t* u = nullptr;
        uint8_t* v = nullptr;
        int number = 0;
        int copy = -1; // which frame copy the planes point into
    };
    // Three of the six textures (Y, U, V) and the picture they hold.
    struct TextureSlot {
        int copy = -1;            // -1: nothing reusable
        uint64_t generation = 0;  // of that copy when uploaded
        int width = 0;
        int height = 0;
        int definedWidth = 0;     // size the textures' storage was defined with
        int definedHeight = 0;
        int64_t lastUsed = 0;     // paint that last bound it
    };

    // What one paint puts on screen: the two pictures sampled (frame copy and its generation;
    // -1 for none), the shader's mode and the adjustments.
    struct ShownPicture {
        bool valid = false;
        int ipm = 0;
        int firstCopy = -1;
        uint64_t firstGeneration = 0;
        int secondCopy = -1;
        uint64_t secondGeneration = 0;
        int width = 0;
        int height = 0;
        float brightness = 0.0f;
        float contrast = 0.0f;
        bool operator==(const ShownPicture& o) const;
    };
    // The sets and "ipm" the next paint uses, and the render index after the blend clamp.
    void choosePlanes(const FrameSet*& first, const FrameSet*& second, int& ipm, int& renderIndex) const;
    ShownPicture describe(const FrameSet& first, const FrameSet& second, int ipm) const;
    // Advances the render index and the paint time as a paint does.
    void finishPaint(int renderIndex);
    void updateRepaintTimer();

    int createQuad(float** positions, float** texCoords, uint32_t** indices);
    void pointSetAt(FrameSet& set, int copy, int width, int height);
    void keepPicture(PictureRef picture, bool blend, int storageIdx);
    int findSlot(const FrameSet& set) const;
    void uploadSlot(int slot, const FrameSet& set);
    void bindSlot(int firstUnit, int slot);

    bool m_isInitialized = false;
    bool m_active = false;
    bool m_blendMode = false;
    int m_renderIndex = 0;
    QTimer* m_repaintTimer = nullptr;
    std::chrono::steady_clock::time_point m_lastPaint{};

    // The pictures the sets point into: 0..2 the 1920x1080 sets, 3 a plain 1280x720 picture.
    PictureRef m_copies[4];
    FrameSet m_sets[3];
    int m_width = 0;
    int m_height = 0;
    int m_latestIndex = 0;
    QColor m_clearColor{Qt::black};

    QOpenGLShaderProgram* m_program = nullptr;
    QOpenGLShader* m_vertexShader = nullptr;
    QOpenGLShader* m_fragmentShader = nullptr;
    // Draws the paints that show one picture; m_program draws the blended ones.
    QOpenGLShaderProgram* m_singleProgram = nullptr;
    QOpenGLShader* m_singleFragmentShader = nullptr;
    bool m_blendProgramAlways = false;

    int m_indexCount = 0;
    float* m_positions = nullptr;
    float* m_texCoords = nullptr;
    uint32_t* m_indices = nullptr;

    unsigned int m_positionBuffer = 0;
    unsigned int m_texCoordBuffer = 0;
    unsigned int m_indexBuffer = 0;
    unsigned int m_textures[6] = {0, 0, 0, 0, 0, 0}; // slot 0: 0..2, slot 1: 3..5
    TextureSlot m_slots[2];
    uint64_t m_copyGeneration[4] = {0, 0, 0, 0}; // raised by every copy into that frame copy
    bool m_fullUploads = false;
    int64_t m_planeUploads = 0;
    int64_t m_paintCount = 0;
    int64_t m_skippedPaints = 0;
    bool m_paintEveryTick = false;
    ShownPicture m_shown; // what the last paint drew
    int m_plainPicture = 0;       // frame_idx of the newest plain picture (diagnostics)
    int m_lastPaintedPicture = 0;
    FrameSet m_noSet;     // stands for a set that no number matched: null planes
    int m_colorMatrixLocation = -1;
    // Single-channel texture format of this context: GL_RED on desktop GL 3+ (or with
    // ARB_texture_rg), GL_LUMINANCE on OpenGL ES 2 and older desktop GL.
    unsigned int m_planeFormat = 0;
    PaintLatency m_latency;
};
