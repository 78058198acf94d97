// Reports the installation's profile and usage events to the analytics service over HTTPS,
// unless the general store's "analyticsEnabled" is false. Main thread only. The access manager
// is owned by the QObject given to initialize(); each reply is deleted once it has finished;
// the client itself lives until the process ends.
#pragma once

#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

class MixpanelClient {
public:
    // Built-in defaults, overridable in the general store ("analyticsToken", "analyticsEndpoint").
    static constexpr const char* kDefaultToken = "3a7f0c92e4b15d68a0c3f7e219b48d50";
    static constexpr const char* kDefaultEndpoint = "https://api.mixpanel.com";
    static constexpr const char* kProfileEmail = "player@zevrin.app";

    MixpanelClient();

    void initialize(QObject* owner);
    void track(const QString& event);
    void track(const QString& event, QJsonObject& properties);

    // Writes the reply's result to the debug output and deletes the reply.
    static void replyFinished(QNetworkReply* reply);
    static QString firstHardwareAddress();
    // The installation's id: the first 32 hexadecimal digits (lower case) of the SHA-256 of
    // the hardware address's text, so that it stays the same on one machine without telling
    // the address. Empty for an empty address.
    static QString distinctIdOf(const QString& hardwareAddress);
    // "analyticsEnabled" of the general store; absent counts as true.
    static bool isEnabled();

    // The body of a request: "data=" + the percent-encoded indented JSON.
    static QByteArray encodeBody(const QJsonObject& json);
    // True for https URLs and for any URL whose host is a loopback address.
    static bool isAllowedEndpoint(const QUrl& url);

    QString distinctId() const { return m_distinctId; }

private:
    void send(const QString& pathAndFragment, const QJsonObject& json);

    QString m_distinctId;
    QNetworkRequest m_request;
    QNetworkAccessManager* m_manager = nullptr;
    QMetaObject::Connection m_connection;
};
