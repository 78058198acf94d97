// The bad-input harnesses: each feeds one byte string to a piece of the application that reads
// outside data, and checks what that code promises about its result. Shared by the libFuzzer
// executables and the replay tests. One thread; each harness cleans up what it writes.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Silences FFmpeg's and Qt's log output (fuzzers run millions of inputs) when quiet, and makes
// the private folder the harnesses write their files into. Needs a QCoreApplication. Idempotent.
void setUp(bool quiet);

// An empty text when the input was handled as promised, else what went wrong. A crash or a
// sanitizer report is a failure too, of course, but one the caller does not see returned.
using Harness = QString (*)(const uint8_t* data, size_t size);

// The bytes as a video file in the export folder: the gallery's thumbnail of it, and the
// video decoder stepped frame by frame and sought.
QString videoThumbnail(const uint8_t* data, size_t size);
// The bytes as a photo file in the export folder: the gallery's thumbnail of it.
QString photoThumbnail(const uint8_t* data, size_t size);
// The bytes as the device listing's text: each line through FFmpeg's log into the listing
// capture and the choice rules; the text as /proc/asound/cards and pcm for the ALSA lines
// (split at the first NUL byte, else both the whole text); every line's open target.
QString deviceListing(const uint8_t* data, size_t size);
// The bytes as the settings' INI files (general store, then the hotkey store after the first
// NUL byte; without one both get the whole text): export folder and hotkeys as read at start.
QString settingsValues(const uint8_t* data, size_t size);
// The bytes as one MJPEG packet from the dongle: the capture thread's picture decoder at the
// size the JPEG declares (small enough) and at another, each picture written out twice.
QString mjpegDecode(const uint8_t* data, size_t size);

struct Target {
    const char* name;  // also the folder name of its seeds and regressions
    Harness run;
};
// Every harness by name; null when there is none of that name.
const Target* findTarget(const QString& name);
QStringList targetNames();

// Seeds made by code for a target: small valid files of each kind the harness reads, so the
// fuzzer starts from inputs that get deep. Text targets have committed seeds instead; for
// them the list is empty.
QList<QByteArray> generatedSeeds(const QString& target);

// A raw H.264 stream of one picture of size `first` followed by three of size `rest`, each
// picture a flat colour of hue 70 * (its index within its own part) with a white bar at
// x = 3 * that index; empty if it cannot be made.
QByteArray sizeChangingVideo(QSize first, QSize rest);

// Deterministic damage for replaying without a fuzzer: cuts and flipped bytes of the input.
QList<QByteArray> mutants(const QByteArray& input, int count, quint32 seed);

} // namespace fuzz
