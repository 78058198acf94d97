/*
 * Opens a video file with FFmpeg, decodes its best video stream and turns pictures into RGB images
 * for thumbnails. A successful open() must come first; seek() is optional and only records a
 * target time, which the next decodeNextFrame() resolves by decoding forward. Both thumbnail
 * methods take the second picture from the current position, so each call moves the decoder on. A
 * failed open() sets m_failed, which makes the decoding, seeking and size methods refuse until
 * another open() succeeds.
 */
#include "gallery/FFMDecVideo.h"

#include <QtDebug>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {
// 67,108,864 pixels, about 201 MB as RGB24; exactly 8192x8192 still passes. The comparisons
// multiply in 64 bits so that huge declared sizes cannot overflow int.
constexpr qint64 kMaxPixels = 8192LL * 8192;

// Durations count time-base ticks: 900000 ticks at 1/90000 give 10.0 seconds. A missing stream or
// unknown duration gives 0.0, so callers cannot tell it from an empty stream.
double streamSeconds(const AVStream* stream)
{
    if (!stream || stream->duration == AV_NOPTS_VALUE)
        return 0.0;
    return stream->duration * av_q2d(stream->time_base);
}
} // namespace

FFMDecVideo::FFMDecVideo() = default;

FFMDecVideo::~FFMDecVideo() { close(); }

ThumbnailError FFMDecVideo::open(const QByteArray& localPath)
{
    // The object can be reused: the previous file's decoder state goes first, then the flags and
    // durations that close() leaves alone.
    close();
    m_failed = false;
    m_seekTargetSec = -1.0;
    m_endOfInput = false;
    m_videoDurationSec = 0.0;
    m_audioDurationSec = 0.0;
    const char* path = localPath.constData();

    AVFormatContext* format = nullptr;
    int ret = avformat_open_input(&format, path, nullptr, nullptr);
    if (ret < 0) {
        m_failed = true;
        char reason[1024] = {0};
        av_strerror(ret, reason, sizeof reason);
        qDebug("avformat_open_input(\"%s\") failed, error: %d, reason:%s", path, ret, reason);
        return ret == AVERROR(ENOENT) ? ThumbnailError::FileMissing : ThumbnailError::CannotOpen;
    }
    // Ownership is taken only after success, because avformat_open_input() frees the context
    // itself when it fails.
    m_format.reset(format);

    ret = avformat_find_stream_info(m_format.get(), nullptr);
    if (ret < 0) {
        m_failed = true;
        qDebug("avformat_find_stream_info() failed, file: %s, error: %d.", path, ret);
        close();
        return ThumbnailError::CannotOpen;
    }

    const AVCodec* decoder = nullptr;
    ret = av_find_best_stream(m_format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (ret < 0) {
        m_failed = true;
        if (ret == AVERROR_STREAM_NOT_FOUND)
            qDebug("Cannot find video stream from %s", path);
        else if (ret == AVERROR_DECODER_NOT_FOUND)
            qDebug("Cannot load decoder for video of %s", path);
        else
            qDebug("av_find_best_stream() failed, file: %s, error: %d.", path, ret);
        close();
        return ThumbnailError::CannotOpen;
    }
    // On success av_find_best_stream() returns the stream's index, which later filters the
    // packets. The stream pointer belongs to m_format and is valid only as long as that is open.
    m_videoStreamIndex = ret;
    m_videoStream = m_format->streams[ret];
    m_codec.reset(avcodec_alloc_context3(decoder));
    m_videoDurationSec = streamSeconds(m_videoStream);
    if (!m_codec) {
        m_failed = true;
        qDebug("avcodec_alloc_context3() failed, file: %s.", path);
        close();
        return ThumbnailError::CannotOpen;
    }

    // The decoder needs the container's parameters (size, pixel format, extra data) before
    // avcodec_open2().
    ret = avcodec_parameters_to_context(m_codec.get(), m_videoStream->codecpar);
    if (ret < 0) {
        m_failed = true;
        qDebug("avcodec_parameters_to_context() failed, file: %s, error: %d.", path, ret);
        close();
        return ThumbnailError::CannotOpen;
    }
    ret = avcodec_open2(m_codec.get(), decoder, nullptr);
    if (ret < 0) {
        m_failed = true;
        qDebug("avcodec_open2() failed, file: %s, error: %d.", path, ret);
        close();
        return ThumbnailError::CannotOpen;
    }

    // Only the first audio stream counts; without one the audio duration stays 0.0.
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        if (m_format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            m_audioDurationSec = streamSeconds(m_format->streams[i]);
            break;
        }
    }

    if (m_codec->pix_fmt == AV_PIX_FMT_NONE) {
        m_failed = true;
        qDebug("FFMDecVideo: videoCodecCtx->pix_fmt == AV_PIX_FMT_NONE, file may broken, file:%s",
               path);
        return ThumbnailError::NoPixelFormat;
    }
    // A damaged header can declare a picture far larger than any recording; converting it at
    // full size would need gigabytes for a thumbnail.
    if (m_codec->width <= 0 || m_codec->height <= 0
        || qint64(m_codec->width) * m_codec->height > kMaxPixels) {
        m_failed = true;
        qDebug("FFMDecVideo: video size %dx%d unusable, file may broken, file:%s", m_codec->width,
               m_codec->height, path);
        return ThumbnailError::CannotOpen;
    }

    // Source and target sizes are equal: this converts the pixel format only, and resizing is left
    // to scaledThumbnailFrame().
    m_scaler.reset(sws_getContext(m_codec->width, m_codec->height, m_codec->pix_fmt,
                                  m_codec->width, m_codec->height, AV_PIX_FMT_RGB24,
                                  SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
    // Remembers what the scaler was built for, so that convert() can notice a change.
    m_scalerWidth = m_codec->width;
    m_scalerHeight = m_codec->height;
    m_scalerFormat = m_codec->pix_fmt;
    m_frame = ff::makeFrame();
    m_packet = ff::makePacket();
    if (!m_scaler || !m_frame || !m_packet) {
        m_failed = true;
        qDebug("FFMDecVideo: cannot set up the picture conversion, file:%s", path);
        close();
        return ThumbnailError::CannotOpen;
    }
    m_failed = false;
    return ThumbnailError::None;
}

// Returns a new RGB24 frame that owns its pixels, so the decoder's frame can be reused at once;
// null when the size is unusable or a step fails.
FFMDecVideo::FramePtr FFMDecVideo::convert(const AVFrame* decoded)
{
    // The decoder may change size or format mid-stream (and updates the codec context as it
    // does), so the scaler follows the decoded picture itself and each picture is converted
    // at its own size.
    if (decoded->width <= 0 || decoded->height <= 0
        || qint64(decoded->width) * decoded->height > kMaxPixels)
        return nullptr;
    if (!m_scaler || decoded->width != m_scalerWidth || decoded->height != m_scalerHeight
        || decoded->format != m_scalerFormat) {
        m_scaler.reset(sws_getContext(decoded->width, decoded->height,
                                      static_cast<AVPixelFormat>(decoded->format), decoded->width,
                                      decoded->height, AV_PIX_FMT_RGB24, SWS_FAST_BILINEAR, nullptr,
                                      nullptr, nullptr));
        m_scalerWidth = decoded->width;
        m_scalerHeight = decoded->height;
        m_scalerFormat = decoded->format;
    }
    // A scaler that could not be built stays null, which makes the next picture try again even if
    // its size and format are the same.
    if (!m_scaler)
        return nullptr;
    FramePtr out(new Frame{ff::makeFrame()});
    if (!out->frame)
        return nullptr;
    out->frame->format = AV_PIX_FMT_RGB24;
    out->frame->width = decoded->width;
    out->frame->height = decoded->height;
    int ret = av_frame_get_buffer(out->frame.get(), 24);
    if (ret < 0) {
        FF_LOG_FAIL("FFMDecVideo", "av_frame_get_buffer", ret);
        return nullptr;
    }
    sws_scale(m_scaler.get(), decoded->data, decoded->linesize, 0, decoded->height,
              out->frame->data, out->frame->linesize);
    // The best-effort timestamp also covers streams with missing or broken pts. If neither is
    // known, pts stays AV_NOPTS_VALUE and decodeNextFrame() counts it as 0 seconds.
    out->frame->pts = decoded->best_effort_timestamp != AV_NOPTS_VALUE
        ? decoded->best_effort_timestamp
        : decoded->pts;
    return out;
}

// Without a seek target this returns the next picture in output order. With one it keeps the
// latest picture before the target in m_pendingFrame until a picture reaches or passes the target.
// When decoding ends first, that pending picture is the result, so a target beyond the end gives
// the last picture; with nothing pending the result is null.
FFMDecVideo::FramePtr FFMDecVideo::decodeNextFrame()
{
    if (m_failed || !m_codec || !m_packet)
        return nullptr;
    for (;;) {
        // Frames already inside the decoder come first; only when it wants input is the next
        // packet read, so a packet is never sent to a full decoder and lost.
        const int recvRet = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (recvRet == AVERROR(EAGAIN)) {
            if (m_endOfInput)
                return std::move(m_pendingFrame);
            const int readRet = av_read_frame(m_format.get(), m_packet.get());
            if (readRet < 0) {
                // Past the last packet: an empty packet drains the decoder's delayed frames.
                m_endOfInput = true;
                if (avcodec_send_packet(m_codec.get(), nullptr) < 0)
                    return std::move(m_pendingFrame);
                continue;
            }
            // Audio and other streams share the file; their packets must be released here, since
            // each read hands over a new reference.
            if (m_packet->stream_index != m_videoStreamIndex) {
                av_packet_unref(m_packet.get());
                continue;
            }
            // A damaged packet is refused by the decoder; later ones may still decode.
            avcodec_send_packet(m_codec.get(), m_packet.get());
            av_packet_unref(m_packet.get());
            continue;
        }
        if (recvRet < 0)
            return std::move(m_pendingFrame);

        FramePtr converted = convert(m_frame.get());
        av_frame_unref(m_frame.get());
        if (!converted)
            return std::move(m_pendingFrame);
        if (!(m_seekTargetSec > 0))
            return converted;

        const double frameSec = converted->frame->pts == AV_NOPTS_VALUE
            ? 0.0
            : converted->frame->pts * av_q2d(m_videoStream->time_base);
        // For example, with a target of 1.02 s and pictures at 0.96, 1.00 and 1.04, the first two
        // are pending in turn, and 1.04 ends the search with 1.00 as the result.
        if (m_seekTargetSec > frameSec) {
            m_pendingFrame = std::move(converted);
            continue;
        }
        const double target = m_seekTargetSec;
        // The target holds for one search; later calls return pictures in sequence again.
        m_seekTargetSec = -1.0;
        if (frameSec == target) {
            m_pendingFrame.reset();
            return converted;
        }
        // Nothing came before the target, so the first picture after it is the nearest one
        // available.
        if (!m_pendingFrame)
            return converted;
        return std::move(m_pendingFrame);
    }
}

// The first picture is decoded and dropped. After a seek, that first call is the one that resolves
// the target. A file with a single picture therefore gives null.
FFMDecVideo::FramePtr FFMDecVideo::secondFrame()
{
    if (m_failed)
        return nullptr;
    decodeNextFrame();
    return decodeNextFrame();
}

QImage FFMDecVideo::scaledThumbnailFrame(const QSize& size)
{
    FramePtr second = secondFrame();
    // An empty size has a width or height of zero or less; the result is then a null image.
    if (!second || size.isEmpty())
        return QImage();
    const AVFrame* f = second->frame.get();
    // Borrows the frame's bytes: RGB24 is QImage's RGB888 byte for byte.
    const QImage picture(f->data[0], f->width, f->height, f->linesize[0], QImage::Format_RGB888);
    if (picture.isNull())
        return QImage();
    // scaled() hands back the borrowed picture itself when the size already matches; the
    // result must own its pixels before the frame is freed.
    if (picture.size() == size)
        return picture.copy();
    // The picture is stretched to exactly the requested size, whatever its proportions.
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QImage FFMDecVideo::thumbnailFrame()
{
    FramePtr second = secondFrame();
    if (!second)
        return QImage();

    const AVFrame* f = second->frame.get();
    QImage image(f->width, f->height, QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    for (int y = 0; y < f->height; ++y) {
        // Rows are found through linesize, since FFmpeg may pad them beyond width * 3 bytes.
        const uint8_t* src = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
        QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Packs three bytes into one opaque pixel: 0x10, 0x20, 0x30 become 0xFF102030.
        for (int x = 0; x < f->width; ++x, src += 3)
            dst[x] = 0xFF000000u | (uint32_t(src[0]) << 16) | (uint32_t(src[1]) << 8) | src[2];
    }
    return image;
}

ThumbnailError FFMDecVideo::seek(double seconds)
{
    if (m_failed || !m_format || !m_videoStream)
        return ThumbnailError::DecoderFailed;
    // Converts seconds to the stream's ticks, rounded to nearest: 1.5 s at 1/90000 is 135000.
    const int64_t ticks = static_cast<int64_t>(seconds / av_q2d(m_videoStream->time_base) + 0.5);
    // The backward flag lands on a keyframe at or before the target, from which decodeNextFrame()
    // can decode up to it.
    const int ret = av_seek_frame(m_format.get(), m_videoStreamIndex, ticks, AVSEEK_FLAG_BACKWARD);
    if (ret < 0) {
        qDebug("av_seek_frame() failed, error: %d.", ret);
        return ThumbnailError::SeekFailed;
    }
    // Frames decoded before the jump belong to the old position.
    avcodec_flush_buffers(m_codec.get());
    m_endOfInput = false;
    m_pendingFrame.reset();
    // A target of 0 starts no search, as decodeNextFrame() only searches for targets above zero.
    m_seekTargetSec = seconds;
    return ThumbnailError::None;
}

// The size comes from the codec context, so it can change while decoding; an invalid QSize means
// no usable file.
QSize FFMDecVideo::videoSize() const
{
    if (m_failed || !m_codec)
        return QSize();
    return QSize(m_codec->width, m_codec->height);
}

// Can be called repeatedly. m_videoStream pointed into the format context, so it must not outlive
// it; m_failed and the durations are left as they are.
void FFMDecVideo::close()
{
    m_pendingFrame.reset();
    m_frame.reset();
    m_packet.reset();
    m_scaler.reset();
    m_codec.reset();
    m_format.reset();
    m_videoStream = nullptr;
    m_videoStreamIndex = -1;
}
