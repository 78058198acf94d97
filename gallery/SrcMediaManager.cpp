#include "gallery/SrcMediaManager.h"

#include "gallery/ScanSrcFolderTask.h"
#include "gallery/SrcMedia.h"
#include "gallery/SrcThumbnailLoader.h"

#include <QFileInfo>
#include <QMetaType>
#include <QThreadPool>

SrcMediaManager* SrcMediaManager::instance()
{
    static SrcMediaManager* manager = new SrcMediaManager();
    return manager;
}

SrcMediaManager::SrcMediaManager()
{
    qRegisterMetaType<QList<SrcMedia*>>("QList<SrcMedia*>");
    connect(this, &SrcMediaManager::_sigScanFinished, this, &SrcMediaManager::scanFinished,
            Qt::QueuedConnection);
}

void SrcMediaManager::startScan(const QString& folder)
{
    emit sigFolderScaning();
    auto* task = new ScanSrcFolderTask(folder, ++m_lastStartedScan);
    // Forwarded on the pool thread; _sigScanFinished's own queued connection brings the
    // result to the main thread. The pool deletes the task after run().
    connect(task, &ScanSrcFolderTask::scanned, this, &SrcMediaManager::_sigScanFinished, Qt::DirectConnection);
    QThreadPool::globalInstance()->start(task, 0);
}

void SrcMediaManager::addMedia(const QString& path)
{
    // Files removed from the folder since the last scan (a recording the user threw away
    // after the performance warning cut it) would stay listed without a thumbnail for
    // good: they leave the library with this announcement.
    QList<SrcMedia*> gone;
    for (int i = m_mediaList.size() - 1; i >= 0; --i) {
        if (!QFileInfo::exists(m_mediaList.at(i)->path))
            gone.append(m_mediaList.takeAt(i));
    }
    for (SrcMedia* media : qAsConst(gone))
        SrcThumbnailLoader::cancelThumbnail(media);
    m_mediaList.prepend(new SrcMedia(path));
    emit sigMediaListRefreshed(m_mediaList);
    // The listeners have let go of the records with the announcement.
    qDeleteAll(gone);
}

void SrcMediaManager::listMediaFiles(const QString& folder, QFileInfoList& files)
{
    ScanSrcFolderTask::listMediaFiles(folder, files);
}

QList<SrcMedia*> SrcMediaManager::scanFolder(const QString& folder)
{
    return ScanSrcFolderTask::scanFolder(folder);
}

void SrcMediaManager::scanFinished(QString folder, QList<SrcMedia*> result, quint64 scanNumber)
{
    if (scanNumber < m_lastTakenScan) {
        // A newer scan (a later folder choice) has already been taken over.
        qDeleteAll(result);
        return;
    }
    m_lastTakenScan = scanNumber;
    m_pendingList = result;
    m_folder = folder;

    if (m_pendingList.isEmpty()) {
        emit sigFolderScanFinished(folder, false);
        emit sigMediaListRefreshed(m_mediaList);
        return;
    }

    for (SrcMedia* media : qAsConst(m_mediaList))
        SrcThumbnailLoader::cancelThumbnail(media);

    const QList<SrcMedia*> old = m_mediaList;
    m_mediaList = m_pendingList;
    m_pendingList.clear();

    emit sigFolderScanFinished(folder, true);
    emit sigMediaListRefreshed(m_mediaList);

    for (int i = old.size() - 1; i >= 0; --i)
        delete old.at(i);
}
