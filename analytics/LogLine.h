// One diagnostic line for both readers: the subsystem's logging category and DebugLogger's
// report, so that a text is written once in the code. Any thread.
#pragma once

#include <QLoggingCategory>
#include <QString>

void logLine(const QLoggingCategory& category, const QString& text);
