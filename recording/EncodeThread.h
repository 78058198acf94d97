// Encode thread: records one MP4. One object per recording, made, started, stopped and deleted
// on the main thread by the recording session, which owns it. Pictures and sound blocks arrive
// by reference through addPicture() and addSoundBlock() (any thread; they only queue the
// reference and wake the loop). run(), the encode thread, first recovers an interrupted
// recording's leftovers and notes this recording's name beside the temporaries
// (RecordingRecovery.h), then places what arrives on the file's clock (RecordingTimeline),
// mixes the microphone into the sound, hands both to the EncodeWriter it owns (one fragmented
// temp.mp4) and, at the stop, makes the final MP4 in the export folder (Mp4Finisher).
//
// Start (main thread):  new EncodeThread(w, h, fps, base); mic.setMixer(microphoneMixer());
//                       connect; mic.start(); start().
// Stop  (main thread):  mic.stop(); received_av_existed(); when finished() arrives the file
//                       is complete (finalPath()) and the object may be deleted.
#pragma once

#include "capture/MediaBlocks.h"
#include "recording/PresetCalibration.h"
#include "recording/RecordingErrors.h"
#include "recording/RecordingTimeline.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class EncodeWriter;
class SoundMixer;

class EncodeThread : public QThread {
    Q_OBJECT
public:
    // Pictures waiting for the encoder beyond this many are dropped, oldest first (their
    // time stays a gap in the file): a slow encoder must not hold the capture's pool.
    static constexpr int kMaxQueuedPictures = 6;
    // Until the encoder has opened (after the leftovers' recovery and x264's start, which a
    // busy machine takes a few hundred ms for) and caught up with what waited for it, up to a
    // second of pictures waits instead, so that the file starts with the first picture of
    // the recording and has every one after it.
    static constexpr int kMaxQueuedSecondsBeforeOpen = 1;
    // Sound waiting for the encoder beyond this many blocks (ten seconds) is dropped.
    static constexpr int kMaxQueuedSoundBlocks = 200;

    EncodeThread(int width, int height, int fps, const QString& outputBase);
    ~EncodeThread() override;

    // Recording gain of the console sound, read for every sound block; never below 0.01.
    static void setVolume(float gain);
    static float recordingGain();

    // The preset this recording used; valid once finished() has been emitted.
    QString preset() const { return m_calibration.preset(); }

    // The microphone's way into this recording's sound (see SoundMixer.h).
    std::shared_ptr<SoundMixer> microphoneMixer() const { return m_mixer; }

    // The writer's measured encoding rate, pictures per second (0 before the first pass).
    double currentFps() const { return m_currentFps.load(std::memory_order_acquire); }

    // What the finished recording left behind; valid once finished() has been emitted.
    QString finalPath() const { return m_outputBase + ".mp4"; }
    // FinishError::None when the final file was made; after a failed copy the temporary file
    // is kept for recovery.
    FinishError finishError() const { return m_finishError.load(); }
    // The same as a number for the callers that only ask whether it is 0 (the file is made).
    int muxResult() const { return int(finishError()); }
    bool writerOpened() const { return m_writerOpened.load(); }
    int picturesWritten() const { return m_picturesWritten.load(); }
    int soundBlocksWritten() const { return m_soundBlocksWritten.load(); }
    // The FFmpeg code behind write_failed() (0 while every write landed).
    int writeFailure() const { return m_writeFailure.load(); }
    bool isDoubling() const { return m_doubling; }
    // Milliseconds from the stop's start of the final copy to its end (-1 before).
    int finishMs() const { return m_finishMs.load(); }

signals:
    void performance_low();
    // The disk refuses the recording (full, read-only, I/O error), or the final file could
    // not be made: the temporary file is kept for the next start. Emitted at most once per
    // recording, from the encode thread; the encode thread keeps its loop until it is told
    // to stop, so that the microphone is stopped first as in every stop.
    // keptForRecovery: the recording is complete in the temporary folder, only the final
    // file could not be written; the next start saves it.
    void write_failed(bool keptForRecovery);

public slots:
    void addPicture(PictureRef picture);
    void addSoundBlock(SoundBlockRef block);
    void received_av_existed();

protected:
    void run() override;

private:
    void wake();
    // One pass over what arrived: the sound first, then the pictures.
    void encodePending(EncodeWriter& writer);
    void encodeSound(EncodeWriter& writer, const SoundBlock& block);
    void encodePicture(EncodeWriter& writer, const PictureRef& picture);
    void writePicture(EncodeWriter& writer, const uint8_t* yuv, int64_t pts);
    void reportWriteFailure(int code, bool keptForRecovery = false);
    void logSummary(const EncodeWriter& writer);
    void finishFile();

    QString m_outputBase;
    QString m_tempMp4;
    int m_width;
    int m_height;
    int m_fps;
    bool m_doubling = false;
    bool m_sizeWarned = false; // encode thread

    std::shared_ptr<SoundMixer> m_mixer;
    PresetCalibration m_calibration;

    // Handed over by the slots, taken by run().
    std::mutex m_queueMutex;
    std::condition_variable m_wakeCondition;
    std::deque<PictureRef> m_pictures;
    std::deque<SoundBlockRef> m_sounds;
    std::atomic<bool> m_stop{false};
    // Set last by run() and read by the destructor: QThread's own wait is invisible to the
    // race detector, this pair shows it everything run() touched happened before.
    std::atomic<bool> m_runDone{false};
    int m_droppedPictures = 0; // under m_queueMutex
    int m_receivedSoundBlocks = 0; // under m_queueMutex
    int m_droppedSoundBlocks = 0;  // under m_queueMutex

    // Encode thread only: where the file stands.
    RecordingTimeline m_timeline;
    PictureRef m_previous;          // the last captured picture written (the blend's earlier side)
    std::vector<uint8_t> m_blend;   // the blended picture between two captured ones
    std::vector<float> m_mixed;

    std::atomic<double> m_currentFps{0.0};
    std::atomic<bool> m_performanceLowSent{false};
    std::atomic<int> m_writeFailure{0};
    std::atomic<FinishError> m_finishError{FinishError::Pending};
    std::atomic<bool> m_writerOpened{false};
    std::atomic<bool> m_encoderReady{false}; // under m_queueMutex: the loop has caught up once
    std::atomic<int> m_picturesWritten{0};
    std::atomic<int> m_soundBlocksWritten{0};
    std::atomic<int> m_finishMs{-1};
};
