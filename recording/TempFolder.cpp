#include "recording/TempFolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QString baseLocation()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return base;
}

} // namespace

QString recordingTempFolder()
{
    const QString folder = QDir::cleanPath(baseLocation() + "/recording-temp");
    QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        // Someone else's entry under our name: never write through it.
        qDebug() << "recordingTempFolder: replacing unexpected entry" << folder;
        QFile::remove(folder);
    }
    QDir().mkpath(folder);
    // mkpath honours the umask; the folder must be ours alone whatever it was created with.
    QFile::setPermissions(folder, kOwnerOnly);
    return folder;
}

QString recordingTempPath(const char* fileName)
{
    return recordingTempFolder() + "/" + QString::fromLatin1(fileName);
}

QStringList recordingTempFiles()
{
    const QString folder = recordingTempFolder();
    return {folder + "/temp.mp4", folder + "/temp.aac", folder + "/temp.wav",
            folder + "/temp.mix.aac"};
}

bool clearTempName(const QString& path)
{
    QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        QFile::remove(path); // removes a link itself, never its target
    else if (info.isDir())
        QDir(path).removeRecursively();
    QFileInfo after(path);
    return !after.exists() && !after.isSymLink();
}
