#include "capture/MjpegDecoder.h"

#include "analytics/DebugLogger.h"
#include "capture/FastYuvConverter.h"

extern "C" {
#include <libavutil/macros.h>
}

#include <QDebug>
#include <atomic>
#include <turbojpeg.h>

namespace {

std::atomic<bool> s_turboEnabled{true};

constexpr int kMinPacketBytes = 100;
constexpr int kPlaneAlign = 64;

// The frame header's marker (0xC0-0xCF but the table markers) of the JPEG in data, or 0 when
// none comes before the scan or the data is no JPEG. Only the markers are walked, never the
// scan data, so it costs a few hundred bytes of reading per picture.
int frameHeaderMarker(const uint8_t* data, int size)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return 0;
    int i = 2;
    while (i + 1 < size) {
        if (data[i] != 0xFF)
            return 0;
        int marker = data[i + 1];
        // Fill bytes: any number of 0xFF before a marker.
        while (marker == 0xFF && i + 2 < size) {
            ++i;
            marker = data[i + 1];
        }
        i += 2;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker;
        if (marker == 0xDA || marker == 0xD9 || marker == 0xFF)
            return 0;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length follows
        if (i + 1 >= size)
            return 0;
        const int length = (data[i] << 8) | data[i + 1];
        if (length < 2)
            return 0;
        i += length;
    }
    return 0;
}

const char* subsamplingName(int subsamp)
{
    switch (subsamp) {
    case TJSAMP_444: return "4:4:4";
    case TJSAMP_422: return "4:2:2";
    case TJSAMP_420: return "4:2:0";
    case TJSAMP_GRAY: return "grey";
    case TJSAMP_440: return "4:4:0";
    case TJSAMP_411: return "4:1:1";
    default: return "unknown";
    }
}

} // namespace

struct MjpegDecoder::TurboHandle {
    tjhandle handle = nullptr;
    ~TurboHandle()
    {
        if (handle)
            tjDestroy(handle);
    }
};

void MjpegDecoder::setTurboJpegEnabled(bool enabled) { s_turboEnabled.store(enabled); }
bool MjpegDecoder::turboJpegEnabled() { return s_turboEnabled.load(); }

MjpegDecoder::MjpegDecoder(AVCodecContext* fallback, int width, int height)
    : m_fallback(fallback), m_width(width), m_height(height), m_turbo(new TurboHandle),
      m_planes(ff::makeFrame()), m_decoded(ff::makeFrame())
{
    m_turbo->handle = tjInitDecompress();
    if (!m_turbo->handle)
        qDebug("MjpegDecoder: tjInitDecompress failed: %s", tjGetErrorStr2(nullptr));
    if (m_width > 0 && m_height > 0) {
        // Room for the largest layout TurboJPEG is given: 4:2:2 (full-height chroma), with the
        // luma of 4:2:0 one row taller (TurboJPEG pads it to whole chroma rows).
        const int lumaStride = FFALIGN(tjPlaneWidth(0, m_width, TJSAMP_422), kPlaneAlign);
        const int chromaStride = FFALIGN(tjPlaneWidth(1, m_width, TJSAMP_422), kPlaneAlign);
        const size_t bytes = size_t(lumaStride) * (m_height + 1) + 2 * size_t(chromaStride) * m_height;
        m_planeStore.reset(static_cast<uint8_t*>(av_malloc(bytes)));
    }
}

MjpegDecoder::~MjpegDecoder() = default;

MjpegDecoder::Result MjpegDecoder::decode(const AVPacket* packet)
{
    m_picture = nullptr;
    m_lastSource = Source::None;
    if (packet->size < kMinPacketBytes) {
        qDebug("AVThread::Video packet->size < 100");
        return Result::NoPicture;
    }
    QString whyNot;
    if (!s_turboEnabled.load())
        whyNot = QStringLiteral("TurboJPEG switched off");
    else if (decodeTurbo(packet, whyNot)) {
        if (prepareConversion(m_planes.get())) {
            noteSource(Source::TurboJpeg, QString());
            m_picture = m_planes.get();
            m_lastSource = Source::TurboJpeg;
            m_lastPts = packet->pts;
            return Result::Picture;
        }
        whyNot = QStringLiteral("no conversion of TurboJPEG's planes");
    }
    noteSource(Source::LibAvCodec, whyNot);
    const Result r = decodeLibAv(packet);
    if (r != Result::Picture)
        return r;
    if (!prepareConversion(m_decoded.get()))
        return Result::NoPicture;
    m_picture = m_decoded.get();
    m_lastSource = Source::LibAvCodec;
    m_lastPts = m_decoded->pts;
    return Result::Picture;
}

bool MjpegDecoder::decodeTurbo(const AVPacket* packet, QString& whyNot)
{
    if (!m_turbo->handle || !m_planeStore) {
        whyNot = QStringLiteral("TurboJPEG not available");
        return false;
    }
    const int marker = frameHeaderMarker(packet->data, packet->size);
    // Baseline and extended sequential Huffman JPEGs only; libavcodec has the rest.
    if (marker != 0xC0 && marker != 0xC1) {
        whyNot = marker ? QStringLiteral("frame type 0x%1").arg(marker, 2, 16, QLatin1Char('0'))
                        : QStringLiteral("no JPEG frame header");
        return false;
    }
    int width = 0, height = 0, subsamp = -1, colorspace = -1;
    if (tjDecompressHeader3(m_turbo->handle, packet->data, static_cast<unsigned long>(packet->size), &width,
                            &height, &subsamp, &colorspace)
        != 0) {
        whyNot = QStringLiteral("TurboJPEG header: ") + QString::fromUtf8(tjGetErrorStr2(m_turbo->handle));
        return false;
    }
    if (width != m_width || height != m_height) {
        whyNot = QStringLiteral("picture %1x%2, asked %3x%4").arg(width).arg(height).arg(m_width).arg(m_height);
        return false;
    }
    if ((subsamp != TJSAMP_422 && subsamp != TJSAMP_420) || colorspace != TJCS_YCbCr) {
        whyNot = QStringLiteral("%1 subsampling, colour space %2").arg(QLatin1String(subsamplingName(subsamp))).arg(colorspace);
        return false;
    }

    AVFrame* f = m_planes.get();
    f->width = width;
    f->height = height;
    f->format = subsamp == TJSAMP_422 ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUVJ420P;
    // TurboJPEG's planes are whole sampling units: an odd-sized picture's luma plane has one
    // more column or row than the picture, which the conversion does not read.
    f->linesize[0] = FFALIGN(tjPlaneWidth(0, width, subsamp), kPlaneAlign);
    f->linesize[1] = f->linesize[2] = FFALIGN(tjPlaneWidth(1, width, subsamp), kPlaneAlign);
    const int chromaHeight = tjPlaneHeight(1, height, subsamp);
    f->data[0] = m_planeStore.get();
    f->data[1] = f->data[0] + ptrdiff_t(f->linesize[0]) * tjPlaneHeight(0, height, subsamp);
    f->data[2] = f->data[1] + ptrdiff_t(f->linesize[1]) * chromaHeight;
    unsigned char* planes[3] = {f->data[0], f->data[1], f->data[2]};
    int strides[3] = {f->linesize[0], f->linesize[1], f->linesize[2]};
    // A warning (corrupt or cut data) leaves part of the picture undecoded: stop at the first
    // and let libavcodec decode the packet as it always did.
    if (tjDecompressToYUVPlanes(m_turbo->handle, packet->data, static_cast<unsigned long>(packet->size), planes,
                                width, strides, height, TJFLAG_STOPONWARNING)
        != 0) {
        whyNot = QStringLiteral("TurboJPEG %1: %2")
                     .arg(tjGetErrorCode(m_turbo->handle) == TJERR_WARNING ? QStringLiteral("warning")
                                                                           : QStringLiteral("error"))
                     .arg(QString::fromUtf8(tjGetErrorStr2(m_turbo->handle)));
        return false;
    }
    return true;
}

MjpegDecoder::Result MjpegDecoder::decodeLibAv(const AVPacket* packet)
{
    if (!m_fallback)
        return Result::NoPicture;
    const int r1 = avcodec_send_packet(m_fallback, packet);
    const int r2 = avcodec_receive_frame(m_fallback, m_decoded.get());
    if (r1 != 0) {
        qDebug("AVThread::Error in decoding Video frame.");
        FF_LOG_FAIL("MjpegDecoder", "avcodec_send_packet", r1);
        DebugLogger::instance()->logError(QStringLiteral("AVThread::Error in decoding Video frame."));
        return Result::Failed;
    }
    return r2 == 0 ? Result::Picture : Result::NoPicture;
}

bool MjpegDecoder::prepareConversion(const AVFrame* frame)
{
    // A picture of another size than asked (a device ignoring the request) is scaled to the
    // asked size, so the written pictures always have the size the consumers were promised.
    if ((frame->width != m_width || frame->height != m_height) && !m_sizeNoticeWritten) {
        qDebug("AVThread::picture %dx%d scaled to the asked %dx%d", frame->width, frame->height, m_width, m_height);
        m_sizeNoticeWritten = true;
    }
    if (fastyuv::enabled() && fastyuv::canConvert(frame, m_width, m_height))
        return true;
    // sws_getCachedContext cannot be used for the JPEG formats (the context stores the
    // non-JPEG twin and never matches), so the key is kept here.
    if (!m_scaler || frame->width != m_scalerWidth || frame->height != m_scalerHeight
        || frame->format != m_scalerFormat) {
        m_scaler.reset(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), m_width,
                                      m_height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        m_scalerWidth = frame->width;
        m_scalerHeight = frame->height;
        m_scalerFormat = frame->format;
    }
    if (!m_scaler) {
        qDebug("AVThread::picture %dx%d format %d cannot be converted, dropped", frame->width, frame->height,
               frame->format);
        return false;
    }
    return true;
}

bool MjpegDecoder::writeYuv420(uint8_t* const dst[4], const int dstLinesize[4])
{
    const AVFrame* frame = m_picture;
    if (!frame)
        return false;
    // The dongle's own JPEG formats at the asked size take the direct conversion (same output
    // within rounding, a fraction of the scaler's cost); anything else goes through the scaler.
    if (!(fastyuv::enabled() && fastyuv::convert(frame, dst, dstLinesize, m_width, m_height))) {
        if (!m_scaler || frame->width != m_scalerWidth || frame->height != m_scalerHeight
            || frame->format != m_scalerFormat)
            return false;
        sws_scale(m_scaler.get(), frame->data, frame->linesize, 0, frame->height, dst, dstLinesize);
    }
    // Both keep the JPEG's 601 matrix; everything after the capture reads 709.
    fastyuv::matrix601To709(dst, dstLinesize, m_width, m_height);
    return true;
}

MjpegDecoder::Result MjpegDecoder::decodeInto(const AVPacket* packet, uint8_t* const dst[4], const int dstLinesize[4])
{
    const Result r = decode(packet);
    if (r == Result::Picture && !writeYuv420(dst, dstLinesize))
        return Result::NoPicture;
    return r;
}

void MjpegDecoder::noteSource(Source source, const QString& reason)
{
    bool& logged = source == Source::TurboJpeg ? m_turboLogged : m_libAvLogged;
    if (logged)
        return;
    logged = true;
    const QString line = source == Source::TurboJpeg
        ? QStringLiteral("MjpegDecoder: pictures of %1x%2 decoded by TurboJPEG").arg(m_width).arg(m_height)
        : QStringLiteral("MjpegDecoder: libavcodec decodes what TurboJPEG does not take, first: %1")
              .arg(reason);
    qDebug("%s", qPrintable(line));
    DebugLogger::instance()->logInfo(line);
}
