#include "capture/DeviceLogCapture.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QMutex>
#include <QMutexLocker>
#include <QRegExp>
#include <atomic>
#include <cstdio>

namespace devicelog {
namespace {
std::atomic<bool> g_capturing{false};
QMutex g_linesLock;
QStringList g_lines;
}

QString cleanLine(const char* format, va_list args)
{
    char buffer[256];
    vsnprintf(buffer, sizeof buffer, format, args);
    QString line = QString::fromUtf8(buffer).trimmed();
    line.replace(QRegExp(QStringLiteral("\"")), QString());
    return line;
}

void logCallback(void*, int, const char* format, va_list args)
{
    if (g_capturing.load()) {
        const QString line = cleanLine(format, args);
        QMutexLocker lock(&g_linesLock);
        g_lines.append(line);
    } else {
        vprintf(format, args);
    }
}

void beginCapture()
{
    {
        QMutexLocker lock(&g_linesLock);
        g_lines.clear();
    }
    av_log_set_callback(&logCallback);
    g_capturing.store(true);
}

QStringList endCapture()
{
    g_capturing.store(false);
    QMutexLocker lock(&g_linesLock);
    return g_lines;
}

} // namespace devicelog
