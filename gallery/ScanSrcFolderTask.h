// One scan of a folder, run once on a thread of the global pool (which deletes it afterwards).
// It lists the folder's media files and makes their records, and hands them over with
// scanned(), emitted on the pool thread: the manager that starts it forwards that to its own
// queued _sigScanFinished, so the records reach the main thread. The receiver owns the records.
#pragma once

#include "gallery/SrcMedia.h"

#include <QFileInfoList>
#include <QList>
#include <QObject>
#include <QRunnable>
#include <QString>

class ScanSrcFolderTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    ScanSrcFolderTask(const QString& folder, quint64 scanNumber);
    ~ScanSrcFolderTask() override;

    void run() override;

    // New records for the folder's media files, newest first; the caller owns them.
    static QList<SrcMedia*> scanFolder(const QString& folder);
    // The folder's "*.MP4" and "*.JPG" files (any letter case), not those of subfolders.
    static void listMediaFiles(const QString& folder, QFileInfoList& files);

signals:
    // Pool thread: the scan's result, numbered as the manager started it.
    void scanned(QString folder, QList<SrcMedia*> result, quint64 scanNumber);

private:
    QString m_folder;
    quint64 m_scanNumber;
};
