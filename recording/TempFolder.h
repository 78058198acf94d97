// The private per-user folder that holds a recording's temporary files (temp.mp4, temp.aac,
// temp.wav, temp.mix.aac), and the helpers that keep planted links out of them. Any thread;
// the files belong to the recording that writes them (the encode thread, the microphone
// recorder) and, after an interruption, to the recovery (RecordingRecovery.h).
#pragma once

#include <QString>
#include <QStringList>

// Where the temporary files go: the first place of the user's private data folder
// (<data>/recording-temp), the runtime folder ($XDG_RUNTIME_DIR/<app>-recording-temp) and the
// system's temporary folder (<tmp>/<app>-<uid>-recording-temp) that can be made ours alone
// (0700) and takes a file. The same conditions give the same place, so a later start finds
// what an interrupted recording left there.
struct TempFolderChoice {
    QString folder;   // the place chosen; the data folder's when none takes a file
    bool usable = false;
    bool fallback = false; // not the data folder's place
    QString refusal;  // why the data folder's place refused (when fallback or !usable)
};
TempFolderChoice chooseRecordingTempFolder();

// chooseRecordingTempFolder().folder. A symbolic link or a foreign entry under the folder's
// name is never used: it is replaced by a fresh folder.
QString recordingTempFolder();

// The four fixed temporary names inside recordingTempFolder(), in the order
// temp.mp4, temp.aac, temp.wav, temp.mix.aac.
QString recordingTempPath(const char* fileName);
QStringList recordingTempFiles();

// Removes whatever stands under the name (a file, or a link without touching its target) so
// that the next writer creates a fresh file. True when nothing is left under the name.
bool clearTempName(const QString& path);
