// One photo or video of the export folder: its path, its time, its preview thumbnail (null
// unless the preview shows it or it is the newest) and whether it is a video. Created by a
// folder scan (ScanSrcFolderTask, on a pool thread) or by SrcMediaManager::addMedia, then owned
// by the manager and used on the main thread; the thumbnail is written only there.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

class QFileInfo;

class SrcMedia {
public:
    // Fills path, birth time and video flag from the file at once; the thumbnail stays null.
    explicit SrcMedia(const QString& path);

    // The time a file is sorted and shown by: its birth time, or its last modification when the
    // file system keeps no birth time.
    static QDateTime mediaTime(const QFileInfo& info);

    QString path;
    QDateTime birthTime;
    QImage thumbnail;
    bool isVideo = false;
};

// Records travel between threads and through signals by pointer.
Q_DECLARE_METATYPE(SrcMedia*)
