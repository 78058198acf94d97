// The capture thread: opens the dongle's picture and sound as one input, decodes both and hands
// out every picture and every 50 ms sound block by reference (PictureRef, SoundBlockRef, see
// capture/MediaBlocks.h) through signals; SDL's audio thread plays the blocks from a small ring
// of references. run() is the capture thread; the main thread owns the object and deletes it
// after finished. Pictures always reach the consumers at the size asked for: a device that
// delivers another size has its pictures scaled to it (one debug line says so).
#pragma once

#include "capture/MediaBlocks.h"
#include "capture/MediaSizes.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <mutex>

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

    // SDL's audio callback: the next block of the playback ring, mixed at playbackVolume.
    // Waits a little for the very first block of a run, never longer than kFirstBlockWaitMs.
    static void fillAudio(void* udata, uint8_t* stream, int len);
    // Puts a block into the playback ring in the slot of its number (the capture thread does
    // this for every block; tests fill the ring with it). Any thread.
    static void queuePlayback(SoundBlockRef block);

    int errorType = 0;
    int errorValue = 0;

    // Process-wide state shared with the main thread and SDL's audio thread.
    static std::atomic<int> stopRequested;
    static std::atomic<int> audioMuted;
    static std::atomic<int> audioPacketCount; // sound blocks numbered since the last reset
    static std::atomic<int> videoPacketCount;
    static std::atomic<int> videoFrameCount;  // pictures numbered since the last reset
    static std::atomic<int> audioReadIndex;   // the block number playback plays next
    static std::atomic<int> playbackVolume;

    static constexpr int kAudioBlockBytes = SoundBlock::kBytes;
    static constexpr int kAudioBlockFrames = SoundBlock::kFrames;
    static constexpr int kRingSlots = 5;
    static constexpr int kBlockMs = media::kSoundBlockMs;
    // A device that sends no picture for this long has lost its picture.
    static constexpr int kPictureLostMs = 2000;
    // The longest a read waits before the loop looks at the quit request and the clock.
    static constexpr int kReadWaitMs = 50;
    static constexpr int kFirstBlockWaitMs = 200;

signals:
    // Every picture, in order, numbered from 1 after each counter reset.
    void pictureReady(PictureRef picture);
    // The rate the label shows (pictures per second over the last second, doubled in the
    // doubled-rate mode), about once a second.
    void rateMeasured(double fps);
    // Every 50 ms, muted or not: the console's sound, or silence when there is no sound device.
    void soundReady(SoundBlockRef block);
    void audiovideofailed();

protected:
    void run() override;

private:
    struct RunState;
    void fail(int type, int value, const char* text, bool alsoLogError);
    void openPlayback(RunState& s);
    void soundPath(RunState& s);
    // Resamples the decoded sound behind what earlier packets left and cuts one block from
    // the front; false when nothing could be converted.
    bool cutBlock(RunState& s, SoundBlock& block);
    void silencePath(RunState& s, int64_t nowNs);
    void picturePath(RunState& s);
    // The picture step that turns one MJPEG packet into a picture at the asked size: decode,
    // then convert to planar YUV 4:2:0 into a pooled buffer. Null when the packet gives no
    // picture (yet).
    std::shared_ptr<Picture> decodePicture(RunState& s);
    void handOutSound(const std::shared_ptr<SoundBlock>& block);

    QString m_videoDevice;
    QString m_audioDevice;
    QString m_inputName;
    QString m_videoSize;
    QString m_frameRate;
    int m_width;
    int m_height;
    bool m_doubledRate;
};
