#include "settings/Hotkeys.h"

#include "settings/IniGuard.h"
#include "settings/SettingsWrite.h"

#include <QDebug>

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
    settingswrite::syncAndCheck(store);
    return codes;
}

} // namespace hotkeys
