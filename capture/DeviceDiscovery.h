// Finding the dongle: one listing of the capture devices through the installed back end, and
// the rules that pick the video and the audio line from it. Main thread.
#pragma once

#include "capture/CaptureBackend.h"

#include <QString>
#include <QStringList>
#include <functional>

struct CaptureDeviceNames {
    QString video;   // "dummy" = not found
    QString audio;   // "dummy" = not found
};

// The choice rules on a listing's lines, case-sensitive: video takes the first line naming the
// product while none is chosen, and any later "USB Video" line; audio takes the last line naming
// the product (unless it is an "Alternative" line) or "USB Digital Audio".
// Where describe tells more of the lines: a sound line is never taken as the video nor a picture
// line as the audio; a sound line of the chosen video's physical device is the audio, whatever
// its name; and a sound line of another physical device that has a picture line (another
// dongle) is never taken.
CaptureDeviceNames chooseCaptureDevices(const QStringList& lines,
                                        const std::function<DeviceLineInfo(const QString&)>& describe = {});

// One listing through the installed back end and the choice rules; reports "device info" and
// writes the two names to the debug output.
CaptureDeviceNames listCaptureDevices();
