/*
 * Keeps the settings in a per-user INI file through QSettings, turning UTF-8 C strings into
 * QString on the way in and back on the way out. Each setter or removal changes the QSettings
 * object, then syncs it to the file with a check for refusal. Between beginBatch and endBatch that
 * sync waits, so a run of changes costs one write.
 */
#include "settings/CommonQTAppSetting.h"

#include "settings/IniGuard.h"
#include "settings/SettingsWrite.h"

#include <cstring>

// Both initializers must name the same store, or the guard would clean a different file from the
// one opened.
CommonQTAppSetting::CommonQTAppSetting(const char* appName)
    : m_droppedLines(inifile::guardStore(QSettings::UserScope, QString::fromLatin1(kOrganization), QString::fromUtf8(appName)))
    , m_settings(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kOrganization),
                 QString::fromUtf8(appName))
{
    // Both ways UTF-8, as an editor writes the file; values Qt wrote in its escaped form
    // (\xe9 ...) read the same.
    m_settings.setIniCodec("UTF-8");
}

CommonQTAppSetting::~CommonQTAppSetting() = default;

int CommonQTAppSetting::getIntImpl(const char* key)
{
    // An absent key gives an invalid QVariant, which converts to 0, as does text that is no
    // number.
    return m_settings.value(QString::fromUtf8(key), QVariant()).toInt();
}

char* CommonQTAppSetting::getStringImpl(const char* key)
{
    const QVariant v = m_settings.value(QString::fromUtf8(key), QVariant());
    // Null means absent; a key stored with empty text gives an empty string instead.
    if (!v.isValid())
        return nullptr;
    // A C string cannot carry a NUL (a hand-edited "\0"): cut there, the value would name
    // something else, so the NUL shows as a replacement character instead.
    QString text = v.toString();
    text.replace(QChar(0), QChar(0xfffd));
    // The UTF-8 bytes die with this statement, hence the copy.
    return strdup(text.toUtf8().constData());
}

bool CommonQTAppSetting::getBoolImpl(const char* key)
{
    // For text, QVariant takes only empty, "0" and "false" as false, so a hand-edited "no" reads
    // as true.
    return m_settings.value(QString::fromUtf8(key), QVariant()).toBool();
}

int64_t CommonQTAppSetting::getInt64Impl(const char* key)
{
    return m_settings.value(QString::fromUtf8(key), QVariant()).toLongLong();
}

void CommonQTAppSetting::setIntImpl(const char* key, int value)
{
    m_settings.setValue(QString::fromUtf8(key), QVariant(value));
    syncUnlessBatch();
}

void CommonQTAppSetting::setStringImpl(const char* key, const char* value)
{
    m_settings.setValue(QString::fromUtf8(key), QVariant(QString::fromUtf8(value)));
    syncUnlessBatch();
}

void CommonQTAppSetting::setBoolImpl(const char* key, bool value)
{
    m_settings.setValue(QString::fromUtf8(key), QVariant(value));
    syncUnlessBatch();
}

void CommonQTAppSetting::setInt64Impl(const char* key, int64_t value)
{
    m_settings.setValue(QString::fromUtf8(key), QVariant(static_cast<qlonglong>(value)));
    syncUnlessBatch();
}

void CommonQTAppSetting::removeKeyImpl(const char* key)
{
    m_settings.remove(QString::fromUtf8(key));
    syncUnlessBatch();
}

void CommonQTAppSetting::removeGroupImpl(const char* key)
{
    // QSettings::remove also takes the keys below this one ("key/..."); an empty name would clear
    // the whole store.
    m_settings.remove(QString::fromUtf8(key));
    syncUnlessBatch();
}

// A flag, not a count: batches do not nest, and the first endBatch ends them.
void CommonQTAppSetting::beginBatchImpl() { m_batch = true; }

void CommonQTAppSetting::endBatchImpl()
{
    settingswrite::syncAndCheck(m_settings);
    m_batch = false;
}

void CommonQTAppSetting::syncUnlessBatch()
{
    if (!m_batch)
        settingswrite::syncAndCheck(m_settings);
}
