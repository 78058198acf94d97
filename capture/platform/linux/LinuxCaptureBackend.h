// The Linux back end: V4L2 for the picture, ALSA (or PulseAudio when ALSA lists no capture
// device) for the sound, joined into one input with a reader thread per device that queues
// its packets for the capture thread. The listing helpers are pure functions so that they can be checked on recorded text.
#pragma once

#include "capture/CaptureBackend.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <memory>

namespace linuxcapture {

// One listing line per V4L2 node that can capture pictures: "<card> (<path>)"; an empty text
// for metadata-only and output nodes. caps are the node's device capabilities.
QString v4l2DeviceLine(const QString& card, const QString& path, uint32_t caps);

// Lines for the ALSA capture devices, from the texts of /proc/asound/cards and
// /proc/asound/pcm: "<card name>: <pcm name> (hw:CARD=<id>,DEV=<n>)".
QStringList alsaCaptureLines(const QString& cardsText, const QString& pcmText);

// What a listing line opens: the text in the last brackets at its end, or empty.
QString openTarget(const QString& line);

// Packets waiting for the capture thread from which the reader drops a new picture: a capture
// thread that decodes slower than the device sends (a slow machine at 1080p) gets the newest
// pictures, and the sound always has room.
constexpr size_t kPictureBacklog = 8;

// One device as FFmpeg opens it: input format, name and options.
struct SourceSpec {
    QString format;
    QString name;
    QVector<QPair<QByteArray, QByteArray>> options;
};

// Opens the two devices and joins them into one input: a reader thread per device, sound cut
// into 50 ms packets, both on one clock. A read failing on either (the device is gone) makes
// the joined input's reads fail. A sound device that cannot be opened leaves the picture
// alone in the input.
int openJoinedInput(const SourceSpec& video, const SourceSpec& audio, std::unique_ptr<CaptureInput>& input);

// The sound server's outputs, through FFmpeg's PulseAudio output: -1 when no server answers.
int pulseSinkCount();

} // namespace linuxcapture
