/*
 * Turns the writer's and the finish's result codes into the words used in log lines, one overload
 * for each enumeration. Both work alike: a switch returns the text of a known value, and anything
 * else falls through to a text carrying its number.
 */
#include "recording/RecordingErrors.h"

QString toString(WriterError error)
{
    // Without a default label the compiler can warn when a new enumerator has no text here.
    switch (error) {
    case WriterError::None: return QStringLiteral("no error");
    case WriterError::NoEncoder: return QStringLiteral("no encoder or stream");
    case WriterError::EncoderOpenFailed: return QStringLiteral("the encoder did not open");
    case WriterError::OutOfMemory: return QStringLiteral("out of memory");
    case WriterError::FileNotOpened: return QStringLiteral("the file could not be opened");
    case WriterError::NotOpen: return QStringLiteral("the writer is not open");
    case WriterError::TimeAlreadyWritten: return QStringLiteral("that time is already written");
    case WriterError::EncodeFailed: return QStringLiteral("the encoder refused the frame");
    case WriterError::DiskRefused: return QStringLiteral("the disk takes no more");
    case WriterError::PerformanceTooLow: return QStringLiteral("the encoder cannot keep up");
    }
    // Reached only by a value outside the enumeration, such as a cast from 42, which gives
    // "unknown writer error 42".
    return QStringLiteral("unknown writer error %1").arg(int(error));
}

QString toString(FinishError error)
{
    switch (error) {
    case FinishError::None: return QStringLiteral("the file is made");
    // A Mp4Finisher::Result starts with this value and keeps it until the copy returns.
    case FinishError::Pending: return QStringLiteral("not finished yet");
    case FinishError::NothingRecorded: return QStringLiteral("nothing was recorded");
    case FinishError::CopyFailed: return QStringLiteral("the copy failed");
    case FinishError::OutOfMemory: return QStringLiteral("out of memory");
    }
    return QStringLiteral("unknown finish error %1").arg(int(error));
}
