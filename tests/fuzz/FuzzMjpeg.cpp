// The capture thread's picture decoder fed one packet: TurboJPEG where it takes the packet,
// libavcodec and the scaler where not.
#include "fuzz/FuzzTargets.h"

#include "capture/FFmpegUtil.h"
#include "capture/MjpegDecoder.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <cstring>
#include <turbojpeg.h>
#include <vector>

namespace fuzz {
namespace {

// Bigger declared sizes are decoded at a small asked size instead: the fuzzer's time goes into
// the data, not into planes of a picture that is not there.
constexpr int kMaxAskedSide = 2048;

QString decodeAt(const AVPacket* packet, int width, int height)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    ff::CodecContextPtr fallback(avcodec_alloc_context3(codec));
    if (!fallback || avcodec_open2(fallback.get(), codec, nullptr) < 0)
        return QStringLiteral("cannot open libavcodec's MJPEG decoder");
    MjpegDecoder decoder(fallback.get(), width, height);
    const MjpegDecoder::Result r = decoder.decode(packet);
    const MjpegDecoder::Source source = decoder.lastSource();
    if ((r == MjpegDecoder::Result::Picture) != (source != MjpegDecoder::Source::None))
        return QStringLiteral("result %1 from decoder %2").arg(int(r)).arg(int(source));
    if (r != MjpegDecoder::Result::Picture)
        return QString();
    // Exactly the packed size, so a write past it is a sanitizer report; written twice over
    // different fillings, so a byte the conversion leaves out shows as a difference.
    const int bytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
    std::vector<uint8_t> first(size_t(bytes), 0x00), second(size_t(bytes), 0xFF);
    for (std::vector<uint8_t>* out : {&first, &second}) {
        uint8_t* data[4];
        int linesize[4];
        av_image_fill_arrays(data, linesize, out->data(), AV_PIX_FMT_YUV420P, width, height, 1);
        if (!decoder.writeYuv420(data, linesize))
            return QStringLiteral("a decoded %1x%2 picture was not written").arg(width).arg(height);
    }
    if (first != second)
        return QStringLiteral("%1x%2 picture from decoder %3 not written whole").arg(width).arg(height).arg(int(source));
    return QString();
}

} // namespace

QString mjpegDecode(const uint8_t* data, size_t size)
{
    ff::PacketPtr packet = ff::makePacket();
    if (!packet || av_new_packet(packet.get(), int(size)) < 0)
        return QString();
    if (size > 0)
        std::memcpy(packet->data, data, size);

    // At the size the JPEG declares, where TurboJPEG takes it, and at another, scaled.
    int width = 64, height = 48;
    if (tjhandle tj = tjInitDecompress()) {
        int w = 0, h = 0, subsamp = 0, colorspace = 0;
        if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(size), &w, &h, &subsamp, &colorspace) == 0
            && w > 0 && h > 0 && w <= kMaxAskedSide && h <= kMaxAskedSide) {
            width = w;
            height = h;
        }
        tjDestroy(tj);
    }
    QString failure = decodeAt(packet.get(), width, height);
    if (failure.isEmpty())
        failure = decodeAt(packet.get(), width == 64 ? 80 : 64, 48);
    return failure;
}

} // namespace fuzz
