#include "recording/MicRecorder.h"

#include "recording/SoundMixer.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QDebug>

#include <algorithm>

namespace {

AVSampleFormat sampleFormatOf(const QAudioFormat& f)
{
    if (f.sampleType() == QAudioFormat::Float && f.sampleSize() == 32)
        return AV_SAMPLE_FMT_FLT;
    if (f.sampleType() == QAudioFormat::SignedInt && f.sampleSize() == 16)
        return AV_SAMPLE_FMT_S16;
    if (f.sampleType() == QAudioFormat::SignedInt && f.sampleSize() == 32)
        return AV_SAMPLE_FMT_S32;
    if (f.sampleType() == QAudioFormat::UnSignedInt && f.sampleSize() == 8)
        return AV_SAMPLE_FMT_U8;
    return AV_SAMPLE_FMT_NONE;
}

} // namespace

MicRecorder::~MicRecorder() { closeInput("destroyed"); }

void MicRecorder::setMixer(std::shared_ptr<SoundMixer> mixer) { m_mixer = std::move(mixer); }

void MicRecorder::start()
{
    closeInput("restarted");
    m_framesDelivered = 0;
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
    if (device.isNull() || !m_mixer) {
        qDebug("MicRecorder: no audio input, the console sound is recorded alone");
        return;
    }
    QAudioFormat wanted;
    wanted.setSampleRate(SoundMixer::kRate);
    wanted.setChannelCount(2);
    wanted.setSampleSize(16);
    wanted.setSampleType(QAudioFormat::SignedInt);
    wanted.setByteOrder(QAudioFormat::LittleEndian);
    wanted.setCodec(QStringLiteral("audio/pcm"));
    m_format = device.isFormatSupported(wanted) ? wanted : device.nearestFormat(wanted);

    const AVSampleFormat sampleFormat = sampleFormatOf(m_format);
    if (sampleFormat == AV_SAMPLE_FMT_NONE || m_format.channelCount() < 1 || m_format.sampleRate() <= 0 ||
        m_format.byteOrder() != QAudioFormat::LittleEndian) {
        qDebug("MicRecorder: the input offers no usable format (%d Hz, %d channels, %d bits); "
               "the console sound is recorded alone",
               m_format.sampleRate(), m_format.channelCount(), m_format.sampleSize());
        return;
    }
    // Another rate or channel count: resampled the way FFmpeg converts any input.
    if (!m_convert.open(m_format.sampleRate(), m_format.channelCount(), sampleFormat))
        return;
    if (m_format != wanted)
        qDebug("MicRecorder: converting %d Hz, %d channels to 44100 Hz stereo", m_format.sampleRate(),
               m_format.channelCount());

    m_input = new QAudioInput(device, m_format, this);
    m_input->setVolume(1.0); // the volume is applied in the mix, where it acts at once
    m_input->setBufferSize(m_format.bytesForDuration(200000));
    m_input->setNotifyInterval(20);
    connect(m_input, &QAudioInput::stateChanged, this, [this](QAudio::State state) {
        if (m_input && state == QAudio::StoppedState && m_input->error() != QAudio::NoError)
            closeInput("the input failed");
    });
    m_device = m_input->start();
    if (!m_device || m_input->error() != QAudio::NoError) {
        closeInput("the input could not be opened");
        return;
    }
    connect(m_device, &QIODevice::readyRead, this, &MicRecorder::readAvailable);
    m_mixer->setMicrophoneVolume(m_volume);
    m_mixer->setMicrophoneOpen(true);
    qDebug() << "MicRecorder: recording" << device.deviceName();
}

void MicRecorder::readAvailable()
{
    if (!m_device || !m_mixer)
        return;
    // Some back ends report nothing in bytesAvailable(): read what the input holds, at most
    // its whole buffer.
    const qint64 room = std::max<qint64>(m_input ? m_input->bufferSize() : 0,
                                         std::max<qint64>(m_device->bytesAvailable(), 65536));
    m_bytes.resize(size_t(room));
    const qint64 got = m_device->read(reinterpret_cast<char*>(m_bytes.data()), room);
    if (got <= 0)
        return;
    const int frames = int(got / m_convert.bytesPerFrame());
    const int done = m_convert.convert(m_bytes.data(), frames, m_converted);
    if (done <= 0)
        return;
    m_mixer->addMicrophone(m_converted.data(), done);
    m_framesDelivered += done;
}

void MicRecorder::closeInput(const char* why)
{
    if (m_input) {
        qDebug("MicRecorder: microphone closed (%s)", why);
        QAudioInput* input = m_input;
        m_input = nullptr;
        if (m_device)
            readAvailable(); // what was captured before the stop belongs to the recording
        m_device = nullptr;
        input->disconnect(this);
        input->stop();
        input->deleteLater();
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
