#include "recording/SoundMixer.h"

#include "recording/RecordingLog.h"


#include <algorithm>

void SoundMixer::setMicrophoneOpen(bool open)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_open.store(open, std::memory_order_release);
    if (open) {
        m_everOpen = true;
        m_delivered = false;
        m_starvedFrames = 0;
    }
}

void SoundMixer::addMicrophone(const int16_t* interleaved, int frames)
{
    if (!interleaved || frames <= 0)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_open.load(std::memory_order_acquire))
        return;
    m_queue.insert(m_queue.end(), interleaved, interleaved + size_t(frames) * 2);
    m_delivered = true;
    const size_t limit = size_t(std::min<int64_t>(kMaxHeldFrames, m_consoleWaiting + kMaxQueuedFrames)) * 2;
    if (m_queue.size() > limit)
        m_queue.erase(m_queue.begin(), m_queue.end() - std::ptrdiff_t(limit));
}

void SoundMixer::consoleQueued(int frames)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_consoleWaiting += std::max(0, frames);
}

void SoundMixer::skip(int frames)
{
    if (frames <= 0)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_consoleWaiting = std::max<int64_t>(0, m_consoleWaiting - frames);
    const size_t drop = std::min(m_queue.size(), size_t(frames) * 2);
    m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(drop));
}

int SoundMixer::queuedMicrophoneFrames() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_queue.size() / 2);
}

void SoundMixer::mix(const int16_t* console, int frames, float gain, float* out)
{
    constexpr float kUnit = 1.0f / 32768.0f;
    const size_t samples = size_t(frames) * 2;
    size_t fromMic = 0;
    bool open = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_consoleWaiting = std::max<int64_t>(0, m_consoleWaiting - frames);
        // A closed microphone's sound still queued is mixed as if it were open: like amix's
        // input, it ends where its last frame is mixed, not when it was closed.
        open = m_open.load(std::memory_order_acquire) || !m_queue.empty();
        if (m_everOpen && m_scaleNorm == 1.0 && open)
            m_scaleNorm = 2.0; // both inputs active: each at half
        const float volume = m_volume.load(std::memory_order_acquire);
        fromMic = std::min(samples, m_queue.size());
        for (size_t i = 0; i < fromMic; ++i)
            out[i] = float(m_queue[i]) * kUnit * volume;
        m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(fromMic));
        m_starvedFrames = fromMic > 0 ? 0 : m_starvedFrames + frames;
        if (open && m_starvedFrames >= (m_delivered ? kStalledFrames : kStartFrames)) {
            qCDebug(lcRecording, "SoundMixer: the microphone delivered nothing for %d ms; the console sound goes on alone",
                   m_starvedFrames * 1000 / kRate);
            m_open.store(false, std::memory_order_release);
            open = false;
        }
    }
    std::fill(out + fromMic, out + samples, 0.0f);

    // As amix: while both inputs run each is divided by two; once the microphone has ended
    // the console's divisor falls linearly to one over the dropout transition.
    const double step = 1.0 / (kDropoutSeconds * kRate); // per frame, of a divisor of 2 -> 1
    for (int i = 0; i < frames; ++i) {
        if (!open && m_scaleNorm > 1.0)
            m_scaleNorm = std::max(1.0, m_scaleNorm - step);
        const float scale = float(1.0 / m_scaleNorm);
        out[2 * i] = (float(console[2 * i]) * kUnit * gain + out[2 * i]) * scale;
        out[2 * i + 1] = (float(console[2 * i + 1]) * kUnit * gain + out[2 * i + 1]) * scale;
    }
}
