#include "recording/TempFolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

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

QString appName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("zevrin") : name;
}

// Makes folder ours alone and checks that it takes a file. Empty when it does, else why not.
QString prepare(const QString& folder, bool shared)
{
    QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        // Someone else's entry under our name: never write through it.
        qDebug() << "recordingTempFolder: replacing unexpected entry" << folder;
        QFile::remove(folder);
    }
    if (!QDir().mkpath(folder))
        return QStringLiteral("%1 cannot be created").arg(folder);
    info = QFileInfo(folder);
    if (shared && info.isSymLink())
        return QStringLiteral("%1 is a link").arg(folder);
    // mkpath honours the umask; the folder must be ours alone whatever it was created with.
    QFile::setPermissions(folder, kOwnerOnly);
    QTemporaryFile probe(folder + QStringLiteral("/.probe-XXXXXX"));
    if (!probe.open())
        return QStringLiteral("%1 takes no file (%2)").arg(folder, probe.errorString());
    // In a folder every user writes to, a folder of this name made by another user is theirs
    // (a file made now is ours).
    if (shared && QFileInfo(probe.fileName()).ownerId() != info.ownerId())
        return QStringLiteral("%1 belongs to another user").arg(folder);
    return QString();
}

} // namespace

TempFolderChoice chooseRecordingTempFolder()
{
    TempFolderChoice choice;
    const QString primary = QDir::cleanPath(baseLocation() + QStringLiteral("/recording-temp"));
    choice.folder = primary;
    choice.refusal = prepare(primary, false);
    if (choice.refusal.isEmpty()) {
        choice.usable = true;
        return choice;
    }
    QStringList others;
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        others << QDir::cleanPath(runtime + QLatin1Char('/') + appName() + QStringLiteral("-recording-temp"));
    others << QDir::cleanPath(QDir::tempPath() + QLatin1Char('/') + appName() + QLatin1Char('-')
                              + QString::number(QFileInfo(QDir::homePath()).ownerId())
                              + QStringLiteral("-recording-temp"));
    for (const QString& other : others) {
        const QString why = prepare(other, other.startsWith(QDir::tempPath()));
        if (why.isEmpty()) {
            qDebug().noquote() << "recordingTempFolder:" << choice.refusal << "- using" << other;
            choice.folder = other;
            choice.usable = true;
            choice.fallback = true;
            return choice;
        }
        qDebug().noquote() << "recordingTempFolder:" << why;
    }
    qWarning().noquote() << "recordingTempFolder: no folder takes the temporary files:" << choice.refusal;
    return choice;
}

QString recordingTempFolder() { return chooseRecordingTempFolder().folder; }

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
