// The capture thread: opens the dongle's picture and sound as one input, decodes both and lends
// every picture (three rotating frame buffers) and every 50 ms sound block (a process-wide
// five-slot ring) to the main thread by queued signals; SDL's audio thread plays the ring.
// run() is the capture thread; the main thread owns the object and deletes it after finished.
// Pictures always reach the consumers at the size asked for: a device that delivers another
// size has its pictures scaled to it (one debug line says so).
#pragma once

#include <QString>
#include <QThread>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

// One block of the sound ring. storage is allocated by the constructor that builds the ring;
// data is null until the slot has been filled once, then equals storage.
struct AudioRingSlot {
    int size = 8820;
    std::atomic<uint8_t*> data{nullptr};
    uint8_t* storage = nullptr;
    // Number of the complete block the slot holds; -1 while it is being written or before
    // its first fill. Readers compare it before and after they copy (see isAudioBlockIntact).
    std::atomic<int> heldBlock{-1};
};

class AudioVideoThread : public QThread {
    Q_OBJECT
public:
    AudioVideoThread(const QString& videoDevice, const QString& audioDevice, int width, int height,
                     int fps, bool muted);
    ~AudioVideoThread() override;

    // Process-wide operations, callable from the main thread while a thread runs or not.
    static void requestQuit();
    static void resetCounters();
    // While the returned lock is held no picture or sound block is numbered and handed out
    // (the capture thread holds it from taking a number to emitting it). A consumer that
    // connects and restarts the numbering under it receives number 1 first, never a number
    // taken before the restart; one that disconnects under it is called no more afterwards.
    static std::unique_lock<std::mutex> holdNumbering();
    static void setVolume(int volume);

    // SDL's audio callback: one ring block per call, mixed at playbackVolume.
    static void fillAudio(void* udata, uint8_t* stream, int len);

    // Guard for lent buffers: true while frame buffer storageIdx still holds picture
    // frameCount, and ring slot storageIdx still holds block blockCount, untouched. A consumer
    // that copies late checks after its copy and drops the copy on false; the capture thread
    // never waits for anybody.
    static bool isFrameIntact(int storageIdx, int frameCount);
    static bool isAudioBlockIntact(int storageIdx, int blockCount);

    // The steady-clock instant (nanoseconds since the clock's epoch) at which the packet of
    // picture number frameCount came out of the device read; 0 once that number has been
    // overwritten by a newer one (the last kReadStampSlots pictures are kept) or before it
    // exists. For latency measurements; any thread.
    static int64_t pictureReadInstantNs(int frameCount);
    static constexpr int kReadStampSlots = 64;

    int errorType = 0;
    int errorValue = 0;

    // Process-wide state shared with the main thread and SDL's audio thread.
    static std::atomic<int> stopRequested;
    static std::atomic<int> audioMuted;
    static std::atomic<int> audioPacketCount;
    static std::atomic<int> videoPacketCount;
    static std::atomic<int> videoFrameCount;
    static std::atomic<int> audioReadIndex;
    static std::atomic<int> playbackVolume;
    static std::array<AudioRingSlot*, 5> audioRing;

    static constexpr int kAudioBlockBytes = 8820;     // 2205 stereo 16-bit frames, 50 ms at 44100 Hz
    static constexpr int kAudioBlockFrames = 2205;
    static constexpr int kAudioSlotBytes = 17640;     // room for 4410 frames
    static constexpr int kRingSlots = 5;
    static constexpr int kFrameBuffers = 3;

signals:
    void updateAudioBuffer(uint8_t* buffer, int bufferSize, int audio_frame_count, int storage_idx);
    void updateDisplayBuffer(unsigned char* buffer, int width, int height, double fps, bool updateFPS,
                             int video_frame_count, int storage_idx, int pts);
    void audiovideofailed();

protected:
    void run() override;

private:
    struct RunState;
    void fail(int type, int value, const char* text, bool alsoLogError);
    void soundPath(RunState& s);
    void picturePath(RunState& s);

    QString m_videoDevice;
    QString m_audioDevice;
    QString m_inputName;
    QString m_videoSize;
    QString m_frameRate;
    int m_width;
    int m_height;
    bool m_doubledRate;
    uint8_t* m_frameBuffers[kFrameBuffers] = {nullptr, nullptr, nullptr};

    static std::array<std::atomic<int>, kFrameBuffers> s_frameHeld;
    // Read instants by picture number: the number, then its instant (see pictureReadInstantNs).
    static std::array<std::atomic<int>, kReadStampSlots> s_readStampFrame;
    static std::array<std::atomic<int64_t>, kReadStampSlots> s_readStampNs;
};
