/*
 * Asks for the current export folder on each call and passes a normal choice straight through. For
 * a fallback it creates the folder, and the first time also logs the message and shows it in a
 * bar. The told flag is never cleared, so a later fallback is silent even if the chosen folder
 * came back in between.
 */
#include "mainwindow/ExportFolderNotice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMainWindow>

#include "mainwindow/NoticeBar.h"

ExportFolderNotice::ExportFolderNotice(QObject* parent)
    : QObject(parent)
{
}

QString ExportFolderNotice::folder()
{
    const ExportFolderChoice choice = chooseExportFolder();
    if (!choice.isFallback())
        return choice.folder;
    if (!choice.folder.isEmpty())
        QDir().mkpath(choice.folder);
    if (!m_told) {
        // Set before the window is looked up: without a central widget the message reaches only
        // the log, yet counts as told.
        m_told = true;
        // A bar in the window, not a box: keys, snapshots and closing go on while it shows.
        const QString text = messageFor(choice);
        qDebug() << "export folder:" << text;
        auto* window = qobject_cast<QMainWindow*>(parent());
        if (window && window->centralWidget()) {
            auto* bar = new NoticeBar(window->centralWidget(), text, QCoreApplication::translate("MainWindow", "確定"));
            bar->setObjectName(QStringLiteral("exportFolderBar"));
        }
    }
    return choice.folder;
}

QString ExportFolderNotice::messageFor(const ExportFolderChoice& choice)
{
    const QString stored = QDir::toNativeSeparators(visibleFolderName(choice.stored));
    const QString used = QDir::toNativeSeparators(choice.folder);
    if (choice.source == ExportFolderChoice::Source::StoredNotAFolder)
        return QCoreApplication::translate("MainWindow", "匯出位置 %1 是檔案而不是資料夾，錄影與截圖改存到 %2")
            .arg(stored, used);
    return QCoreApplication::translate("MainWindow", "找不到匯出資料夾 %1，錄影與截圖改存到 %2，資料夾回來後會再存到那裡")
        .arg(stored, used);
}
