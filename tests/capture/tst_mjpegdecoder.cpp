// The capture thread's MJPEG decoder: TurboJPEG's pictures against libavcodec's (the decoder it
// replaces) on the dongle's pictures and on grain, and the fall back to libavcodec, picture by
// picture, for what TurboJPEG does not take whole.
#include "capture/FFmpegUtil.h"
#include "capture/MjpegDecoder.h"
#include "capture/sim/SimPictures.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include "PackedPicture.h"

#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

// The data tables carry JPEG bytes in QVariants, so addColumn and QFETCH need this type
// registered. The macro has to stand at global scope, before the first use, and also serves the
// Bytes alias, which is the same type.
Q_DECLARE_METATYPE(std::vector<uint8_t>)

namespace {

constexpr uint8_t kGuard = PackedPicture::kGuard;

using Bytes = std::vector<uint8_t>;

// libavcodec's MJPEG encoder at quality q (2 best) for a picture of smooth gradients, hard
// edges and strong grain in every plane, as a camera's picture has.
Bytes noisyJpeg(int width, int height, AVPixelFormat format, int q)
{
    ff::FramePtr frame = ff::makeFrame();
    frame->width = width;
    frame->height = height;
    frame->format = format;
    // The buffer is aligned, so a row may be longer than the picture is wide. The pixel loop
    // therefore steps by linesize, not by width.
    if (av_frame_get_buffer(frame.get(), 32) < 0)
        return {};
    // A fixed seed gives the same grain on each call, so a failing picture can be reproduced.
    std::mt19937 rng(11);
    std::normal_distribution<double> grain(0.0, 14.0);
    // Subsampled chroma sizes round up, so the last odd column or row keeps its colour: 333x199 in
    // 4:2:0 gives planes of 167x100, and 641x360 in 4:2:2 gives 321x360.
    const int cw = format == AV_PIX_FMT_YUVJ444P ? width : (width + 1) / 2;
    const int ch = format == AV_PIX_FMT_YUVJ420P ? (height + 1) / 2 : height;
    for (int p = 0; p < 3; ++p) {
        const int w = p ? cw : width, h = p ? ch : height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double v = p == 0 ? 255.0 * x / w : (p == 1 ? 255.0 * y / h : 128 + 100 * std::sin(x * 0.07));
                // Inverts whole 29x17 tiles, for example at x = 58, y = 34, where 2 + 2 = 4.
                // Neither side is a multiple of 8, so many edges fall inside the JPEG's 8x8
                // blocks.
                if (((x / 29) + (y / 17)) % 4 == 0)
                    v = 255 - v;
                v += grain(rng);
                // Grain can push a value below 0 or above 255. Converting such a double to uint8_t
                // is undefined, so the clamp must come first.
                frame->data[p][y * frame->linesize[p] + x] = uint8_t(std::clamp(v, 0.0, 255.0));
            }
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    ff::CodecContextPtr enc(avcodec_alloc_context3(codec));
    enc->width = width;
    enc->height = height;
    enc->pix_fmt = format;
    enc->color_range = AVCOL_RANGE_JPEG;
    enc->time_base = AVRational{1, 30};
    // Asks for a constant quantiser instead of a bit rate. The quality is given in lambda units,
    // hence the factor, and is set on the frame as well because the encoder takes it per picture.
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * q;
    frame->quality = enc->global_quality;
    if (avcodec_open2(enc.get(), codec, nullptr) < 0)
        return {};
    ff::PacketPtr packet = ff::makePacket();
    // One send and one receive are enough: each MJPEG picture stands alone, so no flush is needed.
    // A failure yields empty bytes, which the tests reject before decoding their main picture.
    if (avcodec_send_frame(enc.get(), frame.get()) < 0 || avcodec_receive_packet(enc.get(), packet.get()) < 0)
        return {};
    return Bytes(packet->data, packet->data + packet->size);
}

// A JPEG written by Qt's image writer: what a camera or another program may send.
Bytes qtJpeg(int width, int height, bool progressive, bool grey)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Masking with 255 makes sawtooth ramps with hard jumps: red is 252 at x = 36 and 3 at x = 37.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
    // An 8-bit grey image is written as a JPEG with a single component, so the decoder gets no
    // chroma planes from it.
    if (grey)
        image = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        return {};
    return Bytes(out.begin(), out.end());
}

// An opened libavcodec MJPEG decoder as the capture thread opens it, and the decoder on top.
struct Decoder {
    // Declared before the decoder, which is given a raw pointer to this context. Members are
    // destroyed in reverse order, so the decoder goes first.
    ff::CodecContextPtr fallback;
    std::unique_ptr<MjpegDecoder> decoder;
    int width;
    int height;
    Decoder(int w, int h) : width(w), height(h)
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        fallback.reset(avcodec_alloc_context3(codec));
        // If the codec cannot be opened, the decoder stays null. run() uses it without checking,
        // so it needs a successful open.
        if (avcodec_open2(fallback.get(), codec, nullptr) == 0)
            decoder.reset(new MjpegDecoder(fallback.get(), w, h));
    }
    // One packet, as the capture thread hands it over.
    MjpegDecoder::Result run(const Bytes& jpeg, PackedPicture& out, int64_t pts = 0)
    {
        ff::PacketPtr packet = ff::makePacket();
        // The bytes are copied into a packet of their own because av_new_packet adds the padding
        // that libavcodec may read past the end of the data; a plain vector has none.
        av_new_packet(packet.get(), int(jpeg.size()));
        std::memcpy(packet->data, jpeg.data(), jpeg.size());
        packet->pts = pts;
        return decoder->decodeInto(packet.get(), out.data, out.linesize);
    }
};

// Turns TurboJPEG off for one scope, for the libavcodec reference.
struct LibAvOnly {
    // The switch is static and so shared by all decoders. Restoring it in the destructor matters
    // because a failed QCOMPARE returns from the test at once. The destructor turns it on
    // unconditionally, so these scopes must not be nested.
    LibAvOnly() { MjpegDecoder::setTurboJpegEnabled(false); }
    ~LibAvOnly() { MjpegDecoder::setTurboJpegEnabled(true); }
};

// The simulated dongle's whole 1080p30 cycle (two seconds), encoded in order as it must be.
const std::vector<Bytes>& simCycle1080()
{
    // Encoded once, on first use, and shared by the data table and the stream test. The returned
    // reference stays valid until the program ends.
    static const std::vector<Bytes> cycle = [] {
        std::vector<Bytes> pictures;
        for (int i = 0; i < 60; ++i)
            pictures.push_back(sim::encodedPicture(1920, 1080, 30, i));
        return pictures;
    }();
    return cycle;
}

// PSNR in dB for each plane. Tests judge the worst one, so a wrong chroma plane cannot hide behind
// good luma.
struct PlanePsnr {
    double y, u, v;
    double worst() const { return std::min({y, u, v}); }
};
PlanePsnr comparePlanes(const PackedPicture& a, const PackedPicture& b, int width, int height)
{
    // Each plane is compared as one run of bytes, which counts on rows without padding. Chroma is
    // halved both ways, rounded up, even for a 4:2:2 JPEG: 333x199 gives 167 * 100 = 16700 bytes.
    const size_t lumaBytes = size_t(width) * height;
    const size_t chromaBytes = size_t((width + 1) / 2) * ((height + 1) / 2);
    return {psnr(a.data[0], b.data[0], lumaBytes), psnr(a.data[1], b.data[1], chromaBytes),
            psnr(a.data[2], b.data[2], chromaBytes)};
}

// A message handler is a plain function and cannot capture, so the test passes its list through
// this pointer. Null means nothing is kept.
QStringList* g_logLines = nullptr;
// Forwards nothing, so other messages logged while it is installed are dropped.
void keepLogLine(QtMsgType, const QMessageLogContext&, const QString& text)
{
    // The decoder's own lines, not the failures it logs.
    if (g_logLines && text.startsWith(QLatin1String("MjpegDecoder:")) && text.contains(QLatin1String(" decode")))
        g_logLines->append(text);
}

} // namespace

class TestMjpegDecoder : public QObject {
    Q_OBJECT
private slots:
    void matchesLibAvCodec_data()
    {
        QTest::addColumn<Bytes>("jpeg");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // Pictures 30 and 45 lie 1.0 and 1.5 seconds into the 30 fps cycle.
        QTest::newRow("simulated 1080p, white flash") << simCycle1080().at(30) << 1920 << 1080;
        QTest::newRow("simulated 1080p, moving bar") << simCycle1080().at(45) << 1920 << 1080;
        QTest::newRow("simulated 720p") << sim::encodedPicture(1280, 720, 60, 7) << 1280 << 720;
        QTest::newRow("noisy 1080p 4:2:2, fine") << noisyJpeg(1920, 1080, AV_PIX_FMT_YUVJ422P, 2) << 1920 << 1080;
        QTest::newRow("noisy 1080p 4:2:2, coarse") << noisyJpeg(1920, 1080, AV_PIX_FMT_YUVJ422P, 12) << 1920 << 1080;
        QTest::newRow("noisy 4:2:0") << noisyJpeg(1280, 720, AV_PIX_FMT_YUVJ420P, 3) << 1280 << 720;
        QTest::newRow("noisy odd width 4:2:2") << noisyJpeg(641, 360, AV_PIX_FMT_YUVJ422P, 3) << 641 << 360;
        QTest::newRow("noisy odd size 4:2:0") << noisyJpeg(333, 199, AV_PIX_FMT_YUVJ420P, 3) << 333 << 199;
        // A 4:2:2 JPEG of this height has 239 chroma rows, while the output has (239 + 1) / 2 =
        // 120.
        QTest::newRow("noisy odd height 4:2:2 (scaler)") << noisyJpeg(320, 239, AV_PIX_FMT_YUVJ422P, 3) << 320 << 239;
    }
    // TurboJPEG decodes the dongle's formats itself, and what it hands out is libavcodec's
    // picture within rounding, on every plane, at exactly the packed size.
    void matchesLibAvCodec()
    {
        QFETCH(Bytes, jpeg);
        QFETCH(int, width);
        QFETCH(int, height);
        QVERIFY(!jpeg.empty());
        Decoder turbo(width, height);
        QVERIFY(turbo.decoder);
        PackedPicture got(width, height);
        // The timestamp differs from run()'s default of 0, so lastPts() shows that it came from
        // this packet.
        QCOMPARE(turbo.run(jpeg, got, 1234), MjpegDecoder::Result::Picture);
        QCOMPARE(turbo.decoder->lastSource(), MjpegDecoder::Source::TurboJpeg);
        QCOMPARE(turbo.decoder->lastPts(), int64_t(1234));
        QVERIFY(got.guardIntact());

        PackedPicture reference(width, height);
        {
            // The block ends before turbo runs again below, so that run has TurboJPEG enabled.
            const LibAvOnly libav;
            Decoder plain(width, height);
            QCOMPARE(plain.run(jpeg, reference, 1234), MjpegDecoder::Result::Picture);
            QCOMPARE(plain.decoder->lastSource(), MjpegDecoder::Source::LibAvCodec);
            QCOMPARE(plain.decoder->lastPts(), int64_t(1234));
        }
        const PlanePsnr p = comparePlanes(got, reference, width, height);
        qInfo("%zu bytes: PSNR Y %.1f U %.1f V %.1f dB", jpeg.size(), p.y, p.u, p.v);
        // With the usual 8-bit definition, 50 dB is a mean squared error of about 0.65, less than
        // one level of typical difference per sample.
        QVERIFY2(p.worst() >= 50, qPrintable(QString("Y %1 U %2 V %3").arg(p.y).arg(p.u).arg(p.v)));

        // The planes are reused: a second, different picture leaves nothing of the first.
        const Bytes first = got.picture();
        // The same JPEG goes into a fresh buffer and must give identical bytes, so using a decoder
        // again does not change its output.
        PackedPicture again(width, height);
        QCOMPARE(turbo.run(jpeg, again), MjpegDecoder::Result::Picture);
        QVERIFY(again.picture() == first);
    }

    // The whole simulated stream through one decoder each, as in one capture run.
    void matchesLibAvCodecOnTheSimulatedStream()
    {
        Decoder turbo(1920, 1080), plain(1920, 1080);
        PackedPicture got(1920, 1080), reference(1920, 1080);
        double worst = 99;
        for (size_t i = 0; i < simCycle1080().size(); ++i) {
            QCOMPARE(turbo.run(simCycle1080()[i], got), MjpegDecoder::Result::Picture);
            QCOMPARE(turbo.decoder->lastSource(), MjpegDecoder::Source::TurboJpeg);
            {
                // plain was constructed while TurboJPEG was on, so the reference relies on the
                // switch taking effect at each run.
                const LibAvOnly libav;
                QCOMPARE(plain.run(simCycle1080()[i], reference), MjpegDecoder::Result::Picture);
            }
            const PlanePsnr p = comparePlanes(got, reference, 1920, 1080);
            QVERIFY2(p.worst() >= 50, qPrintable(QString("picture %1: Y %2 U %3 V %4").arg(i).arg(p.y).arg(p.u).arg(p.v)));
            worst = std::min(worst, p.worst());
        }
        qInfo("worst plane over %zu pictures: PSNR %.1f dB", simCycle1080().size(), worst);
    }

    void fallsBackPictureByPicture_data()
    {
        QTest::addColumn<Bytes>("jpeg");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("picture");
        const Bytes sim720 = sim::encodedPicture(1280, 720, 60, 20);
        Bytes cut(sim720.begin(), sim720.begin() + long(sim720.size() * 6 / 10));
        Bytes flipped = sim720;
        // Starts a third of the way in, past the headers, and stops before the two bytes of the
        // end marker. For 70000 bytes it hits five: 23333, 33333, 43333, 53333 and 63333.
        for (size_t i = flipped.size() / 3; i < flipped.size() - 2; i += flipped.size() / 7)
            flipped[i] ^= 0x55;
        QTest::newRow("damaged (simulated dongle's fault)") << sim::damaged(sim720) << 1280 << 720 << false;
        QTest::newRow("cut short") << cut << 1280 << 720 << true;
        QTest::newRow("flipped bytes in the scan") << flipped << 1280 << 720 << true;
        QTest::newRow("another size, scaled") << sim720 << 1920 << 1080 << true;
        QTest::newRow("progressive") << qtJpeg(1280, 720, true, false) << 1280 << 720 << true;
        QTest::newRow("grey") << qtJpeg(1280, 720, false, true) << 1280 << 720 << true;
        QTest::newRow("4:4:4") << noisyJpeg(1280, 720, AV_PIX_FMT_YUVJ444P, 3) << 1280 << 720 << true;
        QTest::newRow("too short to be a picture") << Bytes(sim720.begin(), sim720.begin() + 99) << 1280 << 720 << false;
    }
    // What TurboJPEG does not take whole is libavcodec's, with the same outcome and the same
    // picture as before; the next good picture is TurboJPEG's again.
    void fallsBackPictureByPicture()
    {
        QFETCH(Bytes, jpeg);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, picture);
        QVERIFY(jpeg.size() > 2);
        Decoder turbo(width, height);
        QVERIFY(turbo.decoder);
        PackedPicture got(width, height);
        const MjpegDecoder::Result r = turbo.run(jpeg, got);
        QCOMPARE(r == MjpegDecoder::Result::Picture, picture);
        QCOMPARE(turbo.decoder->lastSource(), picture ? MjpegDecoder::Source::LibAvCodec : MjpegDecoder::Source::None);
        QVERIFY(got.guardIntact());

        PackedPicture reference(width, height);
        {
            const LibAvOnly libav;
            Decoder plain(width, height);
            // Compares the exact result, so failures must be of the same kind too. The pixels are
            // compared only when a picture was delivered.
            QCOMPARE(plain.run(jpeg, reference), r);
        }
        if (picture)
            QVERIFY(got.picture() == reference.picture());

        PackedPicture next(width, height);
        // Encoded at the decoder's own size, not the previous JPEG's, so TurboJPEG can take it
        // even in the scaled row.
        QCOMPARE(turbo.run(noisyJpeg(width, height, AV_PIX_FMT_YUVJ422P, 4), next),
                 MjpegDecoder::Result::Picture);
        QCOMPARE(turbo.decoder->lastSource(), MjpegDecoder::Source::TurboJpeg);
    }

    // One line per decoder and run, the first time it is used; the fallback's says why.
    void logsEachDecoderOncePerRun()
    {
        const Bytes good = sim::encodedPicture(1280, 720, 60, 25);
        const Bytes bad = sim::damaged(good);
        QStringList lines;
        g_logLines = &lines;
        const QtMessageHandler previous = qInstallMessageHandler(keepLogLine);
        for (int runNo = 0; runNo < 2; ++runNo) {
            Decoder d(1280, 720);
            PackedPicture out(1280, 720);
            // The first good packet logs TurboJPEG and the first bad one libavcodec; the repeats
            // must add nothing. Two fresh decoders thus give four lines, alternating in that
            // order.
            for (const Bytes* packet : {&good, &good, &bad, &good, &bad, &good})
                d.run(*packet, out);
        }
        // The handler and pointer are reset before any check, because a failing check returns and
        // would leave them referring to a destroyed list.
        qInstallMessageHandler(previous);
        g_logLines = nullptr;
        QCOMPARE(lines.size(), 4);
        for (int runNo = 0; runNo < 2; ++runNo) {
            QVERIFY2(lines.at(2 * runNo).contains("TurboJPEG"), qPrintable(lines.at(2 * runNo)));
            QVERIFY2(lines.at(2 * runNo + 1).contains("libavcodec") && lines.at(2 * runNo + 1).contains("frame header"),
                     qPrintable(lines.at(2 * runNo + 1)));
        }
    }
};

QTEST_GUILESS_MAIN(TestMjpegDecoder)
#include "tst_mjpegdecoder.moc"
