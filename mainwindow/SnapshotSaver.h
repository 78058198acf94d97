// Snapshots, converted to 32-bit colour and written as JPEG on a worker thread of their own,
// one after the other, so that the window goes on showing pictures meanwhile. Requests and
// results on the main thread; a member of the window. Each request holds its picture (shared)
// until it is written; the worker's state is its own.
#pragma once

#include "capture/MediaBlocks.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>

class SnapshotSaver : public QObject {
    Q_OBJECT
public:
    explicit SnapshotSaver(QObject* parent = nullptr);
    // Waits for the snapshots still being written.
    ~SnapshotSaver() override;

    // Saves picture into folder under the first free name of takenAt (see SaveNames.h): the
    // name is chosen on the worker, just before the write, so that snapshots taken within one
    // second get names of their own. Then finished() follows.
    void save(PictureRef picture, const QString& folder, const QDateTime& takenAt);
    // Snapshots requested whose finished() has not been delivered yet.
    int pending() const { return m_pending; }

signals:
    // saved: the file is complete at path. Otherwise nothing is left at path (a cut file is
    // removed), and path names where it was meant to go.
    void finished(bool saved, const QString& path);

private:
    QThreadPool m_worker; // one thread: the names are chosen and taken in order
    int m_pending = 0;
};

// The conversion and the write, on the calling thread: true when the file is complete.
bool writeSnapshot(const Picture* picture, const QString& path);
