// The capture thread: opens the dongle's picture and sound as one input, decodes both and hands
// out every picture and every 50 ms sound block by reference (PictureRef, SoundBlockRef, see
// capture/MediaBlocks.h) through its CaptureRun, whose ring SDL's audio thread plays. run() is
// the capture thread; the main thread owns the object and deletes it after finished. Pictures
// always reach the consumers at the size asked for: a device that delivers another size has its
// pictures scaled to it (one debug line says so).
#pragma once

#include "capture/CaptureError.h"
#include "capture/CaptureRun.h"
#include "capture/MediaBlocks.h"
#include "capture/MediaSizes.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <memory>

class AudioVideoThread : public QThread {
    Q_OBJECT
public:
    // A run of its own (created here), or one given by the owner, which keeps it past the thread.
    AudioVideoThread(const QString& videoDevice, const QString& audioDevice, int width, int height,
                     int fps, bool muted);
    AudioVideoThread(const QString& videoDevice, const QString& audioDevice, int width, int height,
                     int fps, std::shared_ptr<CaptureRun> run);
    ~AudioVideoThread() override;

    // Where the pictures and sound blocks go (subscriptions, the speaker), its quit request,
    // volume and counts. Any thread; lives at least as long as the thread object.
    CaptureRun& captureRun() const { return *m_run; }
    std::shared_ptr<CaptureRun> sharedRun() const { return m_run; }
    void requestQuit() { m_run->requestQuit(); }

    // The latest failure of this run (stage None while it is healthy). Any thread.
    CaptureFailure failure() const;

    static constexpr int kBlockMs = media::kSoundBlockMs;
    // A device that sends no picture for this long has lost its picture, unless the run is
    // told to wait longer (a recording waits out a stall, CaptureRun::setStallLimitMs).
    static constexpr int kPictureLostMs = CaptureRun::kPictureLostMs;
    // No picture for this long is shown as a stall (pictureStalled).
    static constexpr int kStallShownMs = 1000;
    // The longest a read waits before the loop looks at the quit request and the clock.
    static constexpr int kReadWaitMs = 50;

signals:
    // The rate the label shows (pictures per second over the last second, doubled in the
    // doubled-rate mode), about once a second.
    void rateMeasured(double fps);
    // The run could not open its input or lost it; the run then ends.
    void audiovideofailed(CaptureFailure failure);
    // The device sends no picture (true, after kStallShownMs), or sends again (false, with how
    // long it sent none). The device's sound, if it goes on, is handed out meanwhile.
    void pictureStalled(bool stalled, int stallMs);

protected:
    void run() override;

private:
    struct RunState;
    // Notes the failure for failure(); text goes to the log (and the analytics' error log).
    void fail(CaptureStage stage, int code, const char* text, bool alsoLogError);
    // fail(), then the run's end is announced.
    void failRun(CaptureStage stage, int code, const char* text);
    // Opens SDL's output for the run's speaker; report: say in the log why it failed.
    bool openPlayback(RunState& s, bool report);
    // Brings the output up at the run's start and again, with a bounded back-off, after it was
    // lost or could not be opened; the pictures and the blocks for the recording never wait
    // for it longer than one attempt.
    void keepPlayback(RunState& s, int64_t nowNs);
    void soundPath(RunState& s);
    // Resamples the decoded sound behind what earlier packets left and cuts one block from
    // the front; false when nothing could be converted.
    bool cutBlock(RunState& s, SoundBlock& block);
    void silencePath(RunState& s, int64_t nowNs);
    // Looks at the time since the last picture: says when a stall starts, and true once it
    // lasted longer than the run waits.
    bool pictureLost(RunState& s, int64_t nowNs);
    void picturePath(RunState& s);
    // The picture step that turns one MJPEG packet into a picture at the asked size: decode,
    // then convert to planar YUV 4:2:0 into a pooled buffer. Null when the packet gives no
    // picture (yet).
    std::shared_ptr<Picture> decodePicture(RunState& s);

    std::shared_ptr<CaptureRun> m_run;
    // The latest failure, packed (stage in the high half, code in the low): one lock-free
    // word on every compiler, no atomic library needed.
    std::atomic<uint64_t> m_failure{0};
    void setFailure(CaptureFailure failure);
    QString m_videoDevice;
    QString m_audioDevice;
    QString m_inputName;
    QString m_videoSize;
    QString m_frameRate;
    int m_width;
    int m_height;
    bool m_doubledRate;
};
