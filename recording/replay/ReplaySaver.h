// Replay clips written on a worker thread of their own, one after the other, so that the
// window and the encoder go on meanwhile. Requests and results on the main thread; a member of
// the replay session. Each request holds its window's packets (shared with the ring, read only)
// until its clip is written.
#pragma once

#include "recording/replay/ReplayClip.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

class ReplaySaver : public QObject {
    Q_OBJECT
public:
    explicit ReplaySaver(QObject* parent = nullptr);
    // Waits for the clips still being written: a clip is never left half-made.
    ~ReplaySaver() override;

    // Writes window into folder under the first free name of pressedAt that is none of taken
    // (ReplayClip::save); then finished() follows.
    void save(ReplayRing::Window window, ReplayStreamsRef streams, const QString& folder,
              const QDateTime& pressedAt, const QStringList& taken);
    // Clips requested whose finished() has not been delivered yet.
    int pending() const { return m_pending; }

signals:
    // result.ok(): the clip is complete at result.path. Otherwise nothing of it is left.
    void finished(const ReplayClip::Result& result);

private:
    QThreadPool m_worker; // one thread: names are chosen and taken in order
    int m_pending = 0;
};
