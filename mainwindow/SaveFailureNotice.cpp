#include "mainwindow/SaveFailureNotice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace SaveFailureNotice {

QString snapshotText(const QString& path)
{
    return QCoreApplication::translate("MainWindow", "截圖無法存到 %1（資料夾不存在或無法寫入），這張截圖沒有保存")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
}

QString recordingKeptText(const QString& path)
{
    return QCoreApplication::translate("MainWindow", "錄影無法存到 %1（資料夾不存在或無法寫入），錄影已保留，下次啟動時會存好")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
}

void snapshotNotSaved(const QString& path, QObject* context)
{
    const QString text = snapshotText(path);
    // Over the window, with the program's name as its title.
    QWidget* window = qobject_cast<QWidget*>(context) ? qobject_cast<QWidget*>(context)->window() : nullptr;
    QTimer::singleShot(0, context, [text, window] {
        QMessageBox::warning(window, QStringLiteral("Zevrin"), text, QMessageBox::Ok);
    });
}

} // namespace SaveFailureNotice
