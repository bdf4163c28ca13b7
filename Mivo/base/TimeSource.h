#pragma once
#include <QDateTime>
#include <QObject>
#include <functional>
#include <map>
#include <memory>

// The clock seam: every timed rule (status line, loops, countdowns, debounces) reads the time and schedules its
// timers here, so tests run on virtual time instead of sleeping.
//
// Thread rule: main thread only. Scheduled calls run on the main thread.
class TimeSource {
public:
    using Token = quint64;
    virtual ~TimeSource() = default;

    // Wall-clock time.
    [[nodiscard]] virtual QDateTime now() const = 0;
    // Runs `fn` once after `delayMs` (0 = on the next turn of the event loop). A token of 0 is never returned.
    virtual Token schedule(qint64 delayMs, std::function<void()> fn) = 0;
    // Runs `fn` every `intervalMs`, first after one interval.
    virtual Token repeat(qint64 intervalMs, std::function<void()> fn) = 0;
    // Drops a scheduled call; unknown or spent tokens are ignored.
    virtual void cancel(Token token) = 0;

    // The process's time source: the system clock unless a test installed another.
    static TimeSource& shared();
    // Installs `source` (not owned) as the shared one; nullptr goes back to the system clock.
    static void setShared(TimeSource* source);
};

// Real time and QTimer.
class SystemTimeSource final : public TimeSource {
public:
    ~SystemTimeSource() override;
    [[nodiscard]] QDateTime now() const override;
    Token schedule(qint64 delayMs, std::function<void()> fn) override;
    Token repeat(qint64 intervalMs, std::function<void()> fn) override;
    void cancel(Token token) override;

private:
    Token start(qint64 intervalMs, bool repeating, std::function<void()> fn);
    Token m_next = 1;
    std::map<Token, std::unique_ptr<QObject>> m_timers;
};

// Time that moves only when told: `advance` runs everything that falls due, in time order.
class VirtualTimeSource final : public TimeSource {
public:
    explicit VirtualTimeSource(QDateTime start = QDateTime::fromMSecsSinceEpoch(1'780'000'000'000));
    [[nodiscard]] QDateTime now() const override { return m_now; }
    Token schedule(qint64 delayMs, std::function<void()> fn) override;
    Token repeat(qint64 intervalMs, std::function<void()> fn) override;
    void cancel(Token token) override;

    void advance(qint64 ms);
    void setNow(const QDateTime& moment) { m_now = moment; }
    [[nodiscard]] std::size_t pending() const { return m_entries.size(); }

private:
    struct Entry {
        qint64 due;
        qint64 interval; // 0 = once
        std::function<void()> fn;
    };
    QDateTime m_now;
    Token m_next = 1;
    std::map<Token, Entry> m_entries;
};

// Installs a virtual clock as the shared one for a scope (tests and self-checks).
class ScopedVirtualTime {
public:
    ScopedVirtualTime() { TimeSource::setShared(&clock); }
    ~ScopedVirtualTime() { TimeSource::setShared(nullptr); }
    VirtualTimeSource clock;
};
