#include "recording/MicRecorder.h"

#include "recording/RecordingLog.h"
#include "recording/SoundMixer.h"

MicRecorder::~MicRecorder() { closeInput("destroyed"); }

void MicRecorder::setMixer(std::shared_ptr<SoundMixer> mixer) { m_mixer = std::move(mixer); }

void MicRecorder::start()
{
    closeInput("restarted");
    m_framesDelivered = 0;
    if (!m_mixer)
        return;
    std::unique_ptr<MicInput> input = MicInput::openDefault({SoundMixer::kRate, 2, AV_SAMPLE_FMT_S16});
    if (!input) {
        qCDebug(lcRecording, "MicRecorder: no audio input, the console sound is recorded alone");
        return;
    }
    const MicInput::Format f = input->format();
    // Another rate or channel count: resampled the way FFmpeg converts any input.
    if (!m_convert.open(f.rate, f.channels, f.sampleFormat))
        return;
    if (f.rate != SoundMixer::kRate || f.channels != 2 || f.sampleFormat != AV_SAMPLE_FMT_S16)
        qCDebug(lcRecording, "MicRecorder: converting %d Hz, %d channels to 44100 Hz stereo", f.rate, f.channels);
    m_format = f;
    m_input = std::move(input);
    connect(m_input.get(), &MicInput::readyRead, this, &MicRecorder::readAvailable);
    connect(m_input.get(), &MicInput::failed, this, [this] { closeInput("the input failed", true); });
    m_mixer->setMicrophoneVolume(m_volume);
    m_mixer->setMicrophoneOpen(true);
    qCDebug(lcRecording, ) << "MicRecorder: recording" << m_input->deviceName();
}

void MicRecorder::readAvailable()
{
    if (!m_input || !m_mixer)
        return;
    m_bytes.clear();
    m_input->takeAvailable(m_bytes);
    const int frames = int(m_bytes.size() / size_t(m_convert.bytesPerFrame()));
    if (frames <= 0)
        return;
    const int done = m_convert.convert(m_bytes.data(), frames, m_converted);
    if (done <= 0)
        return;
    m_mixer->addMicrophone(m_converted.data(), done);
    m_framesDelivered += done;
}

void MicRecorder::closeInput(const char* why, bool fromInputSignal)
{
    if (m_input) {
        qCDebug(lcRecording, "MicRecorder: microphone closed (%s)", why);
        readAvailable(); // what was captured before the stop belongs to the recording
        // Destroyed after the member is cleared: a signal from the closing input finds none.
        std::unique_ptr<MicInput> input = std::move(m_input);
        input->disconnect(this);
        // Closed here, so that no input outlives the recording; from the input's own failure
        // signal once that signal has returned.
        if (fromInputSignal)
            input.release()->deleteLater();
    }
    // The console sound goes on alone.
    if (m_mixer)
        m_mixer->setMicrophoneOpen(false);
}

void MicRecorder::stop()
{
    closeInput("stopped");
    m_mixer.reset();
}

void MicRecorder::setVolume(float volume)
{
    m_volume = volume;
    if (m_mixer)
        m_mixer->setMicrophoneVolume(volume);
}
