#pragma once
// Test double of the key grabber: grabs succeed unless the combination was marked as taken; `press` delivers a press.
//
// Thread rule: main thread only; `onPressed` runs inside `press`.
#include "platform/GlobalKeyGrabber.h"

#include <map>
#include <set>

class FakeKeyGrabber final : public GlobalKeyGrabber {
public:
    Result grab(uint32_t id, uint32_t macKeyCode, uint32_t modifierBits) override;
    void release(uint32_t id) override { m_grabs.erase(id); }
    [[nodiscard]] bool available() const override { return true; }
    [[nodiscard]] QString unavailableReason() const override { return {}; }

    void markTaken(uint32_t macKeyCode, uint32_t modifierBits) { m_taken.insert({macKeyCode, modifierBits}); }
    // Presses a combination: delivers the id grabbed for it, if any.
    void press(uint32_t macKeyCode, uint32_t modifierBits);
    [[nodiscard]] std::size_t grabCount() const { return m_grabs.size(); }

private:
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_grabs;
    std::set<std::pair<uint32_t, uint32_t>> m_taken;
};
