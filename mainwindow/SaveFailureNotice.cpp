/*
 * Turns a failed save into a sentence for the user and, for snapshots and settings, into a posted
 * warning box. The text functions show nothing themselves, so a caller can put their result
 * elsewhere. recordingKeptText relies on isDiskFull to choose between its two texts.
 */
#include "mainwindow/SaveFailureNotice.h"

#include "settings/SettingsWrite.h"

extern "C" {
#include <libavutil/error.h>
}

#include <QCoreApplication>
#include <QPointer>
#include <QStorageInfo>
#include <QWidget>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cerrno>

namespace SaveFailureNotice {

QString snapshotText(const QString& path)
{
    return QCoreApplication::translate("MainWindow", "截圖無法存到 %1（資料夾不存在或無法寫入），這張截圖沒有保存")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
}

bool isDiskFull(int failure, const QString& folder)
{
    // A known code decides alone, whatever room the disk has now; only 0 leads to the look at the
    // folder.
    if (failure != 0)
        return failure == AVERROR(ENOSPC) || failure == AVERROR(EDQUOT);
    // Less than a fragment's worth of room where the folder is.
    const QStorageInfo disk(folder);
    // The limit is 262144 bytes. A missing folder does not count as a full disk, so it gets the
    // other text.
    return QFileInfo(folder).isDir() && disk.isValid() && disk.bytesAvailable() < 256 * 1024;
}

QString recordingKeptText(const QString& path, int failure)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (isDiskFull(failure, folder))
        return QCoreApplication::translate("MainWindow", "The disk of %1 is full: the recording could not be saved there. "
                                                         "It is kept and saved at the next start.")
            .arg(QDir::toNativeSeparators(folder));
    return QCoreApplication::translate("MainWindow", "錄影無法存到 %1（資料夾不存在或無法寫入），錄影已保留，下次啟動時會存好")
        .arg(QDir::toNativeSeparators(folder));
}

QString settingsNotWrittenText(const QString& file)
{
    return QCoreApplication::translate("MainWindow", "The settings cannot be saved to %1: changes last until Zevrin is closed.")
        .arg(QDir::toNativeSeparators(file));
}

void watchSettingsWrites(QWidget* window)
{
    const QPointer<QWidget> guarded(window);
    settingswrite::setFailureHandler([guarded](const QString& file) {
        if (!guarded)
            return false; // that window is gone: the next one tells
        const QString text = settingsNotWrittenText(file);
        // The window serves as context too: if it is destroyed before the event loop gets here,
        // the box is never opened.
        QTimer::singleShot(0, guarded, [guarded, text] {
            QMessageBox::warning(guarded, QCoreApplication::translate("MainWindow", "Zevrin"), text, QMessageBox::Ok);
        });
        return true;
    });
}

void snapshotNotSaved(const QString& path, QObject* context)
{
    const QString text = snapshotText(path);
    // Over the window, with the program's name as its title.
    QWidget* window = qobject_cast<QWidget*>(context) ? qobject_cast<QWidget*>(context)->window() : nullptr;
    // window can be captured as a plain pointer: it is context itself or an ancestor, and
    // destroying it destroys context, which cancels the post.
    QTimer::singleShot(0, context, [text, window] {
        QMessageBox::warning(window, QStringLiteral("Zevrin"), text, QMessageBox::Ok);
    });
}

} // namespace SaveFailureNotice
