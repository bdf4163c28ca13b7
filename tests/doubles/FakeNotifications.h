#pragma once
// Test double of desktop notifications: records requests and answers with increasing ids; tests raise clicks
// with `click`.
//
// Thread rule: main thread only; answers arrive before the call returns.
#include "platform/DesktopNotifications.h"

#include <vector>

class FakeNotifications final : public DesktopNotifications {
    Q_OBJECT
public:
    using DesktopNotifications::DesktopNotifications;
    void notify(const Request& request, std::function<void(const Posted&)> done) override;
    void queryAvailable(std::function<void(bool)> done) override;

    void click(uint id) { emit actionInvoked(id, QStringLiteral("default")); }
    std::vector<Request> posted;
    bool available = true;
    bool failPosts = false;

private:
    uint m_next = 1;
};
