// The picture and sound sizes every stage of the pipeline agrees on: the capture thread makes
// them, the view, the speaker and the recording take them as they come. Constants only.
#pragma once

#include <cstddef>

namespace media {

// Pictures: planar YUV 4:2:0 packed with alignment 1, Y (width x height), then U and V
// ((width / 2) x (height / 2) each).
constexpr size_t pictureBytes(int width, int height)
{
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 3 / 2;
}

constexpr int kFullWidth = 1920;
constexpr int kFullHeight = 1080;
constexpr int kHdWidth = 1280;
constexpr int kHdHeight = 720;
constexpr size_t kFullPictureBytes = pictureBytes(kFullWidth, kFullHeight); // 3110400
constexpr size_t kHdPictureBytes = pictureBytes(kHdWidth, kHdHeight);       // 1382400

constexpr bool isFullPicture(int width, int height) { return width == kFullWidth && height == kFullHeight; }
constexpr bool isHdPicture(int width, int height) { return width == kHdWidth && height == kHdHeight; }

// Sound: interleaved signed 16-bit stereo at 44100 Hz, cut into blocks of 50 ms.
constexpr int kSoundRate = 44100;
constexpr int kSoundChannels = 2;
constexpr int kSoundFrameBytes = kSoundChannels * 2;                       // one sample frame
constexpr int kSoundBlockMs = 50;
constexpr int kSoundBlockFrames = kSoundRate * kSoundBlockMs / 1000;       // 2205
constexpr int kSoundBlockBytes = kSoundBlockFrames * kSoundFrameBytes;     // 8820
// The recording writer's console sound groups: ten blocks, half a second.
constexpr int kSoundGroupBlocks = 10;
constexpr int kSoundGroupBytes = kSoundGroupBlocks * kSoundBlockBytes;     // 88200

static_assert(kFullPictureBytes == 3110400 && kHdPictureBytes == 1382400, "picture sizes");
static_assert(kSoundBlockFrames == 2205 && kSoundBlockBytes == 8820 && kSoundGroupBytes == 88200,
              "sound sizes");

} // namespace media
