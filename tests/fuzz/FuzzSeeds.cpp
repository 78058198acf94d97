// Seeds made by code: tiny videos in the containers and codecs a user's export folder may hold
// (the application's own H.264 in MP4, fragmented as an interrupted recording leaves it, the
// dongle's MJPEG, and a few others under a .MP4 name), and tiny photos in every format Qt
// reads here. Generated at run time so that no binary needs to be committed.
#include "fuzz/FuzzTargets.h"

#include "capture/FFmpegUtil.h"
#include "capture/sim/SimPictures.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/crc.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

namespace fuzz {
namespace {

// A recipe for one encodeClip() run. The tables below fill it by position, so a change in the
// order of the fields has to be carried into every initialiser.
struct ClipSpec {
    const char* container;
    // Needed even where encoderName is set: encodeClip() compares it with H.264 to decide whether
    // to pass the encoder a preset.
    AVCodecID codec;
    const char* encoderName;  // null: the codec's default encoder
    AVPixelFormat pixelFormat;
    const char* muxerOptions; // "key=value:key=value" or null
    bool withSound;
};

// Hands one frame to the encoder and writes out each packet that is ready. A null frame flushes
// the encoder, after which it takes no more frames. An encoder that merely wants more input is a
// success, reported through ff::isFlow().
bool send(AVCodecContext* codec, const AVFrame* frame, AVFormatContext* out, AVStream* stream)
{
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    ff::PacketPtr packet = ff::makePacket();
    for (;;) {
        const int ret = avcodec_receive_packet(codec, packet.get());
        if (ff::isFlow(ret))
            return true;
        if (ret < 0)
            return false;
        // Packets come out in the encoder's time base, but writing the header may have given the
        // stream another. With 1/25 against 1/12800, picture 3 moves from timestamp 3 to 1536.
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        // The encoder knows nothing of streams; without this the sound packets would be written as
        // pictures.
        packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, so the same one can
        // receive again in the next round.
        if (av_interleaved_write_frame(out, packet.get()) < 0)
            return false;
    }
}

// One clip of `frames` pictures of size w x h, each a different flat colour with a bar, and
// optionally a stream of silence; the file's bytes, or empty on any failure.
QByteArray encodeClip(const QString& path, const ClipSpec& spec, const QList<QSize>& sizes)
{
    const QByteArray file = path.toLocal8Bit();
    AVFormatContext* rawOut = nullptr;
    if (avformat_alloc_output_context2(&rawOut, nullptr, spec.container, file.constData()) < 0)
        return QByteArray();
    // From here the context has an owner, so each early return below releases it.
    ff::OutputContextPtr out(rawOut);
    const AVCodec* encoder = spec.encoderName ? avcodec_find_encoder_by_name(spec.encoderName)
                                              : avcodec_find_encoder(spec.codec);
    if (!encoder)
        return QByteArray();
    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    ff::CodecContextPtr codec(avcodec_alloc_context3(encoder));
    if (!stream || !codec)
        return QByteArray();
    // Only the first size sets the clip's dimensions; of the others just their number counts, one
    // picture each. Four entries make 4/25 = 0.16 s.
    const QSize first = sizes.value(0);
    codec->width = first.width();
    codec->height = first.height();
    codec->pix_fmt = spec.pixelFormat;
    codec->time_base = AVRational{1, 25};
    codec->framerate = AVRational{25, 1};
    // A key frame at least every second picture, so even a four-picture clip holds more than one.
    // The fragmented MP4 starts a new fragment at each of them.
    codec->gop_size = 2;
    codec->max_b_frames = 0;
    codec->thread_count = 1;
    // Containers such as MP4 keep the codec's parameter sets in their own header. The flag has to
    // be set before the encoder is opened, which is when they are produced. Raw H.264 does not ask
    // for it, so there they stay in the stream, and sizeChangingVideo() depends on that.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* encoderOptions = nullptr;
    if (spec.codec == AV_CODEC_ID_H264)
        av_dict_set(&encoderOptions, "preset", "ultrafast", 0);
    const int opened = avcodec_open2(codec.get(), encoder, &encoderOptions);
    // Opening removes the options it used and leaves the rest in the dictionary, so it is freed
    // whether or not opening worked.
    av_dict_free(&encoderOptions);
    if (opened < 0 || avcodec_parameters_from_context(stream->codecpar, codec.get()) < 0)
        return QByteArray();
    // Only a wish: the muxer may replace it while writing the header, hence the rescaling in
    // send().
    stream->time_base = codec->time_base;

    ff::CodecContextPtr sound;
    AVStream* soundStream = nullptr;
    // The sound stream has to exist before the header is written, since the header describes all
    // streams; its samples follow only after the pictures.
    if (spec.withSound) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        soundStream = avformat_new_stream(out.get(), nullptr);
        sound.reset(aac ? avcodec_alloc_context3(aac) : nullptr);
        if (!soundStream || !sound)
            return QByteArray();
        sound->sample_rate = 48000;
        sound->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&sound->ch_layout, 2);
        sound->time_base = AVRational{1, 48000};
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(sound.get(), aac, nullptr) < 0
            || avcodec_parameters_from_context(soundStream->codecpar, sound.get()) < 0)
            return QByteArray();
        soundStream->time_base = sound->time_base;
    }

    if (avio_open(&out->pb, file.constData(), AVIO_FLAG_WRITE) < 0)
        return QByteArray();
    AVDictionary* muxerOptions = nullptr;
    if (spec.muxerOptions)
        av_dict_parse_string(&muxerOptions, spec.muxerOptions, "=", ":", 0);
    const int header = avformat_write_header(out.get(), &muxerOptions);
    av_dict_free(&muxerOptions);
    if (header < 0)
        return QByteArray();

    // One frame serves for all pictures. Format and size must be set before av_frame_get_buffer(),
    // which works out the planes from them.
    ff::FramePtr frame = ff::makeFrame();
    frame->format = codec->pix_fmt;
    frame->width = codec->width;
    frame->height = codec->height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return QByteArray();
    ff::SwsContextPtr scaler(sws_getContext(codec->width, codec->height, AV_PIX_FMT_RGB32,
                                            codec->width, codec->height, codec->pix_fmt,
                                            SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler)
        return QByteArray();
    for (int i = 0; i < sizes.size(); ++i) {
        QImage picture(codec->width, codec->height, QImage::Format_RGB32);
        // The hue moves 70 degrees per picture (0, 70, 140, 210), and the white bar, one pixel
        // wide, moves three columns, so successive pictures differ and the encoder has changes to
        // code.
        picture.fill(QColor::fromHsv((i * 70) % 360, 200, 220));
        for (int y = 0; y < picture.height(); ++y)
            picture.setPixel((i * 3) % picture.width(), y, qRgb(255, 255, 255));
        // The encoder may still hold a reference to the previous picture's buffer. This gives the
        // frame a buffer of its own in that case, so that drawing does not alter a picture already
        // sent.
        if (av_frame_make_writable(frame.get()) < 0)
            return QByteArray();
        const uint8_t* src[1] = {picture.constBits()};
        const int stride[1] = {int(picture.bytesPerLine())};
        sws_scale(scaler.get(), src, stride, 0, picture.height(), frame->data, frame->linesize);
        // In units of 1/25 s, so the picture's index is its timestamp.
        frame->pts = i;
        if (!send(codec.get(), frame.get(), out.get(), stream))
            return QByteArray();
    }
    // Flushes the pictures the encoder has held back; without it the clip could lose its last
    // ones.
    if (!send(codec.get(), nullptr, out.get(), stream))
        return QByteArray();

    if (sound) {
        ff::FramePtr silence = ff::makeFrame();
        silence->format = sound->sample_fmt;
        // The encoder sets frame_size when it is opened; it is the number of samples it expects in
        // each frame.
        silence->nb_samples = sound->frame_size;
        silence->sample_rate = sound->sample_rate;
        if (av_channel_layout_copy(&silence->ch_layout, &sound->ch_layout) < 0
            || av_frame_get_buffer(silence.get(), 0) < 0)
            return QByteArray();
        // Enough whole frames to cover the pictures, by integer division from left to right. Four
        // pictures are 7680 samples; with 1024 per frame that gives 7 + 1 = 8 frames, or 8192
        // samples.
        const int chunks = sizes.size() * 48000 / 25 / sound->frame_size + 1;
        for (int i = 0; i < chunks; ++i) {
            if (av_frame_make_writable(silence.get()) < 0)
                return QByteArray();
            av_samples_set_silence(silence->data, 0, silence->nb_samples,
                                   silence->ch_layout.nb_channels, sound->sample_fmt);
            // Counted in samples, as the sound's time base is 1/48000.
            silence->pts = int64_t(i) * sound->frame_size;
            if (!send(sound.get(), silence.get(), out.get(), soundStream))
                return QByteArray();
        }
        if (!send(sound.get(), nullptr, out.get(), soundStream))
            return QByteArray();
    }
    // An ordinary MP4 gets its index only here, so a clip without the trailer could not be read.
    if (av_write_trailer(out.get()) < 0)
        return QByteArray();
    // The writer is released before the file is opened for reading.
    out.reset();

    QFile result(path);
    if (!result.open(QIODevice::ReadOnly))
        return QByteArray();
    return result.readAll();
}

QList<QSize> sizes(int count, QSize size)
{
    QList<QSize> list;
    for (int i = 0; i < count; ++i)
        list.append(size);
    return list;
}

// Encodes each clip into a temporary folder and keeps only its bytes. A clip that fails, for
// example because the FFmpeg build lacks its encoder, is left out, so the number of seeds can
// differ between machines.
QList<QByteArray> videoSeeds()
{
    QTemporaryDir dir;
    QList<QByteArray> seeds;
    if (!dir.isValid())
        return seeds;
    const QSize small(32, 24);
    const ClipSpec specs[] = {
        {"mp4", AV_CODEC_ID_H264, "libx264", AV_PIX_FMT_YUV420P, nullptr, true},
        {"mp4", AV_CODEC_ID_H264, "libx264", AV_PIX_FMT_YUV420P,
         "movflags=frag_keyframe+empty_moov+default_base_moof", true},
        {"mp4", AV_CODEC_ID_MPEG4, nullptr, AV_PIX_FMT_YUV420P, nullptr, false},
        {"mov", AV_CODEC_ID_MJPEG, nullptr, AV_PIX_FMT_YUVJ422P, nullptr, false},
        {"avi", AV_CODEC_ID_MJPEG, nullptr, AV_PIX_FMT_YUVJ420P, nullptr, false},
        {"matroska", AV_CODEC_ID_FFV1, nullptr, AV_PIX_FMT_YUV420P, nullptr, false},
        {"mpegts", AV_CODEC_ID_MPEG2VIDEO, nullptr, AV_PIX_FMT_YUV420P, nullptr, false},
    };
    int n = 0;
    for (const ClipSpec& spec : specs) {
        // The names carry no extension: the container comes from the spec alone. The counter keeps
        // the clips from overwriting each other.
        const QByteArray clip =
            encodeClip(dir.filePath(QStringLiteral("seed%1").arg(n++)), spec, sizes(4, small));
        if (!clip.isEmpty())
            seeds.append(clip);
    }
    const QByteArray shrinking = sizeChangingVideo(QSize(64, 48), small);
    if (!shrinking.isEmpty())
        seeds.append(shrinking);
    return seeds;
}

// The checksum a PNG chunk ends with, in the byte order of the file: for the four letters IEND it
// is AE 42 60 82.
QByteArray crc32Be(const QByteArray& bytes)
{
    const uint32_t crc =
        av_crc(av_crc_get_table(AV_CRC_32_IEEE_LE), 0xFFFFFFFFu,
               reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()))
        ^ 0xFFFFFFFFu;
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(crc, out.data());
    return out;
}

// The photo with its declared size changed to w x h, the rest left as it is.
QByteArray declaring(QByteArray image, const char* format, quint16 w, quint16 h)
{
    if (qstrcmp(format, "jpg") == 0) {
        // Start-of-frame marker: FF C0 (or C2), length, precision, height, width.
        for (int i = 0; i + 9 < image.size(); ++i) {
            // Counted from the marker's first byte, the height is at 5 and 6 and the width at 7
            // and 8, so the loop's bound keeps both writes inside the data. Only the first such
            // marker is changed.
            const uchar m = uchar(image[i + 1]);
            if (uchar(image[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
                qToBigEndian<quint16>(h, image.data() + i + 5);
                qToBigEndian<quint16>(w, image.data() + i + 7);
                return image;
            }
        }
    } else if (qstrcmp(format, "png") == 0 && image.size() > 33) {
        // IHDR follows the 8-byte signature: length, "IHDR", width, height, ... CRC.
        qToBigEndian<quint32>(w, image.data() + 16);
        qToBigEndian<quint32>(h, image.data() + 20);
        // Has to follow both size writes. The checksum covers the type and the 13 data bytes,
        // offsets 12 to 28, and is stored at 29; with a stale one a reader could reject the chunk
        // before looking at the size.
        image.replace(29, 4, crc32Be(image.mid(12, 17)));
        return image;
    }
    // Reached for other formats, and for data without the expected header: the image comes back
    // unchanged.
    return image;
}

QList<QByteArray> photoSeeds()
{
    QList<QByteArray> seeds;
    QImage picture(16, 12, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        // The largest values are 15 * 16 = 240 and 11 * 20 = 220, so each channel stays within a
        // byte.
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 16, y * 20, 128));
    }
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    const char* formats[] = {"jpg", "png", "bmp", "ppm", "pgm", "xpm", "xbm", "ico", "tiff", "webp"};
    for (const char* format : formats) {
        // The formats depend on the image plugins installed; one that cannot be written is
        // skipped.
        if (!writable.contains(format))
            continue;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, format, 80))
            continue;
        seeds.append(bytes);
        // Photos that declare a size far beyond what their data holds.
        if (qstrcmp(format, "jpg") == 0 || qstrcmp(format, "png") == 0) {
            // At four bytes a pixel this would be 1.6 GB once decoded. The next one is extreme in
            // shape instead; both sizes fit the 16 bits JPEG has for a side.
            seeds.append(declaring(bytes, format, 20000, 20000));
            seeds.append(declaring(bytes, format, 1, 60000));
        }
    }
    // A one-pixel GIF: Qt reads GIF but cannot write it.
    static const unsigned char gif[] = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0xff,
        0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    seeds.append(QByteArray(reinterpret_cast<const char*>(gif), sizeof gif));
    return seeds;
}

// One picture of w x h as a bare JPEG from libavcodec's encoder: a flat colour with a bar.
QByteArray jpegPicture(int w, int h, AVPixelFormat format)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    ff::CodecContextPtr enc(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!enc)
        return QByteArray();
    enc->width = w;
    enc->height = h;
    enc->pix_fmt = format;
    enc->color_range = AVCOL_RANGE_JPEG;
    enc->time_base = AVRational{1, 30};
    ff::FramePtr frame = ff::makeFrame();
    frame->width = w;
    frame->height = h;
    frame->format = format;
    if (avcodec_open2(enc.get(), codec, nullptr) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
        return QByteArray();
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    for (int p = 0; p < 3; ++p) {
        // Subsampled chroma rounds up: a 4:2:0 picture 17 rows high has 9 chroma rows, and
        // rounding down would leave the last one unset.
        const int ph = p ? AV_CEIL_RSHIFT(h, d->log2_chroma_h) : h;
        // Fills the whole line, padding included. Luma is 230 in four of every 16 columns and 60
        // elsewhere; the chroma planes are flat at 130 and 170.
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < frame->linesize[p]; ++x)
                frame->data[p][y * frame->linesize[p] + x] = uint8_t(p == 0 ? (x % 16 < 4 ? 230 : 60) : 90 + 40 * p);
    }
    ff::PacketPtr packet = ff::makePacket();
    if (avcodec_send_frame(enc.get(), frame.get()) < 0 || avcodec_receive_packet(enc.get(), packet.get()) < 0)
        return QByteArray();
    // Copies the data, since the packet is freed on return.
    return QByteArray(reinterpret_cast<const char*>(packet->data), packet->size);
}

QByteArray qtJpeg(const QImage& image, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? bytes : QByteArray();
}

// The dongle's packets (the simulated dongle's, whole and damaged) and the JPEG kinds the
// decoder sends elsewhere, small; then every photo seed, JPEG or not.
QList<QByteArray> mjpegSeeds()
{
    QList<QByteArray> seeds;
    for (int index : {0, 1}) {
        const std::vector<uint8_t> p = sim::encodedPicture(64, 48, 30, index);
        seeds.append(QByteArray(reinterpret_cast<const char*>(p.data()), int(p.size())));
    }
    const std::vector<uint8_t> damaged = sim::damaged(sim::encodedPicture(64, 48, 30, 2));
    seeds.append(QByteArray(reinterpret_cast<const char*>(damaged.data()), int(damaged.size())));
    // Odd sizes, so that the picture ends inside a coding block and chroma sizes are rounded.
    seeds.append(jpegPicture(33, 25, AV_PIX_FMT_YUVJ422P));
    seeds.append(jpegPicture(31, 17, AV_PIX_FMT_YUVJ420P));
    seeds.append(jpegPicture(40, 30, AV_PIX_FMT_YUVJ444P));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(qRgb(200, 60, 30));
    seeds.append(qtJpeg(picture, true));
    seeds.append(qtJpeg(picture.convertToFormat(QImage::Format_Grayscale8), false));
    seeds += photoSeeds();
    // A picture that could not be encoded was added as an empty array; those are dropped here.
    seeds.removeAll(QByteArray());
    return seeds;
}

} // namespace

QByteArray sizeChangingVideo(QSize first, QSize rest)
{
    // As a stream cut together from two recordings of different modes is.
    QTemporaryDir dir;
    if (!dir.isValid())
        return QByteArray();
    const ClipSpec raw{"h264", AV_CODEC_ID_H264, "libx264", AV_PIX_FMT_YUV420P, nullptr, false};
    // Raw H.264 has no file header or index, and each part begins with its own parameter sets and
    // key frame. That is why the two can simply be joined: one picture of the first size, then
    // three of the other.
    const QByteArray head = encodeClip(dir.filePath(QStringLiteral("first.h264")), raw, sizes(1, first));
    const QByteArray later = encodeClip(dir.filePath(QStringLiteral("rest.h264")), raw, sizes(3, rest));
    // Either part alone would be a video of constant size, so both are required.
    if (head.isEmpty() || later.isEmpty())
        return QByteArray();
    return head + later;
}

// Makes count damaged copies, going through four kinds of damage in turn. Each starts from the
// untouched input, and the same input, count and seed give the same list, so a failure can be
// repeated.
QList<QByteArray> mutants(const QByteArray& input, int count, quint32 seed)
{
    QList<QByteArray> out;
    if (input.isEmpty())
        return out;
    quint32 state = seed * 2654435761u + 1;
    // Unsigned arithmetic wraps by definition here. The low eight bits are dropped because they
    // repeat soonest in a generator of this kind; the results stay below 2^24 and so fit an int.
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int i = 0; i < count; ++i) {
        QByteArray m = input;
        switch (i % 4) {
        case 0: // cut short, as a file still being written or copied is
            // The new length is between 0 and one less than the old, so the copy is always shorter
            // and may be empty.
            m.truncate(int(next() % quint32(m.size())));
            break;
        case 1: // a few flipped bytes
            for (int k = 0; k < 4; ++k)
                m[int(next() % quint32(m.size()))] = char(next());
            break;
        case 2: { // a run of 0xFF or 0x00 over the data
            const int at = int(next() % quint32(m.size()));
            // At least one byte, and never past the end: at offset 90 of 100 bytes, a wanted run
            // of 30 becomes 10. The copy keeps its length.
            const int len = qMin(m.size() - at, int(next() % 64) + 1);
            m.replace(at, len, QByteArray(len, (next() & 1) ? '\xff' : '\0'));
            break;
        }
        default: { // a piece of the file repeated inside it
            const int at = int(next() % quint32(m.size()));
            const int len = qMin(m.size() - at, int(next() % 512) + 1);
            // The piece is copied out before it is inserted, so the two places may overlap. The
            // copy grows by len bytes.
            m.insert(int(next() % quint32(m.size())), m.mid(at, len));
            break;
        }
        }
        out.append(m);
    }
    return out;
}

QList<QByteArray> generatedSeeds(const QString& target)
{
    if (target == QLatin1String("video_thumbnail"))
        return videoSeeds();
    if (target == QLatin1String("photo_thumbnail"))
        return photoSeeds();
    if (target == QLatin1String("mjpeg_decode"))
        return mjpegSeeds();
    // An unknown target name gives no seeds rather than an error.
    return {};
}

} // namespace fuzz
