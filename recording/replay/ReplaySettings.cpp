/*
 * Each getter reads the store afresh and each setter writes straight to it; no value is cached
 * here, so the text in the store is the only state.
 */
#include "recording/replay/ReplaySettings.h"

#include "recording/replay/ReplayRing.h"
#include "settings/AppSetting.h"

namespace replaySettings {

namespace {

// "true" or "false" as written; anything else (absent, hand-edited) is off.
bool flag(const char* key) { return settingString(key).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; }

} // namespace

bool enabled() { return flag(kEnabledKey); }

void setEnabled(bool on) { AppSetting::setBool(kEnabledKey, on); }

int seconds()
{
    bool ok = false;
    const int stored = settingString(kSecondsKey).trimmed().toInt(&ok);
    // "45" goes on as 45; "45s" or an absent key fails toInt and goes on as 0.
    return ReplayRing::validSeconds(ok ? stored : 0);
}

void setSeconds(int seconds) { AppSetting::setInt(kSecondsKey, ReplayRing::validSeconds(seconds)); }

bool earlyStart() { return flag(kEarlyStartKey); }

void setEarlyStart(bool on) { AppSetting::setBool(kEarlyStartKey, on); }

} // namespace replaySettings
