#include "gallery/ScanSrcFolderTask.h"

#include "gallery/SrcMediaManager.h"

ScanSrcFolderTask::ScanSrcFolderTask(SrcMediaManager* manager, const QString& folder,
                                     quint64 scanNumber)
    : m_manager(manager), m_folder(folder), m_scanNumber(scanNumber)
{
}

ScanSrcFolderTask::~ScanSrcFolderTask() = default;

void ScanSrcFolderTask::run()
{
    const QList<SrcMedia*> result = SrcMediaManager::scanFolder(m_folder);
    emit m_manager->_sigScanFinished(m_folder, result, m_scanNumber);
}
