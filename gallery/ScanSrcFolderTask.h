// One scan of a folder, run once on a thread of the global pool (which deletes it afterwards);
// it hands its result to the manager's main thread with a queued signal.
#pragma once

#include <QRunnable>
#include <QString>

class SrcMediaManager;

class ScanSrcFolderTask : public QRunnable {
public:
    ScanSrcFolderTask(SrcMediaManager* manager, const QString& folder, quint64 scanNumber);
    ~ScanSrcFolderTask() override;

    void run() override;

private:
    SrcMediaManager* m_manager;
    QString m_folder;
    quint64 m_scanNumber;
};
