// Recovery of a recording that was interrupted (crash, kill, power loss): the encode thread
// notes the recording's final name beside the temporaries when it starts, and the next
// start muxes what the temporaries hold into the export folder under that name. The main
// thread at application start, or the encode thread before a new recording; blocking.
#pragma once

#include <QString>
#include <QStringList>

// The small file beside the temporaries that keeps the running recording's final name
// (the output path without ".mp4", UTF-8, one line).
QString recordingNameFilePath();
// Notes outputBase as the running recording's name; false when it could not be written.
bool writeRecordingName(const QString& outputBase);
// The noted name, or a null string when there is none (or it is not a plain file).
QString readRecordingName();
void clearRecordingName();

struct RecoveryResult {
    bool attempted = false; // a name was noted, so a recording had been interrupted
    QString recoveredPath;  // the playable file made from the leftovers, or empty
    QStringList keptPieces; // leftovers moved out of the temporary folder unmuxed
};

// When a name is noted: copies the fragmented temp.mp4 (cut to its whole fragments) into a
// regular MP4 in the export folder under the noted name (a free variant of it when another
// file already stands there; when the interrupted stop had made the whole file already, that
// file is the result and nothing is written; a stop's hidden part file is removed); an
// earlier version's pieces are muxed instead (temp.mp4 with temp.aac, mixed with temp.wav when
// that is a readable WAV file). Then the leftovers and the name are removed. Leftovers that
// cannot be made into a file are moved beside the name instead of being deleted. Nothing
// noted: nothing is done.
RecoveryResult recoverInterruptedRecording();

// Deletes the leftovers of an earlier recording; those of an interrupted one (its name still
// noted) are recovered first. The encode thread calls it at the top of its run, before it
// notes its own name and opens temp.mp4.
void removeRecordingLeftovers();
