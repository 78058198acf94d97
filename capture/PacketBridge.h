// Joins packets from several producer threads into one FFmpeg input: every packet is muxed as
// NUT into an in-memory pipe, in the order the producers hand them in, and the input's own
// AVIOContext reads that pipe. Producers (any thread) never block: when the reader falls far
// behind, packets are dropped. The reader is the capture thread. The bridge must outlive the
// input context it opened.
#pragma once

#include "capture/FFmpegUtil.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class PacketBridge {
public:
    // Packet time stamps are handed in and read back in 100 ns units.
    static constexpr AVRational kTimeBase{1, 10000000};

    PacketBridge();
    ~PacketBridge();
    PacketBridge(const PacketBridge&) = delete;
    PacketBridge& operator=(const PacketBridge&) = delete;

    // Declares a stream (before start); returns its index.
    int addStream(const AVCodecParameters* parameters, AVRational frameRate);
    // Writes the stream header into the pipe. Returns 0 or a negative FFmpeg code.
    int start();
    // Opens the reading side; blocks until the first packet has been written.
    int openReader(const AVIOInterruptCB& interrupt, ff::InputContextPtr& input);
    // Any thread. The packet's pts/dts are in kTimeBase. Returns 0, 1 when dropped, or a
    // negative FFmpeg code.
    int writePacket(int streamIndex, AVPacket* packet);
    // The device is gone: pending data is dropped and every further read fails with error.
    void fail(int error);

    size_t pendingBytes() const;

private:
    static int readPipe(void* opaque, uint8_t* buffer, int size);
    static int writePipe(void* opaque, uint8_t* buffer, int size);

    std::mutex m_muxLock;
    ff::OutputContextPtr m_muxer;
    AVIOContext* m_muxerIo = nullptr;
    AVIOContext* m_readerIo = nullptr;
    std::vector<int64_t> m_lastDts;
    bool m_started = false;

    mutable std::mutex m_pipeLock;
    std::condition_variable m_pipeReady;
    std::deque<std::vector<uint8_t>> m_chunks;
    size_t m_headOffset = 0;
    size_t m_pendingBytes = 0;
    int m_error = 0;
    AVIOInterruptCB m_interrupt{nullptr, nullptr};
};
