// The general settings store: an INI file of the current user through QSettings.
// Main thread only; created before QApplication, so it must not depend on it.
#pragma once

#include "settings/AppSetting.h"

#include <QSettings>

class CommonQTAppSetting : public AppSetting {
public:
    // Organization part of the INI file's location: <config>/zevrin.app/<appName>.ini
    static constexpr const char* kOrganization = "zevrin.app";

    explicit CommonQTAppSetting(const char* appName);
    ~CommonQTAppSetting() override;

    int getIntImpl(const char* key) override;
    char* getStringImpl(const char* key) override;
    bool getBoolImpl(const char* key) override;
    int64_t getInt64Impl(const char* key) override;
    void setIntImpl(const char* key, int value) override;
    void setStringImpl(const char* key, const char* value) override;
    void setBoolImpl(const char* key, bool value) override;
    void setInt64Impl(const char* key, int64_t value) override;
    void removeKeyImpl(const char* key) override;
    void removeGroupImpl(const char* key) override;
    void beginBatchImpl() override;
    void endBatchImpl() override;

    QString fileName() const { return m_settings.fileName(); }

private:
    void syncUnlessBatch();

    int m_droppedLines; // before m_settings: its file is guarded before the store opens it
    QSettings m_settings;
    bool m_batch = false;
};
