#pragma once
// Holding a bench's measured processes to the CPUs it was given. x265 sets its worker threads' affinity to the
// whole NUMA node, so every thread of a measured process is put back on these CPUs now and then.
#include <QDir>
#include <QString>
#include <QStringList>
#include <sched.h>
#include <sys/types.h>

namespace benchcpus {

// Every thread of `pid` onto `cpus`.
inline void pinThreads(pid_t pid, const cpu_set_t& cpus)
{
    const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks)
        sched_setaffinity(pid_t(task.toInt()), sizeof cpus, &cpus);
}

// The first `count` CPUs.
inline cpu_set_t firstCpus(int count)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = 0; c < count; ++c)
        CPU_SET(c, &set);
    return set;
}

// The CPUs this process was given (taskset, a cgroup's set): the first `count` of them, all when `count` is 0 or
// more than were given. A bench keeps to what it was given, so it can be run beside another on other cores.
inline cpu_set_t givenCpus(int count = 0)
{
    cpu_set_t given;
    CPU_ZERO(&given);
    if (sched_getaffinity(0, sizeof given, &given) != 0)
        return firstCpus(count > 0 ? count : 1);
    if (count <= 0 || count >= CPU_COUNT(&given))
        return given;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < count; ++c) {
        if (CPU_ISSET(c, &given)) {
            CPU_SET(c, &set);
            ++taken;
        }
    }
    return set;
}

} // namespace benchcpus
