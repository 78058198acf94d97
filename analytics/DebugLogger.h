// The process-wide logger every component reports through, and the forwarder of queued
// log signals to the analytics client. Lives on the main thread; created on first use by
// instance() (first called on the main thread) and never deleted. The report operations
// are callable from any thread and have no effect.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class MixpanelClient;

class DebugLogger : public QObject {
    Q_OBJECT
public:
    static DebugLogger* instance();

    void setClient(MixpanelClient* client);

    void logError(const QString& text);
    void logInfo(const QString& text);
    void logDebug(const QString& text);
    void logErrorEvent(const QString& event, const QJsonObject& properties);
    void logWarningEvent(const QString& event, const QJsonObject& properties);
    void logInfoEvent(const QString& event, const QJsonObject& properties);

signals:
    void sigLogMsg(QString tag, QString msg);
    void sigLog(QString tag, QJsonObject properties);

public slots:
    void doLog(QString tag, QString msg);
    void doLog(QString tag, QJsonObject properties);

private:
    DebugLogger();
    MixpanelClient* m_client = nullptr;
};
