#include "settings/Hotkeys.h"

#include "settings/IniGuard.h"
#include "settings/SettingsWrite.h"

#include <QDebug>

#include <algorithm>
#include <initializer_list>

namespace hotkeys {

QSettings* createStore()
{
    inifile::guardStore(QSettings::UserScope, QStringLiteral("zevrin_setting"), QStringLiteral("user_define_key"));
    auto* store = new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("zevrin_setting"),
                                QStringLiteral("user_define_key"));
    store->setIniCodec("UTF-8");
    return store;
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
    // Two actions on one key leave one of them unreachable; the panel never stores that, so
    // a hand-edited file that does gets the defaults back, all three.
    if (codes.changeResolution == codes.record || codes.changeResolution == codes.capture ||
        codes.record == codes.capture) {
        qWarning("settings: the shortcut keys %d, %d and %d are not all different: the defaults D, V and P are used",
                 codes.changeResolution, codes.record, codes.capture);
        codes = HotkeyCodes{kDefaultChangeResolution, kDefaultRecord, kDefaultCapture};
        store.setValue(QString::fromLatin1(kChangeResolution), codes.changeResolution);
        store.setValue(QString::fromLatin1(kRecord), codes.record);
        store.setValue(QString::fromLatin1(kCapture), codes.capture);
    }
    // The fourth key: R, or the next free key where one of the three has it (a file from before
    // it, or a hand edit that gave it another action's key).
    const int freeReplay = freeCode(kDefaultReplay, {codes.changeResolution, codes.record, codes.capture});
    codes.replay = loadOne(store, kReplay, freeReplay);
    if (codes.replay == codes.changeResolution || codes.replay == codes.record || codes.replay == codes.capture) {
        codes.replay = freeReplay;
        store.setValue(QString::fromLatin1(kReplay), codes.replay);
    }
    settingswrite::syncAndCheck(store);
    return codes;
}

} // namespace hotkeys
