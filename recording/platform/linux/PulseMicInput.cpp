// The default input through the sound server's own client library, on a main loop thread of
// this input alone. Qt Multimedia's input shares one server connection per process and
// disconnects it at the process's exit without holding its loop's lock, while that loop
// answers the source change a just-closed input caused: libpulse then aborts the process.
// Here the loop is stopped before the connection is closed, and nothing else is subscribed.
#include "recording/MicInput.h"

#include "recording/RecordingLog.h"

#include <QCoreApplication>

#include <pulse/pulseaudio.h>

#include <atomic>
#include <mutex>

namespace {

class PulseMicInput final : public MicInput {
public:
    ~PulseMicInput() override { close(); }

    bool open(const Format& wanted)
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) {
            qCDebug(lcRecording, "MicInput: pa_threaded_mainloop_new failed");
            return false;
        }
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, qUtf8Printable(QCoreApplication::applicationName()));
        m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "microphone", props);
        pa_proplist_free(props);
        if (!m_context) {
            qCDebug(lcRecording, "MicInput: pa_context_new failed");
            return false;
        }
        pa_context_set_state_callback(m_context, &PulseMicInput::contextState, this);
        // No server is started on the user's behalf: without one the console sound goes alone.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            qCDebug(lcRecording, "MicInput: pa_context_connect failed: %s (%d)", pa_strerror(pa_context_errno(m_context)),
                   pa_context_errno(m_context));
            return false;
        }
        if (pa_threaded_mainloop_start(m_loop) < 0) {
            qCDebug(lcRecording, "MicInput: pa_threaded_mainloop_start failed");
            return false;
        }
        pa_threaded_mainloop_lock(m_loop);
        // A server that accepts the connection and then says nothing must not hold the record
        // click: the waits below end at this deadline.
        pa_time_event* deadline = pa_context_rttime_new(m_context, pa_rtclock_now() + kOpenTimeoutUs,
                                                        &PulseMicInput::openTimedOut, this);
        const bool ready = connectStream(wanted);
        if (deadline)
            pa_threaded_mainloop_get_api(m_loop)->time_free(deadline);
        pa_threaded_mainloop_unlock(m_loop);
        return ready;
    }

    Format format() const override { return m_format; }
    QString deviceName() const override { return m_deviceName; }

    void takeAvailable(std::vector<uint8_t>& out) override
    {
        std::lock_guard<std::mutex> lock(m_bytesLock);
        out.insert(out.end(), m_bytes.begin(), m_bytes.end());
        m_bytes.clear();
    }

private:
    // With the loop locked.
    bool connectStream(const Format& wanted)
    {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                qCDebug(lcRecording, "MicInput: no sound server: %s (%d)", pa_strerror(pa_context_errno(m_context)),
                       pa_context_errno(m_context));
                return false;
            }
            if (m_openTimedOut) {
                qCDebug(lcRecording, "MicInput: the sound server did not answer within %d s", int(kOpenTimeoutUs / PA_USEC_PER_SEC));
                return false;
            }
            pa_threaded_mainloop_wait(m_loop);
        }
        // The server converts whatever the source has to the mix's own format.
        pa_sample_spec spec;
        spec.format = PA_SAMPLE_S16LE;
        spec.rate = uint32_t(wanted.rate);
        spec.channels = uint8_t(wanted.channels);
        m_stream = pa_stream_new(m_context, "microphone", &spec, nullptr);
        if (!m_stream) {
            qCDebug(lcRecording, "MicInput: pa_stream_new failed: %s (%d)", pa_strerror(pa_context_errno(m_context)),
                   pa_context_errno(m_context));
            return false;
        }
        pa_stream_set_state_callback(m_stream, &PulseMicInput::streamState, this);
        pa_stream_set_read_callback(m_stream, &PulseMicInput::streamRead, this);
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(-1);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(pa_usec_to_bytes(20000, &spec)); // a 20 ms read, as Qt's notify
        if (pa_stream_connect_record(m_stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
            qCDebug(lcRecording, "MicInput: pa_stream_connect_record failed: %s (%d)", pa_strerror(pa_context_errno(m_context)),
                   pa_context_errno(m_context));
            return false;
        }
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state)) {
                qCDebug(lcRecording, "MicInput: the input could not be opened: %s (%d)", pa_strerror(pa_context_errno(m_context)),
                       pa_context_errno(m_context));
                return false;
            }
            if (m_openTimedOut) {
                qCDebug(lcRecording, "MicInput: the input did not open within %d s", int(kOpenTimeoutUs / PA_USEC_PER_SEC));
                return false;
            }
            pa_threaded_mainloop_wait(m_loop);
        }
        const pa_sample_spec* got = pa_stream_get_sample_spec(m_stream);
        m_format.rate = int(got->rate);
        m_format.channels = int(got->channels);
        m_format.sampleFormat = AV_SAMPLE_FMT_S16;
        const char* name = pa_stream_get_device_name(m_stream);
        m_deviceName = QString::fromUtf8(name ? name : "default");
        m_ready.store(true, std::memory_order_release);
        return true;
    }

    void close()
    {
        if (m_loop && m_stream) {
            pa_threaded_mainloop_lock(m_loop);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
            pa_threaded_mainloop_unlock(m_loop);
        }
        // The loop's thread ends before the connection goes: no callback runs beside the close.
        if (m_loop)
            pa_threaded_mainloop_stop(m_loop);
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        if (m_loop) {
            pa_threaded_mainloop_free(m_loop);
            m_loop = nullptr;
        }
    }

    // The callbacks run on the loop's thread with the loop locked.
    static void openTimedOut(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* opaque)
    {
        auto* self = static_cast<PulseMicInput*>(opaque);
        self->m_openTimedOut = true;
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    static void contextState(pa_context* c, void* opaque)
    {
        auto* self = static_cast<PulseMicInput*>(opaque);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)))
            self->lost("the sound server connection ended");
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    static void streamState(pa_stream* s, void* opaque)
    {
        auto* self = static_cast<PulseMicInput*>(opaque);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
            self->lost("the input stream failed");
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    static void streamRead(pa_stream* s, size_t, void* opaque)
    {
        auto* self = static_cast<PulseMicInput*>(opaque);
        for (;;) {
            const void* data = nullptr;
            size_t length = 0;
            if (pa_stream_peek(s, &data, &length) < 0 || length == 0)
                break;
            {
                std::lock_guard<std::mutex> lock(self->m_bytesLock);
                // At most ten seconds wait for the main thread; older sound is the mix's loss.
                if (self->m_bytes.size() < size_t(10 * 44100 * 4)) {
                    const size_t at = self->m_bytes.size();
                    if (data)
                        self->m_bytes.insert(self->m_bytes.end(), static_cast<const uint8_t*>(data),
                                             static_cast<const uint8_t*>(data) + length);
                    else
                        self->m_bytes.resize(at + length, 0); // a hole in the stream: silence
                }
            }
            pa_stream_drop(s);
        }
        if (!self->m_signalQueued.exchange(true, std::memory_order_acq_rel))
            QMetaObject::invokeMethod(
                self,
                [self] {
                    self->m_signalQueued.store(false, std::memory_order_release);
                    emit self->readyRead();
                },
                Qt::QueuedConnection);
    }

    void lost(const char* why)
    {
        if (!m_ready.load(std::memory_order_acquire) || m_failed.exchange(true))
            return;
        qCDebug(lcRecording, "MicInput: %s", why);
        QMetaObject::invokeMethod(this, [this] { emit failed(); }, Qt::QueuedConnection);
    }

    static constexpr pa_usec_t kOpenTimeoutUs = 5 * PA_USEC_PER_SEC;

    pa_threaded_mainloop* m_loop = nullptr;
    bool m_openTimedOut = false; // with the loop locked
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    Format m_format;
    QString m_deviceName;
    std::mutex m_bytesLock;
    std::vector<uint8_t> m_bytes; // guarded by m_bytesLock
    std::atomic<bool> m_signalQueued{false};
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_failed{false};
};

} // namespace

std::unique_ptr<MicInput> MicInput::openDefault(const Format& wanted)
{
    auto input = std::make_unique<PulseMicInput>();
    if (!input->open(wanted))
        return nullptr;
    return input;
}
