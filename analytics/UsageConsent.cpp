/*
 * Keeps the answer and the id as strings in the settings store and reads them again on each query,
 * so a change takes effect at the next report. consent() accepts "allowed" only beside a valid id,
 * which is why setConsent() makes sure of one while storing the answer. reportsAllowed() combines
 * that with the separate on/off setting.
 */
#include "analytics/UsageConsent.h"

#include "settings/AppSetting.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUuid>

Q_LOGGING_CATEGORY(lcUsage, "zevrin.analytics")

namespace usage {
namespace {
constexpr const char* kConsentKey = "analyticsConsent";
constexpr const char* kIdKey = "analyticsId";
constexpr const char* kAllowed = "allowed";
constexpr const char* kDeclined = "declined";
} // namespace

bool isValidId(const QString& id)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return form.match(id).hasMatch();
}

Consent consent()
{
    const QString value = settingString(kConsentKey);
    if (value == QLatin1String(kDeclined))
        return Consent::Declined;
    if (value == QLatin1String(kAllowed)) {
        // An allowed answer without the id it was given with was edited by hand: ask again.
        if (isValidId(settingString(kIdKey)))
            return Consent::Allowed;
        qCInfo(lcUsage) << "usage reports: the stored id is not valid; asking again";
        return Consent::NotAsked;
    }
    // Null means nothing stored, the normal first run, so only a present but unknown value is
    // logged.
    if (!value.isNull())
        qCInfo(lcUsage) << "usage reports: unknown answer" << value << "; asking again";
    return Consent::NotAsked;
}

void setConsent(bool allowed)
{
    AppSetting::setString(kConsentKey, allowed ? kAllowed : kDeclined);
    if (allowed)
        (void)installationId();
}

bool reportsEnabled()
{
    const QString value = settingString("analyticsEnabled");
    // QVariant turns "", "0" and "false" in any case into false, and other text, even "no", into
    // true.
    return value.isNull() || QVariant(value).toBool();
}

bool reportsAllowed() { return reportsEnabled() && consent() == Consent::Allowed; }

QString installationId()
{
    const QString stored = settingString(kIdKey);
    if (isValidId(stored))
        return stored;
    // The lower-case, brace-free form is what isValidId() accepts; any other would be replaced on
    // the next call.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    AppSetting::setString(kIdKey, id.toLatin1().constData());
    if (!stored.isNull())
        qCInfo(lcUsage) << "usage reports: replaced a stored id that was not a random one";
    return id;
}

const char* toString(Consent c)
{
    switch (c) {
    case Consent::NotAsked:
        return "not asked";
    case Consent::Allowed:
        return "allowed";
    case Consent::Declined:
        return "declined";
    }
    return "?";
}

} // namespace usage
