#include "mainwindow/SaveFailureNotice.h"

#include "recording/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStorageInfo>
#include <QTimer>

#include <algorithm>

namespace SaveFailureNotice {

QString snapshotText(const QString& path)
{
    return QCoreApplication::translate("MainWindow", "截圖無法存到 %1（資料夾不存在或無法寫入），這張截圖沒有保存")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
}

QString recordingKeptOnFullDiskText(const QString& path)
{
    return QCoreApplication::translate("MainWindow", "錄影無法存到 %1（磁碟已滿），錄影已保留，下次啟動時會存好")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
}

QString recordingKeptText(const QString& path)
{
    // The folder is there and takes files, but its disk has less room than the kept recording
    // needs: that is a full disk, not a missing folder.
    const QString folder = QFileInfo(path).absolutePath();
    const QStorageInfo disk(folder);
    const qint64 needed = std::max<qint64>(1 << 20, QFileInfo(recordingTempPath("temp.mp4")).size());
    if (QFileInfo(folder).isDir() && QFileInfo(folder).isWritable() && disk.isValid() && !disk.isReadOnly() &&
        disk.bytesAvailable() < needed)
        return recordingKeptOnFullDiskText(path);
    return QCoreApplication::translate("MainWindow", "錄影無法存到 %1（資料夾不存在或無法寫入），錄影已保留，下次啟動時會存好")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
}

void snapshotNotSaved(const QString& path, QObject* context)
{
    const QString text = snapshotText(path);
    QTimer::singleShot(0, context, [text] { QMessageBox::warning(nullptr, QString(), text, QMessageBox::Ok); });
}

} // namespace SaveFailureNotice
