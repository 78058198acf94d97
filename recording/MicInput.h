// The system's default audio input, opened for a recording's microphone: samples arrive on the
// input's own thread and are taken on the main thread. Main thread only; MicRecorder owns one
// while it records. One implementation per platform (recording/platform/<os>/).
#pragma once

#include "capture/FFmpegUtil.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class MicInput : public QObject {
    Q_OBJECT
public:
    struct Format {
        int rate = 0;
        int channels = 0;
        AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    };

    // The default input asking for the given format (the input may deliver another one:
    // format() says which); null, after logging why, when there is none or it cannot be opened.
    static std::unique_ptr<MicInput> openDefault(const Format& wanted);
    // Closing waits for the input's own thread: no sample and no signal comes after it.
    ~MicInput() override = default;

    virtual Format format() const = 0;
    virtual QString deviceName() const = 0;
    // Appends every byte (whole interleaved frames) that arrived since the last call.
    virtual void takeAvailable(std::vector<uint8_t>& out) = 0;

signals:
    // Samples are waiting (at most one signal queued at a time).
    void readyRead();
    // The input stopped for good (the device went away or the sound server ended).
    void failed();
};
