#include "recording/ffmpegAVMuxer.h"

#include "capture/FFmpegUtil.h"
#include "capture/MediaSizes.h"
#include "recording/FragmentCopy.h"
#include "recording/ffmpegBSupport.h"
#include "recording/WriteFailure.h"

#include <QDebug>
#include <QtEndian>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace ffmpegAVMuxer {

namespace {

constexpr const char* kTag = "ffmpegAVMuxer";

// Output stream copying the input stream's parameters; null after logging on failure.
AVStream* addCopyStream(AVFormatContext* out, const AVStream* in, int* error)
{
    AVStream* st = avformat_new_stream(out, nullptr);
    if (!st) {
        qDebug("%s: Failed allocating output stream", kTag);
        *error = AVERROR_UNKNOWN;
        return nullptr;
    }
    int ret = avcodec_parameters_copy(st->codecpar, in->codecpar);
    if (ret < 0) {
        qDebug("%s: Failed to copy codec parameters", kTag);
        *error = ret;
        return nullptr;
    }
    st->codecpar->codec_tag = 0;
    st->time_base = in->time_base;
    av_dict_copy(&st->metadata, in->metadata, 0);
    return st;
}


// The length of the file's part made of whole top-level boxes: the whole file when every box
// is whole; after a crash or a full disk, up to the end of the last whole media data box, so
// that a reader never meets a fragment index cut short (it fails to open on one) nor an index
// whose data is missing.
qint64 wholeBoxesLength(QFile& file)
{
    const qint64 size = file.size();
    qint64 at = 0, lastWholeMdat = -1, lastWhole = 0;
    while (at + 8 <= size) {
        uchar head[16];
        if (!file.seek(at) || file.read(reinterpret_cast<char*>(head), 8) != 8)
            break;
        quint64 box = qFromBigEndian<quint32>(head);
        if (box == 1) {
            if (file.read(reinterpret_cast<char*>(head + 8), 8) != 8)
                break;
            box = qFromBigEndian<quint64>(head + 8);
        } else if (box == 0) {
            box = quint64(size - at); // to the end of the file
        }
        if (box < 8 || quint64(size - at) < box)
            break;
        at += qint64(box);
        lastWhole = at;
        if (std::memcmp(head + 4, "mdat", 4) == 0)
            lastWholeMdat = at;
    }
    if (lastWhole == size || lastWhole == 0)
        return size; // whole, or no box structure at all: the reader judges it
    return lastWholeMdat > 0 ? lastWholeMdat : lastWhole;
}

// A file read through FFmpeg up to a length (the whole boxes of a cut recording).
struct BoundedFile {
    QFile file;
    qint64 length = 0;
};

int readBounded(void* opaque, uint8_t* buffer, int size)
{
    auto* b = static_cast<BoundedFile*>(opaque);
    const qint64 left = b->length - b->file.pos();
    if (left <= 0)
        return AVERROR_EOF;
    const qint64 got = b->file.read(reinterpret_cast<char*>(buffer), std::min<qint64>(size, left));
    return got > 0 ? int(got) : AVERROR_EOF;
}

int64_t seekBounded(void* opaque, int64_t offset, int whence)
{
    auto* b = static_cast<BoundedFile*>(opaque);
    if (whence == AVSEEK_SIZE)
        return b->length;
    whence &= ~AVSEEK_FORCE;
    const qint64 base = whence == SEEK_CUR ? b->file.pos() : whence == SEEK_END ? b->length : 0;
    const qint64 to = base + offset;
    if (to < 0 || to > b->length || !b->file.seek(to))
        return -1;
    return to;
}

struct IoContextDeleter {
    void operator()(AVIOContext* io) const
    {
        if (!io)
            return;
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
} // namespace

int muxAudioVideo(const char* audioPath, const char* videoPath, const char* outputPath, int* failureCode)
{
    ff::InputContextPtr videoIn;
    ff::InputContextPtr audioIn;
    ff::CodecContextPtr audioDecoder;
    ff::OutputContextPtr out;
    int audioIndex = -1;
    int result = 0;

    // Everything is released by the holders when the function returns.
    // Only the end of the audio input counts as success; an opening step that met the end of
    // its file has failed.
    auto fail = [](int code) { return code == AVERROR_EOF ? AVERROR_INVALIDDATA : code; };
    auto finish = [&](int code) {
        videoIn.reset();
        audioIn.reset();
        out.reset();
        if (failureCode)
            *failureCode = code == AVERROR_EOF ? 0 : code;
        if (code == AVERROR_EOF)
            return 0;
        qDebug("%s: Error occurred: %s", kTag, ffmpegBSupport::errorText(code));
        return -12;
    };
    // A file whose index could not be written (the disk filled up at the end) plays nowhere:
    // the trailer's result decides, not only the end of the input.
    auto writeTrailer = [&](int readResult) {
        const int ret = av_write_trailer(out.get());
        if (ret < 0) {
            FF_LOG_FAIL(kTag, "av_write_trailer", ret);
            return ret;
        }
        return readResult;
    };

    {
        AVFormatContext* raw = nullptr;
        result = avformat_open_input(&raw, videoPath, nullptr, nullptr);
        if (result < 0) {
            qDebug("%s: Could not open video input file '%s'", kTag, videoPath);
            return finish(fail(result));
        }
        videoIn.reset(raw);
    }
    // The recording's own video file names every parameter the copy needs in its header; the
    // default five seconds of probing decoded about 150 pictures (a quarter of a second at
    // 1080p) to learn nothing more. One decoded picture gives the same stream parameters.
    videoIn->max_analyze_duration = AV_TIME_BASE / 10;
    result = avformat_find_stream_info(videoIn.get(), nullptr);
    if (result < 0) {
        qDebug("%s: Failed to retrieve video input stream information", kTag);
        return finish(fail(result));
    }

    result = ffmpegBSupport::openAudioInput(audioPath, audioIn, audioDecoder, &audioIndex);
    if (result < 0)
        return finish(fail(result));
    // The temporaries of a recording that a full disk or a crash cut short end in a packet
    // cut short too: copied, it would decode as garbage at the end of the file.
    videoIn->flags |= AVFMT_FLAG_DISCARD_CORRUPT;
    audioIn->flags |= AVFMT_FLAG_DISCARD_CORRUPT;

    {
        AVFormatContext* raw = nullptr;
        avformat_alloc_output_context2(&raw, nullptr, nullptr, outputPath);
        if (!raw) {
            qDebug("%s: Could not create output context for '%s'", kTag, outputPath);
            return finish(fail(AVERROR_UNKNOWN));
        }
        out.reset(raw);
    }

    const int videoIndex = av_find_best_stream(videoIn.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0) {
        qDebug("%s: Cannot find an video stream in the video input file", kTag);
        return finish(fail(videoIndex));
    }
    AVStream* videoSrc = videoIn->streams[videoIndex];
    AVStream* audioSrc = audioIn->streams[audioIndex];

    int error = 0;
    AVStream* videoOut = addCopyStream(out.get(), videoSrc, &error);
    if (!videoOut)
        return finish(fail(error));
    AVStream* audioOut = addCopyStream(out.get(), audioSrc, &error);
    if (!audioOut)
        return finish(fail(error));

    // The counting units of the renumbered timestamps below.
    const int sampleRate = audioDecoder->sample_rate > 0 ? audioDecoder->sample_rate : media::kSoundRate;
    const AVRational videoUnit = videoSrc->time_base;
    const AVRational audioUnit{1, sampleRate};
    audioOut->time_base = audioUnit;

    if (!(out->oformat->flags & AVFMT_NOFILE)) {
        result = avio_open(&out->pb, outputPath, AVIO_FLAG_WRITE);
        if (result < 0) {
            qDebug("%s: Could not open output file '%s'", kTag, outputPath);
            return finish(fail(result));
        }
    }

    result = avformat_write_header(out.get(), nullptr);
    if (result < 0) {
        qDebug("%s: Error occurred when opening output file", kTag);
        return finish(fail(result));
    }
    // The MP4 writer may have chosen finer time bases than the ones asked for; the packets are
    // numbered in the units above and converted to whatever it picked.

    ff::PacketPtr packet = ff::makePacket();
    if (!packet)
        return finish(fail(AVERROR(ENOMEM)));

    int64_t videoTs = 0;
    for (;;) {
        int ret = av_read_frame(videoIn.get(), packet.get());
        if (ret < 0)
            break;
        if (packet->stream_index != videoIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        // A picture keeps its place on the recording's clock: pictures the encoder never got
        // (the first ones of a recording, or ones dropped on a busy machine) leave a gap
        // instead of pulling every later picture ahead of the sound. Without gaps this is
        // 0, d, 2d, ... as before.
        const int64_t duration = packet->duration;
        int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (ts == AV_NOPTS_VALUE || ts < videoTs)
            ts = videoTs;
        packet->pts = packet->dts = ts;
        videoTs = ts + duration;
        packet->stream_index = 0;
        packet->pos = -1;
        av_packet_rescale_ts(packet.get(), videoUnit, videoOut->time_base);
        ret = av_write_frame(out.get(), packet.get());
        av_packet_unref(packet.get());
        if (ret < 0) {
            qDebug("%s: Error muxing packet", kTag);
            FF_LOG_FAIL(kTag, "av_write_frame (video)", ret);
            // The output's disk refuses the data: the file cannot be finished, and calling
            // it complete would let the temporaries be deleted.
            if (const int lasting = lastingWriteFailure(out.get(), ret)) {
                writeTrailer(lasting);
                return finish(lasting);
            }
            break;
        }
    }
    videoIn.reset();

    // Input packets count in 1/D; one AAC packet of N samples lasts N * D / R there.
    const int64_t inDen = audioSrc->time_base.num > 0 ? audioSrc->time_base.den / audioSrc->time_base.num : sampleRate;
    const int64_t factor = inDen / sampleRate > 0 ? inDen / sampleRate : 1;
    int64_t audioTs = 0;
    for (;;) {
        int ret = av_read_frame(audioIn.get(), packet.get());
        if (ret < 0) {
            result = writeTrailer(ret);
            break;
        }
        if (packet->stream_index != audioIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        const int64_t duration = packet->duration / factor;
        packet->pts = packet->dts = audioTs;
        audioTs += duration;
        packet->duration = duration;
        packet->stream_index = 1;
        packet->pos = -1;
        av_packet_rescale_ts(packet.get(), audioUnit, audioOut->time_base);
        ret = av_write_frame(out.get(), packet.get());
        av_packet_unref(packet.get());
        if (ret < 0) {
            qDebug("%s: Error muxing packet", kTag);
            FF_LOG_FAIL(kTag, "av_write_frame (audio)", ret);
            writeTrailer(ret);
            result = ret;
            break;
        }
    }

    return finish(result);
}

namespace {

int copyFragmented(const char* inputPath, const char* outputPath, int* failureCode, bool byteCopy)
{
    auto fail = [&](const char* call, int code) {
        if (code >= 0)
            code = AVERROR_UNKNOWN;
        FF_LOG_FAIL(kTag, call, code);
        if (failureCode)
            *failureCode = code;
        return -12;
    };
    if (failureCode)
        *failureCode = 0;
    // Our own fragments are indexed and their bytes moved in large writes; anything else (or
    // anything unexpected) is copied packet by packet below.
    if (byteCopy) {
        switch (FragmentCopy::copy(inputPath, outputPath, failureCode)) {
        case FragmentCopy::Outcome::Done:
            return 0;
        case FragmentCopy::Outcome::Failed:
            return -12;
        case FragmentCopy::Outcome::Unsupported:
            break;
        }
    }

    // Declared before the input, so that the input is closed before its reader goes.
    BoundedFile source;
    std::unique_ptr<AVIOContext, IoContextDeleter> io;
    ff::InputContextPtr in;
    {
        source.file.setFileName(QString::fromUtf8(inputPath));
        if (!source.file.open(QIODevice::ReadOnly))
            return fail("open", source.file.exists() ? AVERROR(EACCES) : AVERROR(ENOENT));
        source.length = wholeBoxesLength(source.file);
        if (source.length < source.file.size())
            qDebug("%s: %s is cut short: %lld of %lld bytes are whole", kTag, inputPath,
                   static_cast<long long>(source.length), static_cast<long long>(source.file.size()));
        source.file.seek(0);
        // Megabyte reads instead of FFmpeg's 32 KB ones: the copy is bound by the calls.
        constexpr int kBufferBytes = 1 << 20;
        auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
        if (!buffer)
            return fail("av_malloc", AVERROR(ENOMEM));
        io.reset(avio_alloc_context(buffer, kBufferBytes, 0, &source, readBounded, nullptr, seekBounded));
        if (!io) {
            av_free(buffer);
            return fail("avio_alloc_context", AVERROR(ENOMEM));
        }
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw)
            return fail("avformat_alloc_context", AVERROR(ENOMEM));
        raw->pb = io.get();
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
        const int ret = avformat_open_input(&raw, inputPath, nullptr, nullptr);
        if (ret < 0)
            return fail("avformat_open_input", ret); // raw was freed by the call
        in.reset(raw);
    }
    // A cut last fragment ends in a packet cut short: copied, it would decode as garbage.
    in->flags |= AVFMT_FLAG_DISCARD_CORRUPT;
    if (in->nb_streams == 0)
        return fail("avformat_open_input (no streams)", AVERROR_INVALIDDATA);
    ff::OutputContextPtr out;
    {
        AVFormatContext* raw = nullptr;
        const int ret = avformat_alloc_output_context2(&raw, nullptr, "mp4", outputPath);
        if (!raw)
            return fail("avformat_alloc_output_context2", ret);
        out.reset(raw);
    }
    std::vector<int> map(in->nb_streams, -1);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVMediaType type = in->streams[i]->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
            continue;
        int error = 0;
        AVStream* st = addCopyStream(out.get(), in->streams[i], &error);
        if (!st)
            return fail("avformat_new_stream", error);
        st->avg_frame_rate = in->streams[i]->avg_frame_rate;
        map[i] = st->index;
    }
    // Megabyte writes instead of FFmpeg's 32 KB ones.
    AVDictionary* writeOptions = nullptr;
    av_dict_set(&writeOptions, "blocksize", "1048576", 0);
    int ret = avio_open2(&out->pb, outputPath, AVIO_FLAG_WRITE, nullptr, &writeOptions);
    av_dict_free(&writeOptions);
    if (ret < 0)
        return fail("avio_open2", ret);
    ret = avformat_write_header(out.get(), nullptr);
    if (ret < 0)
        return fail("avformat_write_header", ret);

    ff::PacketPtr packet = ff::makePacket();
    if (!packet)
        return fail("av_packet_alloc", AVERROR(ENOMEM));
    int64_t packets = 0;
    for (;;) {
        ret = av_read_frame(in.get(), packet.get());
        if (ret == AVERROR_EOF)
            break;
        if (ret < 0) {
            // A file cut inside a fragment: what came before it is the recording.
            qDebug("%s: reading %s stopped: %s (%d)", kTag, inputPath, qPrintable(ff::errorText(ret)), ret);
            break;
        }
        const int index = packet->stream_index;
        if (index < 0 || unsigned(index) >= map.size() || map[size_t(index)] < 0 ||
            (packet->flags & AV_PKT_FLAG_CORRUPT)) {
            av_packet_unref(packet.get());
            continue;
        }
        AVStream* st = out->streams[map[size_t(index)]];
        av_packet_rescale_ts(packet.get(), in->streams[index]->time_base, st->time_base);
        packet->stream_index = st->index;
        packet->pos = -1;
        // The packets come interleaved already (the temporary file was written so): they are
        // written in the order they are read, without the interleaving queue.
        ret = av_write_frame(out.get(), packet.get());
        av_packet_unref(packet.get());
        if (ret < 0 || (out->pb && out->pb->error < 0))
            return fail("av_write_frame", ret < 0 ? ret : out->pb->error);
        ++packets;
    }
    if (packets == 0)
        return fail("av_read_frame (no packets)", AVERROR_INVALIDDATA);
    ret = av_write_trailer(out.get());
    if (ret < 0)
        return fail("av_write_trailer", ret);
    // The last buffered bytes reach the disk only when the file is closed.
    ret = avio_closep(&out->pb);
    if (ret < 0)
        return fail("avio_closep", ret);
    return 0;
}

} // namespace

int copyToRegularMp4(const char* inputPath, const char* outputPath, int* failureCode)
{
    return copyFragmented(inputPath, outputPath, failureCode, true);
}

int streamCopyToRegularMp4(const char* inputPath, const char* outputPath, int* failureCode)
{
    return copyFragmented(inputPath, outputPath, failureCode, false);
}

} // namespace ffmpegAVMuxer
