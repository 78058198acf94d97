/*
 * Produces the media that the gallery tests feed to the code they check: JPGs and raw bytes
 * written to disk, and MP4 clips encoded in-process. The colour overload of writeVideo paints one
 * picture per colour and passes them to the picture overload. That one sets up muxer, encoder and
 * scaler, sends each picture through encodeAndWrite, then drains the encoder and writes the
 * trailer. Failure is reported by the return value alone, and a clip that fails midway can leave a
 * partial file at its path.
 */
#include "MediaFixtures.h"

#include "capture/FFmpegUtil.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

extern "C" {
#include <libavutil/opt.h>
}

namespace fixtures {

bool writeJpg(const QString& path, int width, int height, const QColor& color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path, "JPG", 90);
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure, and so does the -1 of a failed one. An empty array succeeds
    // with 0 == 0 and leaves an empty file.
    return f.write(bytes) == bytes.size();
}

// Only the declared size changes; the compressed picture data stays as it was, so header and
// content disagree on purpose. Without a matching marker the copy comes back unchanged.
QByteArray jpgDeclaring(const QByteArray& jpg, int width, int height)
{
    QByteArray out = jpg;
    // Baseline frame header: FF C0, length (2), precision (1), height (2), width (2).
    for (int i = 0; i + 8 < out.size(); ++i) {
        if (uchar(out[i]) == 0xFF && (uchar(out[i + 1]) == 0xC0 || uchar(out[i + 1]) == 0xC2)) {
            // Big-endian 16-bit fields: a height of 60000 is 0xEA60 and goes out as EA, 60. Values
            // above 65535 lose their upper bits.
            out[i + 5] = char(height >> 8);
            out[i + 6] = char(height & 0xFF);
            out[i + 7] = char(width >> 8);
            out[i + 8] = char(width & 0xFF);
            break;
        }
    }
    return out;
}

bool near(QRgb a, const QColor& b, int tolerance)
{
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance
        && qAbs(qBlue(a) - b.blue()) <= tolerance;
}

namespace {
// A null frame tells the encoder that no more input comes and makes it give up what it still
// holds.
bool encodeAndWrite(AVCodecContext* codec, AVFrame* frame, AVFormatContext* out, AVStream* stream)
{
    int ret = avcodec_send_frame(codec, frame);
    if (ret < 0)
        return false;
    ff::PacketPtr packet = ff::makePacket();
    for (;;) {
        ret = avcodec_receive_packet(codec, packet.get());
        // Both are normal ends: EAGAIN means the encoder wants another frame first, EOF that it is
        // fully drained after the null frame.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return true;
        if (ret < 0)
            return false;
        // Without a duration the last frame falls outside the file's edit list and is dropped.
        if (packet->duration <= 0)
            packet->duration = 1;
        // Writing the header may have given the stream another time base than the codec's 1/25.
        // With 1/12800, for instance, pts 3 becomes 1536. The duration of 1 set above is in codec
        // ticks too, so it has to be in place before this.
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame(out, packet.get()) < 0)
            return false;
    }
}
} // namespace

bool writeVideo(const QString& path, int width, int height, const QList<QColor>& frames)
{
    QList<QImage> pictures;
    for (const QColor& color : frames) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(color);
        pictures << picture;
    }
    return writeVideo(path, pictures);
}

QImage pattern(int width, int height, int seed)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Fine stripes and a hash: neighbouring pixels differ, so a scaler that picks
            // other source pixels gives other thumbnails.
            const uint h = (uint(x) * 2654435761u) ^ (uint(y) * 40503u) ^ uint(seed) * 97u;
            // Red steps by 7 per column and green by 5 per row, modulo 256, so direct neighbours
            // differ whatever the hash gives in blue.
            line[x] = qRgb((x * 7 + seed) & 0xff, (y * 5) & 0xff, int(h >> 24));
        }
    }
    return picture;
}

bool writeVideo(const QString& path, const QList<QImage>& frames)
{
    if (frames.isEmpty())
        return false;
    const int width = frames.first().width();
    const int height = frames.first().height();
    const QByteArray file = path.toLocal8Bit();
    AVFormatContext* rawOut = nullptr;
    if (avformat_alloc_output_context2(&rawOut, nullptr, "mp4", file.constData()) < 0)
        return false;
    ff::OutputContextPtr out(rawOut);
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder)
        return false;
    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    ff::CodecContextPtr codec(avcodec_alloc_context3(encoder));
    if (!stream || !codec)
        return false;
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, 25};
    codec->framerate = AVRational{25, 1};
    codec->gop_size = 12;
    codec->max_b_frames = 0;
    // Fixed fine quantiser: solid colours come back close to what was drawn.
    codec->flags |= AV_CODEC_FLAG_QSCALE;
    codec->global_quality = FF_QP2LAMBDA * 2;
    // Must be set before avcodec_open2: the encoder then puts its headers into extradata, which
    // avcodec_parameters_from_context copies to the stream for the muxer.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(codec.get(), encoder, nullptr) < 0)
        return false;
    if (avcodec_parameters_from_context(stream->codecpar, codec.get()) < 0)
        return false;
    stream->time_base = codec->time_base;
    if (avio_open(&out->pb, file.constData(), AVIO_FLAG_WRITE) < 0)
        return false;
    if (avformat_write_header(out.get(), nullptr) < 0)
        return false;

    ff::SwsContextPtr scaler(sws_getContext(width, height, AV_PIX_FMT_RGB32, width, height,
                                            AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                            nullptr));
    ff::FramePtr frame = ff::makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (!scaler || av_frame_get_buffer(frame.get(), 0) < 0)
        return false;
    int64_t pts = 0;
    for (const QImage& frameImage : frames) {
        const QImage picture = frameImage.convertToFormat(QImage::Format_RGB32);
        // Scaler and frame buffers are sized for the first picture, so one of another size ends
        // the clip with failure.
        if (picture.size() != QSize(width, height))
            return false;
        // The encoder may still hold a reference to the previous frame's buffers; this gives the
        // frame its own before sws_scale overwrites them.
        if (av_frame_make_writable(frame.get()) < 0)
            return false;
        const uint8_t* src[1] = {picture.constBits()};
        const int srcStride[1] = {int(picture.bytesPerLine())};
        sws_scale(scaler.get(), src, srcStride, 0, height, frame->data, frame->linesize);
        frame->pts = pts++;
        if (!encodeAndWrite(codec.get(), frame.get(), out.get(), stream))
            return false;
    }
    // Draining has to come before the trailer, which writes the index an MP4 needs to be read.
    if (!encodeAndWrite(codec.get(), nullptr, out.get(), stream))
        return false;
    return av_write_trailer(out.get()) >= 0;
}

} // namespace fixtures
