#include "recording/MicRecorder.h"

#include "recording/TempFolder.h"

#include <QAudioEncoderSettings>
#include <QAudioRecorder>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

namespace {
constexpr int kFinalizeTimeoutMs = 3000;
}

MicRecorder::~MicRecorder()
{
    if (m_recorder) {
        m_recorder->stop();
        delete m_recorder;
        m_recorder = nullptr;
    }
}

void MicRecorder::setOutputPath(const QString& path) { m_outputPath = path; }

void MicRecorder::start()
{
    if (m_recorder)
        m_recorder->deleteLater();
    m_recorder = new QAudioRecorder();
    if (m_recorder->audioInputs().isEmpty()) {
        qDebug("MicRecorder: no audio input, nothing is recorded");
        m_recorder->deleteLater();
        m_recorder = nullptr;
        return;
    }

    // Never append to a leftover or write through a link planted under the name.
    clearTempName(m_outputPath);

    // PCM in the platform's default container (a WAV file). Back ends name it differently:
    // "audio/pcm" with the default container on Windows, "audio/x-raw" in "audio/x-wav" with
    // GStreamer, which has no default container.
    QAudioEncoderSettings settings;
    QString container;
    settings.setCodec("audio/pcm");
    if (!m_recorder->supportedAudioCodecs().contains("audio/pcm") &&
        m_recorder->supportedAudioCodecs().contains("audio/x-raw") &&
        m_recorder->supportedContainers().contains("audio/x-wav")) {
        settings.setCodec("audio/x-raw");
        container = "audio/x-wav";
    }
    settings.setQuality(QMultimedia::HighQuality);
    m_recorder->setEncodingSettings(settings, QVideoEncoderSettings(), container);
    m_recorder->setOutputLocation(QUrl::fromLocalFile(m_outputPath));
    m_recorder->setVolume(m_volume);
    m_recorder->record();
}

void MicRecorder::stop()
{
    if (!m_recorder)
        return;
    QAudioRecorder* recorder = m_recorder;
    m_recorder = nullptr;
    recorder->stop();
    // The recorder finishes the file asynchronously; the encode thread mixes it right after
    // this call, so wait (bounded) until the recorder has let go of it.
    if (recorder->status() != QMediaRecorder::LoadedStatus &&
        recorder->status() != QMediaRecorder::UnloadedStatus &&
        recorder->status() != QMediaRecorder::UnavailableStatus) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(recorder, &QMediaRecorder::statusChanged, &loop,
                         [&loop](QMediaRecorder::Status status) {
                             if (status == QMediaRecorder::LoadedStatus ||
                                 status == QMediaRecorder::UnloadedStatus ||
                                 status == QMediaRecorder::UnavailableStatus)
                                 loop.quit();
                         });
        timeout.start(kFinalizeTimeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    recorder->deleteLater();
}

void MicRecorder::setVolume(float volume)
{
    m_volume = volume;
    if (m_recorder)
        m_recorder->setVolume(volume);
}

qint64 MicRecorder::durationMs() const { return m_recorder ? m_recorder->duration() : 0; }
