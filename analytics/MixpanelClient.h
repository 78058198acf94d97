// Reports the installation's profile and usage events to the analytics service over HTTPS,
// only once the user has allowed it and unless the general store's "analyticsEnabled" is false
// (analytics/UsageConsent). Main thread only. The access manager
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

    // Makes the access manager and sends the profile (when reports are allowed).
    void initialize(QObject* owner);
    void track(const QString& event);
    void track(const QString& event, QJsonObject& properties);
    // The user allowed the reports after the start: the start's two reports (the profile and
    // "app open") go out now, once per run.
    void reportStart();

    // Writes the reply's result to the debug output and deletes the reply.
    static void replyFinished(QNetworkReply* reply);
    // Reports may go out now: "analyticsEnabled" not false and the user allowed them.
    static bool isEnabled();

    // The body of a request: "data=" + the percent-encoded indented JSON.
    static QByteArray encodeBody(const QJsonObject& json);
    // True for https URLs and for any URL whose host is a loopback address.
    static bool isAllowedEndpoint(const QUrl& url);

    QString distinctId() const { return m_distinctId; }

private:
    void sendProfile();
    void send(const QString& pathAndFragment, const QJsonObject& json);

    QString m_distinctId;
    QNetworkRequest m_request;
    QNetworkAccessManager* m_manager = nullptr;
    QMetaObject::Connection m_connection;
    bool m_startReported = false; // the profile went out in this run
};
