#include "recording/ffmpegAVMuxer.h"

#include "capture/FFmpegIo.h"
#include "capture/MediaSizes.h"
#include "recording/FragmentCopy.h"
#include "recording/Mp4Streams.h"
#include "recording/RecordingLog.h"
#include "recording/WriteFailure.h"

#include <QtEndian>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace ffmpegAVMuxer {

namespace {

constexpr const char* kTag = "ffmpegAVMuxer";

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
    const int64_t to = ff::seekTarget(b->file.pos(), b->length, offset, whence, b->length);
    if (whence == AVSEEK_SIZE || to < 0)
        return to;
    return b->file.seek(to) ? to : -1;
}
} // namespace

namespace {

FinishError copyFragmented(const char* inputPath, const char* outputPath, int* failureCode, bool byteCopy)
{
    auto fail = [&](const char* call, int code) {
        if (code >= 0)
            code = AVERROR_UNKNOWN;
        REC_LOG_FAIL(kTag, call, code);
        if (failureCode)
            *failureCode = code;
        return FinishError::CopyFailed;
    };
    if (failureCode)
        *failureCode = 0;
    // Our own fragments are indexed and their bytes moved in large writes; anything else (or
    // anything unexpected) is copied packet by packet below.
    if (byteCopy) {
        switch (FragmentCopy::copy(inputPath, outputPath, failureCode)) {
        case FragmentCopy::Outcome::Done:
            return FinishError::None;
        case FragmentCopy::Outcome::Failed:
            return FinishError::CopyFailed;
        case FragmentCopy::Outcome::Unsupported:
            break;
        }
    }

    // Declared before the input, so that the input is closed before its reader goes.
    BoundedFile source;
    ff::IoContextPtr io;
    ff::InputContextPtr in;
    {
        source.file.setFileName(QString::fromUtf8(inputPath));
        if (!source.file.open(QIODevice::ReadOnly))
            return fail("open", source.file.exists() ? AVERROR(EACCES) : AVERROR(ENOENT));
        source.length = wholeBoxesLength(source.file);
        if (source.length < source.file.size())
            qCDebug(lcRecording, "%s: %s is cut short: %lld of %lld bytes are whole", kTag, inputPath,
                   static_cast<long long>(source.length), static_cast<long long>(source.file.size()));
        source.file.seek(0);
        // Megabyte reads instead of FFmpeg's 32 KB ones: the copy is bound by the calls.
        io = ff::makeIo(1 << 20, &source, readBounded, nullptr, seekBounded);
        if (!io)
            return fail("avio_alloc_context", AVERROR(ENOMEM));
        if (const int ret = ff::openInput(io.get(), inputPath, in); ret < 0)
            return fail("avformat_open_input", ret);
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
        AVStream* st = addCopyStream(out.get(), in->streams[i], &error, kTag);
        if (!st)
            return fail("avformat_new_stream", error);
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
            qCDebug(lcRecording, "%s: reading %s stopped: %s (%d)", kTag, inputPath, qPrintable(ff::errorText(ret)), ret);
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
    return FinishError::None;
}

} // namespace

FinishError copyToRegularMp4(const char* inputPath, const char* outputPath, int* failureCode)
{
    return copyFragmented(inputPath, outputPath, failureCode, true);
}

FinishError streamCopyToRegularMp4(const char* inputPath, const char* outputPath, int* failureCode)
{
    return copyFragmented(inputPath, outputPath, failureCode, false);
}

} // namespace ffmpegAVMuxer
