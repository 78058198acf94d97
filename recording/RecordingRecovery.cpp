#include "recording/RecordingRecovery.h"

#include "analytics/LogLine.h"
#include "recording/Mp4Finisher.h"
#include "recording/RecordingLog.h"
#include "recording/TempFolder.h"
#include "recording/legacy/LegacyRecovery.h"
#include "settings/AppSetting.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr const char* kNameFile = "temp.name";

bool isPlainFile(const QString& path)
{
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile();
}

bool hasContent(const QString& path) { return isPlainFile(path) && QFileInfo(path).size() > 0; }

// Where the recovered recording goes: the folder it was going to, or the export folder when
// that one is gone or not writable.
QString targetFolder(const QString& base)
{
    const QFileInfo folder(QFileInfo(base).absolutePath());
    if (folder.isDir() && folder.isWritable())
        return folder.absoluteFilePath();
    const QString fallback = resolveExportFolder();
    QDir().mkpath(fallback);
    return fallback;
}

// folder/name + suffix + ext, or the first free "-recovered", "-recovered-2", ... variant.
QString freePath(const QString& folder, const QString& name, const QString& ext)
{
    QString path = folder + "/" + name + ext;
    for (int i = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++i)
        path = folder + "/" + name + (i == 1 ? QStringLiteral("-recovered")
                                             : QStringLiteral("-recovered-%1").arg(i)) + ext;
    return path;
}

} // namespace

QString recordingNameFilePath() { return recordingTempPath(kNameFile); }

bool writeRecordingName(const QString& outputBase)
{
    const QString path = recordingNameFilePath();
    // QSaveFile writes beside the name and renames over it: a planted link is replaced, never
    // written through.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(outputBase.toUtf8());
    file.write("\n");
    return file.commit();
}

QString readRecordingName()
{
    const QString path = recordingNameFilePath();
    if (!isPlainFile(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString base = QString::fromUtf8(file.readLine(4096)).trimmed();
    return base.isEmpty() ? QString() : base;
}

void clearRecordingName() { clearTempName(recordingNameFilePath()); }

RecoveryResult recoverInterruptedRecording()
{
    RecoveryResult result;
    const QString base = readRecordingName();
    if (base.isNull()) {
        // A name file that is not a plain file is no note of ours.
        clearRecordingName();
        return result;
    }
    result.attempted = true;

    const QString mp4 = recordingTempPath("temp.mp4");
    const QString aac = recordingTempPath("temp.aac");
    const QString wav = recordingTempPath("temp.wav");
    const QString folder = targetFolder(base);
    const QString name = QFileInfo(base).fileName().isEmpty() ? QStringLiteral("recording")
                                                              : QFileInfo(base).fileName();
    qCDebug(lcRecording) << "recoverInterruptedRecording: interrupted recording" << base;

    if (legacy::oldLayoutLeft()) {
        // An earlier version's pieces: pictures and console sound apart, the microphone in
        // temp.wav.
        const QString target = freePath(folder, name, QStringLiteral(".mp4"));
        if (legacy::recoverOldLayout(target) == FinishError::None)
            result.recoveredPath = target;
    } else if (hasContent(mp4)) {
        // This version's recording: one fragmented file with picture and sound, of which
        // every whole fragment is copied into a regular MP4.
        const QString target = freePath(folder, name, QStringLiteral(".mp4"));
        if (Mp4Finisher::finish(mp4, target).error == FinishError::None)
            result.recoveredPath = target;
    }

    if (result.recoveredPath.isEmpty()) {
        // Whatever could not be muxed is kept, never deleted: beside the recording's name, or
        // under a dated name in the temporary folder when that is not possible.
        const std::pair<QString, const char*> pieces[] = {
            {mp4, ".mp4"}, {aac, ".aac"}, {wav, ".wav"}};
        for (const auto& piece : pieces) {
            if (!hasContent(piece.first))
                continue;
            const QString target = freePath(folder, name, QString::fromLatin1(piece.second));
            if (QFile::rename(piece.first, target)) {
                result.keptPieces << target;
                continue;
            }
            const QString parked = recordingTempFolder() + "/unrecovered-" +
                                   QString::number(QDateTime::currentMSecsSinceEpoch()) + "-" +
                                   QFileInfo(piece.first).fileName();
            if (QFile::rename(piece.first, parked))
                result.keptPieces << parked;
        }
    }

    for (const QString& path : recordingTempFiles())
        clearTempName(path);
    clearRecordingName();

    logLine(lcRecording(), result.recoveredPath.isEmpty()
                               ? QStringLiteral("Recording recovery kept %1 pieces").arg(result.keptPieces.size())
                               : QStringLiteral("Recording recovered"));
    return result;
}

void removeRecordingLeftovers()
{
    // Leftovers of an interrupted recording are recovered (or kept aside) before anything
    // deletes them.
    if (QFileInfo::exists(recordingNameFilePath()) || QFileInfo(recordingNameFilePath()).isSymLink())
        recoverInterruptedRecording();
    for (const QString& path : recordingTempFiles())
        clearTempName(path);
}
