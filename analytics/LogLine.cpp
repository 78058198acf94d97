/*
 * Sends one text to the Qt category and to DebugLogger.
 */
#include "analytics/LogLine.h"

#include "analytics/DebugLogger.h"

void logLine(const QLoggingCategory& category, const QString& text)
{
    qCInfo(category).noquote() << text;
    DebugLogger::instance()->logInfo(text);
}
