// Which physical device a Linux listing line belongs to, read from sysfs, so that the picture
// node and the sound card of one USB dongle are paired. Pure reads of files; any thread.
#pragma once

#include "capture/CaptureBackend.h"

#include <QString>

namespace linuxcapture {

// What the open target of a listing line is ("/dev/videoN" a picture node, "hw:CARD=<id>,..."
// or "pulse:..." a sound device) and the device it hangs off in the sysfs tree at sysRoot
// ("/sys" on a running system): the USB device above the node's USB interface, or the node's
// own device when it is not on USB. physicalDevice is empty when sysfs does not know it.
DeviceLineInfo describeTarget(const QString& sysRoot, const QString& target);

} // namespace linuxcapture
