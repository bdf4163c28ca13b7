#pragma once
#include "platform/ActiveWindows.h"

#include <QString>
#include <memory>
#include <optional>

// Keeps another application's window in front for a short time: when a third application (typically a
// browser opening a link in the background) takes the front during the hold, the held window is brought back
// once and the hold ends.
//
// Thread rule: main thread only. The expiry is a timer on the shared TimeSource.
class FocusKeeper {
public:
    // `windows` is not owned and must outlive the keeper. `ownPid` is this process (the default: the
    // application's own pid); activations of our own windows never end a hold.
    explicit FocusKeeper(ActiveWindows& windows, qint64 ownPid = 0);
    ~FocusKeeper();
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

    // Keeps `app` in front for `seconds`. A new hold ends the previous one first.
    void hold(const ActiveWindows::Window& app, double seconds);
    // Ends the hold; safe when none is active.
    void cancel();
    // A hold is active exactly while the observer is in place.
    [[nodiscard]] bool isHolding() const { return m_observer != 0; }

private:
    void frontChanged(const std::optional<ActiveWindows::Window>& front);

    ActiveWindows& m_windows;
    qint64 m_ownPid;
    int m_observer = 0;      // listener token while holding
    quint64 m_expiry = 0;    // TimeSource token
    ActiveWindows::Window m_held;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
