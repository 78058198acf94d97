// The default input through Qt Multimedia's QAudioInput (the system's own audio service
// behind it), read on the main thread as it notifies.
#include "recording/MicInput.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QDebug>

#include <algorithm>

namespace {

// Opens the system's default microphone and hands out its raw PCM bytes on request.
// MicInput::openDefault() returns the object only when open() succeeded, so a caller gets a
// started input or null. open() settles on a format the device supports, maps it here to an FFmpeg
// sample format and starts the stream; readyRead then tells that takeAvailable() has something to
// drain. A layout without a mapping, such as 24-bit integers, gives AV_SAMPLE_FMT_NONE and makes
// open() fail.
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

class QtMicInput final : public MicInput {
public:
    ~QtMicInput() override
    {
        if (m_input) {
            // Signals are cut before stop(), whose state change would otherwise reach a handler of
            // an object already being destroyed.
            m_input->disconnect(this);
            m_input->stop();
        }
    }

    bool open(const Format& wanted)
    {
        const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
        if (device.isNull()) {
            qDebug("MicInput: no audio input");
            return false;
        }
        QAudioFormat asked;
        asked.setSampleRate(wanted.rate);
        asked.setChannelCount(wanted.channels);
        asked.setSampleSize(16);
        asked.setSampleType(QAudioFormat::SignedInt);
        asked.setByteOrder(QAudioFormat::LittleEndian);
        asked.setCodec(QStringLiteral("audio/pcm"));
        // The nearest format may differ from the request in rate, channels or sample type, so
        // m_format is filled from f, and callers must read format() instead of assuming they got
        // what they asked for.
        const QAudioFormat f = device.isFormatSupported(asked) ? asked : device.nearestFormat(asked);
        m_format.rate = f.sampleRate();
        m_format.channels = f.channelCount();
        // FFmpeg's sample formats use the machine's own byte order, little-endian here, so
        // big-endian data counts as unusable.
        m_format.sampleFormat = f.byteOrder() == QAudioFormat::LittleEndian ? sampleFormatOf(f) : AV_SAMPLE_FMT_NONE;
        if (m_format.sampleFormat == AV_SAMPLE_FMT_NONE || m_format.channels < 1 || m_format.rate <= 0) {
            qDebug("MicInput: the input offers no usable format (%d Hz, %d channels, %d bits)", f.sampleRate(),
                   f.channelCount(), f.sampleSize());
            return false;
        }
        m_deviceName = device.deviceName();
        m_input.reset(new QAudioInput(device, f));
        m_input->setVolume(1.0); // the volume is applied in the mix, where it acts at once
        // The duration is in microseconds: 200 ms, which at 48000 Hz stereo 16-bit is 38400 bytes.
        // It has to be set before start().
        m_input->setBufferSize(f.bytesForDuration(200000));
        m_input->setNotifyInterval(20);
        connect(m_input.get(), &QAudioInput::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_input->error() != QAudio::NoError)
                emit failed();
        });
        m_device = m_input->start();
        if (!m_device || m_input->error() != QAudio::NoError) {
            qDebug("MicInput: the input could not be opened (error %d)", int(m_input->error()));
            return false;
        }
        connect(m_device, &QIODevice::readyRead, this, &MicInput::readyRead);
        return true;
    }

    Format format() const override { return m_format; }
    QString deviceName() const override { return m_deviceName; }

    void takeAvailable(std::vector<uint8_t>& out) override
    {
        if (!m_device)
            return;
        // Some back ends report nothing in bytesAvailable(): read what the input holds, at most
        // its whole buffer.
        const qint64 room = std::max<qint64>(m_input->bufferSize(), std::max<qint64>(m_device->bytesAvailable(), 65536));
        const size_t at = out.size();
        // Grows out by the most one read may return, then cuts it back to what arrived, keeping
        // the earlier bytes. If 1000 bytes are read, out grows by at least 65536 and ends 1000
        // longer; a read error's -1 counts as 0.
        out.resize(at + size_t(room));
        const qint64 got = m_device->read(reinterpret_cast<char*>(out.data() + at), room);
        out.resize(at + size_t(std::max<qint64>(got, 0)));
    }

private:
    std::unique_ptr<QAudioInput> m_input;
    QIODevice* m_device = nullptr; // owned by m_input
    Format m_format;
    QString m_deviceName;
};

} // namespace

std::unique_ptr<MicInput> MicInput::openDefault(const Format& wanted)
{
    auto input = std::make_unique<QtMicInput>();
    if (!input->open(wanted))
        return nullptr;
    return input;
}
