// Microphone recorder: records the default audio input into a WAV file (temp.wav) while a
// recording runs, through Qt Multimedia's QAudioRecorder. Main thread only; created once and
// owned by the main window; it owns its recorder while one exists.
#pragma once

#include <QString>

class QAudioRecorder;

class MicRecorder {
public:
    MicRecorder() = default;
    ~MicRecorder();
    MicRecorder(const MicRecorder&) = delete;
    MicRecorder& operator=(const MicRecorder&) = delete;

    void setOutputPath(const QString& path);
    QString outputPath() const { return m_outputPath; }

    // Starts recording into the output path; without any audio input nothing is recorded and
    // no file is created. Whatever stood under the path before is removed first.
    void start();
    // Stops and finalizes the file (waits up to a few seconds for the recorder to close it).
    void stop();
    // 0.0 silence .. 1.0 full level; applied at once while recording, kept for the next start.
    void setVolume(float volume);
    float volume() const { return m_volume; }

    bool isRecording() const { return m_recorder != nullptr; }
    // Milliseconds recorded so far (0 when not recording).
    qint64 durationMs() const;
    QAudioRecorder* recorder() const { return m_recorder; }

private:
    QString m_outputPath;
    QAudioRecorder* m_recorder = nullptr;
    float m_volume = 1.0f;
};
