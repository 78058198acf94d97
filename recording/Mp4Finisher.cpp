#include "recording/Mp4Finisher.h"

#include "recording/FileSync.h"
#include "recording/FragmentCopy.h"
#include "recording/Mp4FinisherTestHook.h"
#include "recording/RecordingLog.h"
#include "recording/ffmpegAVMuxer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cmath>

namespace {

std::atomic<Mp4FinisherTestHook::StepHook> g_stepHook{nullptr};

void step(const char* name)
{
    if (const Mp4FinisherTestHook::StepHook hook = g_stepHook.load())
        hook(name);
}

} // namespace

void Mp4FinisherTestHook::setStepHook(StepHook hook) { g_stepHook.store(hook); }

namespace Mp4Finisher {

QString partPath(const QString& finalPath)
{
    const QFileInfo info(finalPath);
    return info.absolutePath() + "/." + info.fileName() + ".part";
}

bool cutToWholeFragments(const QString& tempPath)
{
    QFile file(tempPath);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = file.size();
    const qint64 whole = FragmentCopy::wholeLength(file);
    if (whole >= size)
        return true;
    qCDebug(lcRecording, "Mp4Finisher: %s ends in a cut fragment: %lld of %lld bytes kept", qPrintable(tempPath),
            static_cast<long long>(whole), static_cast<long long>(size));
    return file.resize(whole);
}

Result finish(const QString& tempPath, const QString& finalPath)
{
    QElapsedTimer timer;
    timer.start();
    Result result;
    auto failed = [&](const char* call, int code) {
        qCDebug(lcRecording, "Mp4Finisher: making %s failed at %s: %s (%d)", qPrintable(finalPath), call,
                qPrintable(ff::errorText(code)), code);
        result.error = FinishError::CopyFailed;
        result.failureCode = code;
        result.finishMs = int(timer.elapsed());
        QFile::remove(partPath(finalPath));
        return result;
    };
    if (!cutToWholeFragments(tempPath))
        qCDebug(lcRecording, "Mp4Finisher: %s could not be shortened to its whole fragments", qPrintable(tempPath));
    step("cut");
    const QString part = partPath(finalPath);
    QFile::remove(part);
    // FFmpeg takes UTF-8 file names on every platform.
    result.error = ffmpegAVMuxer::copyToRegularMp4(tempPath.toUtf8().constData(), part.toUtf8().constData(),
                                                   &result.failureCode);
    if (result.error != FinishError::None)
        return failed("the copy", result.failureCode != 0 ? result.failureCode : AVERROR(EIO));
    step("written");
    if (const int ret = putInPlace(part, finalPath))
        return failed("putting the file in place", ret);
    result.finishMs = int(timer.elapsed());
    return result;
}

int putInPlace(const QString& part, const QString& finalPath)
{
    int ret = FileSync::syncFile(part);
    if (ret == 0) {
        step("synced");
        ret = FileSync::replace(part, finalPath);
    }
    if (ret != 0) {
        QFile::remove(part);
        return ret;
    }
    step("renamed");
    // The new name lasts once the folder's entries are on the disk; the file is complete
    // either way, so a failure here is only told.
    if (const int folder = FileSync::syncFolder(QFileInfo(finalPath).absolutePath()))
        REC_LOG_FAIL("Mp4Finisher", "fsync (folder)", folder);
    return 0;
}

bool holdsRecording(const QString& finalPath, const QString& tempPath)
{
    const std::vector<FragmentCopy::StreamSummary> expected = FragmentCopy::summarize(tempPath.toUtf8().constData());
    if (expected.empty() || !QFileInfo(finalPath).isFile())
        return false;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, finalPath.toUtf8().constData(), nullptr, nullptr) < 0)
        return false;
    const ff::InputContextPtr in(raw);
    if (in->nb_streams != expected.size())
        return false;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        const FragmentCopy::StreamSummary& want = expected[i];
        const double seconds = st->duration > 0 ? double(st->duration) * av_q2d(st->time_base) : 0;
        // The copy may leave out the last packet's duration and count from the sound's edit,
        // each a packet at most: the count decides, the length only rules out another file.
        if (st->nb_frames != want.packets || std::abs(seconds - want.endSeconds) > 2 * want.longestPacketSeconds + 0.05) {
            qCDebug(lcRecording, "Mp4Finisher: %s is not the recording: stream %u has %lld packets, %.3f s; %lld, %.3f s expected",
                    qPrintable(finalPath), i, static_cast<long long>(st->nb_frames), seconds,
                    static_cast<long long>(want.packets), want.endSeconds);
            return false;
        }
    }
    return true;
}

} // namespace Mp4Finisher
