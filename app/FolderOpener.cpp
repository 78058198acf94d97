/*
 * Turns the folder into an absolute path first, because a file URL made from a relative one would
 * not locate it.
 */
#include "app/DesktopNotifier.h"

#include <QDesktopServices>
#include <QDebug>
#include <QDir>
#include <QUrl>

bool openFolderInFileManager(const QString& folder)
{
    const QUrl url = QUrl::fromLocalFile(QDir(folder).absolutePath());
    if (QDesktopServices::openUrl(url))
        return true;
    qWarning() << "open folder: no file manager opened" << url.toString();
    return false;
}
