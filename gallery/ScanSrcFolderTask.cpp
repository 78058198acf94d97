/*
 * Turns a folder's media files into time-sorted records, on a pool thread through run() or on the
 * caller's own thread through the static functions.
 */
#include "gallery/ScanSrcFolderTask.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

ScanSrcFolderTask::ScanSrcFolderTask(const QString& folder, quint64 scanNumber)
    : m_folder(folder), m_scanNumber(scanNumber)
{
}

ScanSrcFolderTask::~ScanSrcFolderTask() = default;

void ScanSrcFolderTask::run()
{
    // An empty result is emitted too, because the manager announces the end of the scan from it.
    emit scanned(m_folder, scanFolder(m_folder), m_scanNumber);
}

void ScanSrcFolderTask::listMediaFiles(const QString& folder, QFileInfoList& files)
{
    // QDir takes an empty path as the current directory, which would be listed instead.
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    // Matching ignores case unless QDir::CaseSensitive is set, so clip.mp4 passes too.
    dir.setNameFilters({QStringLiteral("*.MP4"), QStringLiteral("*.JPG")});
    dir.setFilter(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    QDirIterator it(dir);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().startsWith(QLatin1Char('.')))
            continue; // hidden, as a recording being finished (".<name>.mp4.part")
        files.append(it.fileInfo());
    }
}

QList<SrcMedia*> ScanSrcFolderTask::scanFolder(const QString& folder)
{
    QFileInfoList files;
    listMediaFiles(folder, files);
    QList<SrcMedia*> records;
    records.reserve(files.size());
    for (const QFileInfo& info : qAsConst(files))
        records.append(new SrcMedia(info.absoluteFilePath()));
    // std::sort is not stable: records with equal times come out in no fixed order.
    std::sort(records.begin(), records.end(),
              [](const SrcMedia* a, const SrcMedia* b) { return a->birthTime > b->birthTime; });
    return records;
}
