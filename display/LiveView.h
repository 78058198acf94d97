// The live picture's place in the main window: holds the GL view (ZevViewer) where OpenGL is
// a hardware driver, the software view where it is a software renderer or missing, or the one
// chosen by the "liveView" setting or the ZEVRIN_LIVE_VIEW environment variable. Main thread
// only; owns the view it holds.
#pragma once

#include "capture/MediaBlocks.h"

#include <QImage>
#include <QString>
#include <QWidget>

class SoftwareView;
class ZevViewer;
class PaintLatency;

class LiveView : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Gl, Software };
    struct Choice {
        Kind kind = Kind::Gl;
        QString reason; // for the log
    };
    // The environment variable first, then the setting ("gl", "software"; anything else or
    // none: by the renderer), then the renderer of a probe context (display/GlProbe).
    static Choice choose();
    // The choice from the two texts and the probe's renderer (null: no context could be made).
    static Choice choose(const QString& environment, const QString& setting, const QString* renderer);

    // At start, before the application object: where the software view will be the choice
    // (forced, or by the probe's renderer, run as a child process), keeps Qt's own OpenGL
    // integration unloaded (QT_XCB_GL_INTEGRATION=none) so that no GL driver is mapped at all.
    // `program`: the executable's path as started (argv[0]).
    static void prepareProcess(const char* program);

    explicit LiveView(QWidget* parent);
    LiveView(QWidget* parent, Choice choice);
    ~LiveView() override;

    Kind kind() const { return m_kind; }
    // "OpenGL view" or "software view", translated, for the settings panel's about line.
    QString viewName() const;

    void setFrame(PictureRef picture, bool blend);
    void setActive(bool active);
    void resetCounters();
    void setBrightness(float value);
    void setContrast(float value);
    float brightness() const { return m_brightness; }
    float contrast() const { return m_contrast; }

    // What the view shows now, at its size.
    QImage grabFramebuffer();

    // The median of packet read to screen over the last few seconds, as " · 28 ms" for the
    // rate label; empty before the first measurement.
    QString latencySuffix() const;
    double latencyMedianMs() const;
    double latencyP95Ms() const;
    int latencySamples() const;
    // Pictures a newer one replaced before any paint showed them.
    int64_t supersededPictures() const;
    int64_t picturePaints() const;
    int64_t skippedPaints() const;

    ZevViewer* glView() const { return m_gl; }
    SoftwareView* softwareView() const { return m_soft; }

private:
    const PaintLatency& latency() const;

    Kind m_kind = Kind::Gl;
    ZevViewer* m_gl = nullptr;
    SoftwareView* m_soft = nullptr;
    float m_brightness = 0.5f;
    float m_contrast = 0.5f;
};
