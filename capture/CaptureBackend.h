// The platform layer under the capture thread: list the capture devices' lines, and open a
// video name and an audio name together as one input that hands over packets of both.
// One back end is installed process-wide (the platform's own unless one was installed before
// first use); it lives until the process ends. listDeviceLines runs on the main thread, open
// on the capture thread.
#pragma once

#include "capture/FFmpegUtil.h"
#include "capture/PacketQueue.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// One stream of an opened input: what its packets hold and their time base.
struct CaptureStream {
    ff::CodecParametersPtr parameters;
    AVRational timeBase{1, 10000000};
};

// An opened capture input, read by the capture thread and destroyed by it last. Its
// destructor returns within a few hundred milliseconds whatever the device does.
class CaptureInput {
public:
    CaptureInput() = default;
    virtual ~CaptureInput() = default;
    CaptureInput(const CaptureInput&) = delete;
    CaptureInput& operator=(const CaptureInput&) = delete;

    // The next packet of any stream (stream_index set, time stamps in that stream's time
    // base) and the steady clock's instant the device handed it over (nanoseconds), waiting at
    // most timeoutMs: 0, AVERROR(EAGAIN) when nothing came in time, or another negative
    // FFmpeg code once the device is gone.
    virtual int read(AVPacket* packet, int timeoutMs, int64_t& arrivalNs) = 0;

    // The picture stream comes first; a second, audio stream is there unless the sound
    // device could not be opened (soundMissing() then says why).
    const std::vector<CaptureStream>& streams() const { return m_streams; }
    const QString& soundMissing() const { return m_soundMissing; }

protected:
    int addStream(const AVCodecParameters* parameters, AVRational timeBase);

    std::vector<CaptureStream> m_streams;
    QString m_soundMissing;
};

// An input whose device threads hand their packets over through a PacketQueue.
class QueuedCaptureInput : public CaptureInput {
public:
    int read(AVPacket* packet, int timeoutMs, int64_t& arrivalNs) override
    {
        return m_queue.pop(packet, timeoutMs, arrivalNs);
    }

protected:
    PacketQueue m_queue;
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
    // "audio_buffer_size"; interrupt aborts blocking calls while opening. Returns 0 or a
    // negative FFmpeg code. A sound device that cannot be opened does not fail the open: the
    // input then has the picture stream alone.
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
// Whether SDL may be asked to open the sound output: false (with the reason) when the sound
// server is reachable but has no output at all, a case SDL does not survive.
bool capturePlaybackUsable(QString* why);
