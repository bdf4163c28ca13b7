#pragma once
// Watches one thread's heartbeat from a thread of its own. When a beat is late, it samples what the watched
// thread is doing every millisecond (its scheduler state and kernel stack from /proc) and, once the beat is later
// than the threshold, interrupts it with a signal whose handler records its user-space stack. When the late beat
// comes, the gap is kept if it was longer than the threshold, with the watched thread's CPU time in it.
//
// Usage (on the thread to watch, which must beat more often than the threshold):
//     StallWatch watch(16);
//     timer → watch.beat();
//     ... for (const StallWatch::Stall& s : watch.stalls()) print(s.describe());
//
// Thread rule: constructed, beaten and destroyed on the watched thread; stalls() once the work is over.
// One watch at a time in the process (the signal handler is shared).
#include <atomic>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

class StallWatch {
public:
    struct Stall {
        double wallMs = 0;
        double cpuMs = 0;                      // the watched thread's own CPU time in the gap
        double queuedMs = 0;                   // runnable, waiting for a CPU (the scheduler's run queue)
        double watcherLateMs = 0;              // the watcher's own longest wake-up delay in the gap
        double stealMs = 0;                    // time the machine's CPUs were taken by the host, summed over CPUs
        double atMs = 0;                       // when the gap began, from the watch's start
        double systemMs = 0;                   // of the watched thread's CPU time, in the kernel (coarse: ticks)
        long long minorFaults = 0, majorFaults = 0; // the watched thread's page faults in the gap
        double idleMs = 0;                     // the machine's idle time in the gap, summed over CPUs
        std::map<std::string, int> states;     // scheduler state (R, S, D…) → samples
        std::map<std::string, int> kernel;     // kernel stack → samples (empty while on a CPU in user space)
        std::vector<std::string> user;         // user-space frames at the signal, innermost first
        // The signal found the thread waiting in its event loop's poll: the beat was due and the thread ready
        // for it, so the machine woke it late (a busy or slow-to-wake CPU, a paused virtual machine). Otherwise
        // the program's own code held it, computing or in a call that blocks.
        [[nodiscard]] bool idleInEventLoop() const;
        // Held by the program's own code: not idle in the event loop; without a stack from the signal, 16 ms of
        // its own CPU time or a sample outside the event loop's poll.
        [[nodiscard]] bool byTheProgram() const;
        [[nodiscard]] std::string describe() const;
    };

    explicit StallWatch(int thresholdMs);
    ~StallWatch();
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    void beat();
    // Milliseconds since the watch started (the clock of `Stall::atMs`).
    [[nodiscard]] double sinceStartMs() const;
    [[nodiscard]] std::vector<Stall> stalls() const;

private:
    void watch();
    [[nodiscard]] double watchedCpuMs() const;

    const long long m_thresholdNs;
    const pthread_t m_thread;
    const pid_t m_tid;
    const long long m_startNs;
    clockid_t m_cpuClock{};
    std::atomic<long long> m_lastBeat;
    std::atomic<long long> m_beats{0};
    // The longest interval between two beats since the watcher last took it, measured by the beats themselves:
    // a watcher that wakes late sees several beats at once and can't tell their intervals apart.
    std::atomic<long long> m_longestIntervalNs{0};
    std::atomic<long long> m_longestEndNs{0}; // when that interval ended
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::vector<Stall> m_stalls; // guarded by m_lock
    std::thread m_watcher;
};
