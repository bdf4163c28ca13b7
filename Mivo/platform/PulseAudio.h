#pragma once
#include "platform/AudioServer.h"

#include <functional>
#include <memory>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

// The one owner of PulseAudio's threaded main loop and its context for the whole process. Every user holds a
// shared reference (`acquire`); the loop stops when the last one lets go. A context that failed (the server
// went away or restarted) is replaced by the next `acquire`.
//
// No wait outlasts the answer time-out: a server that accepts the connection and then never answers (stopped,
// hung) fails the wait, drops the context (its streams fail with it) and is logged once until it answers again.
// While it has just stalled, `acquire` fails at once for a few seconds instead of connecting again, so no
// caller, the main thread included, waits on it more than once in that time.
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
    // dropped.
    bool waitFor(const std::function<bool()>& done);
    void signal();
    // Inside the lock: waits for `op` to finish and releases it; false when the context failed meanwhile or
    // the server did not answer in time.
    bool finish(pa_operation* op);

private:
    PulseLoop() = default;
    // Inside the lock: the server did not answer in time.
    void stall();
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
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
