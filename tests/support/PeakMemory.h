#pragma once
// The process's resident size now, its peak as the kernel tracks it (VmHWM) and the peak's reset, for tests and
// benches that check the memory of one step (a load, a write) rather than of the whole run.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace PeakMemory {

// The resident size in bytes now.
inline qint64 resident()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(1).toLongLong() * 4096;
}

// Resets the peak resident size to the present resident size.
inline void reset()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The peak resident size in bytes since the last reset (or since the start).
inline qint64 sinceReset()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

} // namespace PeakMemory
