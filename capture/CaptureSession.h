// The live capture as the window sees it: the dongle's two device names, the one capture
// thread while it exists, the capture mode, the sound switch the next thread starts with and
// the speaker's volume. Main thread; a member of the window. It owns the capture thread from
// its start until the thread's finished() (then deleteLater), or until it is destroyed, after
// the thread ended; the view's subscription to the thread's run goes with the thread.
#pragma once

#include "capture/CaptureError.h"
#include "capture/CaptureModes.h"
#include "capture/CaptureRun.h"
#include "capture/MediaBlocks.h"

#include <QObject>
#include <QString>

class AudioVideoThread;

class CaptureSession : public QObject {
    Q_OBJECT
public:
    // Registers FFmpeg's devices and network input once for the process.
    explicit CaptureSession(QObject* parent = nullptr);
    // Asks a running thread to quit and waits for it (10 s at most, then leaks it rather than
    // destroy a running thread).
    ~CaptureSession() override;

    // One listing of the devices; the names are "dummy" for a device that was not found.
    void detectDevices();
    QString videoDeviceName() const { return m_videoDevice; }
    QString audioDeviceName() const { return m_audioDevice; }
    bool deviceFound() const;

    // Starts a capture thread for the current mode and devices. False (and nothing started)
    // while one exists, also one that is still finishing: only one exists at a time.
    bool start();
    // Asks the capture thread to quit; finished() follows from the thread.
    void requestQuit();
    AudioVideoThread* thread() const { return m_thread; }

    // The capture mode the next thread opens (see CaptureModes.h).
    const CaptureMode& mode() const { return captureMode(m_modeIndex); }
    void setMode(int index) { m_modeIndex = captureMode(index).index; }

    // A thread created while muted delivers no sound at all; the flag counts from the next one.
    void setMuted(bool muted) { m_muted = muted; }
    bool isMuted() const { return m_muted; }
    // Playback volume of the live sound, 0 (silence) .. 128 (full), at once and for the
    // threads that follow.
    void setPlaybackVolume(int volume);
    int playbackVolume() const { return m_volume; }

signals:
    // The capture thread's pictures (numbered from 1 for each thread) and rate, delivered on
    // the main thread.
    void pictureReady(PictureRef picture);
    void rateMeasured(double fps);
    // The thread failed to open or lost its input. A device still busy from the previous
    // thread is no failure: the thread just ends, and the next start() tries again.
    void failed(CaptureFailure failure);
    // The dongle sends no picture (true), or sends again (false); see AudioVideoThread.
    void pictureStalled(bool stalled);
    // The thread has ended and is gone from thread(); the next start() may follow.
    void ended();

private:
    void threadFinished();

    AudioVideoThread* m_thread = nullptr;
    CaptureRun::Subscription m_view; // the thread's pictures for pictureReady
    QString m_videoDevice;
    QString m_audioDevice;
    int m_modeIndex = kDefaultCaptureMode;
    bool m_muted = false;
    int m_volume = CaptureRun::kFullVolume;
};
