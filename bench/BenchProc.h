// Small readings of the benchmark process itself (clock, /proc/self/status), shared by the
// window benchmarks. Any thread.
#pragma once

#include <QByteArray>
#include <QFile>

#include <chrono>
#include <cstring>
#include <initializer_list>

namespace bench {

inline double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A /proc/self/status figure given in kB ("VmRSS:", "VmHWM:"), in MB; 0 when absent.
inline double statusMb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

inline double peakRssMb() { return statusMb("VmHWM:"); }

// Starts the peak (VmHWM) again from the present resident size, so that a later peakRssMb()
// is the peak of what came after. False where the system does not allow it.
inline bool restartPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Resident MB of the mappings whose file name contains one of names (the software GL's
// libraries, say), from /proc/self/smaps.
inline double residentOfMb(std::initializer_list<const char*> names)
{
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    double kb = 0;
    bool counted = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // A mapping's first line starts with its address range ("7f0b...-7f0b... r-xp ..."),
        // its fields with a name and a colon ("Rss:   123 kB").
        const QByteArray first = line.left(line.indexOf(' '));
        if (first.contains('-') && !first.endsWith(':')) {
            counted = false;
            for (const char* name : names)
                counted = counted || line.contains(name);
        } else if (counted && line.startsWith("Rss:")) {
            kb += line.mid(4).trimmed().split(' ').first().toDouble();
        }
    }
    return kb / 1024.0;
}

} // namespace bench
