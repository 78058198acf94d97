/*
 * Collects FFmpeg log messages between beginCapture and endCapture: an atomic flag sends each
 * message either to a mutex-guarded list or to stdout.
 */
#include "capture/DeviceLogCapture.h"

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cstdio>
#include <mutex>

namespace devicelog {
namespace {
std::atomic<bool> g_capturing{false};
std::mutex g_linesLock; // a standard mutex, so thread checkers see it
QStringList g_lines;
}

QString cleanLine(const char* format, va_list args)
{
    char buffer[256];
    vsnprintf(buffer, sizeof buffer, format, args);
    QString line = QString::fromUtf8(buffer).trimmed();
    line.remove(QLatin1Char('"'));
    return line;
}

void logCallback(void*, int, const char* format, va_list args)
{
    if (g_capturing.load()) {
        // Formatting happens before locking, so the mutex is held only for the append.
        const QString line = cleanLine(format, args);
        std::lock_guard<std::mutex> lock(g_linesLock);
        g_lines.append(line);
    } else {
        vprintf(format, args);
    }
}

void beginCapture()
{
    {
        std::lock_guard<std::mutex> lock(g_linesLock);
        g_lines.clear();
    }
    av_log_set_callback(&logCallback);
    g_capturing.store(true);
}

QStringList endCapture()
{
    // A callback already past its flag test may still append later; that line stays in g_lines
    // until the next beginCapture clears it.
    g_capturing.store(false);
    std::lock_guard<std::mutex> lock(g_linesLock);
    return g_lines;
}

} // namespace devicelog
