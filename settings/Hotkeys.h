// The hotkey store: a QSettings INI file of its own beside the general store, holding the
// four shortcut key codes. Main thread only; the main window owns the QSettings object.
#pragma once

#include <QSettings>

struct HotkeyCodes {
    int changeResolution = 0;
    int record = 0;
    int capture = 0;
    int replay = 0;
};

namespace hotkeys {
constexpr const char* kChangeResolution = "key_changeResolution";
constexpr const char* kRecord = "key_recorde";
constexpr const char* kCapture = "key_capture";
constexpr const char* kReplay = "key_replay"; // "Save replay"; files from before it lack it
constexpr int kDefaultChangeResolution = 68; // D
constexpr int kDefaultRecord = 86;           // V
constexpr int kDefaultCapture = 80;          // P
constexpr int kDefaultReplay = 82;           // R
constexpr int kLowestCode = 48;              // 0
constexpr int kHighestCode = 90;             // Z

// <config>/zevrin_setting/user_define_key.ini; the caller owns the result.
QSettings* createStore();

// Reads the four codes; each that is not a number from kLowestCode to kHighestCode (absent,
// 0, text, negative, huge) becomes its default, which is written back. The replay key's default
// is R, or the next free key when one of the other three has R (also in place of a stored
// replay key that equals one of theirs).
HotkeyCodes load(QSettings& store);
} // namespace hotkeys
