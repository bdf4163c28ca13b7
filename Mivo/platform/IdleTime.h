#pragma once
#include <optional>

// Seconds since the user last moved the pointer, pressed a key or a button or scrolled, from the X server's
// screensaver extension. None when there is no X display or the extension is missing.
//
// Thread rule: any thread (each reading opens its own short connection).
class IdleTime {
public:
    virtual ~IdleTime() = default;
    [[nodiscard]] virtual std::optional<double> secondsSinceInput() const = 0;
};

class X11IdleTime final : public IdleTime {
public:
    [[nodiscard]] std::optional<double> secondsSinceInput() const override;
};
