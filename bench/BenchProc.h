// Small readings of the benchmark process itself (clock, /proc/self/status), shared by the
// window benchmarks. Any thread.
#pragma once

#include <QByteArray>
#include <QFile>

#include <chrono>
#include <cstring>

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

} // namespace bench
