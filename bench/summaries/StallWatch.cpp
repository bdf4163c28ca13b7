/*
 * Times the gaps between one thread's beats and explains the long ones. The beats publish their
 * times and a count through atomics; a second thread polls that count about once a millisecond,
 * and compares counters from /proc taken at the start and end of a gap. For a gap that runs past
 * the threshold it also signals the watched thread, whose handler leaves raw frame addresses in a
 * process-wide buffer for the watcher to name later. Finished stalls go into a list under a lock,
 * and the Stall methods turn one into a verdict and a printable report.
 */
#include "StallWatch.h"

#include <algorithm>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A fixed buffer, so the signal handler needs no allocation of its own; deeper stacks are cut at
// 48 frames.
constexpr int kMaxFrames = 48;
void* g_frames[kMaxFrames];
// Zero means no stack has arrived since the watcher last cleared or took it.
std::atomic<int> g_frameCount{0};

// Runs on the watched thread, on top of whatever the signal interrupted. The count is stored after
// the frames with release order, so a watcher that reads a non-zero count also sees the addresses.
void recordStack(int)
{
    const int n = backtrace(g_frames, kMaxFrames);
    g_frameCount.store(n, std::memory_order_release);
}

// A function rather than a constant because glibc works out SIGRTMIN at run time.
int stackSignal() { return SIGRTMIN + 3; }

long long nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// A file that can't be opened gives an empty string, which the callers below take as no data.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "[<0>] rwsem_down_read_slowpath+0x2ab/0x4f0" lines → "rwsem_down_read_slowpath < …", innermost first.
std::string kernelStack(pid_t tid)
{
    std::istringstream lines(readAll("/proc/self/task/" + std::to_string(tid) + "/stack"));
    std::string line, out;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        std::string name = space == std::string::npos ? line : line.substr(space + 1);
        if (const size_t plus = name.find('+'); plus != std::string::npos)
            name.resize(plus);
        if (!out.empty())
            out += " < ";
        out += name;
    }
    return out;
}

// The command name in stat stands in parentheses and may itself hold spaces or parentheses, so the
// search is for the last one: "12 (a) b) S 1" gives "S".
std::string schedulerState(pid_t tid)
{
    const std::string stat = readAll("/proc/self/task/" + std::to_string(tid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? std::string("?") : stat.substr(close + 2, 1);
}

// At 100 ticks a second, 3 ticks are 30 ms, so shorter spells of kernel time may show as 0.
double ticksMs(long long ticks) { return double(ticks) * 1000.0 / double(sysconf(_SC_CLK_TCK)); }

// What the thread and the machine did, as counters read at a beat.
struct Counters {
    long long run = 0, queued = 0; // ns on a CPU and runnable waiting for one (schedstat)
    long long minor = 0, major = 0, systemTicks = 0; // the thread's page faults and kernel time (stat)
    double idleMs = 0, stealMs = 0; // the machine's, summed over its CPUs (/proc/stat)
};

// Values that can't be read stay 0. These are running totals, meaningful only as the difference
// between two readings.
Counters readCounters(pid_t tid)
{
    Counters c;
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    {
        std::istringstream in(readAll(task + "/schedstat"));
        in >> c.run >> c.queued;
    }
    {
        const std::string stat = readAll(task + "/stat");
        const size_t close = stat.rfind(')');
        if (close != std::string::npos) {
            // Fields from the state on: state(3) ppid pgrp session tty tpgid flags minflt(10) cminflt majflt(12)
            // cmajflt utime(14) stime(15).
            std::istringstream in(stat.substr(close + 2));
            // Index 0 is field 3, so field n sits at n - 3: minflt (10) at 7, majflt (12) at 9,
            // stime (15) at 12.
            std::vector<std::string> f(13);
            for (std::string& x : f)
                in >> x;
            c.minor = std::atoll(f[7].c_str());
            c.major = std::atoll(f[9].c_str());
            c.systemTicks = std::atoll(f[12].c_str());
        }
    }
    std::istringstream in(readAll("/proc/stat"));
    std::string cpu;
    long long v[8] = {};
    in >> cpu;
    // The order is user, nice, system, idle, iowait, irq, softirq, steal, hence 3 for idle and 7
    // for steal.
    for (long long& x : v)
        in >> x;
    c.idleMs = ticksMs(v[3]);
    c.stealMs = ticksMs(v[7]);
    return c;
}

std::string frameName(void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return "?";
    std::string name;
    if (info.dli_sname) {
        int status = 0;
        char* plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        name = status == 0 && plain ? plain : info.dli_sname;
        std::free(plain);
        if (name.size() > 140)
            name = name.substr(0, 140) + "…";
    }
    char offset[64];
    std::snprintf(offset, sizeof offset, "+0x%lx", (unsigned long)((char*)address - (char*)info.dli_fbase));
    const char* file = std::strrchr(info.dli_fname, '/');
    return (name.empty() ? std::string("??") : name) + " (" + (file ? file + 1 : info.dli_fname) + offset + ")";
}

} // namespace

// Must run on the watched thread, since the thread handles are taken from the caller. The start
// time doubles as the first beat, so a late first beat counts as a gap too.
StallWatch::StallWatch(int thresholdMs)
    : m_thresholdNs((long long)thresholdMs * 1000000LL), m_thread(pthread_self()), m_tid(pid_t(syscall(SYS_gettid))),
      m_startNs(nowNs()), m_lastBeat(m_startNs)
{
    pthread_getcpuclockid(m_thread, &m_cpuClock);
    // The first call of backtrace loads its unwinder; not inside a signal handler.
    void* warm[4];
    backtrace(warm, 4);
    struct sigaction action{};
    action.sa_handler = recordStack;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(stackSignal(), &action, nullptr);
    // Started last: the watcher uses the clock and may send the signal, whose default action would
    // end the process without the handler.
    m_watcher = std::thread([this] { watch(); });
}

StallWatch::~StallWatch()
{
    m_stop = true;
    m_watcher.join();
    // Comes after the join, when no further signal can be sent; one still pending is then ignored
    // instead of reaching a default action.
    signal(stackSignal(), SIG_IGN);
}

double StallWatch::watchedCpuMs() const
{
    timespec t{};
    clock_gettime(m_cpuClock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void StallWatch::beat()
{
    const long long now = nowNs();
    const long long interval = now - m_lastBeat.exchange(now, std::memory_order_acq_rel);
    // Only the watched thread beats; the watcher only resets the longest to 0.
    if (interval > m_longestIntervalNs.load(std::memory_order_relaxed)) {
        m_longestEndNs.store(now, std::memory_order_relaxed);
        m_longestIntervalNs.store(interval, std::memory_order_relaxed);
    }
    // Raised last with release order, so a watcher that sees the new count also sees the times
    // stored above.
    m_beats.fetch_add(1, std::memory_order_release);
}

double StallWatch::sinceStartMs() const { return double(nowNs() - m_startNs) / 1e6; }

std::vector<StallWatch::Stall> StallWatch::stalls() const
{
    std::lock_guard lock(m_lock);
    return m_stalls;
}

// Each pass sleeps 1 ms, then either closes the gap because beats arrived, or samples the thread
// because the gap is still open.
void StallWatch::watch()
{
    long long seen = m_beats.load();
    long long gapStart = m_lastBeat.load();
    double cpuAtStart = watchedCpuMs();
    Counters atStart = readCounters(m_tid);
    Stall current;
    bool signalled = false;
    while (!m_stop.load()) {
        const long long asleep = nowNs();
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
        const long long now = nowNs();
        // A 1 ms sleep that took 3.5 ms counts as 2.5 ms late.
        current.watcherLateMs = std::max(current.watcherLateMs, double(now - asleep - 1000000) / 1e6);
        const long long beats = m_beats.load(std::memory_order_acquire);
        if (beats != seen) {
            const long long beatAt = m_lastBeat.load(std::memory_order_acquire);
            const long long longest = m_longestIntervalNs.exchange(0, std::memory_order_acq_rel);
            const long long longestEnd = m_longestEndNs.load(std::memory_order_relaxed);
            // Read even when there was no stall, because these values become the baseline of the
            // next gap.
            const Counters counters = readCounters(m_tid);
            if (longest > m_thresholdNs) {
                current.wallMs = double(longest) / 1e6;
                current.cpuMs = watchedCpuMs() - cpuAtStart;
                current.queuedMs = double(counters.queued - atStart.queued) / 1e6;
                current.stealMs = counters.stealMs - atStart.stealMs;
                current.idleMs = counters.idleMs - atStart.idleMs;
                current.systemMs = ticksMs(counters.systemTicks - atStart.systemTicks);
                current.minorFaults = counters.minor - atStart.minor;
                current.majorFaults = counters.major - atStart.major;
                current.atMs = double(longestEnd - longest - m_startNs) / 1e6;
                if (signalled) {
                    // Stays 0 if the handler hasn't run yet. Naming the frames happens here
                    // because symbol lookup and demangling allocate, which a signal handler must
                    // not do.
                    const int n = g_frameCount.exchange(0, std::memory_order_acquire);
                    for (int i = 0; i < n; ++i)
                        current.user.push_back(frameName(g_frames[i]));
                }
                std::lock_guard lock(m_lock);
                m_stalls.push_back(current);
            }
            current = Stall{};
            signalled = false;
            seen = beats;
            gapStart = beatAt;
            cpuAtStart = watchedCpuMs();
            atStart = counters;
            continue;
        }
        const long long late = now - gapStart;
        // Sampling starts at half the threshold, so with 16 ms a gap has samples from about 8 ms
        // on, before it is known to be a stall.
        if (late > m_thresholdNs / 2) {
            ++current.states[schedulerState(m_tid)];
            const std::string stack = kernelStack(m_tid);
            if (!stack.empty())
                ++current.kernel[stack];
        }
        // One signal per gap. The count is cleared first so that frames left from an earlier gap
        // aren't taken for this one.
        if (late > m_thresholdNs && !signalled) {
            g_frameCount.store(0);
            pthread_kill(m_thread, stackSignal());
            signalled = true;
        }
    }
}

bool StallWatch::Stall::idleInEventLoop() const
{
    // Frames: the handler, the signal return, then where the thread was. Poll and the event loop's dispatcher
    // directly above it, with nothing of the program's between.
    size_t at = 0;
    // The name must begin with the poll call, as a match further in could be another function or
    // the file name.
    while (at < user.size() && user[at].find("poll") != 0 && user[at].find("__poll") != 0 && user[at].find("ppoll") != 0)
        ++at;
    if (at >= user.size() || at > 3)
        return false;
    // Looks at up to three callers of poll. Unnamed libglib frames are passed over; a frame from
    // elsewhere ends the search, as other code made the call.
    for (size_t i = at + 1; i < user.size() && i < at + 4; ++i) {
        if (user[i].find("g_main_context") != std::string::npos || user[i].find("QEventDispatcher") != std::string::npos)
            return true;
        if (user[i].find("libglib") == std::string::npos)
            return false;
    }
    return false;
}

bool StallWatch::Stall::byTheProgram() const
{
    if (idleInEventLoop())
        return false;
    // A recorded stack that isn't idle is enough by itself; the CPU time matters when there is
    // none.
    if (!user.empty() || cpuMs >= 16)
        return true;
    // No stack from the signal (it came after the gap, or the watcher slept through it): the program held the
    // thread only if a sample found it somewhere other than its event loop's poll.
    for (const auto& [stack, n] : kernel) {
        if (stack.find("do_sys_poll") == std::string::npos)
            return true;
    }
    return false;
}

std::string StallWatch::Stall::describe() const
{
    char head[512];
    std::snprintf(head, sizeof head,
                  "stall at %.0f ms of %.1f ms: %.1f ms on a CPU (%.0f ms in the kernel), %.1f ms waiting for one, "
                  "%lld minor and %lld major faults; the watcher woke up to %.1f ms late; all CPUs: %.0f ms idle, "
                  "%.0f ms stolen by the host; states:",
                  atMs, wallMs, cpuMs, systemMs, queuedMs, minorFaults, majorFaults, watcherLateMs, idleMs, stealMs);
    std::string out = head;
    // The order matters: the idle verdict is tested first, and the last one is what remains when
    // nothing points to the program.
    out += idleInEventLoop() ? " (idle in its event loop: woken late)"
           : byTheProgram()  ? " (held by the program's code)"
                             : " (the watcher slept through it too: the process waited for the machine)";
    for (const auto& [state, n] : states)
        out += " " + state + "×" + std::to_string(n);
    for (const auto& [stack, n] : kernel)
        out += "\n    kernel ×" + std::to_string(n) + ": " + stack;
    for (size_t i = 0; i < user.size(); ++i)
        out += "\n    #" + std::to_string(i) + " " + user[i];
    return out;
}
