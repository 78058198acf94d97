#include "capture/platform/linux/LinuxCaptureBackend.h"

#include "capture/CaptureBackend.h"
#include "capture/MediaSizes.h"
#include "capture/PacketQueue.h"
#include "capture/platform/linux/LinuxDeviceTree.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace linuxcapture {

namespace {

// Frees an options dictionary at scope end. FFmpeg takes the dictionary by address and
// replaces it in place with the options it did not use, so the guard holds the address.
struct DictionaryScope {
    AVDictionary** dict;
    ~DictionaryScope() { av_dict_free(dict); }
};

} // namespace

QString v4l2DeviceLine(const QString& card, const QString& path, uint32_t caps)
{
    if (!(caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)))
        return QString();
    return card + QStringLiteral(" (") + path + QLatin1Char(')');
}

QStringList alsaCaptureLines(const QString& cardsText, const QString& pcmText)
{
    // " 1 [Audio          ]: USB-Audio - USB Digital Audio"
    static const QRegularExpression cardLine(QStringLiteral("^\\s*(\\d+)\\s+\\[(\\S+)\\s*\\]:\\s*\\S+\\s+-\\s+(.*\\S)\\s*$"));
    // "01-00: USB Audio : USB Audio : capture 1"
    static const QRegularExpression pcmLine(QStringLiteral("^(\\d+)-(\\d+):\\s*([^:]*?)\\s*:\\s*([^:]*?)\\s*:(.*)$"));
    QMap<int, QPair<QString, QString>> cards; // index -> (id, name)
    for (const QString& line : cardsText.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = cardLine.match(line);
        if (m.hasMatch())
            cards.insert(m.captured(1).toInt(), qMakePair(m.captured(2), m.captured(3)));
    }
    QStringList lines;
    for (const QString& line : pcmText.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = pcmLine.match(line);
        if (!m.hasMatch() || !m.captured(5).contains(QLatin1String("capture")))
            continue;
        const int card = m.captured(1).toInt();
        const int device = m.captured(2).toInt();
        const auto it = cards.constFind(card);
        const QString cardId = it != cards.constEnd() ? it->first : QString::number(card);
        const QString cardName = it != cards.constEnd() ? it->second : QString::number(card);
        const QString pcmName = m.captured(4).isEmpty() ? m.captured(3) : m.captured(4);
        lines.append(cardName + QStringLiteral(": ") + pcmName + QStringLiteral(" (hw:CARD=") + cardId
                     + QStringLiteral(",DEV=") + QString::number(device) + QLatin1Char(')'));
    }
    return lines;
}

QString openTarget(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.endsWith(QLatin1Char(')')))
        return QString();
    const int open = trimmed.lastIndexOf(QLatin1Char('('));
    if (open < 0)
        return QString();
    return trimmed.mid(open + 1, trimmed.size() - open - 2).trimmed();
}

} // namespace linuxcapture

namespace {

using namespace linuxcapture;

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QStringList v4l2Lines()
{
    QStringList lines;
    QDir dev(QStringLiteral("/dev"));
    QStringList nodes = dev.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files, QDir::NoSort);
    std::sort(nodes.begin(), nodes.end(), [](const QString& a, const QString& b) {
        return a.mid(5).toInt() < b.mid(5).toInt();
    });
    for (const QString& node : nodes) {
        const QString path = dev.filePath(node);
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            continue;
        v4l2_capability cap{};
        if (::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
            const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            const QString line = v4l2DeviceLine(QString::fromUtf8(reinterpret_cast<const char*>(cap.card)), path, caps);
            if (!line.isEmpty())
                lines.append(line);
        }
        ::close(fd);
    }
    return lines;
}

QStringList pulseLines()
{
    QStringList lines;
    const AVInputFormat* pulse = av_find_input_format("pulse");
    if (!pulse)
        return lines;
    AVDeviceInfoList* list = nullptr;
    if (avdevice_list_input_sources(pulse, nullptr, nullptr, &list) >= 0 && list) {
        for (int i = 0; i < list->nb_devices; ++i) {
            const QString name = QString::fromUtf8(list->devices[i]->device_name);
            if (name.endsWith(QLatin1String(".monitor")))
                continue; // what a speaker plays, not a capture device
            lines.append(QString::fromUtf8(list->devices[i]->device_description) + QStringLiteral(" (pulse:")
                         + name + QLatin1Char(')'));
        }
    }
    avdevice_free_list_devices(&list);
    return lines;
}

int64_t sinceUs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

// 100 ns units: both devices' packets are stamped on one clock in this time base.
constexpr AVRational kPacketTimeBase{1, 10000000};
// How long the close waits for a reader thread to leave its device read.
constexpr int kReaderJoinMs = 300;

// What the reader threads share with the input: the queue, the stop flag and the devices. A
// thread holds it, so a thread that the close stopped waiting for (its device read does not
// return) frees the devices itself once the read comes back, and never writes into freed
// memory.
struct ReaderShared {
    PacketQueue queue{kPictureBacklog};
    std::atomic<bool> stop{false};
    ff::InputContextPtr video;
    ff::InputContextPtr audio;
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;

    static int interrupted(void* opaque) { return static_cast<ReaderShared*>(opaque)->stop.load() ? 1 : 0; }
};

// The two devices opened on their own, each read by its own thread into one queue, so that a
// read blocking on one never holds up the other.
class LinuxInput : public CaptureInput {
public:
    LinuxInput() : m_shared(std::make_shared<ReaderShared>()) {}

    ~LinuxInput() override
    {
        m_shared->stop.store(true);
        {
            // Reads that honour the interrupt return at once; one stuck in the driver is left
            // to finish on its own.
            std::unique_lock<std::mutex> lock(m_shared->lock);
            m_shared->ended.wait_for(lock, std::chrono::milliseconds(kReaderJoinMs),
                                     [this] { return m_shared->running == 0; });
            if (m_shared->running != 0)
                qDebug("LinuxCapture: a device read does not return; closing without waiting for it");
        }
        for (std::thread* t : {&m_videoThread, &m_audioThread}) {
            if (!t->joinable())
                continue;
            bool ended = false;
            {
                std::lock_guard<std::mutex> lock(m_shared->lock);
                ended = m_shared->running == 0;
            }
            if (ended)
                t->join();
            else
                t->detach();
        }
    }

    int read(AVPacket* packet, int timeoutMs, int64_t& arrivalNs) override
    {
        return m_shared->queue.pop(packet, timeoutMs, arrivalNs);
    }

    int open(const SourceSpec& videoSpec, const SourceSpec& audioSpec)
    {
        int ret = openSource(videoSpec, m_shared->video);
        if (ret < 0)
            return ret;
        if (m_shared->video->nb_streams < 1)
            return AVERROR(ENODEV);
        ret = openSource(audioSpec, m_shared->audio);
        if (ret < 0 || m_shared->audio->nb_streams < 1) {
            // The picture does not depend on the sound: go on without it.
            m_soundMissing = QStringLiteral("%1 %2 cannot be opened: %3")
                                 .arg(audioSpec.format, audioSpec.name,
                                      ret < 0 ? ff::errorText(ret) : QStringLiteral("no stream"));
            m_shared->audio.reset();
        }

        const AVStream* vs = m_shared->video->streams[0];
        m_videoStream = addStream(vs->codecpar, kPacketTimeBase);
        if (m_videoStream < 0)
            return m_videoStream;
        if (m_shared->audio) {
            m_audioStream = addStream(m_shared->audio->streams[0]->codecpar, kPacketTimeBase);
            if (m_audioStream < 0)
                return m_audioStream;
        }
        const auto start = std::chrono::steady_clock::now();
        m_shared->running = m_shared->audio ? 2 : 1;
        std::shared_ptr<ReaderShared> shared = m_shared;
        m_videoThread = std::thread([shared, start, stream = m_videoStream] {
            readVideo(*shared, start, stream);
            finished(*shared);
        });
        if (m_shared->audio)
            m_audioThread = std::thread([shared, start, stream = m_audioStream] {
                readAudio(*shared, start, stream);
                finished(*shared);
            });
        return 0;
    }

private:
    int openSource(const SourceSpec& spec, ff::InputContextPtr& out)
    {
        AVDictionary* options = nullptr;
        const DictionaryScope optionsScope{&options};
        for (const auto& option : spec.options)
            av_dict_set(&options, option.first.constData(), option.second.constData(), 0);
        const AVInputFormat* format = av_find_input_format(spec.format.toUtf8().constData());
        if (!format)
            return AVERROR_DEMUXER_NOT_FOUND;
        AVFormatContext* context = avformat_alloc_context();
        if (!context)
            return AVERROR(ENOMEM);
        context->interrupt_callback = AVIOInterruptCB{&ReaderShared::interrupted, m_shared.get()};
        const int ret = avformat_open_input(&context, spec.name.toUtf8().constData(), format, &options);
        if (ret < 0) {
            FF_LOG_FAIL("LinuxCapture", qPrintable(QStringLiteral("avformat_open_input ") + spec.format), ret);
            return ret;
        }
        out.reset(context);
        return 0;
    }

    static void finished(ReaderShared& shared)
    {
        {
            std::lock_guard<std::mutex> lock(shared.lock);
            --shared.running;
        }
        shared.ended.notify_all();
    }

    static void lost(ReaderShared& shared, int ret)
    {
        if (shared.stop.load())
            return;
        FF_LOG_FAIL("LinuxCapture", "av_read_frame", ret);
        shared.queue.fail(AVERROR(EIO)); // the capture loop sees its read fail: device gone
    }

    // The device's next packet; false once the reader is to stop or the device is gone.
    static bool nextPacket(ReaderShared& shared, AVFormatContext* device, AVPacket* packet)
    {
        while (!shared.stop.load()) {
            const int ret = av_read_frame(device, packet);
            if (ret == AVERROR(EAGAIN))
                continue;
            if (ret < 0) {
                lost(shared, ret);
                return false;
            }
            return true;
        }
        return false;
    }

    static void readVideo(ReaderShared& shared, std::chrono::steady_clock::time_point start, int stream)
    {
        ff::PacketPtr packet = ff::makePacket();
        AVFormatContext* device = shared.video.get();
        const AVRational tb = device->streams[0]->time_base;
        int64_t firstPts = AV_NOPTS_VALUE;
        int64_t origin = 0;
        bool behindNoted = false;
        while (nextPacket(shared, device, packet.get())) {
            // One clock for both devices: the stream's own spacing, anchored at its arrival.
            const int64_t arrival = sinceUs(start) * 10;
            int64_t pts = arrival;
            if (packet->pts != AV_NOPTS_VALUE) {
                if (firstPts == AV_NOPTS_VALUE) {
                    firstPts = packet->pts;
                    origin = arrival;
                }
                pts = origin + av_rescale_q(packet->pts - firstPts, tb, kPacketTimeBase);
            }
            packet->pts = packet->dts = pts;
            if (shared.queue.pushPicture(stream, packet.get()) != 0 && !behindNoted) {
                qDebug("LinuxCapture: the capture thread is %zu packets behind; pictures are dropped until it "
                       "catches up, the sound is kept",
                       shared.queue.pictureBacklog());
                behindNoted = true;
            }
        }
    }

    static void readAudio(ReaderShared& shared, std::chrono::steady_clock::time_point start, int stream)
    {
        ff::PacketPtr packet = ff::makePacket();
        ff::PacketPtr chunk = ff::makePacket();
        AVFormatContext* device = shared.audio.get();
        const AVCodecParameters* par = device->streams[0]->codecpar;
        const int frameBytes = par->block_align > 0 ? par->block_align
                                                    : par->ch_layout.nb_channels * av_get_bits_per_sample(par->codec_id) / 8;
        const int rate = par->sample_rate > 0 ? par->sample_rate : 48000;
        // The device's periods are cut into 50 ms packets, the size the capture loop expects.
        const int chunkFrames = rate * media::kSoundBlockMs / 1000;
        const size_t chunkBytes = static_cast<size_t>(chunkFrames) * static_cast<size_t>(std::max(frameBytes, 1));
        std::vector<uint8_t> pending;
        int64_t origin = AV_NOPTS_VALUE;
        int64_t framesOut = 0;
        while (nextPacket(shared, device, packet.get())) {
            if (origin == AV_NOPTS_VALUE)
                origin = sinceUs(start) * 10;
            pending.insert(pending.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
            while (pending.size() >= chunkBytes) {
                if (av_new_packet(chunk.get(), static_cast<int>(chunkBytes)) < 0)
                    break;
                std::memcpy(chunk->data, pending.data(), chunkBytes);
                pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(chunkBytes));
                chunk->pts = chunk->dts = origin + framesOut * 10000000 / rate;
                chunk->duration = chunkFrames * int64_t(10000000) / rate;
                framesOut += chunkFrames;
                (void)shared.queue.push(stream, chunk.get());
            }
        }
    }

    std::shared_ptr<ReaderShared> m_shared;
    int m_videoStream = -1;
    int m_audioStream = -1;
    std::thread m_videoThread;
    std::thread m_audioThread;
};

class LinuxCaptureBackend : public CaptureBackend {
public:
    LinuxCaptureBackend() { avdevice_register_all(); }

    QStringList listDeviceLines() override
    {
        QStringList lines = v4l2Lines();
        QStringList audio = alsaCaptureLines(readText(QStringLiteral("/proc/asound/cards")),
                                             readText(QStringLiteral("/proc/asound/pcm")));
        if (audio.isEmpty())
            audio = pulseLines();
        lines += audio;
        return lines;
    }

    DeviceLineInfo describeLine(const QString& line) override
    {
        return describeTarget(QStringLiteral("/sys"), openTarget(line));
    }

    int open(const QString& videoDevice, const QString& audioDevice, AVDictionary** options,
             const AVIOInterruptCB& interrupt, std::unique_ptr<CaptureInput>& input) override
    {
        const QString videoPath = openTarget(videoDevice);
        const QString audioTarget = openTarget(audioDevice);
        if (!videoPath.startsWith(QLatin1String("/dev/")) || audioTarget.isEmpty())
            return AVERROR(ENODEV);
        SourceSpec video{QStringLiteral("video4linux2"), videoPath, {}};
        if (AVDictionaryEntry* e = av_dict_get(*options, "vcodec", nullptr, 0))
            video.options.append(qMakePair(QByteArray("input_format"), QByteArray(e->value)));
        for (const char* key : {"video_size", "framerate"})
            if (AVDictionaryEntry* e = av_dict_get(*options, key, nullptr, 0))
                video.options.append(qMakePair(QByteArray(key), QByteArray(e->value)));
        // The sound device is opened at its own rate; the resampler of the capture thread
        // takes it from there.
        const bool pulse = audioTarget.startsWith(QLatin1String("pulse:"));
        SourceSpec audio{pulse ? QStringLiteral("pulse") : QStringLiteral("alsa"),
                         pulse ? audioTarget.mid(6) : audioTarget, {}};
        (void)interrupt; // the devices' own reads are stopped by the input
        return openJoinedInput(video, audio, input);
    }
};

} // namespace

int linuxcapture::openJoinedInput(const SourceSpec& video, const SourceSpec& audio, std::unique_ptr<CaptureInput>& input)
{
    std::unique_ptr<LinuxInput> opened(new LinuxInput);
    const int ret = opened->open(video, audio);
    if (ret < 0)
        return ret;
    input = std::move(opened);
    return 0;
}

CaptureBackend* createPlatformCaptureBackend() { return new LinuxCaptureBackend; }

// No SDL window is ever made here; SDL's video subsystem would need a display connection.
unsigned captureSdlInitFlags() { return SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_EVENTS; }

int linuxcapture::pulseSinkCount()
{
    avdevice_register_all(); // also when another back end than this one is installed
    const AVOutputFormat* pulse = av_guess_format("pulse", nullptr, nullptr);
    if (!pulse)
        return -1;
    AVDeviceInfoList* list = nullptr;
    const int ret = avdevice_list_output_sinks(pulse, nullptr, nullptr, &list);
    const int count = list ? list->nb_devices : 0;
    avdevice_free_list_devices(&list);
    // The listing fails with AVERROR_EXTERNAL when no server answers; any other failure
    // comes from a server that answered (one without any output fails on its missing
    // default output).
    if (ret == AVERROR_EXTERNAL)
        return -1;
    return ret < 0 ? 0 : count;
}

bool capturePlaybackUsable(QString* why)
{
    // SDL's PulseAudio driver dies on a server without any output; the other drivers and a
    // server that does not answer (SDL then tries the next driver) are safe to hand to SDL.
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    if (!driver.isEmpty() && driver != "pulseaudio" && driver != "pulse")
        return true;
    if (linuxcapture::pulseSinkCount() != 0)
        return true;
    if (why)
        *why = QStringLiteral("the sound server has no output device");
    return false;
}
