// Microphone recorder: captures the default audio input live while a recording runs
// (MicInput, the platform's input), converts it to 16-bit stereo 44100 Hz and hands it to the
// recording's SoundMixer, which the encode thread mixes into the sound. Main thread only;
// created once and owned by the recording session; it owns its input while one exists and shares
// the mixer with the encode thread.
#pragma once

#include "capture/MediaSizes.h"
#include "recording/MicConverter.h"
#include "recording/MicInput.h"

#include <QObject>

#include <memory>
#include <vector>

class SoundMixer;

class MicRecorder : public QObject {
    Q_OBJECT
public:
    MicRecorder() = default;
    ~MicRecorder() override;
    MicRecorder(const MicRecorder&) = delete;
    MicRecorder& operator=(const MicRecorder&) = delete;

    // The recording the next start() feeds.
    void setMixer(std::shared_ptr<SoundMixer> mixer);

    // Opens the default audio input and feeds the mixer; without any audio input nothing is
    // captured and the recording's sound is the console's alone.
    void start();
    // Closes the input; the mixer lets the console sound go on alone.
    void stop();
    // 0.0 silence .. 1.0 full level; applied at once while recording, kept for the next start.
    void setVolume(float volume);
    float volume() const { return m_volume; }

    bool isRecording() const { return m_input != nullptr; }
    // Milliseconds of microphone sound handed to the mixer since the start.
    qint64 durationMs() const { return m_framesDelivered * 1000 / media::kSoundRate; }
    // The format the input delivers (valid while recording).
    MicInput::Format inputFormat() const { return m_format; }

private:
    void readAvailable();
    void closeInput(const char* why, bool fromInputSignal = false);

    std::shared_ptr<SoundMixer> m_mixer;
    std::unique_ptr<MicInput> m_input;
    MicInput::Format m_format;
    MicConverter m_convert;         // the input's format -> 16-bit stereo 44100 Hz
    std::vector<uint8_t> m_bytes;
    std::vector<int16_t> m_converted;
    float m_volume = 1.0f;
    qint64 m_framesDelivered = 0;
};
