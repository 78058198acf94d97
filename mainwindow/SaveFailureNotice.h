// Telling the user that a save failed, in the style of the window's other warnings. Main
// thread. The message is posted to the event loop, so that the click that failed returns first.
#pragma once

#include <QString>

class QObject;

namespace SaveFailureNotice {

// The snapshot meant for path was not saved; context ends the pending message with itself.
void snapshotNotSaved(const QString& path, QObject* context);
// The text of that message, in the user's language.
QString snapshotText(const QString& path);
// The recording meant for path could not be written there and waits, kept, for the next start:
// the full-disk text when the folder's disk has no room for it, else the folder's.
QString recordingKeptText(const QString& path);
QString recordingKeptOnFullDiskText(const QString& path);

} // namespace SaveFailureNotice
