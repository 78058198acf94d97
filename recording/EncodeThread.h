// Encode thread: records one MP4. Its slots are called directly on the capture thread (the
// recording control connects them so; they lock per slot, so any thread may call them) and
// keep each picture by reference (plain buffers are copied) and each sound block's samples
// in their slots; run() hands
// them to the EncodeWriter it owns, then mixes in the microphone, muxes the final file and
// cleans up the temporary files. One object per recording, owned by the recording control.
//
// Start (main thread):  removeRecordingLeftovers(); mic.setOutputPath(temp.wav);
//                       new EncodeThread(w, h, fps, base); connect; mic.start(); start();
// Stop  (main thread):  mic.stop(); received_av_existed(); when finished() arrives the file
//                       is complete (finalPath()) and the object may be deleted.
#pragma once

#include "capture/MediaBlocks.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class EncodeWriter;

class EncodeThread : public QThread {
    Q_OBJECT
public:
    EncodeThread(int width, int height, int fps, const QString& outputBase);
    ~EncodeThread() override;

    // Recording gain for the next recording's volume filter; never below 0.01.
    static void setVolume(float gain);
    static float recordingGain();

    // The writer's measured encoding rate, pictures per second (0 before the first pass).
    double currentFps() const { return m_currentFps.load(std::memory_order_acquire); }

    // What the finished recording left behind; valid once finished() has been emitted.
    QString finalPath() const { return m_outputBase + ".mp4"; }
    int mixResult() const { return m_mixResult.load(); }   // 1 when no mix was needed
    int muxResult() const { return m_muxResult.load(); }
    bool keptTemporaries() const { return m_keptTemporaries.load(); }
    bool writerOpened() const { return m_writerOpened.load(); }
    int picturesWritten() const { return m_picturesWritten.load(); }
    // The FFmpeg code behind write_failed() (0 while every write landed).
    int writeFailure() const { return m_writeFailure.load(); }
    bool isDoubling() const { return m_doubling; }

signals:
    void performance_low();
    // The disk refuses the recording (full, read-only, I/O error): the temporary files take
    // nothing more, or the final file could not be written. Emitted at most once per
    // recording, from the encode thread; the encode thread keeps its loop until it is told
    // to stop, so that the microphone is stopped first as in every stop.
    void write_failed();

public slots:
    // The capture thread's picture and sound block, by reference (the picture is kept, not
    // copied; the block's samples go into the sound group). Any thread.
    void addPicture(PictureRef picture);
    void addSoundBlock(SoundBlockRef block);
    void updateAudioFrame(uint8_t* buffer, int bufferSize, int audio_frame_count, int storage_idx);
    void updateVideoFrame(unsigned char* buffer, int width, int height, double fps, bool updateFPS,
                          int video_frame_count, int storage_idx, int pts);
    void received_av_existed();

protected:
    void run() override;

private:
    static constexpr int kAudioBlockBytes = 8820;
    static constexpr int kAudioGroupBytes = 88200;


    struct VideoSlot {
        uint32_t width = 0;
        uint32_t height = 0;
        std::unique_ptr<uint8_t[]> inbound;
        std::unique_ptr<uint8_t[]> encode;
        // A picture kept by reference stands in for the buffer beside it.
        PictureRef inboundPicture;
        PictureRef encodePicture;
        uint8_t* encodeData() const { return encodePicture ? encodePicture->data : encode.get(); }
        std::atomic<int> sequence{-1}; // number of the picture in inbound
        int inUse = -1;                // number of the picture in encode (encode thread only)
        std::mutex lock;               // the copy into inbound and the swap exclude each other
    };
    struct AudioSlot {
        std::unique_ptr<uint8_t[]> buffer;
        std::atomic<int> group{-1};
        std::mutex lock;
    };
    struct BlendSlot {
        int width = 1920;
        int height = 1080;
        std::unique_ptr<uint8_t[]> buffer[2];
        int number[2] = {-1, -1};
    };

    void wake();
    void handleAudio(EncodeWriter& writer);
    // One pass over what the slots brought: complete sound groups first, then the pictures.
    void encodePending(EncodeWriter& writer);
    void swapVideoSlots();
    // latest: the newest picture number in the slots at this pass.
    void normalStep(EncodeWriter& writer, int latest);
    void doublingStep(EncodeWriter& writer, int latest);
    void writePicture(EncodeWriter& writer, uint8_t* picture, int number);
    void reportWriteFailure(int code);
    VideoSlot* slotInUse(int number);
    void finishFiles();
    void releaseBuffers();

    std::atomic<double> m_currentFps{0.0};
    QString m_outputBase;
    AudioSlot m_audio[2];
    VideoSlot m_video[3];
    std::unique_ptr<BlendSlot> m_blend;
    std::unique_ptr<uint8_t[]> m_groupCopy; // a group copied out of its slot for encoding
    bool m_doubling = false;
    int m_width;
    int m_height;
    int m_fps;
    size_t m_frameBytes;
    std::atomic<int> m_latestVideo{0};
    std::atomic<int> m_nextVideo{-1};
    std::atomic<int> m_nextAudioGroup{-1};
    QString m_tempBase;
    QString m_tempMp4;
    QString m_tempAac;
    QString m_tempWav;
    QString m_tempMixAac;

    // Shared between the slots (main thread) and run(); one set per recording.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_audioReady{false};
    std::atomic<bool> m_videoReady{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;

    std::atomic<bool> m_performanceLowSent{false};
    std::atomic<int> m_writeFailure{0};
    std::atomic<int> m_mixResult{1};
    std::atomic<int> m_muxResult{1};
    std::atomic<bool> m_keptTemporaries{false};
    std::atomic<bool> m_writerOpened{false};
    std::atomic<int> m_picturesWritten{0};
    bool m_sizeWarned = false;
};
