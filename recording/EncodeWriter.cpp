#include "recording/EncodeWriter.h"

#include "recording/EncodeThread.h"
#include "recording/WriteFailure.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

std::atomic<int> g_testDelayMs{0};
std::atomic<bool> g_performanceRule{true};

// av_cpu_count() honours the process's affinity mask; the standard library's count does not.
int usableCpuCount() { return std::max(1, av_cpu_count()); }

QString layoutName(const AVChannelLayout& layout)
{
    char buf[64] = {0};
    av_channel_layout_describe(&layout, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

} // namespace

void EncodeWriter::noteWrite(const char* call, AVFormatContext* ctx, int ret)
{
    if (ret < 0)
        FF_LOG_FAIL("EncodeWriter", call, ret);
    const int lasting = lastingWriteFailure(ctx, ret);
    if (lasting == 0)
        return;
    int expected = 0;
    if (m_writeFailure.compare_exchange_strong(expected, lasting, std::memory_order_acq_rel))
        qDebug("EncodeWriter: writing %s failed for good: %s (%d); nothing more is encoded",
               ctx && ctx->url ? ctx->url : "?", qPrintable(ff::errorText(lasting)), lasting);
}

void EncodeWriter::setTestEncodeDelayMs(int ms) { g_testDelayMs.store(ms); }

void EncodeWriter::setPerformanceRuleEnabled(bool enabled) { g_performanceRule.store(enabled); }

int EncodeWriter::bitRateFor(int width, int frameRate)
{
    if (width == 1280)
        return 4250000;
    return frameRate == 30 ? 5250000 : 7000000;
}

QString EncodeWriter::audioPathFor(const QString& videoPath)
{
    const int slash = videoPath.lastIndexOf('/');
    const int dot = videoPath.lastIndexOf('.');
    const QString stem = dot > slash ? videoPath.left(dot) : videoPath;
    return stem + ".aac";
}

EncodeWriter::EncodeWriter(int width, int height, int frameRate, const QString& basePath)
    : m_width(width), m_height(height), m_frameRate(frameRate > 0 ? frameRate : 30)
{
    init_filter_graph();
    m_bitRate = bitRateFor(width, m_frameRate);
    m_outputPath = basePath;
    m_openResult = open_output((basePath + ".mp4").toUtf8().constData());
    m_startTime = std::chrono::steady_clock::now();
}

EncodeWriter::~EncodeWriter() { close_output(); }

int EncodeWriter::init_filter_graph()
{
    auto fail = [this](const char* text, int code) {
        qDebug("%s", text);
        qDebug("Unable to init filter graph:");
        m_graph.reset();
        m_src = m_sink = nullptr;
        m_filterResult = code;
        return code;
    };

    m_graph.reset(avfilter_graph_alloc());
    if (!m_graph)
        return fail("Unable to create filter graph.\n", AVERROR(ENOMEM));

    const AVFilter* abuffer = avfilter_get_by_name("abuffer");
    if (!abuffer)
        return fail("Could not find the abuffer filter.\n", AVERROR_FILTER_NOT_FOUND);
    m_src = avfilter_graph_alloc_filter(m_graph.get(), abuffer, "src");
    if (!m_src)
        return fail("Could not allocate the abuffer instance.\n", AVERROR(ENOMEM));
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const QByteArray stereoName = layoutName(stereo).toLatin1();
    int ret = av_opt_set(m_src, "channel_layout", stereoName.constData(), AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0)
        ret = av_opt_set(m_src, "sample_fmt", av_get_sample_fmt_name(AV_SAMPLE_FMT_FLTP),
                         AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0)
        ret = av_opt_set_q(m_src, "time_base", AVRational{1, 44100}, AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0)
        ret = av_opt_set_int(m_src, "sample_rate", 44100, AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0)
        ret = avfilter_init_str(m_src, nullptr);
    if (ret < 0)
        return fail("Could not initialize the abuffer filter.\n", ret);

    const AVFilter* volume = avfilter_get_by_name("volume");
    if (!volume)
        return fail("Could not find the volume filter.\n", AVERROR_FILTER_NOT_FOUND);
    AVFilterContext* volumeCtx = avfilter_graph_alloc_filter(m_graph.get(), volume, "volume");
    if (!volumeCtx)
        return fail("Could not allocate the volume instance.\n", AVERROR(ENOMEM));
    {
        char gain[64];
        std::snprintf(gain, sizeof gain, "%f", static_cast<double>(EncodeThread::recordingGain()));
        AVDictionary* options = nullptr;
        av_dict_set(&options, "volume", gain, 0);
        ret = avfilter_init_dict(volumeCtx, &options);
        av_dict_free(&options);
        if (ret < 0)
            return fail("Could not initialize the volume filter.\n", ret);
    }

    const AVFilter* aformat = avfilter_get_by_name("aformat");
    if (!aformat)
        return fail("Could not find the aformat filter.\n", AVERROR_FILTER_NOT_FOUND);
    AVFilterContext* aformatCtx = avfilter_graph_alloc_filter(m_graph.get(), aformat, "aformat");
    if (!aformatCtx)
        return fail("Could not allocate the aformat instance.\n", AVERROR(ENOMEM));
    {
        char args[256];
        std::snprintf(args, sizeof args, "sample_fmts=%s:sample_rates=%d:channel_layouts=%s",
                      av_get_sample_fmt_name(AV_SAMPLE_FMT_FLTP), 44100, stereoName.constData());
        ret = avfilter_init_str(aformatCtx, args);
        if (ret < 0)
            return fail("Could not initialize the aformat filter\n", ret);
    }

    const AVFilter* abuffersink = avfilter_get_by_name("abuffersink");
    if (!abuffersink)
        return fail("Could not find the abuffersink filter.\n", AVERROR_FILTER_NOT_FOUND);
    m_sink = avfilter_graph_alloc_filter(m_graph.get(), abuffersink, "sink");
    if (!m_sink)
        return fail("Could not allocate the abuffersink instance.\n", AVERROR(ENOMEM));
    ret = avfilter_init_str(m_sink, nullptr);
    if (ret < 0)
        return fail("Could not initialize the abuffersink instance.\n", ret);

    ret = avfilter_link(m_src, 0, volumeCtx, 0);
    if (ret >= 0)
        ret = avfilter_link(volumeCtx, 0, aformatCtx, 0);
    if (ret >= 0)
        ret = avfilter_link(aformatCtx, 0, m_sink, 0);
    if (ret < 0)
        return fail("Error connecting filters\n", ret);

    ret = avfilter_graph_config(m_graph.get(), nullptr);
    if (ret < 0)
        return fail("Error configuring the filter graph\n", ret);

    m_filtered = ff::makeFrame();
    if (!m_filtered)
        return fail("Unable to create filter graph.\n", AVERROR(ENOMEM));
    m_filterResult = 0;
    qDebug("init filter graph OK");
    return 0;
}

int EncodeWriter::open_output(const char* videoPath)
{
    m_video = OutputStream();
    m_audio = OutputStream();
    const QString audioPath = audioPathFor(QString::fromUtf8(videoPath));
    const QByteArray audioPathUtf8 = audioPath.toUtf8();

    AVFormatContext* raw = nullptr;
    int ret = avformat_alloc_output_context2(&raw, nullptr, nullptr, videoPath);
    if (!raw) {
        qDebug("avformat_alloc_output_context2 faile: %d, using MPEG", ret);
        ret = avformat_alloc_output_context2(&raw, nullptr, "mpeg", videoPath);
        if (!raw) {
            qDebug("avformat_alloc_output_context2 faile: %d, can not using MPEG", ret);
            return -2;
        }
    }
    m_videoCtx.reset(raw);

    raw = nullptr;
    ret = avformat_alloc_output_context2(&raw, nullptr, nullptr, audioPathUtf8.constData());
    if (!raw) {
        qDebug("avformat_alloc_output_context2 faile: %d", ret);
        m_videoCtx.reset();
        return -2;
    }
    m_audioCtx.reset(raw);

    ret = add_video_stream(AV_CODEC_ID_H264);
    if (ret != 0) {
        qDebug("add_video_stream ret < 0");
        return ret;
    }
    ret = add_audio_stream(AV_CODEC_ID_AAC);
    if (ret != 0) {
        qDebug("add_audio_stream ret < 0");
        return ret;
    }
    ret = open_video();
    if (ret != 0) {
        qDebug("open_video ret < 0");
        return ret;
    }
    ret = open_audio();
    if (ret != 0) {
        qDebug("open_audio ret < 0");
        return ret;
    }

    av_dump_format(m_videoCtx.get(), 0, videoPath, 1);
    av_dump_format(m_audioCtx.get(), 0, audioPathUtf8.constData(), 1);

    if (!(m_audioCtx->oformat->flags & AVFMT_NOFILE)) {
        ret = avio_open(&m_audioCtx->pb, audioPathUtf8.constData(), AVIO_FLAG_WRITE);
        if (ret < 0) {
            noteWrite("avio_open (audio)", m_audioCtx.get(), ret);
            return -2;
        }
    }
    if (!(m_videoCtx->oformat->flags & AVFMT_NOFILE)) {
        ret = avio_open(&m_videoCtx->pb, videoPath, AVIO_FLAG_WRITE);
        if (ret < 0) {
            noteWrite("avio_open (video)", m_videoCtx.get(), ret);
            return -2;
        }
    }

    // temp.mp4 is written in fragments, one from every keyframe: a crash or power loss then
    // loses at most the fragment being written, because every closed fragment carries its own
    // index. The final file is remuxed into a normal MP4 by ffmpegAVMuxer.
    // Each write is handed to the system at once, so that a killed process leaves every
    // closed fragment and every sound packet in the files.
    m_videoCtx->flush_packets = 1;
    m_audioCtx->flush_packets = 1;
    AVDictionary* muxOptions = nullptr;
    av_dict_set(&muxOptions, "movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
    // ... and at the latest every quarter of a second, whatever the group length.
    av_dict_set(&muxOptions, "frag_duration", "250000", 0);
    ret = avformat_write_header(m_videoCtx.get(), &muxOptions);
    av_dict_free(&muxOptions);
    if (ret < 0) {
        noteWrite("avformat_write_header (video)", m_videoCtx.get(), ret);
        return -2;
    }
    ret = avformat_write_header(m_audioCtx.get(), nullptr);
    if (ret < 0) {
        qDebug("Error occurred when opening output file: %d", ret);
        noteWrite("avformat_write_header (audio)", m_audioCtx.get(), ret);
        return -2;
    }
    return 0;
}

int EncodeWriter::add_video_stream(AVCodecID codecId)
{
    const AVCodec* codec = avcodec_find_encoder(codecId);
    if (!codec)
        return -3;
    m_video.st = avformat_new_stream(m_videoCtx.get(), nullptr);
    if (!m_video.st)
        return -3;
    m_video.st->id = m_videoCtx->nb_streams - 1;
    m_video.enc.reset(avcodec_alloc_context3(codec));
    if (!m_video.enc)
        return -3;

    AVCodecContext* c = m_video.enc.get();
    c->codec_id = codecId;
    c->bit_rate = m_bitRate;
    c->width = m_width;
    c->height = m_height;
    m_video.st->time_base = AVRational{1, m_frameRate};
    c->time_base = m_video.st->time_base;
    c->framerate = AVRational{m_frameRate, 1};
    m_video.st->avg_frame_rate = c->framerate;
    c->gop_size = 12;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->profile = FF_PROFILE_H264_HIGH;
    c->level = 51;
    // Each frame thread holds a picture inside the encoder, and a crash loses them with the
    // open fragment; on many cores the default (1.5 per core) holds a second or more. Eight
    // keep well ahead of 1080p60 and hold at most a quarter of a second. Counted on the
    // cores this process may use (a container or an affinity mask gives fewer than the
    // machine has): on two, four frame threads keep the encoder's share of the cores against
    // the live view's render threads better than x264's own three.
    c->thread_count = std::min(8, std::max(1, usableCpuCount() * 2));
    if (m_videoCtx->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return 0;
}

int EncodeWriter::add_audio_stream(AVCodecID codecId)
{
    const AVCodec* codec = avcodec_find_encoder(codecId);
    if (!codec) {
        qDebug("add_audio_stream::Could not find encoder for '%s'", avcodec_get_name(codecId));
        return -3;
    }
    m_audio.st = avformat_new_stream(m_audioCtx.get(), nullptr);
    if (!m_audio.st) {
        qDebug("add_audio_stream::Could not allocate stream");
        return -3;
    }
    m_audio.st->id = m_audioCtx->nb_streams - 1;
    m_audio.enc.reset(avcodec_alloc_context3(codec));
    if (!m_audio.enc) {
        qDebug("add_audio_stream::Could not alloc an encoding context");
        return -3;
    }
    AVCodecContext* c = m_audio.enc.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->bit_rate = 128000;
    c->sample_rate = 44100;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c->ch_layout, &stereo);
    m_audio.st->time_base = AVRational{1, 44100};
    c->time_base = m_audio.st->time_base;
    if (m_audioCtx->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return 0;
}

int EncodeWriter::open_video()
{
    AVCodecContext* c = m_video.enc.get();
    AVDictionary* raw = nullptr;
    av_dict_set(&raw, "preset", "veryfast", 0);
    av_dict_set(&raw, "bf", "0", 0);
    int ret = avcodec_open2(c, c->codec, &raw);
    av_dict_free(&raw);
    if (ret < 0) {
        qDebug("Could not open video codec: %d, width:%d, height:%d, bitRate:%d", ret, m_width,
               m_height, m_bitRate);
        return -1;
    }

    m_video.frame = ff::makeFrame();
    if (!m_video.frame) {
        qDebug("Could not allocate video frame");
        return -4;
    }
    m_video.frame->format = c->pix_fmt;
    m_video.frame->width = c->width;
    m_video.frame->height = c->height;
    ret = av_frame_get_buffer(m_video.frame.get(), 32);
    if (ret < 0) {
        qDebug("Could not allocate video frame");
        return -4;
    }

    ret = avcodec_parameters_from_context(m_video.st->codecpar, c);
    if (ret < 0) {
        qDebug("Could not copy the stream parameters: %d", ret);
        return -3;
    }
    return 0;
}

int EncodeWriter::open_audio()
{
    AVCodecContext* c = m_audio.enc.get();
    int ret = avcodec_open2(c, c->codec, nullptr);
    if (ret < 0) {
        qDebug("open_audio::Could not open audio codec: %d", ret);
        return -1;
    }

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* swr = nullptr;
    ret = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLTP, 44100, &stereo, AV_SAMPLE_FMT_S16,
                              44100, 0, nullptr);
    m_audio.swr_ctx.reset(swr);
    if (ret < 0 || !swr) {
        FF_LOG_FAIL("EncodeWriter", "swr_alloc_set_opts2", ret);
        return -1;
    }
    ret = swr_init(swr);
    if (ret < 0) {
        FF_LOG_FAIL("EncodeWriter", "swr_init", ret);
        return -1;
    }

    m_audio.workSize = 176400;
    m_audio.work.assign(m_audio.workSize, 0);
    m_audio.leftoverCapacity = 4096;
    m_audio.leftover.assign(m_audio.leftoverCapacity, 0);
    m_audio.leftoverBytes = 0;

    m_audio.frame = ff::makeFrame();
    if (!m_audio.frame) {
        qDebug("open_audio::Could not allocate audio frame");
        return -4;
    }
    AVFrame* f = m_audio.frame.get();
    f->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
    f->format = c->sample_fmt;
    av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    f->sample_rate = c->sample_rate;
    f->pts = 0;
    ret = av_frame_get_buffer(f, 0);
    if (ret < 0) {
        qDebug("open_audio::Could not allocate audio frame");
        return -4;
    }

    ret = avcodec_parameters_from_context(m_audio.st->codecpar, c);
    if (ret < 0) {
        qDebug("open_audio::Could not copy the audio stream parameters: %d", ret);
        return -3;
    }
    return 0;
}

bool EncodeWriter::checkPerformance(std::chrono::steady_clock::time_point began)
{
    using namespace std::chrono;
    const auto now = steady_clock::now();
    if (m_costs.empty() && m_frameCount == 1)
        m_firstPicture = began;
    m_costs.push_back({now, duration_cast<microseconds>(now - began)});
    while (!m_costs.empty() && now - m_costs.front().end > milliseconds(kPerfWindowMs))
        m_costs.pop_front();

    if (m_performanceReported || !g_performanceRule.load() ||
        now - m_firstPicture < milliseconds(kPerfWarmupMs))
        return false;
    microseconds busy{0};
    for (const Cost& c : m_costs)
        busy += c.busy;
    const double perPictureUs = double(busy.count()) / double(m_costs.size());
    const double sustainableFps = perPictureUs > 0 ? 1e6 / perPictureUs : 1e9;
    if (sustainableFps >= kPerfMinShare * m_frameRate)
        return false;
    m_performanceReported = true;
    qDebug("EncodeWriter: encoder keeps up with %.1f of %d pictures per second: performance too low",
           sustainableFps, m_frameRate);
    return true;
}

int EncodeWriter::write_video_frame(uint8_t* yuv, int64_t pts)
{
    if (!isOpen() || m_closed || !yuv)
        return kNotOpen;
    if (const int failed = writeFailure())
        return failed; // the files take nothing more: encoding would only burn time
    const auto began = std::chrono::steady_clock::now();

    if (pts >= 0 && pts < m_video.next_pts)
        return AVERROR(EAGAIN); // its time has passed: a later picture already stands there

    AVFrame* frame = m_video.frame.get();
    if (av_frame_make_writable(frame) < 0)
        return -2;
    // The planes point into the caller's buffer for the duration of the encoder call.
    av_image_fill_arrays(frame->data, frame->linesize, yuv, AV_PIX_FMT_YUV420P, m_width, m_height, 1);

    if (pts >= 0) {
        frame->pts = pts;
        m_video.next_pts = pts + 1;
        m_frameCount += 1;
    } else {
        frame->pts = m_video.next_pts;
        if (m_videoTime == 0.0)
            m_initialOffset = m_audioTime - m_videoTime;
        m_video.next_pts += 1;
        m_frameCount += 1;
        if (m_video.next_pts % 5 == 0 && m_audioTime - m_videoTime > m_initialOffset)
            m_video.next_pts += 1; // let the picture catch up with the sound
    }

    AVCodecContext* c = m_video.enc.get();
    int ret = avcodec_send_frame(c, frame);
    if (ret < 0) {
        FF_LOG_FAIL("EncodeWriter", "avcodec_send_frame (video)", ret);
        return ret;
    }

    ff::PacketPtr pkt = ff::makePacket();
    if (!pkt)
        return AVERROR(ENOMEM);
    for (;;) {
        ret = avcodec_receive_packet(c, pkt.get());
        if (ret < 0)
            break;
        m_videoTime = pkt->pts * av_q2d(c->time_base);
        const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - m_startTime)
                                   .count();
        m_elapsedSeconds = float(elapsedMs / 1000.0);
        m_audioMinusVideo = float(m_audioTime - m_videoTime);
        if (m_elapsedSeconds > 0.f)
            m_measuredFps.store(float(m_frameCount) / m_elapsedSeconds, std::memory_order_relaxed);
        if (pkt->duration <= 0)
            pkt->duration = 1;
        av_packet_rescale_ts(pkt.get(), c->time_base, m_video.st->time_base);
        pkt->stream_index = m_video.st->index;
        noteWrite("av_interleaved_write_frame (video)", m_videoCtx.get(),
                  av_interleaved_write_frame(m_videoCtx.get(), pkt.get()));
    }

    if (const int delayMs = g_testDelayMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    if (checkPerformance(began))
        return kPerformanceTooLow;
    return ret;
}

int EncodeWriter::encodeAudioData(const uint8_t* data, int lengthBytes)
{
    if (!isOpen() || m_closed || !data || lengthBytes <= 0)
        return kNotOpen;
    if (const int failed = writeFailure())
        return failed;
    OutputStream& os = m_audio;
    // A longer group than the work buffer holds keeps only what fits.
    const int length = std::min(lengthBytes, os.workSize - os.leftoverBytes);

    std::memset(os.work.data(), 0, os.work.size());
    std::memcpy(os.work.data(), os.leftover.data(), os.leftoverBytes);
    std::memcpy(os.work.data() + os.leftoverBytes, data, length);
    const int total = os.leftoverBytes + length;

    AVFrame* frame = os.frame.get();

    // 1024 stereo 16-bit input sample frames per encoder frame (4096 bytes).
    const int samples = frame->nb_samples;
    const int chunk = samples * 2 * 2;
    const int chunks = total / chunk;
    for (int i = 0; i < chunks && !writeFailure(); ++i) {
        if (av_frame_make_writable(frame) < 0) {
            qDebug("encodeAudioData::av_frame_make_writable ret < 0");
            continue;
        }
        const uint8_t* in = os.work.data() + i * chunk;
        swr_convert(os.swr_ctx.get(), frame->data, samples, &in, samples);
        frame->pts = os.next_pts;
        os.next_pts += samples;
        write_audio_frame(frame);
    }

    const int rest = total % chunk;
    std::memset(os.leftover.data(), 0, os.leftover.size());
    const int kept = std::min(rest, os.leftoverCapacity);
    std::memcpy(os.leftover.data(), os.work.data() + chunks * chunk, kept);
    os.leftoverBytes = kept;
    return 0;
}

int EncodeWriter::write_audio_frame(AVFrame* frame)
{
    if (!isOpen() || m_closed || !frame)
        return kNotOpen;
    if (const int failed = writeFailure())
        return failed;
    if (m_filterResult != 0 || !m_src || !m_sink)
        return m_filterResult != 0 ? m_filterResult : -2; // no gain stage: nothing is written

    int ret = av_buffersrc_add_frame_flags(m_src, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (ret < 0)
        qDebug("Error submitting the frame to the filtergraph:%d", ret);

    AVCodecContext* c = m_audio.enc.get();
    ff::PacketPtr pkt = ff::makePacket();
    if (!pkt)
        return AVERROR(ENOMEM);
    int last = AVERROR(EAGAIN);
    for (;;) {
        ret = av_buffersink_get_frame(m_sink, m_filtered.get());
        if (ret < 0)
            break;
        ret = avcodec_send_frame(c, m_filtered.get());
        av_frame_unref(m_filtered.get());
        if (ret < 0) {
            qDebug("write_audio_frame::avcodec_send_frame failed ret = %d", ret);
            return ret;
        }
        ++m_audioFramesEncoded;
        for (;;) {
            last = avcodec_receive_packet(c, pkt.get());
            if (last < 0)
                break;
            m_audioTime = pkt->pts * av_q2d(c->time_base);
            av_packet_rescale_ts(pkt.get(), c->time_base, m_audio.st->time_base);
            pkt->stream_index = m_audio.st->index;
            const int w = av_write_frame(m_audioCtx.get(), pkt.get());
            av_packet_unref(pkt.get());
            if (w < 0)
                qDebug("write_audio_frame::write_audio_frame_local ret = %d", w);
            noteWrite("av_write_frame (audio)", m_audioCtx.get(), w);
        }
    }
    return last;
}

void EncodeWriter::flushEncoder(OutputStream& os, AVFormatContext* ctx, bool interleaved)
{
    if (!os.enc || !ctx || !avcodec_is_open(os.enc.get()))
        return;
    if (avcodec_send_frame(os.enc.get(), nullptr) < 0)
        return;
    ff::PacketPtr pkt = ff::makePacket();
    if (!pkt)
        return;
    while (avcodec_receive_packet(os.enc.get(), pkt.get()) >= 0) {
        if (interleaved && pkt->duration <= 0)
            pkt->duration = 1;
        av_packet_rescale_ts(pkt.get(), os.enc->time_base, os.st->time_base);
        pkt->stream_index = os.st->index;
        const int w = interleaved ? av_interleaved_write_frame(ctx, pkt.get())
                                  : av_write_frame(ctx, pkt.get());
        if (!interleaved)
            av_packet_unref(pkt.get());
        noteWrite(interleaved ? "av_interleaved_write_frame (flush)" : "av_write_frame (flush)", ctx, w);
        if (writeFailure())
            return; // the rest would be lost the same way
    }
}

void EncodeWriter::close_output()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_openResult == 0) {
        // Encoders that never got their file must not write into it, nor into one that
        // takes nothing more. The trailers are still asked for: they end the muxers cleanly.
        if (!writeFailure())
            flushEncoder(m_video, m_videoCtx.get(), true);
        if (!writeFailure())
            flushEncoder(m_audio, m_audioCtx.get(), false);
        noteWrite("av_write_trailer (video)", m_videoCtx.get(), av_write_trailer(m_videoCtx.get()));
        noteWrite("av_write_trailer (audio)", m_audioCtx.get(), av_write_trailer(m_audioCtx.get()));
    }
    m_video.frame.reset();
    m_video.enc.reset();
    m_audio.frame.reset();
    m_audio.enc.reset();
    m_audio.swr_ctx.reset();
    m_audio.work = {};
    m_audio.leftover = {};
    m_videoCtx.reset(); // closes the file (unless its format needs none) and frees the context
    m_audioCtx.reset();
    m_filtered.reset();
    m_graph.reset();
    m_src = m_sink = nullptr;
}
