#include "gallery/ThumbnailError.h"

namespace thumbnails {

QString toString(ThumbnailError error)
{
    switch (error) {
    case ThumbnailError::None: return QStringLiteral("none");
    case ThumbnailError::FileMissing: return QStringLiteral("the file does not exist");
    case ThumbnailError::CannotOpen: return QStringLiteral("the file or its video cannot be opened");
    case ThumbnailError::NoPixelFormat: return QStringLiteral("the decoder reports no pixel format");
    case ThumbnailError::DecoderFailed: return QStringLiteral("the decoder failed before");
    case ThumbnailError::SeekFailed: return QStringLiteral("the seek failed");
    }
    return QStringLiteral("unknown thumbnail error %1").arg(int(error));
}

QString toString(ThumbnailRequest request)
{
    switch (request) {
    case ThumbnailRequest::Accepted: return QStringLiteral("accepted");
    case ThumbnailRequest::AlreadyMade: return QStringLiteral("already made");
    case ThumbnailRequest::NoLoader: return QStringLiteral("no loader");
    }
    return QStringLiteral("unknown thumbnail request result %1").arg(int(request));
}

} // namespace thumbnails
