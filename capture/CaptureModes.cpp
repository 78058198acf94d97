/*
 * Holds the mode table and turns a size and rate into the option strings an input is opened with.
 */
#include "capture/CaptureModes.h"

#include "capture/DoubledTimeline.h"

namespace {
const CaptureMode kModes[kCaptureModeCount] = {
    {0, 1920, 1080, 60},
    {1, 1920, 1080, 30},
    {2, 1280, 720, 60},
};
}

const CaptureMode& captureMode(int index)
{
    // An index such as -1 or 3 becomes 1, so the returned reference is within the table.
    if (index < 0 || index >= kCaptureModeCount)
        index = kDefaultCaptureMode;
    return kModes[index];
}

CaptureInputOptions captureInputOptions(int width, int height, int fps)
{
    CaptureInputOptions o;
    o.videoSize = QString::number(width) + QLatin1Char('x') + QString::number(height);
    o.frameRate = QString::number(fps);
    o.doubledRate = false;
    if (DoubledTimeline::doubles(width, height, fps)) {
        o.frameRate = QStringLiteral("30");
        o.doubledRate = true;
    }
    return o;
}
