// How a recording's H.264 encoder is chosen and set up: one class per encoder (x264 here; a
// hardware encoder would be one more subclass, chosen where the encode thread makes its
// setup). Immutable once made; made and used on the encode thread.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QString>
#include <QStringList>

class VideoEncoderSetup {
public:
    virtual ~VideoEncoderSetup() = default;
    // The FFmpeg encoder's name (avcodec_find_encoder_by_name).
    virtual const char* encoderName() const = 0;
    // Called with the recording's common settings already in c (size, rate, bit rate, GOP,
    // High profile, no B-frames): the encoder's own fields and open options.
    virtual void configure(AVCodecContext* c, AVDictionary** options) const = 0;
    virtual QString description() const = 0;
};

class X264Setup final : public VideoEncoderSetup {
public:
    // From the slowest the recording uses to the fastest. Faster than "superfast" x264 leaves
    // the High profile's tools out, so the file would change: that is where the performance
    // warning takes over.
    static QStringList presets();

    X264Setup(const QString& preset, int frameRate);
    const char* encoderName() const override { return "libx264"; }
    void configure(AVCodecContext* c, AVDictionary** options) const override;
    QString description() const override;
    QString preset() const { return m_preset; }

    // Frame threads for the mode, on the cores this process may use.
    static int frameThreads(int frameRate);
    // The preset a mode's next recording uses after one that encoded at sustainableFps with
    // this preset: the next faster one when this one left less than a fifth to spare (and there
    // is a faster one), else this one.
    static QString nextPreset(const QString& preset, double sustainableFps, int frameRate);

private:
    QString m_preset;
    int m_frameRate;
};
