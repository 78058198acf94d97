// The instant replay's settings in the general store (settings/AppSetting): the switch, the
// seconds kept and whether a recording starts with the replay's seconds. Main thread, as the
// store.
#pragma once

namespace replaySettings {

constexpr const char* kEnabledKey = "instantReplay";              // true/false, off by default
constexpr const char* kSecondsKey = "instantReplaySeconds";       // 10..120, 30 by default
constexpr const char* kEarlyStartKey = "instantReplayEarlyStart"; // true/false, off by default

bool enabled();
void setEnabled(bool on);
// The stored seconds; absent, not a number or outside 10..120 means 30.
int seconds();
void setSeconds(int seconds);
bool earlyStart();
void setEarlyStart(bool on);

} // namespace replaySettings
