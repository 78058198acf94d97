// Hands packets of several streams from the device's producer threads to the capture thread,
// in the order they were handed in, each with the instant it was handed in. Producers (any
// thread) never block: when the reader falls behind, new pictures are dropped first, other
// packets only once the queue is full. The reader waits with a time limit.
#pragma once

#include "capture/FFmpegUtil.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

class PacketQueue {
public:
    // Packets that may wait in all; a sound packet is dropped only beyond this.
    static constexpr size_t kCapacity = 180;
    static constexpr size_t kDefaultPictureBacklog = 120;

    // pictureBacklog: packets waiting (of any stream) from which a new picture is dropped.
    explicit PacketQueue(size_t pictureBacklog = kDefaultPictureBacklog);
    ~PacketQueue();
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    // Moves the packet's data in (packet is left blank) as a packet of streamIndex, noting the
    // steady clock's instant. Returns 0, or 1 when it was dropped because kCapacity packets
    // wait (or the queue failed).
    int push(int streamIndex, AVPacket* packet);
    // push() for a picture, which is dropped (1) once pictureBacklog packets wait, where a
    // sound packet still has room. A reader that decodes slower than the device sends would
    // otherwise let the pictures fill the whole queue, and the sound arriving meanwhile would
    // be dropped with them (the picture comes just before the sound of the same instant and
    // takes each freed place): the speaker silent, a recording without its sound. Pictures
    // that late are worth nothing; the sound is cheap and each block counts. The limit is
    // checked and the packet queued under one lock, whatever the other producers do.
    int pushPicture(int streamIndex, AVPacket* packet);
    // The device is gone: once the packets before it are read, every read returns error.
    void fail(int error);
    // The next packet into packet (stream_index set) and the steady clock's instant it was
    // pushed (nanoseconds) into arrivalNs: 0, AVERROR(EAGAIN) when none came within timeoutMs,
    // or the error given to fail().
    int pop(AVPacket* packet, int timeoutMs, int64_t& arrivalNs);

    size_t pending() const;
    int dropped() const;
    size_t pictureBacklog() const { return m_pictureBacklog; }

private:
    // Moves the packet in unless limit packets wait already (then 1).
    int pushWithin(size_t limit, int streamIndex, AVPacket* packet);

    mutable std::mutex m_lock;
    std::condition_variable m_ready;
    struct Queued {
        AVPacket* packet;
        int64_t arrivalNs;
    };
    std::deque<Queued> m_packets;
    const size_t m_pictureBacklog;
    int m_error = 0;
    int m_dropped = 0;
};
