// The replay ring of a live picture: the recording's encode thread without a file, subscribed
// to the capture run like a recording, keeping the encoded packets in its ring. Main thread
// (made, asked and destroyed there); the ring lives on its encode thread, which it owns.
#pragma once

#include "recording/replay/ReplaySession.h"

#include "capture/CaptureRun.h"

#include <QMetaObject>

class AudioVideoThread;
class EncodeThread;

class ReplayEncodeSource : public ReplaySource {
public:
    // The ring for source's pictures and sound at the mode; tooSlow runs on the main thread
    // when the encoder cannot keep up (context ends it with itself).
    ReplayEncodeSource(AudioVideoThread* source, int width, int height, int fps, int seconds, QObject* context,
                       std::function<void()> tooSlow);
    // Ends the subscription, then the encode thread (no file to finish: its encoder's flush).
    ~ReplayEncodeSource() override;

    // The session's factory for one live picture.
    static ReplaySession::SourceFactory factory(AudioVideoThread* source, int width, int height, int fps,
                                                QObject* context, std::function<void()> tooSlow);

    void setSeconds(int seconds) override;
    void takeWindow(int64_t pressedNs, bool sinceLastSave, Take done) override;
    EncodeThread* encoder() const { return m_encoder; }

private:
    EncodeThread* m_encoder = nullptr; // owned
    CaptureRun::Subscription m_feed;
    QMetaObject::Connection m_captureEnded;
    QMetaObject::Connection m_performanceLow;
};
