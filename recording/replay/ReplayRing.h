// The instant replay's memory: the newest encoded H.264 and AAC packets of the live picture,
// bounded by time and by bytes and trimmed at keyframes, and the window a save takes from it.
// One thread calls every member (the encode thread); a Window shares its packets by reference
// and may be handed to another thread, which only reads them.
#pragma once

#include "capture/FFmpegUtil.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// One encoded packet, immutable once made. Its times are on the run's timeline (microseconds
// from the encoder's time 0); the packet's own timestamps stay in its stream's time base.
struct ReplayPacket {
    enum class Stream { Video, Audio };

    // Takes a reference to packet's data (no copy): pts, duration and flags are read from it.
    // Null when packet has no data or no time stamp.
    static std::shared_ptr<const ReplayPacket> make(Stream stream, const AVPacket* packet, AVRational timeBase);

    Stream stream = Stream::Video;
    ff::PacketPtr packet;
    AVRational timeBase{1, 1};
    int64_t startUs = 0;
    int64_t endUs = 0;
    bool key = false;
    int bytes = 0;
};
using ReplayPacketRef = std::shared_ptr<const ReplayPacket>;

class ReplayRing {
public:
    static constexpr int kMinSeconds = 10;
    static constexpr int kMaxSeconds = 120;
    static constexpr int kDefaultSeconds = 30;
    // The bytes held are at most this share of seconds() at the mode's bit rate, and never
    // more than kMaxBytes.
    static constexpr double kByteShare = 1.5;
    static constexpr int64_t kMaxBytes = int64_t(64) << 20;
    // A save's window ends at the press, which the encoder's newest packet has passed by then
    // (it is read a few pictures later): the ring keeps this much more than seconds(), so that
    // the window still finds all its seconds.
    static constexpr int64_t kSlackUs = 1000000;

    // What a save writes: the packets of both streams in time order, the first a video
    // keyframe. Empty when the ring held no keyframe, or nothing came after the previous save.
    struct Window {
        std::vector<ReplayPacketRef> packets;
        int64_t startUs = 0; // the first keyframe's start
        int64_t endUs = 0;   // the end of the last picture (a sound packet may end a little later)
        // What was asked for: [requestedStartUs, endUs) (see take()).
        int64_t requestedStartUs = 0;
        // Empty because nothing came after the previous take (the ring is not empty).
        bool nothingSinceLastTake = false;
        bool empty() const { return packets.empty(); }
        int64_t durationUs() const { return endUs - startUs; }
        int videoPackets() const;
    };

    // seconds outside kMinSeconds..kMaxSeconds count as kDefaultSeconds; bitRate: the
    // pictures' and sound's bits per second together.
    ReplayRing(int seconds, int64_t bitRate);

    // The bound on the bytes held for seconds at bitRate.
    static int64_t byteLimit(int seconds, int64_t bitRate);
    // seconds when it lies in kMinSeconds..kMaxSeconds, else kDefaultSeconds.
    static int validSeconds(int seconds);

    // Applies at once: a shorter time trims now, a longer one lets the ring grow from now on.
    void setSeconds(int seconds);
    int seconds() const { return m_seconds; }
    int64_t byteLimit() const { return m_byteLimit; }

    // The encoder's next packet. A picture that does not start a group of pictures is kept
    // only after a keyframe of its own stream (without one it could not be decoded).
    void add(ReplayPacketRef packet);

    // The last seconds() up to endUs (the newest picture when endUs is below 0): the window
    // starts at the last keyframe at or before endUs - seconds(), or at the ring's first one
    // when it holds less. sinceLastSave: never before the end of the previous take (a save
    // repeats nothing of the one before, unless asked to). The window's end becomes the mark
    // of the previous take.
    Window take(int64_t endUs, bool sinceLastSave) { return takeWindow(endUs, sinceLastSave, true); }
    // The newest window for a recording that starts with it: the previous take's mark stays,
    // and the sound goes on to the newest packet (the recording continues from there).
    Window takeForRecording() { return takeWindow(-1, false, false); }
    // The end of the previous take (-1 before the first).
    int64_t lastTakeEndUs() const { return m_lastTakeEndUs; }

    void clear();
    bool hasKeyframe() const { return !m_video.empty(); }
    int64_t bytes() const { return m_bytes; }
    size_t packetCount() const { return m_video.size() + m_audio.size(); }
    // From the first keyframe's start to the newest packet's end (0 without a keyframe).
    int64_t spanUs() const;
    int64_t newestEndUs() const { return m_newestEndUs; }
    int64_t newestPictureEndUs() const { return m_video.empty() ? 0 : m_video.back()->endUs; }

private:
    Window takeWindow(int64_t endUs, bool sinceLastSave, bool forSave);
    void trim();
    void dropFirstGroup();
    void dropAudioBefore(int64_t us);
    // Where the second group of pictures starts in m_video (m_video.size() when there is one).
    size_t secondKeyframe() const;

    int m_seconds;
    int64_t m_bitRate;
    int64_t m_byteLimit;
    std::deque<ReplayPacketRef> m_video; // starts with a keyframe, or empty
    std::deque<ReplayPacketRef> m_audio;
    int64_t m_bytes = 0;
    int64_t m_newestEndUs = 0;
    int64_t m_lastTakeEndUs = -1;
};
