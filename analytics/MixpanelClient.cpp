/*
 * Builds JSON reports and posts them as form data through one access manager. A profile or event
 * passes the consent check, gets the installation id and token, and goes to send(), which checks
 * consent again and refuses unsuitable endpoints before posting. Until initialize() has made the
 * manager, reports are dropped, not queued. Replies come back to replyFinished(), which only logs
 * and frees them, so a failed report is not retried.
 */
#include "analytics/MixpanelClient.h"

#include "analytics/PlatformName.h"
#include "analytics/UsageConsent.h"
#include "settings/AppSetting.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {
QString configured(const char* key, const char* fallback)
{
    // An empty stored value counts as unset, so it cannot blank the endpoint.
    const QString v = settingString(key);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}
} // namespace

MixpanelClient::MixpanelClient() = default;

void MixpanelClient::initialize(QObject* owner)
{
    m_manager = new QNetworkAccessManager(owner);
    m_connection = QObject::connect(m_manager, &QNetworkAccessManager::finished, owner,
                                    &MixpanelClient::replyFinished);
    sendProfile();
}

void MixpanelClient::reportStart()
{
    // Set only after sendProfile() passes its checks, so a call made before consent or
    // initialize() sends nothing and a later one can still report. If initialize() already sent
    // the profile, this returns without "app open".
    if (m_startReported)
        return;
    sendProfile();
    track(QStringLiteral("app open"));
}

void MixpanelClient::sendProfile()
{
    if (!m_manager || !isEnabled())
        return;
    // The id is made when the user allows the reports, never before.
    m_distinctId = usage::installationId();
    m_startReported = true;
    QJsonObject set;
    set.insert(QStringLiteral("$name"), m_distinctId);
    set.insert(QStringLiteral("$email"), QString::fromLatin1(kProfileEmail));
    QJsonObject profile;
    profile.insert(QStringLiteral("$token"), configured("analyticsToken", kDefaultToken));
    profile.insert(QStringLiteral("$distinct_id"), m_distinctId);
    profile.insert(QStringLiteral("$set"), set);
    send(QStringLiteral("/engage#profile-set"), profile);
}

void MixpanelClient::track(const QString& event)
{
    QJsonObject properties;
    track(event, properties);
}

// Writes distinct_id, token and platform into the caller's object, replacing values under those
// keys.
void MixpanelClient::track(const QString& event, QJsonObject& properties)
{
    if (!m_manager || !isEnabled())
        return;
    if (m_distinctId.isEmpty())
        m_distinctId = usage::installationId();
    properties.insert(QStringLiteral("distinct_id"), m_distinctId);
    properties.insert(QStringLiteral("token"), configured("analyticsToken", kDefaultToken));
    properties.insert(QStringLiteral("platform"), QString::fromLatin1(analyticsPlatformName()));
    QJsonObject json;
    json.insert(QStringLiteral("event"), event);
    json.insert(QStringLiteral("properties"), properties);
    send(QStringLiteral("/track#live-event"), json);
}

QByteArray MixpanelClient::encodeBody(const QJsonObject& json)
{
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Indented);
    // Percent-encoding keeps the JSON one form field: an & inside a value becomes %26 instead of
    // starting a new field.
    return QByteArrayLiteral("data=") + QUrl::toPercentEncoding(QString::fromUtf8(text));
}

bool MixpanelClient::isAllowedEndpoint(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // Plain http passes only for this machine; ftp to localhost was already refused above. A host
    // name other than localhost gives a null address and fails, since nothing is looked up.
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

void MixpanelClient::send(const QString& pathAndFragment, const QJsonObject& json)
{
    if (!m_manager || !isEnabled())
        return;
    // The part after # is a URL fragment, which HTTP does not transmit.
    const QUrl url(configured("analyticsEndpoint", kDefaultEndpoint) + pathAndFragment);
    if (!isAllowedEndpoint(url)) {
        // Never send the token in the clear or to an unexpected scheme.
        qDebug() << "analytics: endpoint refused (https or loopback only):" << url.host();
        return;
    }
    m_request.setUrl(url);
    m_request.setRawHeader("Accept", "text/plain");
    m_request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    m_manager->post(m_request, encodeBody(json));
}

void MixpanelClient::replyFinished(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without an HTTP response, as after a refused connection, there is no status, and toInt()
    // would print 0.
    if (status.isValid())
        qDebug() << "status code=" << status.toInt();
    qDebug() << "reason=" << reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (reply->error() != QNetworkReply::NoError)
        qDebug() << "Failed: " << reply->errorString();
    else
        qDebug() << reply->readAll();
    // The manager keeps every reply it made until it goes itself: one a request otherwise.
    reply->deleteLater();
}

bool MixpanelClient::isEnabled() { return usage::reportsAllowed(); }
