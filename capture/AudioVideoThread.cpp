#include "capture/AudioVideoThread.h"

#include "analytics/DebugLogger.h"
#include "capture/CaptureBackend.h"
#include "capture/CaptureModes.h"
#include "capture/FFmpegUtil.h"
#include "capture/MjpegDecoder.h"
#include "capture/PicturePool.h"
#include "capture/RateMeter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
}

#include <QDebug>
#include <QJsonObject>
#include <QMetaType>
#include <SDL.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>

namespace {

// Frees an options dictionary at scope end. FFmpeg takes the dictionary by address and
// replaces it in place with the options it did not use, so the guard holds the address.
struct DictionaryScope {
    AVDictionary** dict;
    ~DictionaryScope() { av_dict_free(dict); }
};

// Sound frames kept back after the first block of a run, so that packets a few frames shorter
// than 50 ms (resampler rounding, device jitter) never leave a block short: 10 ms.
constexpr int kAudioCushionFrames = 441;
constexpr int kAudioBlockFrames = SoundBlock::kFrames;
constexpr int kCarryCapacityFrames = 4 * kAudioBlockFrames;
constexpr int kBytesPerFrame = media::kSoundFrameBytes;
constexpr int kRateEvery = 30; // picture packets between two rate signals
constexpr int64_t kNsPerMs = 1000000;

// A line of the process's log (and of the analytics' log) about what the sound lacks.
void soundNotice(const QString& text)
{
    qDebug("%s", qPrintable(text));
    DebugLogger::instance()->logInfo(text);
}

int interruptOnQuit(void* run) { return static_cast<const CaptureRun*>(run)->quitRequested() ? 1 : 0; }

int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Releases, in the order the members are destroyed.
struct SdlSession {
    bool active = false;
    ~SdlSession()
    {
        if (active)
            SDL_Quit();
    }
};
// The speaker's SDL output. Its subsystem is brought up for each attempt to open it and taken
// down with it, so that a sound server that comes back is found again by SDL's driver choice.
struct SdlAudioDevice {
    bool subsystem = false;
    bool open = false;
    int64_t nextCheckNs = 0;  // when to look at the device again, or to try to open it
    int retryMs = 0;          // the wait before the next attempt, doubled up to a bound
    int failedAttempts = 0;   // in a row; only the first of a series is logged
    void close()
    {
        if (open)
            SDL_CloseAudio();
        if (subsystem)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        open = false;
        subsystem = false;
    }
    ~SdlAudioDevice() { close(); }
};
// How often an open output is looked at, and the bounds of the back-off between attempts to
// open one that was lost or never opened: the sound is back within about a second of its
// server, and a machine without any output pays one cheap attempt a second.
constexpr int kPlaybackCheckMs = 250;
constexpr int kPlaybackRetryFirstMs = 100;
constexpr int kPlaybackRetryMaxMs = 1000;
struct AvBuffer {
    uint8_t* data = nullptr;
    ~AvBuffer() { av_free(data); }
};

} // namespace

// Everything one run acquires, declared so that destruction runs in the release order:
// resampler, audio output, SDL, frames, pool, sound decoder, picture decoders, input.
struct AudioVideoThread::RunState {
    std::unique_ptr<CaptureInput> input;
    ff::CodecContextPtr videoDecoder;
    std::unique_ptr<MjpegDecoder> pictureDecoder; // borrows videoDecoder as its fallback
    ff::CodecContextPtr audioDecoder;
    ff::PacketPtr packet;
    PicturePool pool;
    ff::FramePtr frame;
    SdlSession sdl;
    SdlAudioDevice audioDevice;
    AvBuffer carry;
    ff::SwrContextPtr resampler;

    int videoStream = -1;
    int audioStream = -1;
    AVRational videoTimeBase{1, 10000000};
    int carryFrames = 0;
    bool carryPrimed = false;
    RateMeter rate;
    int picturePackets = 0;       // this run's, for the rate signal's spacing
    int64_t packetReadNs = 0;     // when the packet in hand came out of the read
    // When the device's thread handed it over: a read that waited behind a picture's decode
    // is late, the arrival is not, so the clocks below are placed by arrivals.
    int64_t packetArrivalNs = 0;
    int64_t lastPictureNs = 0;    // the newest picture packet's read, or the run's start
    int64_t nextSilenceNs = 0;    // first sample of the next silent block (no sound device)
    bool stalled = false;         // no picture for kStallShownMs: said, and not yet over
    AVRational audioTimeBase{1, 10000000};
    // The steady clock minus the sound device's clock: the smallest gap seen between a
    // packet's last sample and its arrival, so a packet that came late moves no stamp.
    int64_t soundClockOffsetNs = INT64_MAX;
    // The same for the pictures: the smallest gap seen between a picture packet's time stamp
    // and its arrival.
    int64_t pictureClockOffsetNs = INT64_MAX;
};

AudioVideoThread::AudioVideoThread(const QString& videoDevice, const QString& audioDevice, int width,
                                   int height, int fps, bool muted)
    : AudioVideoThread(videoDevice, audioDevice, width, height, fps, CaptureRun::create(muted))
{
}

AudioVideoThread::AudioVideoThread(const QString& videoDevice, const QString& audioDevice, int width,
                                   int height, int fps, std::shared_ptr<CaptureRun> run)
    : QThread(nullptr), m_run(std::move(run)), m_videoDevice(videoDevice), m_audioDevice(audioDevice),
      m_width(width), m_height(height), m_doubledRate(false)
{
    static const bool registered = [] {
        qRegisterMetaType<PictureRef>("PictureRef");
        qRegisterMetaType<SoundBlockRef>("SoundBlockRef");
        qRegisterMetaType<CaptureFailure>("CaptureFailure");
        return true;
    }();
    (void)registered;
    (void)DebugLogger::instance(); // created here, on the main thread, before run() reports

    m_inputName = QStringLiteral("video=") + videoDevice + QStringLiteral(":audio=") + audioDevice;
    const CaptureInputOptions options = captureInputOptions(width, height, fps);
    m_videoSize = options.videoSize;
    m_frameRate = options.frameRate;
    m_doubledRate = options.doubledRate;
}

AudioVideoThread::~AudioVideoThread()
{
    qDebug("AudioVideoThread destructor");
    // Deleted while still running (the owner normally waits for finished): end the run first.
    if (isRunning()) {
        requestQuit();
        wait();
    }
}

CaptureFailure AudioVideoThread::failure() const
{
    const uint64_t packed = m_failure.load();
    return CaptureFailure{static_cast<CaptureStage>(static_cast<int32_t>(packed >> 32)),
                          static_cast<int32_t>(static_cast<uint32_t>(packed))};
}

void AudioVideoThread::setFailure(CaptureFailure failure)
{
    m_failure.store(uint64_t(uint32_t(failure.stage)) << 32 | uint32_t(failure.code));
}

void AudioVideoThread::fail(CaptureStage stage, int code, const char* text, bool alsoLogError)
{
    setFailure(CaptureFailure{stage, code});
    qDebug("%s", text);
    if (alsoLogError)
        DebugLogger::instance()->logError(QString::fromUtf8(text));
}

void AudioVideoThread::failRun(CaptureStage stage, int code, const char* text)
{
    fail(stage, code, text, true);
    emit audiovideofailed(failure());
}

bool AudioVideoThread::openPlayback(RunState& s, bool report)
{
    // The picture never depends on the sound: without an output the blocks still flow to
    // the recording, they are just not played.
    const auto notice = [report](const QString& text) {
        if (report)
            soundNotice(QStringLiteral("no sound playback: ") + text);
    };
    QString why;
    if (!capturePlaybackUsable(&why)) {
        notice(why);
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        notice(QStringLiteral("SDL audio: ") + QString::fromUtf8(SDL_GetError()));
        return false;
    }
    s.audioDevice.subsystem = true;
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = media::kSoundRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.silence = 0;
    wanted.samples = kAudioBlockFrames;
    wanted.callback = &CaptureRun::fillAudio;
    wanted.userdata = m_run.get(); // the thread holds the run until the device is closed
    if (SDL_OpenAudio(&wanted, nullptr) < 0) {
        notice(QStringLiteral("SDL_OpenAudio: ") + QString::fromUtf8(SDL_GetError()));
        s.audioDevice.close();
        return false;
    }
    s.audioDevice.open = true;
    SDL_PauseAudio(0);
    return true;
}

void AudioVideoThread::keepPlayback(RunState& s, int64_t nowNs)
{
    SdlAudioDevice& device = s.audioDevice;
    if (nowNs < device.nextCheckNs)
        return;
    if (device.open) {
        device.nextCheckNs = nowNs + kPlaybackCheckMs * kNsPerMs;
        // SDL stops a device whose server or hardware went away, and never restarts it.
        if (SDL_GetAudioStatus() != SDL_AUDIO_STOPPED)
            return;
        soundNotice(QStringLiteral("sound playback lost; it is reopened when the output is back"));
        device.close();
        device.failedAttempts = 1; // the loss was said: the attempts that follow are quiet
        device.retryMs = kPlaybackRetryFirstMs;
        device.nextCheckNs = nowNs + device.retryMs * kNsPerMs;
        return;
    }
    if (openPlayback(s, device.failedAttempts == 0)) {
        if (device.failedAttempts > 0)
            soundNotice(QStringLiteral("sound playback is back after %1 attempts").arg(device.failedAttempts));
        device.failedAttempts = 0;
        device.nextCheckNs = steadyNowNs() + kPlaybackCheckMs * kNsPerMs;
        return;
    }
    ++device.failedAttempts;
    device.retryMs = std::min(std::max(device.retryMs * 2, kPlaybackRetryFirstMs), kPlaybackRetryMaxMs);
    device.nextCheckNs = steadyNowNs() + device.retryMs * kNsPerMs;
}

void AudioVideoThread::run()
{
    DebugLogger::instance()->logInfo(QStringLiteral("AudioVideoThread::run"));
    setFailure(CaptureFailure{});

    RunState s;

    AVDictionary* options = nullptr;
    const DictionaryScope optionsScope{&options};
    av_dict_set(&options, "vcodec", "mjpeg", 0);
    av_dict_set(&options, "video_size", m_videoSize.toUtf8().constData(), 0);
    av_dict_set(&options, "framerate", m_frameRate.toUtf8().constData(), 0);
    av_dict_set(&options, "audio_buffer_size", "50", 0);

    qDebug() << "AudioVideoThread input" << m_inputName << m_videoSize << m_frameRate;
    AVIOInterruptCB interrupt{&interruptOnQuit, m_run.get()};
    int ret = CaptureBackend::instance()->open(m_videoDevice, m_audioDevice, &options, interrupt, s.input);
    if (ret != 0 || !s.input) {
        failRun(CaptureStage::OpenInput, ret, "Couldn't open input stream.\n");
        return;
    }

    const std::vector<CaptureStream>& streams = s.input->streams();
    for (size_t i = 0; i < streams.size(); ++i) {
        const AVMediaType type = streams[i].parameters->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && s.videoStream < 0)
            s.videoStream = static_cast<int>(i);
        else if (type == AVMEDIA_TYPE_AUDIO && s.audioStream < 0)
            s.audioStream = static_cast<int>(i);
    }
    if (s.videoStream < 0) {
        failRun(CaptureStage::NoPictureStream, 0, "Didn't find a video stream.\n");
        return;
    }
    if (s.audioStream < 0) {
        const QString why = s.input->soundMissing().isEmpty() ? QStringLiteral("the input has no sound stream")
                                                              : s.input->soundMissing();
        soundNotice(QStringLiteral("picture without sound (silence recorded): ") + why);
    }
    s.videoTimeBase = streams[static_cast<size_t>(s.videoStream)].timeBase;
    if (s.audioStream >= 0)
        s.audioTimeBase = streams[static_cast<size_t>(s.audioStream)].timeBase;

    s.videoDecoder.reset(avcodec_alloc_context3(nullptr));
    if (s.audioStream >= 0)
        s.audioDecoder.reset(avcodec_alloc_context3(nullptr));
    if (!s.videoDecoder || (s.audioStream >= 0 && !s.audioDecoder)) {
        failRun(CaptureStage::AllocateDecoder, 0, "Could not allocate AVCodecContext\n");
        return;
    }
    avcodec_parameters_to_context(s.videoDecoder.get(), streams[static_cast<size_t>(s.videoStream)].parameters.get());
    const AVCodec* videoCodec = avcodec_find_decoder(s.videoDecoder->codec_id);
    const AVCodec* audioCodec = nullptr;
    if (s.audioDecoder) {
        avcodec_parameters_to_context(s.audioDecoder.get(), streams[static_cast<size_t>(s.audioStream)].parameters.get());
        audioCodec = avcodec_find_decoder(s.audioDecoder->codec_id);
    }
    if (!videoCodec || (s.audioDecoder && !audioCodec)) {
        failRun(CaptureStage::FindDecoder, 0, "Codec not found.\n");
        return;
    }
    if ((s.audioDecoder && avcodec_open2(s.audioDecoder.get(), audioCodec, nullptr) < 0)
        || avcodec_open2(s.videoDecoder.get(), videoCodec, nullptr) < 0) {
        failRun(CaptureStage::OpenDecoder, 0, "Could not open codec.\n");
        return;
    }

    // The sound output is brought up on its own (openPlayback): what SDL's sound drivers do
    // with an odd sound server must not cost the picture.
    // The application answers SIGTERM and SIGINT itself (it finishes a recording first); SDL's
    // own handlers would turn them into a quit event that nothing here reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ret = SDL_Init(captureSdlInitFlags() & ~static_cast<unsigned>(SDL_INIT_AUDIO));
    if (ret != 0) {
        setFailure(CaptureFailure{CaptureStage::InitSdl, ret});
        const char* sdlError = SDL_GetError();
        qDebug("Could not initialize SDL - %s\n", sdlError);
        QJsonObject details;
        details.insert(QStringLiteral("Error:"), QString::fromUtf8(sdlError));
        DebugLogger::instance()->logErrorEvent(QStringLiteral("Could not initialize SDL"), details);
        // SDL_Init may have brought up some subsystems before failing.
        SDL_Quit();
        emit audiovideofailed(failure());
        return;
    }
    s.sdl.active = true;
    keepPlayback(s, steadyNowNs());

    if (s.audioDecoder) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, s.audioDecoder->ch_layout.nb_channels);
        SwrContext* swr = nullptr;
        ret = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, media::kSoundRate, &inLayout,
                                  s.audioDecoder->sample_fmt, s.audioDecoder->sample_rate, 0, nullptr);
        s.resampler.reset(swr);
        if (ret >= 0)
            ret = swr_init(s.resampler.get());
        if (ret < 0) {
            // No failure stage exists for this; the pictures still flow, the blocks are silent.
            FF_LOG_FAIL("AudioVideoThread", "swr_init", ret);
            s.resampler.reset();
        }
        av_channel_layout_uninit(&inLayout);
    }
    s.carry.data = static_cast<uint8_t*>(av_mallocz(kCarryCapacityFrames * kBytesPerFrame));

    s.pictureDecoder.reset(new MjpegDecoder(s.videoDecoder.get(), m_width, m_height));

    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);

    s.packet = ff::makePacket();
    s.frame = ff::makeFrame();
    s.lastPictureNs = steadyNowNs();
    s.nextSilenceNs = s.lastPictureNs;

    // Each read waits at most kReadWaitMs, so that the quit request, the silent blocks of a
    // picture without sound and a device that went quiet are all seen in time.
    while (!m_run->quitRequested()) {
        int waitMs = kReadWaitMs;
        if (s.audioStream < 0) {
            const int64_t untilBlock = s.nextSilenceNs + kBlockMs * kNsPerMs - steadyNowNs();
            waitMs = static_cast<int>(std::clamp<int64_t>(untilBlock / kNsPerMs + 1, 1, kReadWaitMs));
        }
        s.packetArrivalNs = 0;
        ret = s.input->read(s.packet.get(), waitMs, s.packetArrivalNs);
        s.packetReadNs = steadyNowNs();
        if (ret != 0 || s.packetArrivalNs == 0)
            s.packetArrivalNs = s.packetReadNs;
        if (s.audioStream < 0)
            silencePath(s, s.packetReadNs);
        keepPlayback(s, s.packetReadNs);
        if (ret == 0 || ret == AVERROR(EAGAIN)) {
            // Also while the sound flows: a picture that stopped is a stall of its own.
            if (pictureLost(s, s.packetReadNs))
                ret = AVERROR(ETIMEDOUT);
            else if (ret == AVERROR(EAGAIN))
                continue;
        }
        if (ret < 0) {
            // A read cut short by the quit request is no device failure.
            if (!m_run->quitRequested()) {
                fail(CaptureStage::Read, ret, "av_read_frame < 0", true);
                FF_LOG_FAIL("AudioVideoThread", "read", ret);
            }
            m_run->requestQuit();
            break;
        }
        if (s.packet->stream_index == s.audioStream)
            soundPath(s);
        else if (s.packet->stream_index == s.videoStream)
            picturePath(s);
        av_packet_unref(s.packet.get());
    }
    // RunState's destructor releases everything in order; QThread emits finished.
}

bool AudioVideoThread::pictureLost(RunState& s, int64_t nowNs)
{
    const int64_t quietMs = (nowNs - s.lastPictureNs) / kNsPerMs;
    if (!s.stalled && quietMs >= kStallShownMs) {
        s.stalled = true;
        qDebug("no picture from the device for %d ms; waiting up to %d ms", kStallShownMs,
               std::max(kPictureLostMs, m_run->stallLimitMs()));
        emit pictureStalled(true, int(quietMs));
    }
    const int limitMs = std::max(kPictureLostMs, m_run->stallLimitMs());
    if (quietMs < limitMs)
        return false;
    // Open but silent for too long: a console switched off, the cable pulled at the console's
    // end, a stalled USB link. The same as a device that failed.
    qDebug("no picture from the device for %d ms", limitMs);
    DebugLogger::instance()->logError(QStringLiteral("no picture from the device for %1 ms").arg(limitMs));
    return true;
}

void AudioVideoThread::silencePath(RunState& s, int64_t nowNs)
{
    // A block of silence for every 50 ms that has passed, stamped with its own start.
    while (nowNs - s.nextSilenceNs >= kBlockMs * kNsPerMs && !m_run->quitRequested()) {
        auto block = std::make_shared<SoundBlock>();
        block->captureInstantNs = s.nextSilenceNs;
        block->silent = true;
        s.nextSilenceNs += kBlockMs * kNsPerMs;
        m_run->handOutSound(std::move(block));
    }
}

void AudioVideoThread::soundPath(RunState& s)
{
    auto block = std::make_shared<SoundBlock>();
    const int r1 = avcodec_send_packet(s.audioDecoder.get(), s.packet.get());
    const int r2 = avcodec_receive_frame(s.audioDecoder.get(), s.frame.get());
    bool filled = false;
    if (r1 != 0) {
        fail(CaptureStage::DecodeSound, r1, "AVThread::Error in decoding audio frame.", true);
    } else if (r2 != 0) {
        qDebug("get picture!");
    } else if (s.resampler) {
        filled = cutBlock(s, *block);
    }
    if (!filled) {
        // Still one block for this packet's 50 ms: the recording keeps its time.
        block->captureInstantNs = s.packetArrivalNs - kBlockMs * kNsPerMs;
        block->silent = true;
    }
    m_run->handOutSound(std::move(block));
}

bool AudioVideoThread::cutBlock(RunState& s, SoundBlock& block)
{
    // Convert behind what is carried from earlier packets, then hand out exactly one block.
    uint8_t* out = s.carry.data + s.carryFrames * kBytesPerFrame;
    const int got = swr_convert(s.resampler.get(), &out, kCarryCapacityFrames - s.carryFrames,
                                const_cast<const uint8_t**>(s.frame->extended_data), s.frame->nb_samples);
    if (got < 0) {
        FF_LOG_FAIL("AudioVideoThread", "swr_convert", got);
        return false;
    }
    s.carryFrames += got;
    if (!s.carryPrimed) {
        // The resampler's delay makes the first packet short: start with silence in front
        // instead of a short block, and keep a small reserve from then on.
        const int wanted = kAudioBlockFrames + kAudioCushionFrames;
        if (s.carryFrames < wanted) {
            const int pad = wanted - s.carryFrames;
            std::memmove(s.carry.data + pad * kBytesPerFrame, s.carry.data,
                         static_cast<size_t>(s.carryFrames) * kBytesPerFrame);
            std::memset(s.carry.data, 0, static_cast<size_t>(pad) * kBytesPerFrame);
            s.carryFrames = wanted;
        }
        s.carryPrimed = true;
    }

    // The packet's last sample, on the steady clock; the block starts carryFrames frames
    // before it.
    int64_t packetEndNs = s.packetArrivalNs;
    if (s.packet->pts != AV_NOPTS_VALUE && s.audioDecoder->sample_rate > 0) {
        const int64_t ptsNs = av_rescale_q(s.packet->pts, s.audioTimeBase, AVRational{1, 1000000000});
        const int64_t deviceEndNs = ptsNs + int64_t(s.frame->nb_samples) * 1000000000 / s.audioDecoder->sample_rate;
        s.soundClockOffsetNs = std::min(s.soundClockOffsetNs, s.packetArrivalNs - deviceEndNs);
        packetEndNs = deviceEndNs + s.soundClockOffsetNs;
    }
    block.captureInstantNs = packetEndNs - int64_t(s.carryFrames) * 1000000000 / media::kSoundRate;
    const int take = std::min(s.carryFrames, kAudioBlockFrames);
    // Only when the device delivered less than 50 ms is the block's end left silent.
    std::memcpy(block.samples, s.carry.data, static_cast<size_t>(take) * kBytesPerFrame);
    s.carryFrames -= take;
    std::memmove(s.carry.data, s.carry.data + take * kBytesPerFrame,
                 static_cast<size_t>(s.carryFrames) * kBytesPerFrame);
    if (s.carryFrames > kAudioBlockFrames) {
        // The device runs faster than 50 ms per packet: drop the oldest surplus to keep the
        // latency bounded.
        const int drop = s.carryFrames - kAudioCushionFrames;
        std::memmove(s.carry.data, s.carry.data + drop * kBytesPerFrame,
                     static_cast<size_t>(kAudioCushionFrames) * kBytesPerFrame);
        s.carryFrames = kAudioCushionFrames;
    }
    return true;
}

std::shared_ptr<Picture> AudioVideoThread::decodePicture(RunState& s)
{
    const MjpegDecoder::Result decoded = s.pictureDecoder->decode(s.packet.get());
    if (decoded == MjpegDecoder::Result::Failed)
        setFailure(CaptureFailure{CaptureStage::DecodePicture, 0});
    if (decoded != MjpegDecoder::Result::Picture)
        return nullptr;

    // A buffer nobody holds any more: the view, the encoder and a snapshot keep theirs.
    std::shared_ptr<Picture> picture = s.pool.acquire(m_width, m_height);
    if (!picture) {
        qDebug("AVThread::no memory for a %dx%d picture, dropped", m_width, m_height);
        return nullptr;
    }
    uint8_t* planes[4] = {};
    int lines[4] = {};
    av_image_fill_arrays(planes, lines, picture->data, AV_PIX_FMT_YUV420P, m_width, m_height, 1);
    if (!s.pictureDecoder->writeYuv420(planes, lines))
        return nullptr;
    if (s.pictureDecoder->lastPts() != AV_NOPTS_VALUE)
        picture->ptsMs = static_cast<int>(av_rescale_q_rnd(s.pictureDecoder->lastPts(), s.videoTimeBase,
                                                           AVRational{1, 1000}, AV_ROUND_ZERO));
    return picture;
}

void AudioVideoThread::picturePath(RunState& s)
{
    m_run->countPicturePacket();
    if (s.stalled) {
        s.stalled = false;
        const int stallMs = int((s.packetReadNs - s.lastPictureNs) / kNsPerMs);
        qDebug("the picture is back after a stall of %d ms", stallMs);
        DebugLogger::instance()->logInfo(QStringLiteral("the picture is back after a stall of %1 ms").arg(stallMs));
        emit pictureStalled(false, stallMs);
    }
    s.lastPictureNs = s.packetReadNs;
    // Measured on the packets' arrivals, like the device delivers them.
    s.rate.add(s.packetReadNs);
    if (++s.picturePackets % kRateEvery == 0)
        emit rateMeasured(s.rate.rate() * (m_doubledRate ? 2 : 1));

    std::shared_ptr<Picture> picture = decodePicture(s);
    if (!picture)
        return;
    picture->readInstantNs = s.packetReadNs;
    if (s.packet->pts != AV_NOPTS_VALUE) {
        const int64_t ptsNs = av_rescale_q(s.packet->pts, s.videoTimeBase, AVRational{1, 1000000000});
        s.pictureClockOffsetNs = std::min(s.pictureClockOffsetNs, s.packetArrivalNs - ptsNs);
        picture->captureInstantNs = ptsNs + s.pictureClockOffsetNs;
    }

    m_run->handOutPicture(std::move(picture));
}
