// The DirectShow back end: the listing comes from FFmpeg's "dshow" input writing its device
// list to the log, and both endpoints open as one "dshow" input "video=...:audio=...".
#include "capture/CaptureBackend.h"
#include "capture/DeviceLogCapture.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <SDL.h>

namespace {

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
        AVFormatContext* context = avformat_alloc_context();
        if (!context)
            return AVERROR(ENOMEM);
        context->interrupt_callback = interrupt;
        const int ret = avformat_open_input(&context, name.toUtf8().constData(),
                                            av_find_input_format("dshow"), options);
        if (ret != 0)
            return ret; // the context is freed by the failed call
        input.reset(new CaptureInput(ff::InputContextPtr(context)));
        return 0;
    }
};

} // namespace

CaptureBackend* createPlatformCaptureBackend() { return new DshowCaptureBackend; }

unsigned captureSdlInitFlags() { return SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO; }
