// The capture thread's direct JPEG-to-yuv420p conversion against the bicubic scaler it
// replaces: same packed layout, visually identical (PSNR) on the dongle's pictures and on grain.
#include "capture/FFmpegUtil.h"
#include "capture/FastYuvConverter.h"
#include "capture/sim/SimPictures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "PackedPicture.h"

#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The byte leavesOthersToTheScaler expects to find throughout a PackedPicture that nobody has
// written to.
constexpr uint8_t kGuard = PackedPicture::kGuard;

// Decodes one simulated picture with the MJPEG decoder, so the conversion gets a frame with a real
// decoder's format and line sizes. A null result means the decoder could not be opened or gave no
// picture; the caller has to check for it.
ff::FramePtr decodeSimPicture(int width, int height, int index)
{
    const std::vector<uint8_t> jpeg = sim::encodedPicture(width, height, 30, index);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return nullptr;
    ff::PacketPtr packet = ff::makePacket();
    // The packet gets its own buffer because FFmpeg's decoders may read past the end of the data:
    // av_new_packet adds the padding they need, which the plain vector does not have.
    av_new_packet(packet.get(), int(jpeg.size()));
    std::memcpy(packet->data, jpeg.data(), jpeg.size());
    ff::FramePtr frame = ff::makeFrame();
    if (avcodec_send_packet(ctx.get(), packet.get()) < 0 || avcodec_receive_frame(ctx.get(), frame.get()) < 0)
        return nullptr;
    return frame;
}

// A camera-like picture: smooth gradients, hard edges and strong per-sample grain in every plane.
ff::FramePtr noisyPicture(int width, int height, AVPixelFormat format)
{
    ff::FramePtr frame = ff::makeFrame();
    frame->width = width;
    frame->height = height;
    frame->format = format;
    // Size and format must be set before this call, which derives the planes from them. Lines may
    // come out longer than the picture is wide, so the samples below are addressed through
    // linesize.
    if (av_frame_get_buffer(frame.get(), 32) < 0)
        return nullptr;
    // A fixed seed keeps the grain the same from run to run, so the PSNR does not wander.
    std::mt19937 rng(7);
    std::normal_distribution<double> grain(0.0, 12.0);
    // Chroma sizes round up, so an odd last column or row keeps its sample: 333x199 in 4:2:0 has
    // 167x100 chroma. 4:2:2 halves only the width.
    int cw = (width + 1) / 2, ch = format == AV_PIX_FMT_YUVJ422P ? height : (height + 1) / 2;
    for (int p = 0; p < 3; ++p) {
        const int w = p ? cw : width, h = p ? ch : height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double v = p == 0 ? 255.0 * x / w : (p == 1 ? 255.0 * y / h : 128 + 100 * std::sin(x * 0.05));
                // Integer division cuts the plane into tiles of 37x23 samples, and those whose
                // column and row numbers add up to a multiple of 5 are inverted. The tile at the
                // origin is one of them, so luma starts at 255 there instead of 0.
                if (((x / 37) + (y / 23)) % 5 == 0)
                    v = 255 - v; // edges
                v += grain(rng);
                // Grain pushes values near the ends out of range, and converting such a double to
                // uint8_t would be undefined, hence the clamp first.
                frame->data[p][y * frame->linesize[p] + x] = uint8_t(std::clamp(v, 0.0, 255.0));
            }
    }
    return frame;
}

} // namespace

// Three angles on fastyuv::convert: closeness to swscale on whole pictures, exact values on flat
// ones, and refusal of input it does not handle. The PSNR limit alone would let a small constant
// offset through; the flat pictures catch that.
class TestFastYuv : public QObject {
    Q_OBJECT
private slots:
    void matchesBicubic_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("format");
        QTest::newRow("simulated 1080p") << "sim" << 1920 << 1080 << int(AV_PIX_FMT_YUVJ422P);
        QTest::newRow("simulated 720p") << "sim" << 1280 << 720 << int(AV_PIX_FMT_YUVJ422P);
        QTest::newRow("noisy 1080p 4:2:2") << "noise" << 1920 << 1080 << int(AV_PIX_FMT_YUVJ422P);
        // Odd width is paired with an even height here, because 4:2:2 with an odd height is
        // refused (see leavesOthersToTheScaler_data).
        QTest::newRow("noisy odd width 4:2:2") << "noise" << 641 << 360 << int(AV_PIX_FMT_YUVJ422P);
        QTest::newRow("noisy 4:2:0") << "noise" << 1280 << 720 << int(AV_PIX_FMT_YUVJ420P);
        QTest::newRow("noisy odd size 4:2:0") << "noise" << 333 << 199 << int(AV_PIX_FMT_YUVJ420P);
    }
    void matchesBicubic()
    {
        QFETCH(QString, source);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, format);
        ff::FramePtr src = source == "sim" ? decodeSimPicture(width, height, 45)
                                           : noisyPicture(width, height, AVPixelFormat(format));
        QVERIFY(src);
        // For the simulated rows the format column is not an input but the format the decoder must
        // deliver.
        QCOMPARE(src->format, format);

        PackedPicture fast(width, height), bicubic(width, height);
        QVERIFY(fastyuv::convert(src.get(), fast.data, fast.linesize, width, height));
        ff::SwsContextPtr sws(sws_getContext(width, height, AVPixelFormat(format), width, height, AV_PIX_FMT_YUV420P,
                                             SWS_BICUBIC, nullptr, nullptr, nullptr));
        QVERIFY(sws);
        sws_scale(sws.get(), src->data, src->linesize, 0, height, bicubic.data, bicubic.linesize);

        QVERIFY(fast.guardIntact());
        // The planes are packed without line padding, so each can be compared as one run of bytes.
        // For 333x199 that is 66267 + 2 * 16700 = 99667 bytes.
        const size_t lumaBytes = size_t(width) * height;
        const size_t chromaBytes = size_t((width + 1) / 2) * ((height + 1) / 2);
        QCOMPARE(size_t(fast.size), lumaBytes + 2 * chromaBytes);
        const double y = psnr(fast.data[0], bicubic.data[0], lumaBytes);
        const double u = psnr(fast.data[1], bicubic.data[1], chromaBytes);
        const double v = psnr(fast.data[2], bicubic.data[2], chromaBytes);
        qInfo("PSNR Y %.1f U %.1f V %.1f dB", y, u, v);
        // With a peak of 255, 45 dB is an rms error of about 1.4 levels.
        QVERIFY2(y >= 45 && u >= 45 && v >= 45, qPrintable(QString("Y %1 U %2 V %3").arg(y).arg(u).arg(v)));

        // Video range: nothing outside 16-235 (luma) / 16-240 (chroma), and the extremes reach it.
        const auto [ymin, ymax] = std::minmax_element(fast.data[0], fast.data[0] + lumaBytes);
        QVERIFY(*ymin >= 16 && *ymax <= 235);
        // One pass covers U and V, which works only because V follows U directly in the packed
        // picture.
        const auto [cmin, cmax] = std::minmax_element(fast.data[1], fast.data[1] + 2 * chromaBytes);
        QVERIFY(*cmin >= 16 && *cmax <= 240);
    }

    // The range mapping's end points and middle, exactly: black, white and grey stay put.
    void rangeEndPoints()
    {
        const int width = 64, height = 4;
        for (int value : {0, 128, 255}) {
            ff::FramePtr src = ff::makeFrame();
            src->width = width;
            src->height = height;
            src->format = AV_PIX_FMT_YUVJ422P;
            QVERIFY(av_frame_get_buffer(src.get(), 32) >= 0);
            // Filling whole lines, padding included, is enough; all three planes have the full
            // height in 4:2:2.
            for (int p = 0; p < 3; ++p)
                std::memset(src->data[p], value, size_t(src->linesize[p]) * height);
            PackedPicture out(width, height);
            QVERIFY(fastyuv::convert(src.get(), out.data, out.linesize, width, height));
            // Luma maps 0-255 to 16-235: 128 * 219 / 255 + 16 = 125.9, rounded to 126. Chroma is
            // scaled by 224 / 255 around 128, so grey stays exactly 128.
            const int expectY = value == 0 ? 16 : value == 255 ? 235 : 126;
            const int expectC = value == 0 ? 16 : value == 255 ? 240 : 128;
            QCOMPARE(int(out.data[0][0]), expectY);
            QCOMPARE(int(out.data[0][width * height - 1]), expectY);
            QCOMPARE(int(out.data[1][0]), expectC);
            // Chroma is 32x2 here, 64 samples or width * height / 4, so this is the last byte of
            // V.
            QCOMPARE(int(out.data[2][width * height / 4 - 1]), expectC);
        }
    }

    // Other formats and other sizes are the scaler's: nothing is written.
    void leavesOthersToTheScaler_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("askedWidth");
        QTest::addColumn<int>("height");
        // Each row departs in one respect from a 320x240 full-range 4:2:2 picture asked for at its
        // own size.
        QTest::newRow("4:2:2 odd height") << int(AV_PIX_FMT_YUVJ422P) << 320 << 239;
        QTest::newRow("video-range 4:2:2") << int(AV_PIX_FMT_YUV422P) << 320 << 240;
        QTest::newRow("4:4:4") << int(AV_PIX_FMT_YUVJ444P) << 320 << 240;
        QTest::newRow("packed yuyv") << int(AV_PIX_FMT_YUYV422) << 320 << 240;
        QTest::newRow("other size") << int(AV_PIX_FMT_YUVJ422P) << 640 << 240;
    }
    void leavesOthersToTheScaler()
    {
        QFETCH(int, format);
        QFETCH(int, askedWidth);
        QFETCH(int, height);
        ff::FramePtr src = ff::makeFrame();
        src->width = 320;
        src->height = height;
        src->format = format;
        QVERIFY(av_frame_get_buffer(src.get(), 32) >= 0);
        PackedPicture out(askedWidth, height);
        QVERIFY(!fastyuv::canConvert(src.get(), askedWidth, height));
        // convert must refuse by itself, not rely on the caller having asked canConvert first.
        QVERIFY(!fastyuv::convert(src.get(), out.data, out.linesize, askedWidth, height));
        QVERIFY(std::all_of(out.bytes.begin(), out.bytes.end(), [](uint8_t b) { return b == kGuard; }));
    }
};

QTEST_GUILESS_MAIN(TestFastYuv)
#include "tst_fastyuv.moc"
