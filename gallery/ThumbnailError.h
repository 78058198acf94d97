// Why a video could not be opened or positioned for its thumbnail, and what became of a
// thumbnail request. Plain values, any thread; toString gives the log's words.
#pragma once

#include <QString>

enum class ThumbnailError {
    None,          // done
    FileMissing,   // the file does not exist
    CannotOpen,    // it cannot be opened, holds no decodable video, or has an unusable size
    NoPixelFormat, // the decoder reports no pixel format (a damaged file)
    DecoderFailed, // the decoder failed earlier (or was never opened): nothing to position
    SeekFailed,    // the jump was refused
};

enum class ThumbnailRequest {
    Accepted,    // taken: queued (or already queued or being made), connected, cancelled
    AlreadyMade, // the record has its thumbnail: nothing queued
    NoLoader,    // no loader exists, or it was stopped (or no record was given)
};

// In a namespace of their own, out of reach of argument-dependent lookup: QtTest's
// toString(T) for its messages would otherwise meet these.
namespace thumbnails {
QString toString(ThumbnailError error);
QString toString(ThumbnailRequest request);
} // namespace thumbnails
