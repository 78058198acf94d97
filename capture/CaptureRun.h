// The hand-out of one capture run: numbers every picture and sound block and gives it to each
// subscriber (the view, the speaker, a recording), numbered from 1 for that subscription; keeps
// the speaker's playback ring with its volume and mute, the run's counts and its quit request.
// Made through create() and shared: the capture thread hands out, SDL's audio thread plays
// (fillAudio), the main thread subscribes, sets the volume and asks to quit.
#pragma once

#include "capture/MediaBlocks.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CaptureRun : public std::enable_shared_from_this<CaptureRun> {
public:
    static constexpr int kRingSlots = 5;
    static constexpr int kFullVolume = 128; // SDL's full mixing volume
    // The longest the speaker's callback waits for the first blocks of a run.
    static constexpr int kFirstBlockWaitMs = 200;

    // What a subscriber is given, on the capture thread, one call at a time and in order.
    // Either may be empty. A sink only takes the reference and returns (it queues it, or
    // posts it to its own thread); it never subscribes or unsubscribes.
    struct Sinks {
        std::function<void(PictureRef)> picture;
        std::function<void(SoundBlockRef)> sound;
    };

    // The handle of one subscription: reset() or its destruction ends it. Once that returns,
    // its sinks are not running and are called no more. Safe when the run is already gone.
    // Main thread (or whichever thread made it).
    class Subscription {
    public:
        Subscription() = default;
        ~Subscription() { reset(); }
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

        void reset();
        bool active() const { return m_id != 0; }
        // The run's pictures handed out before this subscription began: its picture n is the
        // run's picture n + picturesBefore() (the number a subscriber from the start sees).
        int picturesBefore() const { return m_picturesBefore; }

    private:
        friend class CaptureRun;
        Subscription(std::weak_ptr<CaptureRun> run, uint64_t id, int picturesBefore)
            : m_run(std::move(run)), m_id(id), m_picturesBefore(picturesBefore)
        {
        }
        std::weak_ptr<CaptureRun> m_run;
        uint64_t m_id = 0;
        int m_picturesBefore = 0;
    };

    // muted: the speaker plays nothing of this run; volume: 0 (silence) .. kFullVolume.
    static std::shared_ptr<CaptureRun> create(bool muted = false, int volume = kFullVolume);
    ~CaptureRun();
    CaptureRun(const CaptureRun&) = delete;
    CaptureRun& operator=(const CaptureRun&) = delete;

    // The first picture and sound block handed out after this returns are number 1 of the
    // new subscription; nothing handed out before reaches it.
    Subscription subscribe(Sinks sinks);

    // The capture thread's hand-out: numbers the picture (the run's count, from 1) and gives
    // it to every subscriber; nothing once a quit is requested.
    void handOutPicture(std::shared_ptr<Picture> picture);
    void handOutSound(std::shared_ptr<SoundBlock> block);
    // One picture packet read from the device (decoded or not).
    void countPicturePacket() { m_picturePackets.fetch_add(1); }

    // Any thread.
    void requestQuit();
    bool quitRequested() const { return m_quit.load(); }
    // Restarts the run's own counts; every subscription keeps its numbering, and the speaker
    // goes on with the next block.
    void resetCounters();
    // How long the capture thread waits out a stall of the picture before the run ends:
    // kPictureLostMs unless a recording asks for longer. Any thread; counts at once.
    static constexpr int kPictureLostMs = 2000;
    void setStallLimitMs(int ms) { m_stallLimitMs.store(ms); }
    int stallLimitMs() const { return m_stallLimitMs.load(); }
    void setVolume(int volume) { m_volume.store(volume); }
    int volume() const { return m_volume.load(); }
    bool isMuted() const { return m_muted; }
    int picturePackets() const { return m_picturePackets.load(); }
    int pictureCount() const { return m_pictures.load(); }    // handed out since the last reset
    int soundBlockCount() const { return m_soundBlocks.load(); }

    // SDL's audio callback (userdata: the run): the speaker's next block at the volume.
    static void fillAudio(void* run, uint8_t* stream, int len);
    void fill(uint8_t* stream, int len);
    // The speaker's sink: the block into the ring's slot of its number. Any thread.
    void queuePlayback(SoundBlockRef block);
    // The number of the block the speaker plays next; -1 before it started.
    int playbackIndex() const { return m_readIndex.load(); }

private:
    struct Subscriber {
        uint64_t id;
        Sinks sinks;
        int pictures = 0; // handed to it so far: the next one's number is one more
        int sounds = 0;
    };

    CaptureRun(bool muted, int volume);
    void unsubscribe(uint64_t id);

    const bool m_muted;
    std::atomic<int> m_volume;
    std::atomic<bool> m_quit{false};
    std::atomic<int> m_stallLimitMs{kPictureLostMs};
    std::atomic<int> m_picturePackets{0};
    std::atomic<int> m_pictures{0};
    std::atomic<int> m_soundBlocks{0};

    // Taking a number and giving the block to every subscriber are one step under this lock,
    // so that a subscription made or ended meanwhile is whole or absent for each block.
    std::mutex m_handOutLock;
    std::vector<Subscriber> m_subscribers;
    uint64_t m_nextId = 1;
    int m_pictureNumber = 0; // the run's own numbers: never restarted
    int m_soundNumber = 0;

    // The playback ring: references, so a block being played is never rewritten; the lock
    // guards which block a slot refers to and the newest number in it.
    std::mutex m_playLock;
    std::condition_variable m_playReady;
    std::array<SoundBlockRef, kRingSlots> m_ring;
    int m_playNewest = 0;
    std::atomic<int> m_readIndex{-1};
    Subscription m_speaker;
};
