// The platform layer under the capture thread: list the capture devices' lines, and open a
// video name and an audio name together as one FFmpeg input that yields packets of both.
// One back end is installed process-wide (the platform's own unless one was installed before
// first use); it lives until the process ends. listDeviceLines runs on the main thread, open
// on the capture thread.
#pragma once

#include "capture/FFmpegUtil.h"

#include <QString>
#include <QStringList>
#include <memory>

// An opened capture input. The capture thread reads it with av_read_frame and destroys it
// last; a back end that feeds the context from its own threads stops them in its destructor.
class CaptureInput {
public:
    CaptureInput() = default;
    explicit CaptureInput(ff::InputContextPtr context) : m_context(std::move(context)) {}
    virtual ~CaptureInput() = default;
    CaptureInput(const CaptureInput&) = delete;
    CaptureInput& operator=(const CaptureInput&) = delete;

    AVFormatContext* context() const { return m_context.get(); }

protected:
    ff::InputContextPtr m_context;
};

// What a platform knows of one listing line beyond its text: whether it is a picture or a
// sound device, and the physical device it belongs to (so that the picture and the sound of
// one dongle are found together). Empty / Unknown where the platform cannot tell.
struct DeviceLineInfo {
    enum Kind { Unknown, Video, Audio };
    Kind kind = Unknown;
    QString physicalDevice;
};

class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;

    // The listing's lines in order; the device names are among them, unchanged.
    virtual QStringList listDeviceLines() = 0;

    // What the platform knows of a line of its listing; main thread, after listDeviceLines.
    virtual DeviceLineInfo describeLine(const QString& line) { (void)line; return {}; }

    // Opens both devices as one input. options carries "vcodec", "video_size", "framerate" and
    // "audio_buffer_size"; interrupt aborts blocking reads. Returns 0 or a negative FFmpeg code.
    virtual int open(const QString& videoDevice, const QString& audioDevice, AVDictionary** options,
                     const AVIOInterruptCB& interrupt, std::unique_ptr<CaptureInput>& input) = 0;

    // Installs backend as the process-wide one (ownership passes; the previous one is kept
    // alive, as a listing or an open may still be using it).
    static void install(CaptureBackend* backend);
    static CaptureBackend* instance();
};

// Defined by capture/platform/<os>/: the platform's own back end and SDL's subsystem flags.
CaptureBackend* createPlatformCaptureBackend();
unsigned captureSdlInitFlags();
