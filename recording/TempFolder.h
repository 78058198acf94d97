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
// noted, see RecordingRecovery.h) are recovered first. The encode thread calls it before it
// notes its own name and opens temp.mp4.
void removeRecordingLeftovers();
