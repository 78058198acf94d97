// Putting a finished file in place for good: its bytes on the disk, then its name. Blocking,
// any thread; platform code in recording/platform/<os>/FileSync.cpp. Each returns 0 or the
// failure as an FFmpeg code (AVERROR(errno)).
#pragma once

#include <QString>

namespace FileSync {

// The file's data and size written through to the disk.
int syncFile(const QString& path);
// The folder's entries (a new or renamed name in it) written through to the disk.
int syncFolder(const QString& path);
// Renames from over to in one step: to names either its old file or the new one, never none.
int replace(const QString& from, const QString& to);

} // namespace FileSync
