/*
 * Carries packets through memory: writePacket hands them to a NUT muxer, whose output callback
 * writePipe appends the bytes to m_chunks, and the demuxer's input callback readPipe takes them
 * out again. The addStream calls come first, then start, then writePacket. m_muxLock guards the
 * muxer and the last stamps, m_pipeLock the bytes, the error and the interrupt callback. Where
 * both are held m_muxLock is taken first, because the muxer calls writePipe from inside the locked
 * section.
 */
#include "capture/PacketBridge.h"

#include <QDebug>
#include <chrono>
#include <cstring>

namespace {
constexpr int kIoBufferBytes = 64 * 1024;
// About ten seconds of 1080p MJPEG: a reader further behind than that is not reading at all.
constexpr size_t kMaxPendingBytes = 48u * 1024u * 1024u;
}

PacketBridge::PacketBridge()
{
    AVFormatContext* muxer = nullptr;
    avformat_alloc_output_context2(&muxer, nullptr, "nut", nullptr);
    m_muxer.reset(muxer);
    m_muxerIo = avio_alloc_context(static_cast<unsigned char*>(av_malloc(kIoBufferBytes)), kIoBufferBytes, 1,
                                   this, nullptr, &PacketBridge::writePipe, nullptr);
    if (m_muxer) {
        m_muxer->pb = m_muxerIo;
        m_muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
}

PacketBridge::~PacketBridge()
{
    // The error is set before anything is freed: from here writePipe discards its bytes and
    // readPipe returns instead of waiting.
    fail(AVERROR_EOF);
    {
        std::lock_guard<std::mutex> lock(m_muxLock);
        if (m_muxer) {
            m_muxer->pb = nullptr; // ours, freed below; the header's trailer is never needed
            m_muxer.reset();
        }
    }
    if (m_muxerIo) {
        // Freed through the context, as FFmpeg may have replaced the buffer it was given;
        // avio_context_free does not free it.
        av_freep(&m_muxerIo->buffer);
        avio_context_free(&m_muxerIo);
    }
    if (m_readerIo) {
        av_freep(&m_readerIo->buffer);
        avio_context_free(&m_readerIo);
    }
}

int PacketBridge::addStream(const AVCodecParameters* parameters, AVRational frameRate)
{
    std::lock_guard<std::mutex> lock(m_muxLock);
    if (!m_muxer || m_started)
        return AVERROR(EINVAL);
    AVStream* stream = avformat_new_stream(m_muxer.get(), nullptr);
    if (!stream)
        return AVERROR(ENOMEM);
    int ret = avcodec_parameters_copy(stream->codecpar, parameters);
    if (ret < 0)
        return ret;
    // Tags are container-specific and NUT finds its own, except for raw pictures: their tag is
    // what carries the pixel layout.
    stream->codecpar->codec_tag = 0;
    if (parameters->codec_id == AV_CODEC_ID_RAWVIDEO)
        stream->codecpar->codec_tag = avcodec_pix_fmt_to_codec_tag(static_cast<AVPixelFormat>(parameters->format));
    // Only a wish: avformat_write_header may choose another time base, so writePacket rescales to
    // whatever the stream ends up with.
    stream->time_base = kTimeBase;
    if (frameRate.num > 0) {
        stream->avg_frame_rate = frameRate;
        stream->r_frame_rate = frameRate;
    }
    // writePacket looks this up by stream index; AV_NOPTS_VALUE means the stream has had no packet
    // yet.
    m_lastDts.push_back(AV_NOPTS_VALUE);
    return stream->index;
}

int PacketBridge::start()
{
    std::lock_guard<std::mutex> lock(m_muxLock);
    if (!m_muxer || !m_muxerIo)
        return AVERROR(ENOMEM);
    int ret = avformat_write_header(m_muxer.get(), nullptr);
    if (ret < 0) {
        FF_LOG_FAIL("PacketBridge", "avformat_write_header", ret);
        return ret;
    }
    // Moves the header out of the I/O buffer into the pipe now, so a reader can parse it before
    // any packet follows.
    avio_flush(m_muxerIo);
    m_started = true;
    return 0;
}

int PacketBridge::openReader(const AVIOInterruptCB& interrupt, ff::InputContextPtr& input)
{
    {
        std::lock_guard<std::mutex> lock(m_pipeLock);
        // readPipe polls this copy while it waits for bytes, and reads it under the same lock.
        m_interrupt = interrupt;
    }
    if (!m_readerIo)
        m_readerIo = avio_alloc_context(static_cast<unsigned char*>(av_malloc(kIoBufferBytes)), kIoBufferBytes,
                                        0, this, &PacketBridge::readPipe, nullptr, nullptr);
    AVFormatContext* context = avformat_alloc_context();
    if (!m_readerIo || !context)
        return AVERROR(ENOMEM);
    context->pb = m_readerIo;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->interrupt_callback = interrupt;
    // Every stream declares its parameters and rate: probing only has to decode one picture.
    context->fps_probe_size = 0;
    context->max_analyze_duration = 500000;
    // On failure FFmpeg frees the context itself but leaves a custom pb alone, so m_readerIo stays
    // with the bridge.
    int ret = avformat_open_input(&context, "", av_find_input_format("nut"), nullptr);
    if (ret < 0) {
        FF_LOG_FAIL("PacketBridge", "avformat_open_input", ret);
        return ret;
    }
    input.reset(context);
    return 0;
}

// The packet stays the caller's to release, also when it is dropped, as av_write_frame takes no
// ownership. Its stream index, stamps and flags are overwritten on the way.
int PacketBridge::writePacket(int streamIndex, AVPacket* packet)
{
    // Tests the backlog before this packet is added, so the total can end up somewhat above the
    // limit.
    if (pendingBytes() > kMaxPendingBytes)
        return 1;
    std::lock_guard<std::mutex> lock(m_muxLock);
    if (!m_started || streamIndex < 0 || streamIndex >= static_cast<int>(m_lastDts.size()))
        return AVERROR(EINVAL);
    {
        std::lock_guard<std::mutex> pipe(m_pipeLock);
        if (m_error)
            return m_error;
    }
    AVStream* stream = m_muxer->streams[streamIndex];
    packet->stream_index = streamIndex;
    // One stamp serves as both: pts wins, dts stands in when pts is missing, and a dts that
    // differs from pts is lost.
    if (packet->pts == AV_NOPTS_VALUE)
        packet->pts = packet->dts;
    packet->dts = packet->pts;
    av_packet_rescale_ts(packet, kTimeBase, stream->time_base);
    int64_t& last = m_lastDts[streamIndex];
    // With last at 500, a packet stamped 500 or 480 goes out as 501, and another stamped 500 after
    // it as 502.
    if (last != AV_NOPTS_VALUE && packet->dts <= last) {
        packet->dts = last + 1; // the muxer wants strictly increasing stamps per stream
        packet->pts = packet->dts;
    }
    last = packet->dts;
    packet->flags |= AV_PKT_FLAG_KEY;
    int ret = av_write_frame(m_muxer.get(), packet);
    if (ret < 0) {
        FF_LOG_FAIL("PacketBridge", "av_write_frame", ret);
        return ret;
    }
    // Without this a small packet would sit in the 64 KiB buffer until later ones filled it, and
    // the reader would wait.
    avio_flush(m_muxerIo);
    return 0;
}

void PacketBridge::fail(int error)
{
    std::lock_guard<std::mutex> lock(m_pipeLock);
    // The first error is kept, so the AVERROR_EOF from the destructor does not replace an earlier
    // cause.
    if (!m_error)
        m_error = error;
    m_chunks.clear();
    m_headOffset = 0;
    m_pendingBytes = 0;
    m_pipeReady.notify_all();
}

size_t PacketBridge::pendingBytes() const
{
    std::lock_guard<std::mutex> lock(m_pipeLock);
    return m_pendingBytes;
}

// Runs inside the muxer's writes and flushes, with m_muxLock already held by the caller. After an
// error it reports success, so the muxer itself sees no failure.
int PacketBridge::writePipe(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<PacketBridge*>(opaque);
    std::lock_guard<std::mutex> lock(self->m_pipeLock);
    if (self->m_error)
        return size; // nobody reads any more
    // Copied, because FFmpeg reuses its buffer after the call. m_pendingBytes stays equal to the
    // sizes of all chunks less m_headOffset.
    self->m_chunks.emplace_back(buffer, buffer + size);
    self->m_pendingBytes += static_cast<size_t>(size);
    self->m_pipeReady.notify_one();
    return size;
}

int PacketBridge::readPipe(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<PacketBridge*>(opaque);
    std::unique_lock<std::mutex> lock(self->m_pipeLock);
    while (self->m_pendingBytes == 0 && self->m_error == 0) {
        const AVIOInterruptCB cb = self->m_interrupt;
        // Called with m_pipeLock held, so the callback must not call fail or pendingBytes on this
        // bridge: that would deadlock.
        if (cb.callback && cb.callback(cb.opaque))
            return AVERROR_EXIT;
        // Woken by every write; the timeout only bounds how late a quit request is seen.
        self->m_pipeReady.wait_for(lock, std::chrono::milliseconds(20));
    }
    if (self->m_pendingBytes == 0)
        return self->m_error;
    int copied = 0;
    // Takes what is there, up to size, without waiting to fill the buffer. With chunks of 100 and
    // 50 bytes and size 120, it copies 100, drops that chunk, copies 20 more and leaves
    // m_headOffset at 20 and 30 bytes pending.
    while (copied < size && !self->m_chunks.empty()) {
        std::vector<uint8_t>& head = self->m_chunks.front();
        const size_t available = head.size() - self->m_headOffset;
        const size_t n = std::min(available, static_cast<size_t>(size - copied));
        std::memcpy(buffer + copied, head.data() + self->m_headOffset, n);
        copied += static_cast<int>(n);
        self->m_headOffset += n;
        if (self->m_headOffset == head.size()) {
            self->m_chunks.pop_front();
            self->m_headOffset = 0;
        }
    }
    self->m_pendingBytes -= static_cast<size_t>(copied);
    return copied;
}
