#include "settings/Hotkeys.h"

#include "settings/IniGuard.h"

#include <algorithm>
#include <initializer_list>

namespace hotkeys {

QSettings* createStore()
{
    inifile::guardStore(QSettings::UserScope, QStringLiteral("zevrin_setting"), QStringLiteral("user_define_key"));
    return new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("zevrin_setting"),
                         QStringLiteral("user_define_key"));
}

namespace {

// A stored code the settings panel can show and the key handler can match: the keys 0 to 9,
// the punctuation between them and A to Z. Anything else (absent, 0, text, a negative or
// huge number) counts as absent.
int usableCode(const QVariant& value)
{
    bool ok = false;
    const qlonglong code = value.toLongLong(&ok);
    return ok && code >= kLowestCode && code <= kHighestCode ? int(code) : 0;
}

int loadOne(QSettings& store, const char* key, int fallback)
{
    const QString name = QString::fromLatin1(key);
    const int code = usableCode(store.value(name, QVariant()));
    if (code != 0)
        return code;
    store.setValue(name, fallback);
    return fallback;
}

// The preferred code unless one of taken has it; then the next free one, Z wrapping to 0.
int freeCode(int preferred, std::initializer_list<int> taken)
{
    for (int step = 0; step <= kHighestCode - kLowestCode; ++step) {
        const int code = kLowestCode + (preferred - kLowestCode + step) % (kHighestCode - kLowestCode + 1);
        if (std::find(taken.begin(), taken.end(), code) == taken.end())
            return code;
    }
    return preferred;
}

} // namespace

HotkeyCodes load(QSettings& store)
{
    // Read in this order, so that equal codes in a hand-edited file match as before.
    HotkeyCodes codes;
    codes.changeResolution = loadOne(store, kChangeResolution, kDefaultChangeResolution);
    codes.record = loadOne(store, kRecord, kDefaultRecord);
    codes.capture = loadOne(store, kCapture, kDefaultCapture);
    // A file from before the fourth key whose keys already use R gets the next free key instead.
    codes.replay = loadOne(store, kReplay, freeCode(kDefaultReplay, {codes.changeResolution, codes.record, codes.capture}));
    return codes;
}

} // namespace hotkeys
