#include "recording/replay/ReplayClip.h"

#include "mainwindow/SaveNames.h"
#include "recording/FileSync.h"
#include "recording/RecordingLog.h"
#include "recording/TempFolder.h"
#include "recording/WriteFailure.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

constexpr const char* kTag = "ReplayClip";
constexpr AVRational kMicroseconds{1, 1000000};

ff::CodecParametersPtr copyOf(const AVCodecContext* encoder)
{
    ff::CodecParametersPtr par(avcodec_parameters_alloc());
    if (!par || !encoder)
        return nullptr;
    const int ret = avcodec_parameters_from_context(par.get(), encoder);
    if (ret < 0) {
        REC_LOG_FAIL(kTag, "avcodec_parameters_from_context", ret);
        return nullptr;
    }
    return par;
}

AVStream* addStream(AVFormatContext* out, const AVCodecParameters* par, AVRational timeBase, int* error)
{
    AVStream* st = avformat_new_stream(out, nullptr);
    if (!st) {
        *error = AVERROR(ENOMEM);
        return nullptr;
    }
    const int ret = avcodec_parameters_copy(st->codecpar, par);
    if (ret < 0) {
        *error = ret;
        return nullptr;
    }
    // The MP4 writer picks its own tag for the codec, as for a recording's final file.
    st->codecpar->codec_tag = 0;
    st->time_base = timeBase;
    return st;
}

ReplayClip::Result failure(ReplayClip::Error error, int code, const QString& path)
{
    ReplayClip::Result r;
    r.error = error;
    r.code = code < 0 ? code : AVERROR_UNKNOWN;
    r.path = path;
    return r;
}

} // namespace

std::shared_ptr<const ReplayStreams> ReplayStreams::fromEncoders(const AVCodecContext* video,
                                                                 const AVCodecContext* audio)
{
    auto streams = std::make_shared<ReplayStreams>();
    streams->video = copyOf(video);
    streams->audio = copyOf(audio);
    if (!streams->video || !streams->audio)
        return nullptr;
    streams->videoTimeBase = video->time_base;
    streams->frameRate = video->framerate;
    streams->audioTimeBase = audio->time_base;
    return streams;
}

QString toString(ClipError error)
{
    switch (error) {
    case ClipError::None:
        return QStringLiteral("saved");
    case ClipError::Empty:
        return QStringLiteral("nothing to save");
    case ClipError::TempFile:
        return QStringLiteral("the temporary file could not be written");
    case ClipError::Move:
        return QStringLiteral("the clip could not be put into the export folder");
    }
    return QStringLiteral("?");
}

namespace ReplayClip {

Result writeMp4(const ReplayRing::Window& window, const ReplayStreams& streams, const QString& path)
{
    if (window.empty() || window.packets.front()->stream != ReplayPacket::Stream::Video)
        return failure(Error::Empty, AVERROR(ENODATA), path);
    const QByteArray file = path.toUtf8(); // FFmpeg takes UTF-8 names on every platform
    bool opened = false;
    ff::OutputContextPtr out;
    auto fail = [&](const char* call, int code) {
        REC_LOG_FAIL(kTag, call, code < 0 ? code : AVERROR_UNKNOWN);
        out.reset(); // closes the file before it goes
        if (opened)
            QFile::remove(path);
        return failure(Error::TempFile, code, path);
    };

    {
        AVFormatContext* raw = nullptr;
        const int ret = avformat_alloc_output_context2(&raw, nullptr, "mp4", file.constData());
        if (!raw)
            return fail("avformat_alloc_output_context2", ret);
        out.reset(raw);
    }
    int error = 0;
    AVStream* video = addStream(out.get(), streams.video.get(), streams.videoTimeBase, &error);
    if (!video)
        return fail("avformat_new_stream (video)", error);
    video->avg_frame_rate = streams.frameRate;
    AVStream* audio = addStream(out.get(), streams.audio.get(), streams.audioTimeBase, &error);
    if (!audio)
        return fail("avformat_new_stream (audio)", error);

    int ret = avio_open(&out->pb, file.constData(), AVIO_FLAG_WRITE);
    if (ret < 0)
        return fail("avio_open", ret);
    opened = true;
    ret = avformat_write_header(out.get(), nullptr);
    if (ret < 0)
        return fail("avformat_write_header", ret);

    // The clip's time 0 is its first keyframe; each stream counts from there in its own units
    // (rounded down, so that no packet comes before 0).
    const int64_t videoOrigin = av_rescale_q_rnd(window.startUs, kMicroseconds, streams.videoTimeBase, AV_ROUND_DOWN);
    const int64_t audioOrigin = av_rescale_q_rnd(window.startUs, kMicroseconds, streams.audioTimeBase, AV_ROUND_DOWN);
    ff::PacketPtr packet = ff::makePacket();
    if (!packet)
        return fail("av_packet_alloc", AVERROR(ENOMEM));
    for (const ReplayPacketRef& p : window.packets) {
        const bool isVideo = p->stream == ReplayPacket::Stream::Video;
        // A reference of our own: the muxer takes it, the ring's packet stays as it was.
        ret = av_packet_ref(packet.get(), p->packet.get());
        if (ret < 0)
            return fail("av_packet_ref", ret);
        AVStream* st = isVideo ? video : audio;
        const int64_t origin = isVideo ? videoOrigin : audioOrigin;
        const int64_t ts = (packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts) - origin;
        packet->pts = packet->dts = std::max<int64_t>(0, ts);
        if (packet->duration <= 0)
            packet->duration = isVideo ? 1 : 1024;
        packet->stream_index = st->index;
        packet->pos = -1;
        av_packet_rescale_ts(packet.get(), p->timeBase, st->time_base);
        ret = av_interleaved_write_frame(out.get(), packet.get());
        if (ret < 0 || out->pb->error < 0)
            return fail("av_interleaved_write_frame", ret < 0 ? ret : out->pb->error);
    }
    ret = av_write_trailer(out.get());
    if (ret < 0)
        return fail("av_write_trailer", ret);
    // The last buffered bytes reach the disk only when the file is closed.
    ret = avio_closep(&out->pb);
    if (ret < 0)
        return fail("avio_closep", ret);
    out.reset();

    Result done;
    done.path = path;
    done.durationUs = window.durationUs();
    return done;
}

Result moveIntoPlace(const QString& tempPath, const QString& finalPath)
{
    if (QFileInfo::exists(finalPath)) {
        QFile::remove(tempPath);
        return failure(Error::Move, AVERROR(EEXIST), finalPath);
    }
    const QString folder = QFileInfo(finalPath).absolutePath();
    // A rename within one file system is atomic (and never replaces a file); across file systems
    // Qt's rename would copy straight into the final name, so the copy goes through a hidden
    // file that is linked into place once complete.
    const bool sameVolume = QStorageInfo(QFileInfo(tempPath).absolutePath()).device() == QStorageInfo(folder).device();
    bool moved = sameVolume && QFile::rename(tempPath, finalPath);
    if (!moved) {
        moved = QFile::copy(tempPath, finalPath);
        QFile::remove(tempPath);
    }
    if (!moved) {
        qCDebug(lcRecording, "%s: moving the clip into %s failed", kTag, qPrintable(finalPath));
        // The folder is gone or refuses the file (full, read-only, not ours).
        const QFileInfo info(folder);
        const int code = !info.isDir() ? AVERROR(ENOENT) : !info.isWritable() ? AVERROR(EACCES) : AVERROR(EIO);
        return failure(Error::Move, code, finalPath);
    }
    Result done;
    done.path = finalPath;
    return done;
}

QString clipPath(const QString& folder, const QDateTime& pressedAt, const QStringList& taken)
{
    return nextSavePath(folder, QStringLiteral(".mp4"), pressedAt, taken);
}

Result save(const ReplayRing::Window& window, const ReplayStreams& streams, const QString& folder,
            const QDateTime& pressedAt, const QStringList& taken)
{
    const QString temp = recordingTempPath("replay.mp4");
    clearTempName(temp);
    Result written = writeMp4(window, streams, temp);
    if (!written.ok())
        return written;
    // Its bytes on the disk before its name is in the export folder, as a recording's final file.
    if (const int code = FileSync::syncFile(temp); code < 0) {
        REC_LOG_FAIL(kTag, "syncFile", code);
        QFile::remove(temp);
        return failure(Error::TempFile, code, temp);
    }
    Result moved = moveIntoPlace(temp, clipPath(folder, pressedAt, taken));
    moved.durationUs = written.durationUs;
    if (moved.ok())
        FileSync::syncFolder(QFileInfo(moved.path).absolutePath());
    return moved;
}

} // namespace ReplayClip
