#pragma once
// Test double of the key grabber: grabs succeed unless the combination was marked as taken; `press` delivers a press;
// `setReach` plays a desktop whose shortcuts fire only in X11 windows, wait for the portal, or were refused.
//
// Thread rule: main thread only; `onPressed` runs inside `press`.
#include "platform/GlobalKeyGrabber.h"

#include <map>
#include <set>

class FakeKeyGrabber final : public GlobalKeyGrabber {
public:
    Result grab(uint32_t id, uint32_t macKeyCode, uint32_t modifierBits, const QString& description = {}) override;
    void release(uint32_t id) override { m_grabs.erase(id); }
    [[nodiscard]] bool available() const override { return true; }
    [[nodiscard]] QString unavailableReason() const override { return {}; }
    [[nodiscard]] ShortcutReach reach() const override { return m_reach; }
    // Changes the reach and tells the listener, as a portal's late answer does.
    void setReach(ShortcutReach reach)
    {
        m_reach = reach;
        if (onReachChanged)
            onReachChanged();
    }
    // The description given with the grab of `id`.
    [[nodiscard]] QString description(uint32_t id) const { return m_descriptions.count(id) ? m_descriptions.at(id) : QString(); }

    void markTaken(uint32_t macKeyCode, uint32_t modifierBits) { m_taken.insert({macKeyCode, modifierBits}); }
    // Presses a combination: delivers the id grabbed for it, if any.
    void press(uint32_t macKeyCode, uint32_t modifierBits);
    [[nodiscard]] std::size_t grabCount() const { return m_grabs.size(); }

private:
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_grabs;
    std::set<std::pair<uint32_t, uint32_t>> m_taken;
    std::map<uint32_t, QString> m_descriptions;
    ShortcutReach m_reach = ShortcutReach::everywhere;
};
