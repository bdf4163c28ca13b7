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

constexpr int kMaxFrames = 48;
void* g_frames[kMaxFrames];
std::atomic<int> g_frameCount{0};

void recordStack(int)
{
    const int n = backtrace(g_frames, kMaxFrames);
    g_frameCount.store(n, std::memory_order_release);
}

int stackSignal() { return SIGRTMIN + 3; }

long long nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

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

std::string schedulerState(pid_t tid)
{
    const std::string stat = readAll("/proc/self/task/" + std::to_string(tid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? std::string("?") : stat.substr(close + 2, 1);
}

// Nanoseconds the thread ran and waited runnable, from /proc/…/schedstat.
std::pair<long long, long long> runAndQueued(pid_t tid)
{
    std::istringstream in(readAll("/proc/self/task/" + std::to_string(tid) + "/schedstat"));
    long long run = 0, queued = 0;
    in >> run >> queued;
    return {run, queued};
}

// The machine's stolen time in milliseconds, summed over its CPUs (the "steal" column of /proc/stat).
double stealMs()
{
    std::istringstream in(readAll("/proc/stat"));
    std::string cpu;
    long long v[8] = {};
    in >> cpu;
    for (long long& x : v)
        in >> x;
    return double(v[7]) * 1000.0 / double(sysconf(_SC_CLK_TCK));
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

StallWatch::StallWatch(int thresholdMs)
    : m_thresholdNs((long long)thresholdMs * 1000000LL), m_thread(pthread_self()), m_tid(pid_t(syscall(SYS_gettid))),
      m_lastBeat(nowNs())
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
    m_watcher = std::thread([this] { watch(); });
}

StallWatch::~StallWatch()
{
    m_stop = true;
    m_watcher.join();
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
    m_lastBeat.store(nowNs(), std::memory_order_release);
    m_beats.fetch_add(1, std::memory_order_release);
}

std::vector<StallWatch::Stall> StallWatch::stalls() const
{
    std::lock_guard lock(m_lock);
    return m_stalls;
}

void StallWatch::watch()
{
    long long seen = m_beats.load();
    long long gapStart = m_lastBeat.load();
    double cpuAtStart = watchedCpuMs();
    auto schedAtStart = runAndQueued(m_tid);
    double stealAtStart = stealMs();
    Stall current;
    bool signalled = false;
    while (!m_stop.load()) {
        const long long asleep = nowNs();
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
        const long long now = nowNs();
        current.watcherLateMs = std::max(current.watcherLateMs, double(now - asleep - 1000000) / 1e6);
        const long long beats = m_beats.load(std::memory_order_acquire);
        if (beats != seen) {
            const long long beatAt = m_lastBeat.load(std::memory_order_acquire);
            const auto sched = runAndQueued(m_tid);
            const double steal = stealMs();
            if (beatAt - gapStart > m_thresholdNs) {
                current.wallMs = double(beatAt - gapStart) / 1e6;
                current.cpuMs = watchedCpuMs() - cpuAtStart;
                current.queuedMs = double(sched.second - schedAtStart.second) / 1e6;
                current.stealMs = steal - stealAtStart;
                if (signalled) {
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
            schedAtStart = sched;
            stealAtStart = steal;
            continue;
        }
        const long long late = now - gapStart;
        if (late > m_thresholdNs / 2) {
            ++current.states[schedulerState(m_tid)];
            const std::string stack = kernelStack(m_tid);
            if (!stack.empty())
                ++current.kernel[stack];
        }
        if (late > m_thresholdNs && !signalled) {
            g_frameCount.store(0);
            pthread_kill(m_thread, stackSignal());
            signalled = true;
        }
    }
}

std::string StallWatch::Stall::describe() const
{
    char head[320];
    std::snprintf(head, sizeof head,
                  "stall of %.1f ms: %.1f ms on a CPU, %.1f ms waiting for one; the watcher woke up to %.1f ms late; "
                  "%.0f ms stolen by the host over all CPUs; states:",
                  wallMs, cpuMs, queuedMs, watcherLateMs, stealMs);
    std::string out = head;
    for (const auto& [state, n] : states)
        out += " " + state + "×" + std::to_string(n);
    for (const auto& [stack, n] : kernel)
        out += "\n    kernel ×" + std::to_string(n) + ": " + stack;
    for (size_t i = 0; i < user.size(); ++i)
        out += "\n    #" + std::to_string(i) + " " + user[i];
    return out;
}
