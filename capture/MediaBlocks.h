// What the capture thread hands out: one picture (planar YUV 4:2:0) and one 50 ms sound block
// (16-bit stereo, 44.1 kHz), each shared by reference. Immutable once handed out; any thread may
// hold one as long as it needs, and its storage goes back to the capture thread's pool only when
// the last holder lets go, so no holder ever sees it change.
#pragma once

#include "capture/MediaSizes.h"

#include <QMetaType>

#include <cstdint>
#include <memory>

struct Picture {
    int width = 0;
    int height = 0;
    int number = 0;              // the picture count since the last counter reset, from 1
    int ptsMs = 0;               // the device's time stamp, milliseconds
    int64_t readInstantNs = 0;   // steady clock: when its packet came out of the device read
    // Steady clock: when it was captured, the device's time stamp carried onto the steady clock
    // (0 when the device gives none). Unlike the read instant it does not grow with a backlog
    // of packets waiting for the capture thread, so it lines up with the sound blocks' stamps.
    int64_t captureInstantNs = 0;
    // Y (width x height), then U and V ((width / 2) x (height / 2) each), contiguous.
    uint8_t* data = nullptr;

    const uint8_t* y() const { return data; }
    const uint8_t* u() const { return data + static_cast<size_t>(width) * height; }
    const uint8_t* v() const { return u() + static_cast<size_t>(width / 2) * (height / 2); }
    size_t sizeBytes() const { return media::pictureBytes(width, height); }
};

struct SoundBlock {
    static constexpr int kFrames = media::kSoundBlockFrames; // 50 ms at 44100 Hz
    static constexpr int kBytes = media::kSoundBlockBytes;   // stereo, 16-bit: 8820
    int number = 0;              // the block count since the last counter reset, from 1
    int64_t captureInstantNs = 0; // steady clock: when its first sample was captured
    bool silent = false;         // silence made up in place of sound (no sound device, or a packet that did not decode)
    int16_t samples[kFrames * 2] = {};                    // interleaved left, right
};

using PictureRef = std::shared_ptr<const Picture>;
using SoundBlockRef = std::shared_ptr<const SoundBlock>;

Q_DECLARE_METATYPE(PictureRef)
Q_DECLARE_METATYPE(SoundBlockRef)
