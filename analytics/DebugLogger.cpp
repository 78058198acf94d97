/*
 * Turns the sigLogMsg and sigLog signals into analytics events: each is queued to the matching
 * doLog() overload, which calls the client's track(). Events are dropped while no client has been
 * given through setClient().
 */
#include "analytics/DebugLogger.h"

#include "analytics/MixpanelClient.h"

DebugLogger* DebugLogger::instance()
{
    static DebugLogger* s_instance = new DebugLogger();
    return s_instance;
}

DebugLogger::DebugLogger()
{
    // The queued connection makes doLog() run from the event loop of the logger's thread,
    // whichever thread emits, because the client is for the main thread only.
    connect(this, qOverload<QString, QString>(&DebugLogger::sigLogMsg), this,
            qOverload<QString, QString>(&DebugLogger::doLog), Qt::QueuedConnection);
    connect(this, qOverload<QString, QJsonObject>(&DebugLogger::sigLog), this,
            qOverload<QString, QJsonObject>(&DebugLogger::doLog), Qt::QueuedConnection);
}

void DebugLogger::setClient(MixpanelClient* client) { m_client = client; }

void DebugLogger::logError(const QString&) {}
void DebugLogger::logInfo(const QString&) {}
void DebugLogger::logDebug(const QString&) {}
void DebugLogger::logErrorEvent(const QString&, const QJsonObject&) {}
void DebugLogger::logWarningEvent(const QString&, const QJsonObject&) {}
void DebugLogger::logInfoEvent(const QString&, const QJsonObject&) {}

void DebugLogger::doLog(QString tag, QString msg)
{
    if (m_client)
        m_client->track(tag + msg);
}

void DebugLogger::doLog(QString tag, QJsonObject properties)
{
    if (m_client) {
        QJsonObject copy = properties;
        m_client->track(tag, copy);
    }
}
