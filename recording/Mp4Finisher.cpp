/*
 * Runs the copy into the regular MP4, times it, and clears away a partial output when the copy
 * fails.
 */
#include "recording/Mp4Finisher.h"

#include "recording/RecordingLog.h"
#include "recording/ffmpegAVMuxer.h"

#include <QElapsedTimer>
#include <QFile>

namespace Mp4Finisher {

Result finish(const QString& tempPath, const QString& finalPath)
{
    QElapsedTimer timer;
    timer.start();
    Result result;
    // FFmpeg takes UTF-8 file names on every platform.
    result.error = ffmpegAVMuxer::copyToRegularMp4(tempPath.toUtf8().constData(),
                                                   finalPath.toUtf8().constData(), &result.failureCode);
    // Taken before the error check, so a failed copy reports its duration too.
    result.finishMs = int(timer.elapsed());
    if (result.error != FinishError::None) {
        qCDebug(lcRecording, "Mp4Finisher: making %s failed: %s, %s (%d)", qPrintable(finalPath),
                qPrintable(toString(result.error)), qPrintable(ff::errorText(result.failureCode)),
                result.failureCode);
        // A half-written file must not pass for a finished recording; tempPath is left untouched,
        // so the copy can be tried again.
        QFile::remove(finalPath);
    }
    return result;
}

} // namespace Mp4Finisher
