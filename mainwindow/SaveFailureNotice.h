// Telling the user that a save failed, in the style of the window's other warnings. Main
// thread. The message is posted to the event loop, so that the click that failed returns first.
#pragma once

#include <QString>

class QObject;
class QWidget;

namespace SaveFailureNotice {

// The snapshot meant for path was not saved; context ends the pending message with itself.
void snapshotNotSaved(const QString& path, QObject* context);
// The text of that message, in the user's language.
QString snapshotText(const QString& path);
// The recording meant for path could not be written there and waits, kept, for the next start.
// failure: the FFmpeg code of the refused write (0 when unknown); a full disk is told as one
// (also, when the code is unknown, a folder that exists but has no room left).
QString recordingKeptText(const QString& path, int failure = 0);
// Whether failure, or the state of folder when it is 0, means a full disk.
bool isDiskFull(int failure, const QString& folder);

// The first settings file that refuses a write is told once, in a message over window.
void watchSettingsWrites(QWidget* window);
// That message's text.
QString settingsNotWrittenText(const QString& file);

} // namespace SaveFailureNotice
