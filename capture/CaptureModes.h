// The three capture modes and how a mode becomes the capture input's options. Any thread.
#pragma once

#include <QString>

struct CaptureMode {
    int index;
    int width;
    int height;
    int fps;
};

// Index 0 = 1920x1080 at 60, 1 = 1920x1080 at 30 (the default), 2 = 1280x720 at 60;
// an index out of range gives the default mode.
const CaptureMode& captureMode(int index);
constexpr int kDefaultCaptureMode = 1;
constexpr int kCaptureModeCount = 3;

// What the device is asked for: "video_size" and "framerate", and whether the rate handed
// out is doubled. 1920x1080 at 60 asks for 30 and doubles, as the dongle only delivers 30 there.
struct CaptureInputOptions {
    QString videoSize;
    QString frameRate;
    bool doubledRate;
};
CaptureInputOptions captureInputOptions(int width, int height, int fps);
