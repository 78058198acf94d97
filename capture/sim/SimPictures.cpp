/*
 * Draws, encodes and synthesises test pictures and sound whose content depends only on the mode
 * and the packet number. encodedPicture finds the cycle of its mode through cycleFor, and the
 * cycle draws a picture into one reused frame, encodes it and keeps the bytes for later calls. Two
 * locks are involved: one guards the table of cycles, the other, one per cycle, guards its
 * pictures and encoder. The sound needs no state at all, since each sample is computed from its
 * absolute position.
 */
#include "capture/sim/SimPictures.h"

#include "capture/FFmpegUtil.h"

#include <QDebug>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace sim {
namespace {

// One mode's pictures: drawn and encoded when first asked for, then kept.
class PictureCycle {
public:
    // fps must be at least 1: the cycle holds 2 * fps pictures, and picture() takes the index
    // modulo that number.
    PictureCycle(int width, int height, int fps) : m_width(width), m_height(height), m_fps(fps)
    {
        m_pictures.resize(static_cast<size_t>(2 * fps));
    }

    // Returns a copy, so the caller may alter it without touching the kept picture. The lock is
    // held through the encoding, so a second caller of the same mode waits for it. At 30 fps index
    // 61 gives picture 1.
    std::vector<uint8_t> picture(int64_t index)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const size_t i = static_cast<size_t>(index % static_cast<int64_t>(m_pictures.size()));
        // An empty slot means not yet encoded. A failed encode leaves it empty, so the next
        // request tries again and the count rises just once per slot.
        if (m_pictures[i].empty()) {
            m_pictures[i] = encode(static_cast<int>(i));
            if (!m_pictures[i].empty() && ++m_encodedCount == m_pictures.size()) {
                // The whole cycle is kept: the encoder's tens of megabytes of buffers are
                // needed no more.
                m_encoder.reset();
                m_frame.reset();
                m_packet.reset();
            }
        }
        return m_pictures[i];
    }

private:
    // Does nothing while an encoder is open. Each failure leaves m_encoder null, so that a later
    // call starts afresh instead of using a half-prepared set.
    bool openEncoder()
    {
        if (m_encoder)
            return true;
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
        if (!codec)
            return false;
        m_encoder.reset(avcodec_alloc_context3(codec));
        m_encoder->width = m_width;
        m_encoder->height = m_height;
        m_encoder->pix_fmt = AV_PIX_FMT_YUVJ422P;
        m_encoder->color_range = AVCOL_RANGE_JPEG;
        m_encoder->time_base = AVRational{1, m_fps};
        // Fixed quality instead of a bit rate: the flag makes the encoder go by the quality value,
        // which encode() also copies to each frame.
        m_encoder->flags |= AV_CODEC_FLAG_QSCALE;
        m_encoder->global_quality = FF_QP2LAMBDA * 4;
        const int ret = avcodec_open2(m_encoder.get(), codec, nullptr);
        if (ret < 0) {
            FF_LOG_FAIL("SimulatedDongle", "avcodec_open2", ret);
            m_encoder.reset();
            return false;
        }
        m_frame = ff::makeFrame();
        m_frame->width = m_width;
        m_frame->height = m_height;
        m_frame->format = AV_PIX_FMT_YUVJ422P;
        if (av_frame_get_buffer(m_frame.get(), 0) < 0) {
            m_encoder.reset();
            return false;
        }
        m_packet = ff::makePacket();
        return true;
    }

    // Clips the rectangle to the plane, so callers may pass one that reaches over an edge. Chroma
    // rows are not halved, as 4:2:2 keeps the full height.
    void fill(int plane, int x, int y, int w, int h, uint8_t value)
    {
        // Luma coordinates; the chroma planes of 4:2:2 are half as wide.
        if (plane > 0) {
            x /= 2;
            w = (w + 1) / 2;
        }
        const int planeWidth = plane > 0 ? (m_width + 1) / 2 : m_width;
        const int left = std::max(0, x);
        const int right = std::min(planeWidth, x + w);
        if (right <= left)
            return;
        for (int row = std::max(0, y); row < std::min(m_height, y + h); ++row)
            std::memset(m_frame->data[plane] + row * m_frame->linesize[plane] + left, value, size_t(right - left));
    }

    void rect(int x, int y, int w, int h, uint8_t luma, uint8_t cb, uint8_t cr)
    {
        fill(0, x, y, w, h, luma);
        fill(1, x, y, w, h, cb);
        fill(2, x, y, w, h, cr);
    }

    // A seven-segment digit with its top left corner at x, y.
    void digit(int value, int x, int y, int w, int h, uint8_t luma)
    {
        // One bit per segment, from the lowest: top, upper right, lower right, bottom, lower left,
        // upper left, middle. 0x06 sets both right segments and draws a 1.
        static const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
        const int t = std::max(2, h / 10);
        const uint8_t bits = kSegments[value % 10];
        const int half = h / 2;
        if (bits & 0x01) rect(x + t, y, w - 2 * t, t, luma, 128, 128);
        if (bits & 0x02) rect(x + w - t, y + t, t, half - t, luma, 128, 128);
        if (bits & 0x04) rect(x + w - t, y + half, t, half - t, luma, 128, 128);
        if (bits & 0x08) rect(x + t, y + h - t, w - 2 * t, t, luma, 128, 128);
        if (bits & 0x10) rect(x, y + half, t, half - t, luma, 128, 128);
        if (bits & 0x20) rect(x, y + t, t, half - t, luma, 128, 128);
        if (bits & 0x40) rect(x + t, y + half - t / 2, w - 2 * t, t, luma, 128, 128);
    }

    std::vector<uint8_t> encode(int index)
    {
        if (!openEncoder())
            return {};
        // The encoder may still hold a reference to the frame's buffer; drawing needs one that is
        // not shared.
        av_frame_make_writable(m_frame.get());
        const bool flash = index % m_fps == 0;
        if (flash) {
            rect(0, 0, m_width, m_height, 255, 128, 128);
        } else {
            rect(0, 0, m_width, m_height, 40, 150, 110);
            // The bar crosses the picture once per cycle of two seconds.
            const int barWidth = std::max(8, m_width / 20);
            const int steps = 2 * m_fps - 1;
            // Dividing by the last index makes the bar end flush with the right edge: at 1920 wide
            // and 30 fps it is 96 wide, and index 59 puts it at 1824.
            const int x = index * (m_width - barWidth) / steps;
            rect(x, 0, barWidth, m_height, 220, 90, 160);
        }
        const int h = m_height / 8;
        const int w = h / 2;
        const uint8_t ink = flash ? 0 : 255;
        // Draws the index as three digits from the right, with leading zeros: 59 becomes 9, then
        // 5, then 0, each one and a half digit widths further left.
        for (int d = 0, value = index, x = m_width / 20 + 2 * (w + w / 2); d < 3; ++d, value /= 10, x -= w + w / 2)
            digit(value % 10, x, m_height / 20, w, h, ink);
        m_frame->pts = index;
        m_frame->quality = m_encoder->global_quality;

        std::vector<uint8_t> out;
        int ret = avcodec_send_frame(m_encoder.get(), m_frame.get());
        if (ret < 0) {
            FF_LOG_FAIL("SimulatedDongle", "avcodec_send_frame", ret);
            return out;
        }
        ret = avcodec_receive_packet(m_encoder.get(), m_packet.get());
        if (ret < 0) {
            FF_LOG_FAIL("SimulatedDongle", "avcodec_receive_packet", ret);
            return out;
        }
        // The bytes are copied out because the packet is emptied next for reuse by the following
        // picture.
        out.assign(m_packet->data, m_packet->data + m_packet->size);
        av_packet_unref(m_packet.get());
        return out;
    }

    const int m_width;
    const int m_height;
    const int m_fps;
    std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_pictures;
    size_t m_encodedCount = 0;
    ff::CodecContextPtr m_encoder;
    ff::FramePtr m_frame;
    ff::PacketPtr m_packet;
};

PictureCycle& cycleFor(int width, int height, int fps)
{
    static std::mutex lock;
    // The table is never freed, so the references handed out stay valid until the process ends.
    static auto* cycles = new std::map<std::tuple<int, int, int>, std::unique_ptr<PictureCycle>>;
    // Held just for the lookup; encoding runs under the cycle's own lock, so one mode does not
    // hold up another.
    std::lock_guard<std::mutex> guard(lock);
    auto& slot = (*cycles)[std::make_tuple(width, height, fps)];
    if (!slot)
        slot.reset(new PictureCycle(width, height, fps));
    return *slot;
}

} // namespace

std::vector<uint8_t> encodedPicture(int width, int height, int fps, int64_t index)
{
    return cycleFor(width, height, fps).picture(index);
}

// samples must have room for 2 * kPacketFrames values, 4800 in all.
void soundPacket(int64_t index, int16_t* samples)
{
    const double twoPi = 2.0 * M_PI;
    for (int i = 0; i < kPacketFrames; ++i) {
        const int64_t s = index * kPacketFrames + i;
        // Reducing the position to one second keeps the sine's argument small, and the wrap is
        // seamless because 440 whole periods fit into a second.
        double value = kToneAmplitude * std::sin(twoPi * 440.0 * static_cast<double>(s % kSampleRate) / kSampleRate);
        const int64_t inSecond = s % kSampleRate;
        // The beep fills the first two of every 20 packets. Both amplitudes together reach at most
        // 15000, well inside 16 bits.
        if (inSecond < kBeepFrames)
            value += kBeepAmplitude * std::sin(twoPi * 1000.0 * static_cast<double>(inSecond) / kSampleRate);
        const int16_t v = static_cast<int16_t>(std::lround(value));
        samples[2 * i] = v;
        samples[2 * i + 1] = v;
    }
}

// The result is as long as the input, with zeros after the first two bytes; an input shorter than
// that is copied whole.
std::vector<uint8_t> damaged(const std::vector<uint8_t>& jpeg)
{
    std::vector<uint8_t> out(jpeg.size(), 0);
    // Keep the start-of-image marker so the packet still looks like a JPEG to anybody sniffing.
    for (size_t i = 0; i < std::min<size_t>(2, jpeg.size()); ++i)
        out[i] = jpeg[i];
    return out;
}

} // namespace sim
