// Process-wide key-value settings: an abstract store with one installed instance, reached
// through static forwarders. Main thread only. The instance is installed once at start-up
// and never deleted. Strings returned by getString are heap copies released with free().
#pragma once

#include <QString>
#include <cstdint>

class AppSetting {
public:
    virtual ~AppSetting() = default;

    virtual int getIntImpl(const char* key) = 0;
    virtual char* getStringImpl(const char* key) = 0;
    virtual bool getBoolImpl(const char* key) = 0;
    virtual int64_t getInt64Impl(const char* key) = 0;
    virtual void setIntImpl(const char* key, int value) = 0;
    virtual void setStringImpl(const char* key, const char* value) = 0;
    virtual void setBoolImpl(const char* key, bool value) = 0;
    virtual void setInt64Impl(const char* key, int64_t value) = 0;
    virtual void removeKeyImpl(const char* key) = 0;
    virtual void removeGroupImpl(const char* key) = 0;
    virtual void beginBatchImpl() = 0;
    virtual void endBatchImpl() = 0;

    static void setInstance(AppSetting* instance);
    static AppSetting* instance();

    static int getInt(const char* key);
    static char* getString(const char* key);
    static bool getBool(const char* key);
    static int64_t getInt64(const char* key);
    static void setInt(const char* key, int value);
    static void setString(const char* key, const char* value);
    static void setBool(const char* key, bool value);
    static void setInt64(const char* key, int64_t value);
    static void removeKey(const char* key);
    static void removeGroup(const char* key);
    static void beginBatch();
    static void endBatch();

private:
    static AppSetting* s_instance;
};

// Where recordings and snapshots are saved, and why that folder.
struct ExportFolderChoice {
    enum class Source {
        Default,          // "exportDir" is absent: the first Documents location
        Stored,           // "exportDir" names an existing folder
        StoredMissing,    // it names nothing that exists (a deleted folder, an unplugged drive),
                      // or holds a control character (U+FFFD stands for a NUL)
        StoredNotAFolder, // it names a file
    };
    QString folder;  // the folder to save into
    QString stored;  // the stored "exportDir", null when absent
    Source source = Source::Default;
    bool isFallback() const { return source == Source::StoredMissing || source == Source::StoredNotAFolder; }
};

// "exportDir" when it names an existing folder, else the first Documents location. The stored
// value is never rewritten: a folder that comes back (a drive plugged in again) is used again.
ExportFolderChoice chooseExportFolder();
// chooseExportFolder().folder.
QString resolveExportFolder();

// A stored folder name as a message shows it: control characters (and the U+FFFD the store
// gives for a NUL) as U+FFFD, and "(empty)" (translated) when nothing readable is left.
QString visibleFolderName(const QString& stored);

// A string setting as a QString, or a null QString when the key is absent.
QString settingString(const char* key);
