/*
 * Hands packets from producers to a reader through one bounded first-in, first-out list under a
 * single lock. A push stamps the arrival time, takes over the packet's data and either appends it
 * or drops it at once, so producers never wait for room. The reader waits in pop() up to a
 * timeout, and fail() wakes it with an error code.
 */
#include "capture/PacketQueue.h"

#include <algorithm>
#include <chrono>

PacketQueue::PacketQueue(size_t pictureBacklog) : m_pictureBacklog(std::min(pictureBacklog, kCapacity)) {}

PacketQueue::~PacketQueue()
{
    for (Queued& queued : m_packets)
        av_packet_free(&queued.packet);
}

int PacketQueue::push(int streamIndex, AVPacket* packet)
{
    return pushWithin(kCapacity, streamIndex, packet);
}

// The limit counts waiting packets of every stream: with a backlog of 3 and three sound packets
// queued, a picture is dropped.
int PacketQueue::pushPicture(int streamIndex, AVPacket* packet)
{
    return pushWithin(m_pictureBacklog, streamIndex, packet);
}

int PacketQueue::pushWithin(size_t limit, int streamIndex, AVPacket* packet)
{
    // The instant the device's thread got the packet: the reader may take it much later (a
    // picture's decode before it), and its clock must not count that wait as the device's.
    const int64_t arrivalNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    AVPacket* queued = av_packet_alloc();
    // A packet that borrows the demuxer's memory would be gone by the next read.
    if (!queued || av_packet_make_refcounted(packet) < 0) {
        av_packet_free(&queued);
        av_packet_unref(packet);
        return 1;
    }
    // The caller's packet ends up blank on every path, queued or dropped. The move also copies the
    // stream index, so ours is set after it.
    av_packet_move_ref(queued, packet);
    queued->stream_index = streamIndex;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_error == 0 && m_packets.size() < limit) {
            m_packets.push_back({queued, arrivalNs});
            // Null marks that the list owns the packet now; otherwise it is freed below, outside
            // the lock.
            queued = nullptr;
        } else {
            ++m_dropped;
        }
    }
    if (queued) {
        av_packet_free(&queued);
        return 1;
    }
    m_ready.notify_one();
    return 0;
}

void PacketQueue::fail(int error)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_error == 0)
            m_error = error;
    }
    m_ready.notify_all();
}

int PacketQueue::pop(AVPacket* packet, int timeoutMs, int64_t& arrivalNs)
{
    AVPacket* next = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_ready.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return !m_packets.empty() || m_error != 0; }))
            return AVERROR(EAGAIN);
        // Packets queued before a failure are still delivered; the error comes only once the list
        // is empty.
        if (m_packets.empty())
            return m_error;
        next = m_packets.front().packet;
        arrivalNs = m_packets.front().arrivalNs;
        m_packets.pop_front();
    }
    av_packet_unref(packet);
    av_packet_move_ref(packet, next);
    av_packet_free(&next);
    return 0;
}

size_t PacketQueue::pending() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_packets.size();
}

int PacketQueue::dropped() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dropped;
}
