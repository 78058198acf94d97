// A replay window written as a regular MP4, the format of a recording's final file (H.264 and
// AAC, the encoder's own packets, no re-encoding): into a temporary file of the private folder,
// then moved into the export folder under a recording's kind of name, so that the export folder
// never holds half a clip. Blocking, on the caller's thread (the replay saver's worker); it
// only reads the window's packets, which it shares with the ring.
#pragma once

#include "capture/FFmpegUtil.h"
#include "recording/replay/ReplayRing.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

// The encoder's two streams as a clip's file needs them: their parameters (with the H.264 and
// AAC headers) and the time bases of their packets. Immutable once made; shared by reference.
struct ReplayStreams {
    ff::CodecParametersPtr video;
    AVRational videoTimeBase{1, 30};
    AVRational frameRate{30, 1};
    ff::CodecParametersPtr audio;
    AVRational audioTimeBase{1, 44100};

    // Copies of the encoders' parameters; null when either is missing or a copy fails.
    static std::shared_ptr<const ReplayStreams> fromEncoders(const AVCodecContext* video,
                                                             const AVCodecContext* audio);
};
using ReplayStreamsRef = std::shared_ptr<const ReplayStreams>;

// The enumerators live in a namespace of their own, so that toString below, which is global,
// never takes over from QTest::toString where a test compares them.
namespace replay {
enum class ClipError {
    None,
    Empty,    // the window holds no picture: nothing was written
    TempFile, // the private folder's file could not be written (failed call's code given)
    Move,     // the finished clip could not be put into the export folder
};
} // namespace replay
using replay::ClipError;
QString toString(ClipError error);

namespace ReplayClip {

using Error = ClipError;

struct Result {
    Error error = Error::None;
    int code = 0;          // the FFmpeg (AVERROR) code of the failed step
    QString path;          // where the clip is (or was meant to go)
    int64_t durationUs = 0; // from its first picture to its last picture's end
    bool ok() const { return error == Error::None; }
};

// The window as a regular MP4 at path, its times from 0 at its first keyframe. Whatever a
// failure left at path is removed.
Result writeMp4(const ReplayRing::Window& window, const ReplayStreams& streams, const QString& path);

// A finished file moved to finalPath without replacing anything there: renamed on the same
// file system, otherwise copied under a hidden name and linked into place. The temporary file
// is gone afterwards either way.
Result moveIntoPlace(const QString& tempPath, const QString& finalPath);

// The first name of pressedAt in folder by the recordings' rule (mainwindow/SaveNames.h), not
// one of taken (the file of a recording still running has no file yet, but keeps its name).
QString clipPath(const QString& folder, const QDateTime& pressedAt, const QStringList& taken);

// The whole save: the window into the private folder's temporary file, its bytes synced to the
// disk, then into folder under clipPath() (and the folder's entry synced).
Result save(const ReplayRing::Window& window, const ReplayStreams& streams, const QString& folder,
            const QDateTime& pressedAt, const QStringList& taken);

} // namespace ReplayClip
