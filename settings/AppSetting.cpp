#include "settings/AppSetting.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>

AppSetting* AppSetting::s_instance = nullptr;

void AppSetting::setInstance(AppSetting* instance) { s_instance = instance; }
AppSetting* AppSetting::instance() { return s_instance; }

// Forwarders tolerate a missing instance so that a component used outside the application
// (a test, a tool) reads every key as absent instead of crashing.
int AppSetting::getInt(const char* key) { return s_instance ? s_instance->getIntImpl(key) : 0; }
char* AppSetting::getString(const char* key) { return s_instance ? s_instance->getStringImpl(key) : nullptr; }
bool AppSetting::getBool(const char* key) { return s_instance ? s_instance->getBoolImpl(key) : false; }
int64_t AppSetting::getInt64(const char* key) { return s_instance ? s_instance->getInt64Impl(key) : 0; }
void AppSetting::setInt(const char* key, int value) { if (s_instance) s_instance->setIntImpl(key, value); }
void AppSetting::setString(const char* key, const char* value) { if (s_instance) s_instance->setStringImpl(key, value); }
void AppSetting::setBool(const char* key, bool value) { if (s_instance) s_instance->setBoolImpl(key, value); }
void AppSetting::setInt64(const char* key, int64_t value) { if (s_instance) s_instance->setInt64Impl(key, value); }
void AppSetting::removeKey(const char* key) { if (s_instance) s_instance->removeKeyImpl(key); }
void AppSetting::removeGroup(const char* key) { if (s_instance) s_instance->removeGroupImpl(key); }
void AppSetting::beginBatch() { if (s_instance) s_instance->beginBatchImpl(); }
void AppSetting::endBatch() { if (s_instance) s_instance->endBatchImpl(); }

QString settingString(const char* key)
{
    char* raw = AppSetting::getString(key);
    if (!raw)
        return QString();
    QString value = QString::fromUtf8(raw);
    // fromUtf8 has made its own copy by now; the buffer comes from strdup, so free() is the
    // matching release, not delete.
    free(raw);
    return value;
}

namespace {

// A control character, or the replacement character the store gives for a NUL.
bool isControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() == 0xfffd; }

} // namespace

ExportFolderChoice chooseExportFolder()
{
    ExportFolderChoice choice;
    choice.stored = settingString("exportDir");
    const QString documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
    if (choice.stored.isNull()) {
        choice.folder = documents;
        return choice;
    }
    // A control character (a NUL, a line break) names no folder a user chose; a NUL would also
    // cut the name short where the file system sees it, and make it another folder.
    const bool controls = std::any_of(choice.stored.cbegin(), choice.stored.cend(),
                                      [](QChar c) { return isControl(c); });
    if (controls) {
        qDebug() << "dir not exists! (control characters in the name)" << choice.stored.toUtf8().toPercentEncoding("/ ")
                 << "saving into" << documents;
        choice.source = ExportFolderChoice::Source::StoredMissing;
        choice.folder = documents;
        return choice;
    }
    const QFileInfo info(choice.stored);
    if (info.exists() && info.isDir()) {
        qDebug() << "dir exists";
        choice.source = ExportFolderChoice::Source::Stored;
        choice.folder = choice.stored;
        return choice;
    }
    // Never the working directory: for a program started from a launcher that is the home
    // folder or /, where nobody looks for the files.
    qDebug() << "dir not exists!" << choice.stored << "saving into" << documents;
    choice.source = info.exists() ? ExportFolderChoice::Source::StoredNotAFolder
                                  : ExportFolderChoice::Source::StoredMissing;
    choice.folder = documents;
    return choice;
}

QString resolveExportFolder() { return chooseExportFolder().folder; }

QString visibleFolderName(const QString& stored)
{
    QString shown;
    shown.reserve(stored.size());
    for (QChar c : stored)
        shown += isControl(c) ? QChar(0xfffd) : c;
    if (shown.trimmed().remove(QChar(0xfffd)).isEmpty())
        return QCoreApplication::translate("MainWindow", "(empty)");
    return shown;
}
