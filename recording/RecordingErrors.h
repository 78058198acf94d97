// The recording's results as enumerators: the writer's (EncodeWriter) and the finish's (the
// copy of temp.mp4 into the final MP4, and the legacy recovery). toString gives the log's
// words. Pure values, any thread.
#pragma once

#include <QString>

// The enumerators live in a namespace of their own, so that toString below, which is global,
// never takes over from QTest::toString where a test compares them.
namespace recording {

enum class WriterError {
    None,
    NoEncoder,          // no encoder for a stream, or no room for the stream
    EncoderOpenFailed,  // the encoder refused its settings
    OutOfMemory,
    FileNotOpened,      // the file could not be made or its header not written
    NotOpen,            // a write into a writer that never opened or is closed
    TimeAlreadyWritten, // a picture for a time that is already in the file
    EncodeFailed,       // the encoder refused a frame
    DiskRefused,        // the file takes nothing more (writeFailure() has the code)
    PerformanceTooLow,  // the encoder cannot keep up (reported once per writer)
};

enum class FinishError {
    None,            // the final file is made
    Pending,         // the recording has not finished yet
    NothingRecorded, // nothing reached the temporary file: no file, nothing to recover
    CopyFailed,      // the copy into the final file failed; the FFmpeg code says why
    OutOfMemory,
};

} // namespace recording

using recording::FinishError;
using recording::WriterError;

QString toString(WriterError error);
QString toString(FinishError error);
