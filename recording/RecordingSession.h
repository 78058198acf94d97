// One recording at a time, from the record click to the file: subscribes a new encode thread
// to the capture run, starts and stops it with the microphone, says when the finished file may
// join the library and what the user must be told. Main thread; a member of the window. It
// owns the microphone recorder, and each encode thread until the next recording replaces it
// (or until it is destroyed, once the thread has finished its file). An interrupted
// recording's leftovers are recovered on the encode thread, before its first write.
#pragma once

#include "capture/CaptureRun.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class AudioVideoThread;
class EncodeThread;
class MicRecorder;
class ReplayForward;

class RecordingSession : public QObject {
    Q_OBJECT
public:
    // How long a recording waits out a stall of the picture before its capture run ends.
    static constexpr int kStallLimitMs = 10000;

    enum class StopReason {
        User,        // the record button or key
        PictureLost, // the live picture ended or changed: the performance warning stays connected
        Refused,     // the encoder fell behind or the disk refused the recording
    };

    explicit RecordingSession(QObject* parent = nullptr);
    // A recording still running is stopped, one still finishing its file is waited for
    // (30 s at most, then leaked rather than destroyed while running).
    ~RecordingSession() override;

    // Starts recording source's pictures and sound at the given mode into path (".mp4").
    // False while the previous recording's encoder is still finishing into the shared
    // temporary file.
    // replayEncoder: the instant replay's encode thread when its ring runs: its encoder then
    // makes this recording's pictures and sound too (one x264 for both; the file starts at a
    // keyframe made for it, and the ring keeps filling).
    // earlyStart: the file begins with the ring's seconds (from their keyframe).
    bool start(AudioVideoThread* source, int width, int height, int fps, const QString& path,
               EncodeThread* replayEncoder = nullptr, bool earlyStart = false);
    // The running recording takes the replay's encoder's packets.
    bool sharesReplayEncoder() const { return m_sharedFeed != nullptr; }
    // The stop steps: microphone first (its last sound reaches the mix), then the encoder,
    // then its subscription to the capture run ends. The file is finished on the encode thread.
    void stop(StopReason reason);
    // The recording's on-screen end: from now on a new recording may start.
    void endOnScreen();

    // The previous recording's encoder is still making its file: start() would refuse.
    bool isFinishingFile() const;
    bool isRecording() const { return m_recording; }
    bool isStopping() const { return m_stopping; }
    EncodeThread* encoder() const { return m_encoder; }
    MicRecorder* microphone() const { return m_mic; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int fps() const { return m_fps; }
    qint64 elapsedMs() const;
    // The running time's analytics report (the encoder's rate against the mode's), for the
    // window's one-second tick at s seconds.
    void reportRate(qint64 s) const;

    // Gain of the console sound in the recordings, 0 .. 128 as the volume slider.
    static void setConsoleVolume(int volume);

signals:
    // The encoder cannot keep up with the mode.
    void performanceLow();
    // The disk refused the recording meant for path, or only its final file could not be
    // written (keptForRecovery). current: it concerns the recording now running or stopping,
    // not an older one whose file was still being finished.
    void writeFailed(bool keptForRecovery, const QString& path, bool current);
    // A finished recording's file is complete at path.
    void saved(const QString& path);
    // The capture ended under the running recording (the dongle sent no picture for longer
    // than kStallLimitMs, or it was unplugged): the encoder finishes what it has, and text
    // tells the user what happened and how much was saved. Once per recording.
    void captureLost(const QString& text);

private:
    void publish(EncodeThread* encoder);
    void sourceEnded(bool stalledTooLong);

    MicRecorder* m_mic = nullptr; // child of this object
    EncodeThread* m_encoder = nullptr;
    bool m_recording = false;
    bool m_stopping = false;
    bool m_published = false; // m_encoder's file was announced
    int m_serial = 0;         // counts recordings; tells a late report from a current one
    int m_width = 0;
    int m_height = 0;
    int m_fps = 0;
    std::chrono::steady_clock::time_point m_start;
    // The encoder's pictures and sound blocks, numbered from 1 for this recording.
    CaptureRun::Subscription m_feed;
    std::shared_ptr<ReplayForward> m_sharedFeed; // the replay's encoder's packets, while shared
    std::weak_ptr<CaptureRun> m_run;            // to give its stall limit back at the stop
    std::atomic<int64_t> m_lastPictureNs{0};    // steady clock: the newest picture's read
    QMetaObject::Connection m_captureEnded;   // the capture thread's end stops the encoder
    QMetaObject::Connection m_performanceLow; // kept past a stop for a lost picture
};
