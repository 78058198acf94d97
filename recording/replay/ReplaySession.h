// The instant replay from the switch to the saved clip: runs a ring while the switch is on and
// the picture is live, takes a save's window from it and has the clip written, and says what
// the user must be told. Main thread; a member of the window. It owns the clip writer's worker
// and the ring's source while it runs (the encoder side, which fills the ring on its own
// thread and hands windows back to the main thread).
#pragma once

#include "recording/replay/ReplayClip.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ReplaySaver;

// Where the ring is filled: the encode side of one live picture. Made by the session's
// factory when the ring starts, destroyed when it stops (its ring freed with it).
class ReplaySource {
public:
    // A save's window and the streams it was encoded with; called on the main thread.
    using Take = std::function<void(ReplayRing::Window window, ReplayStreamsRef streams)>;

    virtual ~ReplaySource() = default;
    // The ring's length, applied at once.
    virtual void setSeconds(int seconds) = 0;
    // The window of the press at pressedNs (steady clock) from the ring; sinceLastSave: not
    // before the end of the previous save's window. done is called once, on the main thread,
    // also when the ring is empty (with an empty window).
    virtual void takeWindow(int64_t pressedNs, bool sinceLastSave, Take done) = 0;
};

class ReplaySession : public QObject {
    Q_OBJECT
public:
    // Makes the ring's source for the live picture with the given seconds; null when it
    // cannot start.
    using SourceFactory = std::function<std::unique_ptr<ReplaySource>(int seconds)>;

    explicit ReplaySession(QObject* parent = nullptr);
    ~ReplaySession() override;

    // The switch and its seconds (from the settings at start, then from the panel).
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    void setSeconds(int seconds);
    int seconds() const { return m_seconds; }

    // The live picture began, with the way to fill a ring from it; or it ended (unplug, mode
    // change, window closed): the ring stops and is freed, and starts again with the next.
    void pictureStarted(SourceFactory factory);
    void pictureStopped();
    bool isRunning() const { return m_source != nullptr; }
    ReplaySource* source() const { return m_source.get(); }

    // The encoder could not keep up: the ring stops, the switch goes off, the user is told once.
    void encoderTooSlow();

    // A recording shares the ring's encoder: the switch going off keeps the ring until
    // release() (the picture's end and a slow encoder still stop it).
    void hold() { m_held = true; }
    void release();

    // The save key or button at pressedNs (steady clock): the window goes into folder under
    // the first free name of the press's second that is none of taken.
    void save(bool wholeWindow, const QString& folder, const QStringList& taken, int64_t pressedNs);
    int pendingSaves() const;

signals:
    void runningChanged(bool running);
    // The clip is complete at path, durationMs long.
    void saved(const QString& path, qint64 durationMs);
    // No clip: the ring holds no picture yet, or (sinceLastSave) nothing after the last save.
    void nothingToSave(bool sinceLastSave);
    void saveFailed(const ReplayClip::Result& result);
    // The ring stopped because the encoder was too slow; the switch is off.
    void switchedOff();

private:
    void startRing();
    void stopRing();

    bool m_enabled = false;
    bool m_held = false;
    int m_seconds;
    SourceFactory m_factory; // while the picture is live
    std::unique_ptr<ReplaySource> m_source;
    ReplaySaver* m_saver = nullptr; // child
    int m_takes = 0;                // windows asked for and not come back yet
};
