/*
 * Hands each clip to a one-thread pool and brings its result back to the saver's own thread by a
 * queued call. The pending count is touched only on that side, so it needs no lock.
 */
#include "recording/replay/ReplaySaver.h"

#include "recording/RecordingLog.h"

#include <QElapsedTimer>

ReplaySaver::ReplaySaver(QObject* parent) : QObject(parent) { m_worker.setMaxThreadCount(1); }

ReplaySaver::~ReplaySaver()
{
    // Results still queued for this object are dropped with it; the files are complete.
    m_worker.waitForDone();
}

void ReplaySaver::save(ReplayRing::Window window, ReplayStreamsRef streams, const QString& folder,
                       const QDateTime& pressedAt, const QStringList& taken)
{
    ++m_pending;
    m_worker.start([this, window = std::move(window), streams = std::move(streams), folder, pressedAt, taken] {
        QElapsedTimer timer;
        timer.start();
        ReplayClip::Result result;
        // Without streams there is nothing to describe the packets with, so the request still ends
        // in a result, as Empty.
        if (!streams) {
            result.error = ReplayClip::Error::Empty;
        } else {
            result = ReplayClip::save(window, *streams, folder, pressedAt, taken);
        }
        qCDebug(lcRecording, "ReplaySaver: %s (%s, %.1f s of replay) in %lld ms", qPrintable(toString(result.error)),
               qPrintable(result.path), double(result.durationUs) / 1e6, static_cast<long long>(timer.elapsed()));
        QMetaObject::invokeMethod(this, [this, result] {
            // Counted down before the signal, so a slot that asks pending() no longer sees this
            // clip.
            --m_pending;
            emit finished(result);
        }, Qt::QueuedConnection);
    });
}
