/*
 * Tries one counter after another until a name is free. Nothing is reserved: until the file
 * exists, a second call with the same time returns the same name unless it is in taken.
 */
#include "mainwindow/SaveNames.h"

#include <QFileInfo>

QString nextSavePath(const QString& folder, const QString& extension, const QDateTime& now, const QStringList& taken)
{
    const QString stem = folder + QLatin1Char('/') + now.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int counter = 1;; ++counter) {
        const QString path = stem + QString::number(counter).rightJustified(2, QLatin1Char('0')) + extension;
        const QFileInfo info(path);
        if (!(info.exists() && info.isFile()) && !taken.contains(path))
            return path;
    }
}
