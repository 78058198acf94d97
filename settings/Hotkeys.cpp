#include "settings/Hotkeys.h"

namespace hotkeys {

QSettings* createStore()
{
    return new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("zevrin_setting"),
                         QStringLiteral("user_define_key"));
}

HotkeyCodes load(QSettings& store)
{
    HotkeyCodes codes;
    codes.changeResolution = store.value(QString::fromLatin1(kChangeResolution), QVariant()).toInt();
    codes.record = store.value(QString::fromLatin1(kRecord), QVariant()).toInt();
    codes.capture = store.value(QString::fromLatin1(kCapture), QVariant()).toInt();
    if (codes.changeResolution == 0) {
        codes.changeResolution = kDefaultChangeResolution;
        store.setValue(QString::fromLatin1(kChangeResolution), codes.changeResolution);
    }
    if (codes.record == 0) {
        codes.record = kDefaultRecord;
        store.setValue(QString::fromLatin1(kRecord), codes.record);
    }
    if (codes.capture == 0) {
        codes.capture = kDefaultCapture;
        store.setValue(QString::fromLatin1(kCapture), codes.capture);
    }
    return codes;
}

} // namespace hotkeys
