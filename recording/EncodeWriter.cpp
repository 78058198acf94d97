/*
 * Encodes YUV pictures as H.264 and stereo sound as AAC and muxes both into one fragmented MP4.
 * The constructor does the whole opening, from streams to header, and gives the muxer context up
 * if a step fails. A picture goes to its encoder at once, while sound collects in m_pendingSound
 * until a whole encoder frame is there; the packets of both meet in writePacket(). The first
 * lasting disk error is kept, and pictures and sound are refused from then on. close_output()
 * pads, drains and writes the trailer, so it comes after the last picture and sound. The streams
 * and buffers have no lock: one thread at a time may feed a writer.
 */
#include "recording/EncodeWriter.h"

#include "capture/MediaSizes.h"
#include "recording/RecordingGain.h"
#include "recording/RecordingLog.h"
#include "recording/WriteFailure.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Shared by all writers of the process; atomic, so they can be changed while another thread is
// encoding.
std::atomic<int> g_testDelayMs{0};
std::atomic<int> g_testOpenDelayMs{0};
std::atomic<bool> g_performanceRule{true};
std::mutex g_presetLock;
// Used only by writers that are given no setup of their own.
QString g_preset = QStringLiteral("veryfast");



} // namespace

// Takes the result of each file operation. Every negative result is logged, but only one that
// lastingWriteFailure() turns into a nonzero code stops the recording.
void EncodeWriter::noteWrite(const char* call, AVFormatContext* ctx, int ret)
{
    if (ret < 0)
        REC_LOG_FAIL("EncodeWriter", call, ret);
    const int lasting = lastingWriteFailure(ctx, ret);
    if (lasting == 0)
        return;
    // The exchange succeeds only while the stored code is 0, so the first lasting failure stays as
    // the reported cause and later ones, often its consequences, neither replace it nor log this
    // line again.
    int expected = 0;
    if (m_writeFailure.compare_exchange_strong(expected, lasting, std::memory_order_acq_rel))
        qCDebug(lcRecording, "EncodeWriter: writing %s failed for good: %s (%d); nothing more is encoded",
               ctx && ctx->url ? ctx->url : "?", qPrintable(ff::errorText(lasting)), lasting);
}

// The delay is slept inside the time that checkPerformance() measures, so it acts like a slower
// encoder: 50 ms per picture holds the pace below 20 pictures per second.
void EncodeWriter::setTestEncodeDelayMs(int ms) { g_testDelayMs.store(ms); }

void EncodeWriter::setTestOpenDelayMs(int ms) { g_testOpenDelayMs.store(ms); }

// Off, only the report is held back; the cost of each picture is still collected.
void EncodeWriter::setPerformanceRuleEnabled(bool enabled) { g_performanceRule.store(enabled); }

// Bits per second. A width of 1280 gets 4.25 Mbit/s at any rate; other widths get 5.25 Mbit/s at
// exactly 30 pictures per second and 7 Mbit/s at every other rate, lower ones included.
int EncodeWriter::bitRateFor(int width, int frameRate)
{
    if (width == 1280)
        return 4250000;
    return frameRate == 30 ? 5250000 : 7000000;
}

// Takes effect for writers constructed afterwards: the constructor reads the preset once and a
// running encoder is not touched.
void EncodeWriter::setPreset(const QString& preset)
{
    std::lock_guard<std::mutex> guard(g_presetLock);
    g_preset = preset;
}

QString EncodeWriter::preset()
{
    std::lock_guard<std::mutex> guard(g_presetLock);
    return g_preset;
}

// A setup passed in stays the caller's, and m_setup only points to it. A frame rate of 0 or less
// becomes 30 before anything is derived from it, as it serves as a divisor in the time base.
// Failure is not thrown but left in m_openResult.
EncodeWriter::EncodeWriter(int width, int height, int frameRate, const QString& basePath,
                           const VideoEncoderSetup* setup)
    : m_width(width), m_height(height), m_frameRate(frameRate > 0 ? frameRate : 30), m_setup(setup)
{
    if (!m_setup) {
        m_ownSetup = std::make_unique<X264Setup>(preset(), m_frameRate);
        m_setup = m_ownSetup.get();
    }
    m_bitRate = bitRateFor(width, m_frameRate);
    m_outputPath = basePath;
    if (const int delayMs = g_testOpenDelayMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    // The temporary UTF-8 bytes live until the end of this full statement, so the path is valid
    // throughout open_output() but must not be kept by it.
    m_openResult = open_output((basePath + ".mp4").toUtf8().constData());
    if (m_openResult != WriterError::None)
        m_ctx.reset(); // nothing is written into a file whose header never landed
    // Taken after the opening, so that the measured rate does not count the encoder's start or the
    // test delay.
    m_startTime = std::chrono::steady_clock::now();
}

EncodeWriter::~EncodeWriter() { close_output(); }

// The order matters: the muxer must know both streams and their parameters before the header, and
// those parameters exist only once the encoders are open. An early return leaves a half-built
// context behind, which the constructor then frees.
WriterError EncodeWriter::open_output(const char* path)
{
    m_video = OutputStream();
    m_audio = OutputStream();

    AVFormatContext* raw = nullptr;
    int ret = avformat_alloc_output_context2(&raw, nullptr, "mp4", path);
    if (!raw) {
        REC_LOG_FAIL("EncodeWriter", "avformat_alloc_output_context2", ret);
        return WriterError::FileNotOpened;
    }
    m_ctx.reset(raw);

    if (const WriterError error = add_video_stream(); error != WriterError::None) {
        qCDebug(lcRecording, "EncodeWriter: add_video_stream failed: %s", qPrintable(toString(error)));
        return error;
    }
    if (const WriterError error = add_audio_stream(AV_CODEC_ID_AAC); error != WriterError::None) {
        qCDebug(lcRecording, "EncodeWriter: add_audio_stream failed: %s", qPrintable(toString(error)));
        return error;
    }
    if (const WriterError error = open_video(); error != WriterError::None) {
        qCDebug(lcRecording, "EncodeWriter: open_video failed: %s", qPrintable(toString(error)));
        return error;
    }
    if (const WriterError error = open_audio(); error != WriterError::None) {
        qCDebug(lcRecording, "EncodeWriter: open_audio failed: %s", qPrintable(toString(error)));
        return error;
    }

    // Opened only after both encoders, so an encoder that cannot start does not create or truncate
    // a file.
    ret = avio_open(&m_ctx->pb, path, AVIO_FLAG_WRITE);
    if (ret < 0) {
        noteWrite("avio_open", m_ctx.get(), ret);
        return WriterError::FileNotOpened;
    }

    // temp.mp4 is written in fragments, one from every keyframe and at the latest every
    // quarter of a second: a crash or power loss then loses at most the fragment being
    // written, because every closed fragment carries its own index. Within a fragment each
    // stream's samples lie together, so no run of one stream is longer than a fragment.
    // Each write is handed to the system at once, so that a killed process leaves every
    // closed fragment in the file. The final file is a stream copy into a regular MP4.
    m_ctx->flush_packets = 1;
    AVDictionary* muxOptions = nullptr;
    av_dict_set(&muxOptions, "movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
    av_dict_set(&muxOptions, "frag_duration", "100000", 0);
    ret = avformat_write_header(m_ctx.get(), &muxOptions);
    // The muxer leaves the options it did not use in the dictionary, so it is freed before the
    // result is looked at, on success and failure alike.
    av_dict_free(&muxOptions);
    if (ret < 0) {
        noteWrite("avformat_write_header", m_ctx.get(), ret);
        return WriterError::FileNotOpened;
    }
    // The interleaving queue waits for both streams; a stream that stalls (a picture-less
    // stretch) lets the other through after half a second instead of holding ten.
    m_ctx->max_interleave_delta = 500000;
    return WriterError::None;
}

// The stream belongs to m_ctx and is freed with it; the encoder context belongs to os. A null
// codec, as from a failed lookup by name, ends here as NoEncoder.
WriterError EncodeWriter::addStream(OutputStream& os, const AVCodec* codec)
{
    if (!codec)
        return WriterError::NoEncoder;
    os.st = avformat_new_stream(m_ctx.get(), nullptr);
    if (!os.st)
        return WriterError::NoEncoder;
    // The new stream is already counted, so the id equals its index: 0 for the video, added first,
    // and 1 for the sound.
    os.st->id = m_ctx->nb_streams - 1;
    os.enc.reset(avcodec_alloc_context3(codec));
    return os.enc ? WriterError::None : WriterError::OutOfMemory;
}

WriterError EncodeWriter::add_video_stream()
{
    if (const WriterError error = addStream(m_video, avcodec_find_encoder_by_name(m_setup->encoderName()));
        error != WriterError::None)
        return error;

    AVCodecContext* c = m_video.enc.get();
    c->codec_id = AV_CODEC_ID_H264;
    c->bit_rate = m_bitRate;
    c->width = m_width;
    c->height = m_height;
    // One tick is one picture, so a pts is a picture number: at 60 per second, pts 90 stands at
    // 1.5 s.
    m_video.st->time_base = AVRational{1, m_frameRate};
    c->time_base = m_video.st->time_base;
    c->framerate = AVRational{m_frameRate, 1};
    m_video.st->avg_frame_rate = c->framerate;
    c->gop_size = 12;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->profile = FF_PROFILE_H264_HIGH;
    c->level = 51;
    // MP4 keeps the codec's parameters in its header and not in the packets. The encoder reads
    // this flag when it opens, so it must be set before open_video().
    if (m_ctx->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return WriterError::None;
}

WriterError EncodeWriter::add_audio_stream(AVCodecID codecId)
{
    const AVCodec* codec = avcodec_find_encoder(codecId);
    if (!codec) {
        qCDebug(lcRecording, "EncodeWriter: no encoder for '%s'", avcodec_get_name(codecId));
        return WriterError::NoEncoder;
    }
    if (const WriterError error = addStream(m_audio, codec); error != WriterError::None)
        return error;
    AVCodecContext* c = m_audio.enc.get();
    // Planar floats: encodeSound() writes left and right into separate planes and relies on this
    // format.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->bit_rate = 128000;
    c->sample_rate = media::kSoundRate;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c->ch_layout, &stereo);
    m_audio.st->time_base = AVRational{1, media::kSoundRate};
    c->time_base = m_audio.st->time_base;
    if (m_ctx->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return WriterError::None;
}

WriterError EncodeWriter::open_video()
{
    AVCodecContext* c = m_video.enc.get();
    AVDictionary* raw = nullptr;
    // Without B-frames no picture waits for a later one to be coded, and packets come out in the
    // order of their times. Set before configure(), which gets the same context and options.
    c->max_b_frames = 0;
    av_dict_set(&raw, "bf", "0", 0);
    m_setup->configure(c, &raw);
    int ret = avcodec_open2(c, c->codec, &raw);
    av_dict_free(&raw);
    if (ret < 0) {
        REC_LOG_FAIL("EncodeWriter", "avcodec_open2 (video)", ret);
        return WriterError::EncoderOpenFailed;
    }

    m_video.frame = ff::makeFrame();
    if (!m_video.frame)
        return WriterError::OutOfMemory;
    m_video.frame->format = c->pix_fmt;
    m_video.frame->width = c->width;
    m_video.frame->height = c->height;
    ret = av_frame_get_buffer(m_video.frame.get(), 32);
    if (ret < 0) {
        REC_LOG_FAIL("EncodeWriter", "av_frame_get_buffer (video)", ret);
        return WriterError::OutOfMemory;
    }
    // Copied only after avcodec_open2(), which produces the header data the muxer needs.
    ret = avcodec_parameters_from_context(m_video.st->codecpar, c);
    if (ret < 0) {
        REC_LOG_FAIL("EncodeWriter", "avcodec_parameters_from_context (video)", ret);
        return WriterError::NoEncoder;
    }
    return WriterError::None;
}

WriterError EncodeWriter::open_audio()
{
    AVCodecContext* c = m_audio.enc.get();
    int ret = avcodec_open2(c, c->codec, nullptr);
    if (ret < 0) {
        REC_LOG_FAIL("EncodeWriter", "avcodec_open2 (audio)", ret);
        return WriterError::EncoderOpenFailed;
    }
    m_audio.frame = ff::makeFrame();
    if (!m_audio.frame)
        return WriterError::OutOfMemory;
    AVFrame* f = m_audio.frame.get();
    // An encoder that reports 0 takes frames of any size; 1024 is then used. This size decides how
    // encodeSound() cuts the sound.
    f->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
    f->format = c->sample_fmt;
    av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    f->sample_rate = c->sample_rate;
    ret = av_frame_get_buffer(f, 0);
    if (ret < 0) {
        REC_LOG_FAIL("EncodeWriter", "av_frame_get_buffer (audio)", ret);
        return WriterError::OutOfMemory;
    }
    ret = avcodec_parameters_from_context(m_audio.st->codecpar, c);
    if (ret < 0) {
        REC_LOG_FAIL("EncodeWriter", "avcodec_parameters_from_context (audio)", ret);
        return WriterError::NoEncoder;
    }
    // Room for two stereo frames, 4096 floats at 1024 samples; longer input still grows the
    // buffer.
    m_pendingSound.reserve(size_t(f->nb_samples) * 4);
    return WriterError::None;
}

// Compares the encoder's pace over the last kPerfWindowMs with the recording's rate and returns
// true at most once per writer. Called after m_frameCount has been raised, so a count of 1 marks
// the first picture.
bool EncodeWriter::checkPerformance(std::chrono::steady_clock::time_point began)
{
    using namespace std::chrono;
    const auto now = steady_clock::now();
    if (m_costs.empty() && m_frameCount == 1)
        m_firstPicture = began;
    m_costs.push_back({now, duration_cast<microseconds>(now - began)});
    // These totals run over the whole recording after its first second, unlike m_costs, which
    // forgets what is older than the window.
    if (now - m_firstPicture > seconds(1)) { // the encoder's start-up is not its pace
        m_busyUs += m_costs.back().busy.count();
        ++m_busyPictures;
    }
    while (!m_costs.empty() && now - m_costs.front().end > milliseconds(kPerfWindowMs))
        m_costs.pop_front();

    if (m_performanceReported || !g_performanceRule.load() ||
        now - m_firstPicture < milliseconds(kPerfWarmupMs))
        return false;
    microseconds busy{0};
    for (const Cost& c : m_costs)
        busy += c.busy;
    // The entry just added has age 0 and survives the trimming, so the divisor is at least 1. An
    // average of 40000 us per picture gives 1e6 / 40000 = 25 pictures per second; an average of 0
    // counts as fast enough.
    const double perPictureUs = double(busy.count()) / double(m_costs.size());
    const double sustainableFps = perPictureUs > 0 ? 1e6 / perPictureUs : 1e9;
    if (sustainableFps >= kPerfMinShare * m_frameRate)
        return false;
    m_performanceReported = true;
    qCDebug(lcRecording, "EncodeWriter: encoder keeps up with %.1f of %d pictures per second: performance too low",
           sustainableFps, m_frameRate);
    return true;
}

// Common exit of both encoders; the packet comes in with encoder times and is blank afterwards, so
// callers read its pts before this call.
void EncodeWriter::writePacket(OutputStream& os, AVPacket* pkt, const char* call)
{
    // Filled in before the rescaling, as both defaults are in encoder ticks: one picture, or 1024
    // sound samples.
    if (pkt->duration <= 0)
        pkt->duration = os.st == m_video.st ? 1 : 1024;
    // The muxer may have replaced the stream's time base while writing the header. With an encoder
    // at 1/60 and a stream at 1/15360, pts 3 becomes 768.
    av_packet_rescale_ts(pkt, os.enc->time_base, os.st->time_base);
    pkt->stream_index = os.st->index;
    // The muxer takes the packet's reference (and leaves pkt blank), also on failure.
    noteWrite(call, m_ctx.get(), av_interleaved_write_frame(m_ctx.get(), pkt));
}

// A pts of 0 or more is a picture number and may skip ahead; a negative one means the next free
// number. After pts 5 the next is 6: pts 8 leaves a gap at 6 and 7, and 7 is then refused.
// PerformanceTooLow is a notice, returned after this picture was encoded.
WriterError EncodeWriter::write_video_frame(uint8_t* yuv, int64_t pts)
{
    if (!isOpen() || m_closed || !yuv)
        return WriterError::NotOpen;
    if (writeFailure())
        return WriterError::DiskRefused; // the file takes nothing more: encoding would only burn time
    const auto began = std::chrono::steady_clock::now();

    if (pts >= 0 && pts < m_video.next_pts)
        return WriterError::TimeAlreadyWritten; // a later picture already stands there

    AVFrame* frame = m_video.frame.get();
    if (const int ret = av_frame_make_writable(frame); ret < 0) {
        REC_LOG_FAIL("EncodeWriter", "av_frame_make_writable (video)", ret);
        return WriterError::OutOfMemory;
    }
    // The planes point into the caller's buffer for the duration of the encoder call.
    av_image_fill_arrays(frame->data, frame->linesize, yuv, AV_PIX_FMT_YUV420P, m_width, m_height, 1);

    if (pts >= 0) {
        frame->pts = pts;
        // Moved on before encoding, so a picture that fails leaves a gap and its time is not used
        // twice.
        m_video.next_pts = pts + 1;
    } else {
        frame->pts = m_video.next_pts;
        m_video.next_pts += 1;
    }
    m_frameCount += 1;

    AVCodecContext* c = m_video.enc.get();
    int ret = avcodec_send_frame(c, frame);
    if (ret < 0) {
        REC_LOG_FAIL("EncodeWriter", "avcodec_send_frame (video)", ret);
        return WriterError::EncodeFailed;
    }

    ff::PacketPtr pkt = ff::makePacket();
    if (!pkt)
        return WriterError::OutOfMemory;
    // One picture may yield no packet or several. The loop ends on a negative code, and the last
    // return tells the ordinary end from a real error by it.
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
        writePacket(m_video, pkt.get(), "av_interleaved_write_frame (video)");
    }

    if (const int delayMs = g_testDelayMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    if (checkPerformance(began))
        return WriterError::PerformanceTooLow;
    if (writeFailure())
        return WriterError::DiskRefused;
    return ff::isFlow(ret) ? WriterError::None : WriterError::EncodeFailed;
}

// Takes interleaved 16-bit stereo, 4 bytes per frame: 4096 bytes are 2048 samples, or 1024 frames.
// The recording gain is applied here and not in encodeSound(), whose callers must pass sound that
// already has it.
WriterError EncodeWriter::encodeAudioData(const uint8_t* data, int lengthBytes)
{
    if (!isOpen() || m_closed || !data || lengthBytes <= 0)
        return WriterError::NotOpen;
    const float gain = recordingGain();
    const int samples = lengthBytes / 2;
    m_convert.resize(size_t(samples));
    const auto* in = reinterpret_cast<const int16_t*>(data);
    // Full scale becomes 1.0, so 16384 at a gain of 0.5 gives 0.25. Nothing is clipped here.
    for (int i = 0; i < samples; ++i)
        m_convert[size_t(i)] = float(in[i]) * (1.0f / 32768.0f) * gain;
    return encodeSound(m_convert.data(), samples / 2);
}

// Input of any length is cut into encoder frames and the rest waits for the next call. At 1024
// samples per frame, 2400 frames give two encoder frames and leave 352 pending.
WriterError EncodeWriter::encodeSound(const float* interleaved, int frames)
{
    if (!isOpen() || m_closed || !interleaved || frames <= 0)
        return WriterError::NotOpen;
    if (writeFailure())
        return WriterError::DiskRefused;
    m_pendingSound.insert(m_pendingSound.end(), interleaved, interleaved + size_t(frames) * 2);

    AVFrame* frame = m_audio.frame.get();
    const int samples = frame->nb_samples;
    size_t used = 0;
    int ret = 0;
    while (m_pendingSound.size() - used >= size_t(samples) * 2 && !writeFailure()) {
        // The encoder may still hold the buffer of the previous frame, which must not be
        // overwritten.
        if ((ret = av_frame_make_writable(frame)) < 0) {
            REC_LOG_FAIL("EncodeWriter", "av_frame_make_writable (audio)", ret);
            break;
        }
        auto* left = reinterpret_cast<float*>(frame->data[0]);
        auto* right = reinterpret_cast<float*>(frame->data[1]);
        const float* in = m_pendingSound.data() + used;
        for (int i = 0; i < samples; ++i) {
            left[i] = in[2 * i];
            right[i] = in[2 * i + 1];
        }
        // Counted as used before encoding, so a frame the encoder refuses is dropped and not sent
        // again.
        used += size_t(samples) * 2;
        // Sound time is the count of samples sent so far; a silent stretch must therefore be
        // passed in as zeros, or later sound moves forward.
        frame->pts = m_audio.next_pts;
        m_audio.next_pts += samples;
        ret = encodeSoundFrame(frame);
        // EAGAIN only says that the encoder wants more input, which is how a good frame normally
        // ends.
        if (ret < 0 && ret != AVERROR(EAGAIN))
            break;
    }
    // Removed once after the loop, so the remainder is moved a single time however many frames
    // were cut.
    m_pendingSound.erase(m_pendingSound.begin(), m_pendingSound.begin() + std::ptrdiff_t(used));
    if (writeFailure())
        return WriterError::DiskRefused;
    return ret >= 0 || ff::isFlow(ret) ? WriterError::None : WriterError::EncodeFailed;
}

// Returns the code that ended the packet loop, so success normally shows as AVERROR(EAGAIN) and
// not as 0.
int EncodeWriter::encodeSoundFrame(AVFrame* frame)
{
    AVCodecContext* c = m_audio.enc.get();
    int ret = avcodec_send_frame(c, frame);
    if (ret < 0) {
        REC_LOG_FAIL("EncodeWriter", "avcodec_send_frame (audio)", ret);
        return ret;
    }
    ++m_audioFramesEncoded;
    ff::PacketPtr pkt = ff::makePacket();
    if (!pkt)
        return AVERROR(ENOMEM);
    while ((ret = avcodec_receive_packet(c, pkt.get())) >= 0) {
        m_audioTime = pkt->pts * av_q2d(c->time_base);
        writePacket(m_audio, pkt.get(), "av_interleaved_write_frame (audio)");
    }
    return ret;
}

void EncodeWriter::flushEncoder(OutputStream& os)
{
    if (!os.enc || !avcodec_is_open(os.enc.get()))
        return;
    // A null frame tells the encoder that the input has ended; it then hands out what it held back
    // and accepts no more frames.
    if (avcodec_send_frame(os.enc.get(), nullptr) < 0)
        return;
    ff::PacketPtr pkt = ff::makePacket();
    if (!pkt)
        return;
    while (avcodec_receive_packet(os.enc.get(), pkt.get()) >= 0) {
        writePacket(os, pkt.get(), "av_interleaved_write_frame (flush)");
        if (writeFailure())
            return; // the rest would be lost the same way
    }
}

// May be called again: m_closed turns the second call, such as the destructor's, into nothing.
void EncodeWriter::close_output()
{
    if (m_closed)
        return;
    if (m_openResult == WriterError::None && m_ctx) {
        // The last part of a sound frame is padded with silence rather than dropped.
        if (!m_pendingSound.empty() && !writeFailure()) {
            const size_t whole = size_t(m_audio.frame->nb_samples) * 2;
            // With 352 frames pending, 704 floats, and 2048 floats to a whole frame, 1344 are
            // missing: 672 frames of silence.
            const size_t missing = whole - m_pendingSound.size() % whole;
            std::vector<float> pad(missing, 0.0f);
            encodeSound(pad.data(), int(missing / 2));
        }
    }
    // Set only after the padding, because encodeSound() refuses a closed writer.
    m_closed = true;
    if (m_openResult == WriterError::None && m_ctx) {
        // Encoders must not write into a file that takes nothing more. The trailer is
        // still asked for: it ends the muxer cleanly.
        if (!writeFailure())
            flushEncoder(m_video);
        if (!writeFailure())
            flushEncoder(m_audio);
        // Asked for only when the header was written, which the trailer requires, and after both
        // encoders are drained, as no packet may follow it.
        noteWrite("av_write_trailer", m_ctx.get(), av_write_trailer(m_ctx.get()));
    }
    m_video.frame.reset();
    m_video.enc.reset();
    m_audio.frame.reset();
    m_audio.enc.reset();
    m_pendingSound = {};
    m_convert = {};
    m_ctx.reset(); // closes the file and frees the context
}
