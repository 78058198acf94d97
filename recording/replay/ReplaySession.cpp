/*
 * Keeps a ring source alive while the switch is on and a picture factory is set, or while a
 * recording holds it. A save goes through two asynchronous steps, the source's window and then the
 * saver's clip, and ends in one of the result signals. startRing() and stopRing() do nothing when
 * there is nothing to change, so the callers need not check first.
 */
#include "recording/replay/ReplaySession.h"

#include "recording/RecordingLog.h"
#include "recording/replay/ReplaySaver.h"

#include <QDateTime>
#include <QPointer>

ReplaySession::ReplaySession(QObject* parent)
    : QObject(parent), m_seconds(ReplayRing::kDefaultSeconds), m_saver(new ReplaySaver(this))
{
    connect(m_saver, &ReplaySaver::finished, this, [this](const ReplayClip::Result& result) {
        if (result.ok())
            emit saved(result.path, result.durationUs / 1000);
        else if (result.error == ReplayClip::Error::Empty)
            emit nothingToSave(false);
        else
            emit saveFailed(result);
    });
}

ReplaySession::~ReplaySession() { stopRing(); }

void ReplaySession::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    // Set before startRing(), which refuses to run while the switch is off.
    m_enabled = on;
    if (on)
        startRing();
    else if (!m_held)
        stopRing();
}

void ReplaySession::release()
{
    m_held = false;
    if (!m_enabled)
        stopRing();
}

void ReplaySession::setSeconds(int seconds)
{
    // Kept even without a source: the next startRing() passes it to the factory.
    m_seconds = ReplayRing::validSeconds(seconds);
    if (m_source)
        m_source->setSeconds(m_seconds);
}

void ReplaySession::pictureStarted(SourceFactory factory)
{
    // Has to come before startRing(), which returns early while a source exists.
    stopRing(); // a new picture is a new stream: nothing of the old one's ring is kept
    m_factory = std::move(factory);
    startRing();
}

void ReplaySession::pictureStopped()
{
    m_factory = nullptr;
    stopRing();
}

void ReplaySession::startRing()
{
    // A source can already be there when the switch went off and on again during a hold; it goes
    // on with its packets.
    if (!m_enabled || !m_factory || m_source)
        return;
    m_source = m_factory(m_seconds);
    if (!m_source) {
        qCDebug(lcRecording, "ReplaySession: the ring could not start");
        return;
    }
    qCDebug(lcRecording, "ReplaySession: the ring runs (%d s)", m_seconds);
    emit runningChanged(true);
}

void ReplaySession::stopRing()
{
    if (!m_source)
        return;
    m_source.reset(); // the windows already taken keep their packets; the rest goes
    qCDebug(lcRecording, "ReplaySession: the ring stopped");
    emit runningChanged(false);
}

void ReplaySession::encoderTooSlow()
{
    if (!m_source)
        return;
    // Cleared before stopRing(), so slots of runningChanged() already see the switch off. Later
    // reports find no source and return, which keeps switchedOff() to one emission.
    m_enabled = false;
    stopRing();
    emit switchedOff();
}

void ReplaySession::save(bool wholeWindow, const QString& folder, const QStringList& taken, int64_t pressedNs)
{
    const bool sinceLastSave = !wholeWindow;
    if (!m_source) {
        emit nothingToSave(false);
        return;
    }
    // Read now, not in the callback, so the clip is named after the press although its window may
    // come back later.
    const QDateTime pressedAt = QDateTime::currentDateTime();
    ++m_takes;
    // The answer may arrive after the session is gone; the guarded pointer is then null and the
    // window is dropped.
    QPointer<ReplaySession> self(this);
    m_source->takeWindow(pressedNs, sinceLastSave,
                         [self, sinceLastSave, folder, taken, pressedAt](ReplayRing::Window window, ReplayStreamsRef streams) {
                             if (!self)
                                 return;
                             --self->m_takes;
                             if (window.empty() || !streams) {
                                 emit self->nothingToSave(window.nothingSinceLastTake);
                                 return;
                             }
                             self->m_saver->save(std::move(window), std::move(streams), folder, pressedAt, taken);
                         });
}

// A save moves from the first count to the second within one callback, so it is not missed in
// between.
int ReplaySession::pendingSaves() const { return m_takes + m_saver->pending(); }
