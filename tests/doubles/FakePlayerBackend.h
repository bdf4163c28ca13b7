#pragma once
// Test double of the movie player: it does only what the test tells it. Every call is written to `calls` ("play
// 1.5", "pause", "cancel", "seek 5.0 -0.33 +0.00"); seeks wait in `seeks` until the test completes them; ticks
// and the movie becoming ready come when the test says so.
//
// Thread rule: main thread only, like the player it stands in for.
#include "platform/PlayerBackend.h"

#include <QStringList>
#include <cmath>
#include <map>
#include <vector>

class FakePlayerBackend final : public PlayerBackend {
    Q_OBJECT
public:
    struct Seek {
        double seconds = 0;
        double before = 0;
        double after = 0;
        std::function<void(bool)> completion;
    };

    using PlayerBackend::PlayerBackend;

    [[nodiscard]] Status status() const override { return m_status; }
    [[nodiscard]] QString error() const override { return m_error; }
    [[nodiscard]] double duration() const override { return m_duration; }
    [[nodiscard]] double currentTime() const override { return m_time; }
    [[nodiscard]] float rate() const override { return m_rate; }
    [[nodiscard]] QImage frame() const override { return m_frame; }

    void play(float rate) override
    {
        calls << QStringLiteral("play %1").arg(double(rate));
        setRate(rate);
    }
    void pause() override
    {
        calls << QStringLiteral("pause");
        setRate(0);
    }
    void seek(double seconds, double before, double after, std::function<void(bool)> completion) override
    {
        calls << QStringLiteral("seek %1 -%2 +%3").arg(seconds, 0, 'f', 1).arg(before, 0, 'f', 2).arg(after, 0, 'f', 2);
        seeks.push_back({seconds, before, after, std::move(completion)});
    }
    void cancelPendingSeeks() override { calls << QStringLiteral("cancel"); }
    void scrub(double seconds, double before) override
    {
        calls << QStringLiteral("scrub %1 -%2").arg(seconds, 0, 'f', 1).arg(before, 0, 'f', 2);
    }
    int addPeriodicTimeObserver(double interval, std::function<void(double)> report) override
    {
        calls << QStringLiteral("observe %1").arg(interval);
        m_observers[++m_lastToken] = std::move(report);
        return m_lastToken;
    }
    void removeTimeObserver(int token) override
    {
        calls << QStringLiteral("unobserve");
        m_observers.erase(token);
    }

    // The movie became ready with this length (or failed).
    void becomeReady(double duration)
    {
        m_duration = duration;
        m_status = Status::ready;
        emit statusChanged();
    }
    void fail(const QString& error)
    {
        m_error = error;
        m_status = Status::failed;
        emit statusChanged();
    }
    // The periodic report at `seconds` (the player's own position moves there first).
    void tick(double seconds)
    {
        m_time = seconds;
        const auto observers = m_observers;
        for (const auto& [token, report] : observers)
            report(seconds);
    }
    // Completes the seek `index` of `seeks` (the player lands on its target when it finished).
    void complete(std::size_t index, bool finished)
    {
        Seek& s = seeks.at(index);
        if (finished && std::isfinite(s.seconds))
            m_time = s.seconds;
        auto completion = std::move(s.completion);
        if (completion)
            completion(finished);
    }
    void setRate(float rate)
    {
        if (rate == m_rate)
            return;
        m_rate = rate;
        emit rateChanged();
    }
    void showFrame(const QImage& image)
    {
        m_frame = image;
        emit frameChanged();
    }
    [[nodiscard]] std::size_t observerCount() const { return m_observers.size(); }

    QStringList calls;
    std::vector<Seek> seeks;

private:
    Status m_status = Status::loading;
    QString m_error;
    double m_duration = 0;
    double m_time = 0;
    float m_rate = 0;
    QImage m_frame;
    std::map<int, std::function<void(double)>> m_observers;
    int m_lastToken = 0;
};
