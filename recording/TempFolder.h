// The private per-user folder that holds a recording's temporary files (temp.mp4, temp.aac,
// temp.wav, temp.mix.aac), and the helpers that keep planted links out of them. Any thread.
#pragma once

#include <QString>
#include <QStringList>

// The folder, created with owner-only access (0700) on first use. A symbolic link or a
// foreign entry under the folder's name is never used: it is replaced by a fresh folder.
QString recordingTempFolder();

// The four fixed temporary names inside recordingTempFolder(), in the order
// temp.mp4, temp.aac, temp.wav, temp.mix.aac.
QString recordingTempPath(const char* fileName);
QStringList recordingTempFiles();

// Removes whatever stands under the name (a file, or a link without touching its target) so
// that the next writer creates a fresh file. True when nothing is left under the name.
bool clearTempName(const QString& path);

// Deletes the leftovers of an earlier recording; those of an interrupted one (its name still
// noted, see RecordingRecovery.h) are recovered first. The recording control calls it before it
// starts the microphone recorder: on Linux a file that is open for writing can be deleted, so
// the leftovers must be gone before the recorder opens temp.wav, not afterwards.
void removeRecordingLeftovers();
