#include "capture/sim/SimulatedDongle.h"

#include "capture/CaptureBackend.h"
#include "capture/sim/SimPictures.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/parseutils.h>
}

#include <QDebug>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace sim {
namespace {

std::atomic<bool> g_plugged{true};
std::atomic<bool> g_listingEmpty{false};
std::atomic<int> g_damagedEvery{0};
std::atomic<int> g_overrideWidth{0};
std::atomic<int> g_overrideHeight{0};
std::atomic<bool> g_stalled{false};
std::atomic<bool> g_pictureStalled{false};
std::atomic<bool> g_soundMissing{false};
// The device time (microseconds) of the newest input's first packet of each stream that was
// handed over on time; -1: none yet.
std::atomic<int64_t> g_firstPromptUs[2] = {{-1}, {-1}};
// Handed over within this of its instant is on time.
constexpr int64_t kPromptUs = 3000;

// One sound packet's length in the streams' 100 ns units.
constexpr int64_t kSoundPacketTicks = int64_t(kPacketFrames) * 10000000 / kSampleRate;

// One opened dongle: a generator thread makes the packets of both streams when a real dongle
// would send them (a picture at its time stamp, a sound packet at its last sample) and queues
// them for the capture thread.
class SimInput : public QueuedCaptureInput {
public:
    SimInput(int width, int height, int fps) : m_width(width), m_height(height), m_fps(fps) {}

    ~SimInput() override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_generator.joinable())
            m_generator.join();
    }

    int open()
    {
        AVCodecParameters* video = avcodec_parameters_alloc();
        AVCodecParameters* audio = avcodec_parameters_alloc();
        if (!video || !audio) {
            avcodec_parameters_free(&video);
            avcodec_parameters_free(&audio);
            return AVERROR(ENOMEM);
        }
        video->codec_type = AVMEDIA_TYPE_VIDEO;
        video->codec_id = AV_CODEC_ID_MJPEG;
        video->width = m_width;
        video->height = m_height;
        video->format = AV_PIX_FMT_YUVJ422P;
        audio->codec_type = AVMEDIA_TYPE_AUDIO;
        audio->codec_id = AV_CODEC_ID_PCM_S16LE;
        audio->sample_rate = kSampleRate;
        audio->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&audio->ch_layout, 2);
        audio->block_align = 4;
        audio->bits_per_coded_sample = 16;
        const AVRational timeBase{1, 10000000};
        m_videoStream = addStream(video, timeBase);
        if (g_soundMissing.load())
            m_soundMissing = QStringLiteral("the simulated sound device is unplugged");
        else
            m_audioStream = addStream(audio, timeBase);
        avcodec_parameters_free(&video);
        avcodec_parameters_free(&audio);
        if (m_videoStream < 0)
            return m_videoStream;
        if (m_audioStream < 0 && m_soundMissing.isEmpty())
            return m_audioStream;
        m_generator = std::thread([this] { generate(); });
        return 0;
    }

private:
    void generate()
    {
        g_firstPromptUs[0].store(-1);
        g_firstPromptUs[1].store(-1);
        const int damagedEvery = g_damagedEvery.load();
        int64_t pictures = 0;
        int64_t sounds = 0;
        ff::PacketPtr packet = ff::makePacket();
        std::vector<int16_t> samples(2 * kPacketFrames);
        // The device's time starts with its first packet made: the first picture of a mode is
        // encoded on first use, which a busy machine takes long for.
        std::chrono::steady_clock::time_point start;
        bool started = false;
        for (;;) {
            // Time stamps in 100 ns units; the two streams start at the same instant. Like a real
            // dongle, a picture is sent at the instant it shows and a sound packet once its last
            // sample is in: its time stamp (its first sample) is 50 ms older than its sending.
            const int64_t videoPts = pictures * 10000000 / m_fps;
            const int64_t audioPts = sounds * kSoundPacketTicks;
            const int64_t audioSent = audioPts + kSoundPacketTicks;
            const bool videoNext = videoPts <= audioSent;
            const int64_t pts = videoNext ? videoPts : audioPts;
            const int64_t sendAt = videoNext ? videoPts : audioSent;
            // Made before its instant, as a device has its picture when it shows: made after
            // it, each encode of the first cycle made the packet late.
            std::vector<uint8_t> data;
            if (videoNext) {
                data = encodedPicture(m_width, m_height, m_fps, pictures);
                if (damagedEvery > 0 && (pictures + 1) % damagedEvery == 0)
                    data = damaged(data);
            } else if (m_audioStream >= 0) {
                soundPacket(sounds, samples.data());
                const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
                data.assign(bytes, bytes + samples.size() * sizeof(int16_t));
            }
            if (!started) {
                start = std::chrono::steady_clock::now();
                started = true;
            }
            const auto due = start + std::chrono::microseconds(sendAt / 10);
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait_until(lock, due, [this] { return m_stop; });
                if (m_stop)
                    return;
            }
            if (!g_plugged.load()) {
                m_queue.fail(AVERROR(EIO));
                return;
            }
            videoNext ? ++pictures : ++sounds;
            // A stalled dongle keeps the device open and sends nothing; its clock runs on.
            if (g_stalled.load() || (videoNext && g_pictureStalled.load()) || data.empty())
                continue;
            if (av_new_packet(packet.get(), static_cast<int>(data.size())) < 0)
                continue;
            std::memcpy(packet->data, data.data(), data.size());
            packet->pts = pts;
            packet->dts = pts;
            packet->duration = videoNext ? 10000000 / m_fps : kSoundPacketTicks;
            std::atomic<int64_t>& firstPrompt = g_firstPromptUs[videoNext ? 0 : 1];
            if (firstPrompt.load() < 0 && std::chrono::steady_clock::now() - due < std::chrono::microseconds(kPromptUs))
                firstPrompt.store(sendAt / 10);
            if (videoNext)
                (void)m_queue.pushPicture(m_videoStream, packet.get());
            else
                (void)m_queue.push(m_audioStream, packet.get());
        }
    }

    const int m_width;
    const int m_height;
    const int m_fps;
    int m_videoStream = -1;
    int m_audioStream = -1;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_generator;
};

class SimBackend : public CaptureBackend {
public:
    QStringList listDeviceLines() override
    {
        if (!g_plugged.load() || g_listingEmpty.load())
            return {};
        // The shape of a DirectShow listing: a name line and its device path per endpoint.
        return {QStringLiteral("USB Video"),
                QStringLiteral("Alternative name @device_pnp_\\\\?\\usb#vid_534d&pid_2109&mi_00#sim#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global"),
                QStringLiteral("USB Digital Audio"),
                QStringLiteral("Alternative name @device_cm_{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\wave_{sim}")};
    }

    int open(const QString& videoDevice, const QString& audioDevice, AVDictionary** options,
             const AVIOInterruptCB& interrupt, std::unique_ptr<CaptureInput>& input) override
    {
        if (!g_plugged.load() || !videoDevice.contains(QLatin1String("USB Video"))
            || !audioDevice.contains(QLatin1String("USB Digital Audio")))
            return AVERROR(EIO);
        int width = 1920;
        int height = 1080;
        int fps = 30;
        if (options) {
            if (AVDictionaryEntry* e = av_dict_get(*options, "video_size", nullptr, 0))
                av_parse_video_size(&width, &height, e->value);
            if (AVDictionaryEntry* e = av_dict_get(*options, "framerate", nullptr, 0))
                fps = std::atoi(e->value);
        }
        fps = deliveredFps(width, height, fps);
        if (g_overrideWidth.load() > 0 && g_overrideHeight.load() > 0) {
            width = g_overrideWidth.load();
            height = g_overrideHeight.load();
        }
        std::unique_ptr<SimInput> sim(new SimInput(width, height, fps));
        (void)interrupt; // opening never blocks
        const int ret = sim->open();
        if (ret < 0)
            return ret;
        input = std::move(sim);
        return 0;
    }
};

} // namespace

void install() { CaptureBackend::install(new SimBackend); g_plugged.store(true); }
void setPlugged(bool plugged) { g_plugged.store(plugged); }
void setListingEmpty(bool empty) { g_listingEmpty.store(empty); }
void setStalled(bool stalled) { g_stalled.store(stalled); }
void setPictureStalled(bool stalled) { g_pictureStalled.store(stalled); }
void setSoundMissing(bool missing) { g_soundMissing.store(missing); }
int64_t promptSinceMs()
{
    const int64_t picture = g_firstPromptUs[0].load(), sound = g_firstPromptUs[1].load();
    return picture < 0 || sound < 0 ? -1 : std::max(picture, sound) / 1000;
}
void setDamagedEvery(int n) { g_damagedEvery.store(n < 0 ? 0 : n); }
void setPictureSizeOverride(int width, int height)
{
    g_overrideWidth.store(width);
    g_overrideHeight.store(height);
}

int deliveredFps(int width, int height, int requestedFps)
{
    (void)width;
    if (requestedFps <= 0)
        requestedFps = 30;
    const int limit = height >= 1080 ? 30 : 60;
    return std::min(requestedFps, limit);
}

} // namespace sim
