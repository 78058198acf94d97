// Finding the dongle: one listing of the capture devices through the installed back end, and
// the rules that pick the video and the audio line from it. Main thread.
#pragma once

#include <QString>
#include <QStringList>

struct CaptureDeviceNames {
    QString video;   // "dummy" = not found
    QString audio;   // "dummy" = not found
};

// The choice rules on a listing's lines, case-sensitive: video takes the first line naming the
// product while none is chosen, and any later "USB Video" line; audio takes the last line naming
// the product (unless it is an "Alternative" line) or "USB Digital Audio".
CaptureDeviceNames chooseCaptureDevices(const QStringList& lines);

// One listing through the installed back end and the choice rules; reports "device info" and
// writes the two names to the debug output.
CaptureDeviceNames listCaptureDevices();
