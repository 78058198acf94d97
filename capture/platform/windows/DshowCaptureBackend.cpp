// The DirectShow back end: the listing comes from FFmpeg's "dshow" input writing its device
// list to the log, and both endpoints open as one "dshow" input "video=...:audio=...".
#include "capture/CaptureBackend.h"
#include "capture/DeviceLogCapture.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <SDL.h>
#include <atomic>
#include <thread>

namespace {

// The joined "dshow" input read by a thread of its own into the queue the capture thread
// reads with a time limit; the quit flag interrupts its reads.
class DshowInput : public QueuedCaptureInput {
public:
    ~DshowInput() override
    {
        m_stop.store(true);
        if (m_reader.joinable())
            m_reader.join();
    }

    static int interrupted(void* opaque) { return static_cast<DshowInput*>(opaque)->m_stop.load() ? 1 : 0; }

    int start(ff::InputContextPtr context)
    {
        m_context = std::move(context);
        for (unsigned i = 0; i < m_context->nb_streams; ++i) {
            const int ret = addStream(m_context->streams[i]->codecpar, m_context->streams[i]->time_base);
            if (ret < 0)
                return ret;
        }
        m_reader = std::thread([this] {
            ff::PacketPtr packet = ff::makePacket();
            while (!m_stop.load()) {
                const int ret = av_read_frame(m_context.get(), packet.get());
                if (ret == AVERROR(EAGAIN))
                    continue;
                if (ret < 0) {
                    if (!m_stop.load())
                        m_queue.fail(ret);
                    return;
                }
                const AVMediaType type = m_context->streams[packet->stream_index]->codecpar->codec_type;
                if (type == AVMEDIA_TYPE_VIDEO)
                    (void)m_queue.pushPicture(packet->stream_index, packet.get());
                else
                    (void)m_queue.push(packet->stream_index, packet.get());
            }
        });
        return 0;
    }

    std::atomic<bool> m_stop{false};

private:
    ff::InputContextPtr m_context;
    std::thread m_reader;
};

class DshowCaptureBackend : public CaptureBackend {
public:
    DshowCaptureBackend() { avdevice_register_all(); }

    QStringList listDeviceLines() override
    {
        devicelog::beginCapture();
        AVFormatContext* context = avformat_alloc_context();
        AVDictionary* options = nullptr;
        av_dict_set(&options, "list_devices", "true", 0);
        // Fails by design after writing the list; FFmpeg frees the context on failure.
        (void)avformat_open_input(&context, nullptr, av_find_input_format("dshow"), &options);
        av_dict_free(&options);
        if (context)
            avformat_close_input(&context);
        const QStringList lines = devicelog::endCapture();
        av_log_set_callback(nullptr);
        return lines;
    }

    int open(const QString& videoDevice, const QString& audioDevice, AVDictionary** options,
             const AVIOInterruptCB& interrupt, std::unique_ptr<CaptureInput>& input) override
    {
        const QString name = QStringLiteral("video=") + videoDevice + QStringLiteral(":audio=") + audioDevice;
        (void)interrupt;
        std::unique_ptr<DshowInput> opened(new DshowInput);
        AVFormatContext* context = avformat_alloc_context();
        if (!context)
            return AVERROR(ENOMEM);
        context->interrupt_callback = AVIOInterruptCB{&DshowInput::interrupted, opened.get()};
        int ret = avformat_open_input(&context, name.toUtf8().constData(), av_find_input_format("dshow"), options);
        if (ret != 0)
            return ret; // the context is freed by the failed call
        ret = avformat_find_stream_info(context, nullptr);
        if (ret < 0) {
            avformat_close_input(&context);
            return ret;
        }
        ret = opened->start(ff::InputContextPtr(context));
        if (ret < 0)
            return ret;
        input = std::move(opened);
        return 0;
    }
};

} // namespace

CaptureBackend* createPlatformCaptureBackend() { return new DshowCaptureBackend; }

bool capturePlaybackUsable(QString*) { return true; }

unsigned captureSdlInitFlags() { return SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO; }
