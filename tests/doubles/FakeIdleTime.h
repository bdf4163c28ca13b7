#pragma once
// Test double of the idle time: answers `seconds`.
//
// Thread rule: any thread reads; the test sets `seconds` while nothing reads.
#include "platform/IdleTime.h"

class FakeIdleTime final : public IdleTime {
public:
    [[nodiscard]] std::optional<double> secondsSinceInput() const override { return seconds; }
    std::optional<double> seconds = 0.0;
};
