// The media library: the photos and videos of the export folder, newest first. Process-wide,
// created by instance() on the main thread and never deleted; it owns every SrcMedia it
// announces. Scans run on the global thread pool; results and signals are handled on the main
// thread.
#pragma once

#include "gallery/SrcMedia.h"

#include <QFileInfoList>
#include <QList>
#include <QObject>
#include <QString>

class SrcMediaManager : public QObject {
    Q_OBJECT
public:
    static SrcMediaManager* instance();

    // Scans `folder` on a pool thread; the result replaces the library when it arrives, unless
    // it finds nothing. Returns at once.
    void startScan(const QString& folder);
    // Puts a record for a file just saved at the front of the library and announces the list;
    // records whose files are no longer on disk leave it then.
    void addMedia(const QString& path);

    // The folder of the last finished scan and the current library (main thread).
    QString folder() const { return m_folder; }
    QList<SrcMedia*> mediaList() const { return m_mediaList; }

    // New records for the folder's media files, newest first; the caller owns them. Any thread
    // (a scan's task runs the same).
    static QList<SrcMedia*> scanFolder(const QString& folder);
    // The folder's "*.MP4" and "*.JPG" files (any letter case), not those of subfolders.
    static void listMediaFiles(const QString& folder, QFileInfoList& files);

signals:
    void sigMediaListRefreshed(QList<SrcMedia*> newList);
    void sigFolderScaning();
    void sigFolderScanFinished(QString folder, bool existMedia);
    // Each scan's result travels with its own notification, so scans running side by side
    // never hand over each other's lists. Emitted on the pool thread (the task's scanned()).
    void _sigScanFinished(QString folder, QList<SrcMedia*> result, quint64 scanNumber);

public slots:
    void scanFinished(QString folder, QList<SrcMedia*> result, quint64 scanNumber);

private:
    SrcMediaManager();

    QString m_folder;
    QList<SrcMedia*> m_mediaList;
    QList<SrcMedia*> m_pendingList;
    // Numbers of the last started scan and of the last one taken over: a result that arrives
    // after a newer scan's result was taken over is stale and is dropped.
    quint64 m_lastStartedScan = 0;
    quint64 m_lastTakenScan = 0;
};
