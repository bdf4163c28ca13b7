#pragma once
#include "platform/AudioServer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;
struct pa_time_event;

// The one owner of PulseAudio's threaded main loop and its context for the whole process. Every user holds a
// shared reference (`acquire`); the loop stops when the last one lets go. A context that failed (the server
// went away or restarted) is replaced by the next `acquire`.
//
// No wait outlasts the answer time-out: a server that accepts the connection and then never answers (stopped,
// hung) fails the wait and is logged once until it answers again. While it has just stalled, `acquire` fails at
// once for a few seconds, so no caller, the main thread included, waits on it more than once in that time.
// A late answer to one query is not a dead server: the context (and every stream on it) is kept for one more
// time-out (a second at least), and dropped only when in that time the server neither answers a probe nor
// delivers stream data. A recording whose sound still flows thus outlives a slow device query; one on a hung
// server fails.
//
// Thread rule: any thread. Call into libpulse only between `lock()` and `unlock()` (or inside a PulseLock);
// libpulse callbacks run on the loop's own thread with the lock held.
class PulseLoop {
public:
    ~PulseLoop();
    // The running loop with a ready context; throws MivoError when the server cannot be reached or does not
    // answer within the time-out.
    [[nodiscard]] static std::shared_ptr<PulseLoop> acquire();

    // The longest any one wait for the server lasts, and how long after a stall `acquire` refuses at once
    // (tests shorten both; any thread).
    static void setTimeouts(int answerMs, int retryMs);
    [[nodiscard]] static int answerTimeoutMs();
    [[nodiscard]] static int retryPauseMs();
    // Whether the last wait for the server ran out (it has not answered since).
    [[nodiscard]] static bool stalled();

    [[nodiscard]] pa_threaded_mainloop* mainloop() const { return m_loop; }
    [[nodiscard]] pa_context* context() const { return m_context; }
    [[nodiscard]] bool usable() const;
    void lock();
    void unlock();
    // Inside the lock: waits until `done` holds (checked after every signal of the loop thread; every callback
    // of ours signals). False when the answer time-out passed first: the stall is then noted and the context
    // put on trial (see above).
    bool waitFor(const std::function<bool()>& done);
    void signal();
    // Inside the lock: waits for `op` to finish and releases it; false when the context failed meanwhile or
    // the server did not answer in time.
    bool finish(pa_operation* op);
    // The server delivered stream data just now: it is alive (any thread; streams call it from the loop thread).
    void heard();

private:
    PulseLoop() = default;
    // Inside the lock: the server did not answer in time.
    void stall();
    // Loop thread: one time-out after a stall; drops the context unless the server showed it is alive.
    void judgeStall();
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    // Inside the lock: the pending judgement after a stall (none when there is none), when the stall began, and
    // whether the probe sent with it was answered.
    pa_time_event* m_trial = nullptr;
    std::int64_t m_stallNs = 0;
    bool m_probeAnswered = false;
    std::atomic<std::int64_t> m_heardNs{0};
};

class PulseLock {
public:
    explicit PulseLock(PulseLoop& loop) : m_loop(loop) { m_loop.lock(); }
    ~PulseLock() { m_loop.unlock(); }
    PulseLock(const PulseLock&) = delete;
    PulseLock& operator=(const PulseLock&) = delete;

private:
    PulseLoop& m_loop;
};

// The real sound server through libpulse.
class PulseAudioServer final : public AudioServer {
public:
    [[nodiscard]] std::optional<AudioDevice> defaultInput() override;
    [[nodiscard]] QString callAudioSource() override;
    [[nodiscard]] std::unique_ptr<AudioRecord> record(const AudioRecordOptions& options,
                                                      AudioRecordCallbacks callbacks) override;
    [[nodiscard]] std::unique_ptr<AudioServerWatch> watchServer(std::function<void()> onChange) override;

    // Whether a server answers at all (tests skip without one).
    [[nodiscard]] static bool available();
    // Whether the server answers and names a default source that exists; logs nothing (it is polled).
    [[nodiscard]] static bool hasInput();
};
