// The live microphone mix: the console sound at the recording gain and the microphone at its
// volume, mixed as FFmpeg's amix filter with two inputs and its defaults mixes them (each
// input at half, the survivor brought back to full over two seconds once the microphone
// ends). Shared (shared_ptr) by the encode thread, which mixes on its own thread, and the
// microphone recorder, which feeds it from the main thread; every member is thread-safe.
#pragma once

#include "capture/MediaSizes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class SoundMixer {
public:
    static constexpr int kRate = media::kSoundRate;
    // The most microphone sound kept ahead of the console sound that has reached the encode
    // thread (mixed or still queued there); older frames are dropped, so a microphone that
    // delivers faster than the console never lags behind it by more. Console sound the encode
    // thread has not mixed yet (its start, a busy stretch) keeps its microphone sound.
    static constexpr int kMaxQueuedFrames = kRate / 2;
    // Never more than this much microphone sound queued, however far the console is behind.
    static constexpr int kMaxHeldFrames = 11 * kRate;
    // amix's dropout_transition default.
    static constexpr double kDropoutSeconds = 2.0;
    // An open microphone that delivers nothing for this long has stopped: it is taken as
    // ended, as if it had closed.
    static constexpr int kStalledFrames = kRate;
    // A microphone's first sound may take seconds after it opened (a sound server starting its
    // stream, a slow machine): until it has delivered once, only this long a silence ends it.
    static constexpr int kStartFrames = 5 * kRate;

    // The microphone takes part in the mix from now on (true) or has ended (false). A
    // microphone that never opened leaves the console sound alone at full level.
    void setMicrophoneOpen(bool open);
    bool microphoneOpen() const { return m_open.load(std::memory_order_acquire); }
    // 0.0 silence .. 1.0 full level; applied to the microphone frames mixed from now on.
    void setMicrophoneVolume(float volume) { m_volume.store(volume, std::memory_order_release); }
    // Interleaved 16-bit stereo at 44100 Hz, in capture order.
    void addMicrophone(const int16_t* interleaved, int frames);
    int queuedMicrophoneFrames() const;

    // Any thread: frames of console sound have reached the encode thread, to be mixed later.
    void consoleQueued(int frames);
    // Encode thread: console (interleaved 16-bit stereo, frames long) at gain, mixed with the
    // next frames of the microphone into out (interleaved floats, frames * 2).
    void mix(const int16_t* console, int frames, float gain, float* out);
    // Encode thread: frames of queued console sound the file leaves out (from before its time
    // 0, or overlapping what is written): the microphone's frames of that time go with them.
    void skip(int frames);

private:
    mutable std::mutex m_lock;
    std::vector<int16_t> m_queue; // interleaved stereo microphone frames not yet mixed
    std::atomic<bool> m_open{false};
    std::atomic<float> m_volume{1.0f};
    bool m_everOpen = false;      // under m_lock
    bool m_delivered = false;     // under m_lock: the open microphone has delivered sound
    int m_starvedFrames = 0;      // under m_lock: console frames mixed since the last microphone frame
    int64_t m_consoleWaiting = 0; // under m_lock: console frames queued and not yet mixed or skipped
    double m_scaleNorm = 1.0;     // encode thread: the divisor of each input, as amix keeps it
};
