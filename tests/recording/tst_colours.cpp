// Colour bars end to end: a JPEG of the bars as the dongle sends it (full range, BT.601) through
// the capture's decoder and conversion, into a recording, read back by FFmpeg with the file's
// own colour tags, and into a snapshot: every bar keeps its colour within three levels, and the
// file says BT.709, video range, in the stream and in the container.
#include "RecordingTestUtil.h"

#include "capture/MjpegDecoder.h"
#include "mainwindow/SnapshotSaver.h"
#include "recording/EncodeWriter.h"
#include "recording/Mp4Finisher.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <cstring>

namespace {

// Each bar is 640 / 8 = 80 columns wide. Width, height and bar width are all even, so the halved
// chroma planes divide exactly and no chroma sample covers two bars.
constexpr int kWidth = 640, kHeight = 360, kBars = 8;
using Rgb = std::array<int, 3>;
// 75 % bars: white, yellow, cyan, green, magenta, red, blue, black.
const Rgb kBarColours[kBars] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};

// Rounds before narrowing: a plain cast would cut 169.9 to 169, and a value outside 0 to 255 would
// not fit the byte.
uint8_t clamp8(double v) { return uint8_t(std::clamp(int(std::lround(v)), 0, 255)); }

// The bars as a JFIF JPEG: 4:2:2, full range, the BT.601 matrix.
QByteArray barsJpeg()
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    ff::CodecContextPtr enc(avcodec_alloc_context3(codec));
    enc->width = kWidth;
    enc->height = kHeight;
    enc->pix_fmt = AV_PIX_FMT_YUVJ422P;
    enc->time_base = {1, 30};
    // With this flag the encoder keeps to the fixed quantiser in global_quality instead of aiming
    // at a bit rate, so compression adds as little colour error as it can.
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA; // the finest quantiser
    if (avcodec_open2(enc.get(), codec, nullptr) < 0)
        return {};
    ff::FramePtr frame = ff::makeFrame();
    frame->width = kWidth;
    frame->height = kHeight;
    frame->format = AV_PIX_FMT_YUVJ422P;
    frame->quality = FF_QP2LAMBDA;
    // Rows may be padded for alignment, which is why the loops below step by linesize and not by
    // kWidth.
    if (av_frame_get_buffer(frame.get(), 32) < 0)
        return {};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Integer division picks the bar: x = 79 gives 632 / 640 = 0, x = 80 gives 1, and x =
            // 639 gives 7, the last entry.
            const Rgb& c = kBarColours[x * kBars / kWidth];
            const double r = c[0], g = c[1], b = c[2];
            // For the yellow bar this is 0.886 * 191 = 169.2, stored as 169.
            frame->data[0][y * frame->linesize[0] + x] = clamp8(0.299 * r + 0.587 * g + 0.114 * b);
            // 4:2:2 halves chroma across but not down: one sample for two columns, on every row.
            if (x % 2 == 0) {
                frame->data[1][y * frame->linesize[1] + x / 2] = clamp8(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
                frame->data[2][y * frame->linesize[2] + x / 2] = clamp8(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
            }
        }
    ff::PacketPtr packet = ff::makePacket();
    // One picture in gives one packet out, as JPEG pictures don't depend on each other; no flush
    // is needed.
    if (avcodec_send_frame(enc.get(), frame.get()) < 0 || avcodec_receive_packet(enc.get(), packet.get()) < 0)
        return {};
    // The bytes are copied, since the packet is released on return.
    return QByteArray(reinterpret_cast<const char*>(packet->data), packet->size);
}

// What each bar's middle shows, averaged over a block away from its edges.
QString barErrors(const std::function<Rgb(int x, int y)>& pixel)
{
    QString errors;
    for (int bar = 0; bar < kBars; ++bar) {
        Rgb sum{0, 0, 0};
        int n = 0;
        // The middle column of the bar: for bar 1, 80 + 40 = 120. The block then takes columns 110
        // to 129 and rows 170 to 189, 400 pixels, well clear of the edges where subsampling and
        // compression mix neighbouring colours.
        const int cx = bar * kWidth / kBars + kWidth / kBars / 2;
        for (int y = kHeight / 2 - 10; y < kHeight / 2 + 10; ++y)
            for (int x = cx - 10; x < cx + 10; ++x, ++n) {
                const Rgb p = pixel(x, y);
                for (int i = 0; i < 3; ++i)
                    sum[i] += p[i];
            }
        for (int i = 0; i < 3; ++i) {
            // Adding half the divisor rounds the mean to the nearest level instead of down.
            const int got = (sum[i] + n / 2) / n;
            // For a channel of 191, a mean of 188 passes and 187 is reported. Errors are gathered
            // over all bars, so one run shows the whole pattern of a shift.
            if (std::abs(got - kBarColours[bar][i]) > 3)
                errors += QString("bar %1 channel %2: %3 for %4; ").arg(bar).arg(i).arg(got).arg(kBarColours[bar][i]);
        }
    }
    return errors;
}

} // namespace

class TestColours : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }
    void barsKeepTheirColours();
};

void TestColours::barsKeepTheirColours()
{
    const QByteArray jpeg = barsJpeg();
    QVERIFY(!jpeg.isEmpty());

    // The capture's decoder, as the capture thread runs it.
    const AVCodec* mjpeg = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    // Declared before the decoder that receives its raw pointer, so it is destroyed after it.
    ff::CodecContextPtr fallback(avcodec_alloc_context3(mjpeg));
    QVERIFY(avcodec_open2(fallback.get(), mjpeg, nullptr) >= 0);
    MjpegDecoder decoder(fallback.get(), kWidth, kHeight);
    // Alignment 1 packs the planes without row padding: 640 * 360 * 3 / 2 = 345600 bytes. The
    // writer and the snapshot both get this one buffer as a bare pointer, with no line sizes.
    std::vector<uint8_t> yuv(size_t(av_image_get_buffer_size(AV_PIX_FMT_YUV420P, kWidth, kHeight, 1)));
    uint8_t* planes[4] = {};
    int lines[4] = {};
    av_image_fill_arrays(planes, lines, yuv.data(), AV_PIX_FMT_YUV420P, kWidth, kHeight, 1);
    ff::PacketPtr packet = ff::makePacket();
    // Allocated by FFmpeg because its decoders may read past the end of the data; the packet comes
    // with the padding for that, which the QByteArray doesn't promise.
    QCOMPARE(av_new_packet(packet.get(), jpeg.size()), 0);
    std::memcpy(packet->data, jpeg.constData(), size_t(jpeg.size()));
    QCOMPARE(decoder.decodeInto(packet.get(), planes, lines), MjpegDecoder::Result::Picture);

    // A second of the bars recorded and finished as at a stop.
    QTemporaryDir dir;
    const QString temp = dir.path() + "/temp";
    {
        EncodeWriter writer(kWidth, kHeight, 30, temp);
        QCOMPARE(writer.openResult(), WriterError::None);
        for (int i = 0; i < 30; ++i)
            QCOMPARE(writer.write_video_frame(yuv.data(), i), WriterError::None);
        // Closed, and the writer destroyed with the block, before the finisher reads the temporary
        // file.
        writer.close_output();
    }
    const QString file = dir.path() + "/bars.mp4";
    QCOMPARE(Mp4Finisher::finish(temp + ".mp4", file).error, FinishError::None);

    // The container's own colour box, besides the stream's VUI.
    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The box type "colr" is followed directly by its colour type "nclx", so the eight letters
    // stand together in the file.
    QVERIFY2(raw.readAll().contains("colrnclx"), "no colour box in the file");

    AVFormatContext* rawIn = nullptr;
    QCOMPARE(avformat_open_input(&rawIn, file.toUtf8().constData(), nullptr, nullptr), 0);
    // Takes ownership only after a successful open, so each later early return from a failed check
    // still closes the file.
    ff::InputContextPtr in(rawIn);
    QVERIFY(avformat_find_stream_info(in.get(), nullptr) >= 0);
    const AVCodecParameters* par = in->streams[0]->codecpar;
    QCOMPARE(par->color_space, AVCOL_SPC_BT709);
    QCOMPARE(par->color_range, AVCOL_RANGE_MPEG);
    QCOMPARE(par->color_primaries, AVCOL_PRI_BT709);
    QCOMPARE(par->color_trc, AVCOL_TRC_BT709);

    // Decoded to RGB by FFmpeg with the tags honoured.
    const AVCodec* h264 = avcodec_find_decoder(par->codec_id);
    ff::CodecContextPtr dec(avcodec_alloc_context3(h264));
    avcodec_parameters_to_context(dec.get(), par);
    QVERIFY(avcodec_open2(dec.get(), h264, nullptr) >= 0);
    ff::FramePtr frame = ff::makeFrame();
    ff::PacketPtr pkt = ff::makePacket();
    bool decoded = false;
    // A decoder may hold pictures back at first; receive then returns an error code and the loop
    // feeds the next packet. The packet is unreferenced on each pass, whether or not it was used.
    while (!decoded && av_read_frame(in.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == 0 && avcodec_send_packet(dec.get(), pkt.get()) >= 0)
            decoded = avcodec_receive_frame(dec.get(), frame.get()) == 0;
        av_packet_unref(pkt.get());
    }
    QVERIFY(decoded);
    // Justifies the fixed BT.709 matrix used for the conversion below.
    QCOMPARE(frame->colorspace, AVCOL_SPC_BT709);
    ff::SwsContextPtr toRgb(sws_getContext(kWidth, kHeight, AVPixelFormat(frame->format), kWidth, kHeight,
                                           AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr));
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    // Without this call swscale would assume BT.601 and shift the colours. The source range
    // follows the decoded frame's tag, the output is full range, and 1 << 16 is 1.0 in 16.16 fixed
    // point, leaving contrast and saturation alone.
    sws_setColorspaceDetails(toRgb.get(), coefficients, frame->color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0,
                             1 << 16, 1 << 16);
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    uint8_t* rgbPlanes[4] = {rgb.data()};
    int rgbLines[4] = {kWidth * 3};
    sws_scale(toRgb.get(), frame->data, frame->linesize, 0, kHeight, rgbPlanes, rgbLines);
    const QString fileErrors = barErrors([&](int x, int y) {
        // Three bytes a pixel, no padding: (120, 180) lies at (180 * 640 + 120) * 3 = 345960.
        const uint8_t* p = rgb.data() + (size_t(y) * kWidth + x) * 3;
        return Rgb{p[0], p[1], p[2]};
    });
    QVERIFY2(fileErrors.isEmpty(), qPrintable("recording: " + fileErrors));

    // A snapshot of the same picture.
    Picture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    // Points into the buffer the recording was made from, so yuv has to stay alive until the
    // snapshot is written.
    picture.data = yuv.data();
    const QString snapshot = dir.path() + "/bars.jpg";
    QVERIFY(writeSnapshot(&picture, snapshot));
    // The image is null if the file is missing or can't be decoded, so it is checked before any
    // pixel is read.
    const QImage image(snapshot);
    QVERIFY(!image.isNull());
    const QString snapshotErrors = barErrors([&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return Rgb{qRed(p), qGreen(p), qBlue(p)};
    });
    QVERIFY2(snapshotErrors.isEmpty(), qPrintable("snapshot: " + snapshotErrors));
}

// Needs no display: QImage works without a GUI application object.
QTEST_GUILESS_MAIN(TestColours)
#include "tst_colours.moc"
