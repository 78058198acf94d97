// Capturing FFmpeg's log while a device listing runs: the listing's lines arrive through the
// log callback, possibly on any thread that uses FFmpeg at that moment. The capturing flag is
// lock-free; the captured lines are guarded by a mutex.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdarg>

namespace devicelog {

// One log message as a captured line: formatted into 256 bytes (longer text is cut at 255),
// read as UTF-8, trimmed, every double quote removed.
QString cleanLine(const char* format, va_list args);

// The callback for av_log_set_callback: captures while capturing, else prints to stdout.
void logCallback(void* context, int level, const char* format, va_list args);

// Empties the captured lines, installs the callback and sets the capturing flag.
void beginCapture();
// Clears the capturing flag and returns the lines captured since beginCapture. The callback
// stays installed until the caller removes it.
QStringList endCapture();

} // namespace devicelog
