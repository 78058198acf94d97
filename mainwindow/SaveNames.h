// Names of the files the window saves into the export folder (recordings and snapshots):
// folder + "/" + local time "yyyyMMdd-hhmmss" + a two-digit counter + extension. Any thread.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The first free name for `now`: the counter starts at 1 and rises while a regular file of the
// full name exists ("01" ... "99", then "100" and on) or is one of `taken` (a recording still
// running has its name but no file yet). `extension` includes its dot (".mp4").
QString nextSavePath(const QString& folder, const QString& extension,
                     const QDateTime& now = QDateTime::currentDateTime(), const QStringList& taken = {});
