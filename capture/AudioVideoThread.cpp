#include "capture/AudioVideoThread.h"

#include "analytics/DebugLogger.h"
#include "capture/CaptureBackend.h"
#include "capture/CaptureModes.h"
#include "capture/FFmpegUtil.h"
#include "capture/MjpegDecoder.h"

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
#include <chrono>
#include <cstdlib>
#include <cstring>

std::atomic<int> AudioVideoThread::stopRequested{0};
std::atomic<int> AudioVideoThread::audioMuted{0};
std::atomic<int> AudioVideoThread::audioPacketCount{0};
std::atomic<int> AudioVideoThread::videoPacketCount{0};
std::atomic<int> AudioVideoThread::videoFrameCount{0};
std::atomic<int> AudioVideoThread::audioReadIndex{-1};
std::atomic<int> AudioVideoThread::playbackVolume{128};
std::array<AudioRingSlot*, 5> AudioVideoThread::audioRing{};
std::array<std::atomic<int>, AudioVideoThread::kFrameBuffers> AudioVideoThread::s_frameHeld{};
std::array<std::atomic<int>, AudioVideoThread::kReadStampSlots> AudioVideoThread::s_readStampFrame{};
std::array<std::atomic<int64_t>, AudioVideoThread::kReadStampSlots> AudioVideoThread::s_readStampNs{};

namespace {

// See holdNumbering(): taking a number and handing the numbered buffer out are one step.
std::mutex s_numberingMutex;

// Frees an options dictionary at scope end. FFmpeg takes the dictionary by address and
// replaces it in place with the options it did not use, so the guard holds the address.
struct DictionaryScope {
    AVDictionary** dict;
    ~DictionaryScope() { av_dict_free(dict); }
};

constexpr int kStampCount = 300;
// Sound frames kept back after the first block of a run, so that packets a few frames shorter
// than 50 ms (resampler rounding, device jitter) never leave a block short: 10 ms.
constexpr int kAudioCushionFrames = 441;
constexpr int kCarryCapacityFrames = 4 * AudioVideoThread::kAudioBlockFrames;
constexpr int kBytesPerFrame = 4;

int interruptOnQuit(void*) { return AudioVideoThread::stopRequested.load() != 0 ? 1 : 0; }

// Releases, in the order the members are destroyed.
struct SdlSession {
    bool active = false;
    ~SdlSession()
    {
        if (active)
            SDL_Quit();
    }
};
struct SdlAudioDevice {
    bool open = false;
    ~SdlAudioDevice()
    {
        if (open)
            SDL_CloseAudio();
    }
};
struct AvBuffer {
    uint8_t* data = nullptr;
    ~AvBuffer() { av_free(data); }
};

} // namespace

// Everything one run acquires, declared so that destruction runs in the release order:
// resampler, audio output, SDL, frames, sound decoder, picture decoders, input.
struct AudioVideoThread::RunState {
    std::unique_ptr<CaptureInput> input;
    ff::CodecContextPtr videoDecoder;
    std::unique_ptr<MjpegDecoder> pictureDecoder; // borrows videoDecoder as its fallback
    ff::CodecContextPtr audioDecoder;
    ff::PacketPtr packet;
    ff::FramePtr outFrames[kFrameBuffers];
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
    double lastRate = 0.0;
    int stamps[kStampCount] = {0};
    std::chrono::steady_clock::time_point start;
    int64_t packetReadNs = 0; // when the packet in hand came out of av_read_frame
};

AudioVideoThread::AudioVideoThread(const QString& videoDevice, const QString& audioDevice, int width,
                                   int height, int fps, bool muted)
    : QThread(nullptr), m_videoDevice(videoDevice), m_audioDevice(audioDevice), m_width(width),
      m_height(height), m_doubledRate(false)
{
    static const bool registered = [] {
        qRegisterMetaType<uint8_t*>("uint8_t*");
        qRegisterMetaType<unsigned char*>("unsigned char*");
        return true;
    }();
    (void)registered;
    (void)DebugLogger::instance(); // created here, on the main thread, before run() reports

    audioReadIndex.store(-1);
    stopRequested.store(0);
    videoFrameCount.store(0);
    videoPacketCount.store(0);
    audioPacketCount.store(0);
    audioMuted.store(muted ? 1 : 0);

    m_inputName = QStringLiteral("video=") + videoDevice + QStringLiteral(":audio=") + audioDevice;
    const CaptureInputOptions options = captureInputOptions(width, height, fps);
    m_videoSize = options.videoSize;
    m_frameRate = options.frameRate;
    m_doubledRate = options.doubledRate;

    for (AudioRingSlot*& slot : audioRing) {
        if (slot) {
            av_free(slot->storage);
            delete slot;
        }
        slot = new AudioRingSlot;
        slot->storage = static_cast<uint8_t*>(av_mallocz(kAudioSlotBytes));
    }
    for (auto& held : s_frameHeld)
        held.store(-1);
    errorType = 0;
    errorValue = 0;
}

AudioVideoThread::~AudioVideoThread()
{
    qDebug("AudioVideoThread destructor");
    // Deleted while still running (the owner normally waits for finished): end the run before
    // the buffers it writes go away.
    if (isRunning()) {
        requestQuit();
        wait();
    }
    for (uint8_t*& buffer : m_frameBuffers) {
        av_free(buffer);
        buffer = nullptr;
    }
}

void AudioVideoThread::requestQuit() { stopRequested.store(1); }

std::unique_lock<std::mutex> AudioVideoThread::holdNumbering()
{
    return std::unique_lock<std::mutex>(s_numberingMutex);
}

void AudioVideoThread::resetCounters()
{
    videoFrameCount.store(0);
    videoPacketCount.store(0);
    audioPacketCount.store(0);
    audioReadIndex.store(-1);
}

void AudioVideoThread::setVolume(int volume) { playbackVolume.store(volume); }

bool AudioVideoThread::isFrameIntact(int storageIdx, int frameCount)
{
    if (storageIdx < 0 || storageIdx >= kFrameBuffers)
        return false;
    return s_frameHeld[storageIdx].load(std::memory_order_acquire) == frameCount;
}

int64_t AudioVideoThread::pictureReadInstantNs(int frameCount)
{
    if (frameCount <= 0)
        return 0;
    const size_t slot = static_cast<size_t>(frameCount) % kReadStampSlots;
    if (s_readStampFrame[slot].load(std::memory_order_acquire) != frameCount)
        return 0;
    const int64_t ns = s_readStampNs[slot].load(std::memory_order_acquire);
    // Rewritten meanwhile: the instant may belong to the newer picture.
    return s_readStampFrame[slot].load(std::memory_order_acquire) == frameCount ? ns : 0;
}

bool AudioVideoThread::isAudioBlockIntact(int storageIdx, int blockCount)
{
    if (storageIdx < 0 || storageIdx >= kRingSlots || !audioRing[storageIdx])
        return false;
    return audioRing[storageIdx]->heldBlock.load(std::memory_order_acquire) == blockCount;
}

void AudioVideoThread::fillAudio(void*, uint8_t* stream, int len)
{
    std::memset(stream, 0, static_cast<size_t>(len));
    if (stopRequested.load() == 1 || audioMuted.load() == 1)
        return;
    while (audioPacketCount.load() <= 0) {
        if (stopRequested.load() == 1 || audioMuted.load() == 1)
            break;
        SDL_Delay(1);
    }
    if (audioReadIndex.load() < 0) {
        audioReadIndex.store(audioPacketCount.load() - 1);
        qDebug("first audio");
    }
    const int newest = audioPacketCount.load();
    if (newest - audioReadIndex.load() > kRingSlots)
        audioReadIndex.store(newest - 1);
    const int index = audioReadIndex.load();
    const int k = index % kRingSlots;
    if (k < 0)
        return;
    // Caught up with the writer: block `index` is still being decoded, and the slot holds the
    // block from five blocks ago. Wait for it rather than replay old sound.
    if (index >= newest)
        return;
    AudioRingSlot* slot = audioRing[k];
    if (!slot)
        return;
    uint8_t* data = slot->data.load(std::memory_order_acquire);
    const int held = slot->heldBlock.load(std::memory_order_acquire);
    if (slot->size == 0 || !data || held < 0)
        return;
    SDL_MixAudioFormat(stream, data, AUDIO_S16SYS, static_cast<Uint32>(std::min(len, slot->size)),
                       playbackVolume.load());
    if (slot->heldBlock.load(std::memory_order_acquire) != held) {
        // The capture thread rewrote the slot while it was mixed: drop the torn block.
        std::memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    audioReadIndex.store(index + 1);
}

void AudioVideoThread::fail(int type, int value, const char* text, bool alsoLogError)
{
    errorType = type;
    errorValue = value;
    qDebug("%s", text);
    if (alsoLogError)
        DebugLogger::instance()->logError(QString::fromUtf8(text));
}

void AudioVideoThread::run()
{
    DebugLogger::instance()->logInfo(QStringLiteral("AudioVideoThread::run"));
    for (uint8_t*& buffer : m_frameBuffers) {
        av_free(buffer);
        buffer = nullptr;
    }
    errorType = 0;
    errorValue = 0;

    RunState s;

    AVDictionary* options = nullptr;
    const DictionaryScope optionsScope{&options};
    av_dict_set(&options, "vcodec", "mjpeg", 0);
    av_dict_set(&options, "video_size", m_videoSize.toUtf8().constData(), 0);
    av_dict_set(&options, "framerate", m_frameRate.toUtf8().constData(), 0);
    av_dict_set(&options, "audio_buffer_size", "50", 0);

    qDebug() << "AudioVideoThread input" << m_inputName << m_videoSize << m_frameRate;
    AVIOInterruptCB interrupt{&interruptOnQuit, nullptr};
    int ret = CaptureBackend::instance()->open(m_videoDevice, m_audioDevice, &options, interrupt, s.input);
    if (ret != 0 || !s.input || !s.input->context()) {
        fail(1, ret, "Couldn't open input stream.\n", true);
        emit audiovideofailed();
        return;
    }
    AVFormatContext* fmt = s.input->context();

    ret = avformat_find_stream_info(fmt, nullptr);
    if (ret < 0) {
        fail(2, ret, "Couldn't find stream information.\n", true);
        emit audiovideofailed();
        return;
    }

    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVMediaType type = fmt->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && s.videoStream < 0)
            s.videoStream = static_cast<int>(i);
        else if (type == AVMEDIA_TYPE_AUDIO && s.audioStream < 0)
            s.audioStream = static_cast<int>(i);
    }
    if (s.videoStream < 0 || s.audioStream < 0) {
        fail(3, 0, "Didn't find a audio or video stream.\n", true);
        emit audiovideofailed();
        return;
    }
    s.videoTimeBase = fmt->streams[s.videoStream]->time_base;

    s.audioDecoder.reset(avcodec_alloc_context3(nullptr));
    s.videoDecoder.reset(avcodec_alloc_context3(nullptr));
    if (!s.audioDecoder || !s.videoDecoder) {
        fail(4, 0, "Could not allocate AVCodecContext\n", true);
        emit audiovideofailed();
        return;
    }
    avcodec_parameters_to_context(s.audioDecoder.get(), fmt->streams[s.audioStream]->codecpar);
    avcodec_parameters_to_context(s.videoDecoder.get(), fmt->streams[s.videoStream]->codecpar);
    const AVCodec* audioCodec = avcodec_find_decoder(s.audioDecoder->codec_id);
    const AVCodec* videoCodec = avcodec_find_decoder(s.videoDecoder->codec_id);
    if (!audioCodec || !videoCodec) {
        fail(5, 0, "Codec not found.\n", true);
        emit audiovideofailed();
        return;
    }
    if (avcodec_open2(s.audioDecoder.get(), audioCodec, nullptr) < 0
        || avcodec_open2(s.videoDecoder.get(), videoCodec, nullptr) < 0) {
        fail(6, 0, "Could not open codec.\n", true);
        emit audiovideofailed();
        return;
    }

    ret = SDL_Init(captureSdlInitFlags());
    if (ret != 0) {
        errorType = 7;
        errorValue = ret;
        const char* sdlError = SDL_GetError();
        qDebug("Could not initialize SDL - %s\n", sdlError);
        QJsonObject details;
        details.insert(QStringLiteral("Error:"), QString::fromUtf8(sdlError));
        DebugLogger::instance()->logErrorEvent(QStringLiteral("Could not initialize SDL"), details);
        // SDL_Init may have brought up some subsystems before failing.
        SDL_Quit();
        emit audiovideofailed();
        return;
    }
    s.sdl.active = true;

    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    wanted.channels = static_cast<Uint8>(stereo.nb_channels);
    wanted.silence = 0;
    wanted.samples = kAudioBlockFrames;
    wanted.callback = &AudioVideoThread::fillAudio;
    wanted.userdata = s.audioDecoder.get();
    ret = SDL_OpenAudio(&wanted, nullptr);
    if (ret < 0) {
        fail(8, ret, "can't open audio.\n", true);
        qDebug("SDL_OpenAudio: %s", SDL_GetError());
        emit audiovideofailed();
        return;
    }
    s.audioDevice.open = true;

    {
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, s.audioDecoder->ch_layout.nb_channels);
        SwrContext* swr = nullptr;
        ret = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 44100, &inLayout,
                                  s.audioDecoder->sample_fmt, s.audioDecoder->sample_rate, 0, nullptr);
        s.resampler.reset(swr);
        if (ret >= 0)
            ret = swr_init(s.resampler.get());
        if (ret < 0) {
            // No failure stage exists for this; the pictures still flow, the sound stays silent.
            FF_LOG_FAIL("AudioVideoThread", "swr_init", ret);
            s.resampler.reset();
        }
        av_channel_layout_uninit(&inLayout);
    }
    s.carry.data = static_cast<uint8_t*>(av_mallocz(kCarryCapacityFrames * kBytesPerFrame));
    SDL_PauseAudio(0);

    for (auto& out : s.outFrames)
        out = ff::makeFrame();
    s.pictureDecoder.reset(new MjpegDecoder(s.videoDecoder.get(), m_width, m_height));
    // The buffers are sized for the picture asked for: that is what every consumer expects.
    const int pictureBytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, m_width, m_height, 1);
    for (int k = 0; k < kFrameBuffers; ++k) {
        m_frameBuffers[k] = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(std::max(pictureBytes, 1))));
        av_image_fill_arrays(s.outFrames[k]->data, s.outFrames[k]->linesize, m_frameBuffers[k],
                             AV_PIX_FMT_YUV420P, m_width, m_height, 1);
    }

    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);

    s.start = std::chrono::steady_clock::now();
    s.packet = ff::makePacket();
    s.frame = ff::makeFrame();

    // The loop reads as fast as the device delivers: av_read_frame blocks until a packet is
    // there, and the quit request interrupts it (interruptOnQuit). A ticker posting a read
    // event every millisecond gave the same packets in the same order, but cost a thread
    // waking 1,000 times a second and an SDL event queue that only ever grew, to its limit.
    while (stopRequested.load() == 0) {
        ret = av_read_frame(fmt, s.packet.get());
        s.packetReadNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
        if (ret < 0) {
            // A read cut short by the quit request is no device failure.
            if (stopRequested.load() == 0) {
                errorType = 9;
                qDebug("av_read_frame < 0");
                DebugLogger::instance()->logError(QStringLiteral("av_read_frame < 0"));
                FF_LOG_FAIL("AudioVideoThread", "av_read_frame", ret);
            }
            stopRequested.store(1);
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

void AudioVideoThread::soundPath(RunState& s)
{
    const std::lock_guard<std::mutex> numbering(s_numberingMutex);
    const int n = audioPacketCount.fetch_add(1) + 1;
    const int r1 = avcodec_send_packet(s.audioDecoder.get(), s.packet.get());
    const int r2 = avcodec_receive_frame(s.audioDecoder.get(), s.frame.get());
    if (audioMuted.load() == 1)
        return;
    if (r1 != 0) {
        errorType = 10;
        qDebug("AVThread::Error in decoding audio frame.");
        DebugLogger::instance()->logError(QStringLiteral("AVThread::Error in decoding audio frame."));
        return;
    }
    if (r2 != 0) {
        qDebug("get picture!");
        return;
    }
    if (!s.resampler)
        return;

    // Convert behind what is carried from earlier packets, then hand out exactly one block.
    uint8_t* out = s.carry.data + s.carryFrames * kBytesPerFrame;
    const int got = swr_convert(s.resampler.get(), &out, kCarryCapacityFrames - s.carryFrames,
                                const_cast<const uint8_t**>(s.frame->extended_data), s.frame->nb_samples);
    if (got < 0) {
        FF_LOG_FAIL("AudioVideoThread", "swr_convert", got);
        return;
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

    const int k = n % kRingSlots;
    AudioRingSlot* slot = audioRing[k];
    const int take = std::min(s.carryFrames, kAudioBlockFrames);
    slot->heldBlock.store(-1, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::memcpy(slot->storage, s.carry.data, static_cast<size_t>(take) * kBytesPerFrame);
    if (take < kAudioBlockFrames) // only when the device delivered less than 50 ms: silence, not old sound
        std::memset(slot->storage + take * kBytesPerFrame, 0,
                    static_cast<size_t>(kAudioBlockFrames - take) * kBytesPerFrame);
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
    slot->data.store(slot->storage, std::memory_order_release);
    slot->heldBlock.store(n, std::memory_order_release);
    emit updateAudioBuffer(slot->storage, kAudioBlockBytes, n, k);
}

void AudioVideoThread::picturePath(RunState& s)
{
    const int n = videoPacketCount.fetch_add(1) + 1;
    const int t = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - s.start)
                                       .count());
    const int i = n % kStampCount;
    s.stamps[i] = t;

    // Until two stamps differ the rate cannot be computed: keep the last one (0 at first)
    // rather than hand out an infinite rate.
    double rate = s.lastRate;
    if (n > kStampCount - 1) {
        const int j = (i + 1) % kStampCount;
        const int span = t - s.stamps[j];
        if (span > 0) {
            rate = 300000.0 / span;
            const double x = std::rand() * (1.0 / 32768);
            if (x < 0.2)
                rate += 0.2;
            else if (x < 0.4)
                rate += 0.1;
            else if (x < 0.6)
                ;
            else if (x < 0.8)
                rate -= 0.1;
            else
                rate -= 0.2;
            if (m_doubledRate)
                rate *= 2;
        }
    } else {
        const int span = t - s.stamps[0];
        if (span > 0) {
            rate = i * 1000.0 / span;
            if (m_doubledRate)
                rate *= 2;
        }
    }
    s.lastRate = rate;

    const MjpegDecoder::Result decoded = s.pictureDecoder->decode(s.packet.get());
    if (decoded == MjpegDecoder::Result::Failed)
        errorType = 11;
    if (decoded != MjpegDecoder::Result::Picture)
        return;

    const bool updateFPS = (n % 30) == 0;
    // Held through the conversion until the picture is handed out: a recording that starts
    // meanwhile must not receive a number taken before its restart of the counters.
    const std::lock_guard<std::mutex> numbering(s_numberingMutex);
    const int c = videoFrameCount.fetch_add(1) + 1;
    const int k = c % kFrameBuffers;
    {
        const size_t slot = static_cast<size_t>(c) % kReadStampSlots;
        s_readStampFrame[slot].store(-1, std::memory_order_release);
        s_readStampNs[slot].store(s.packetReadNs, std::memory_order_release);
        s_readStampFrame[slot].store(c, std::memory_order_release);
    }
    s_frameHeld[k].store(-1, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    s.pictureDecoder->writeYuv420(s.outFrames[k]->data, s.outFrames[k]->linesize);
    s_frameHeld[k].store(c, std::memory_order_release);

    int ptsMs = 0;
    if (s.pictureDecoder->lastPts() != AV_NOPTS_VALUE)
        ptsMs = static_cast<int>(av_rescale_q_rnd(s.pictureDecoder->lastPts(), s.videoTimeBase, AVRational{1, 1000}, AV_ROUND_ZERO));
    if (stopRequested.load() == 0)
        emit updateDisplayBuffer(m_frameBuffers[k], m_width, m_height, rate, updateFPS, c, k, ptsMs);
}
