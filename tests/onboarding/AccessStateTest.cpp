// The notification state the set-up surfaces share: unread until the notifier answers, a denied permission
// opens the notification settings instead of asking, any other asks and reads the answer.
#include "onboarding/AccessState.h"

#include <gtest/gtest.h>

TEST(AccessState, ReadsAskOrOpenTheSettingsByState)
{
    using State = Permissions::State;
    struct Case {
        const char* what;
        State answer;
        int asks, panes;
    };
    const Case cases[] = {
        {"not yet allowed: asks, then reads again", State::needed, 1, 0},
        {"refused: only the settings can change it", State::denied, 0, 1},
        {"already allowed: asking is harmless", State::granted, 1, 0},
    };
    for (const Case& c : cases) {
        State desktop = c.answer;
        int reads = 0, asks = 0, panes = 0;
        AccessState::Hooks hooks;
        hooks.check = [&](std::function<void(State)> done) {
            ++reads;
            done(desktop);
        };
        hooks.ask = [&](std::function<void()> done) {
            ++asks;
            desktop = State::granted;
            done();
        };
        hooks.openPane = [&](SystemSettings::Pane p) {
            EXPECT_EQ(p, SystemSettings::Pane::notifications);
            ++panes;
        };
        AccessState access(hooks);
        EXPECT_FALSE(access.checked()) << c.what;
        EXPECT_EQ(access.notifications(), State::needed) << c.what;
        access.refresh();
        EXPECT_TRUE(access.checked()) << c.what;
        EXPECT_EQ(access.notifications(), c.answer) << c.what;
        access.request();
        EXPECT_EQ(asks, c.asks) << c.what;
        EXPECT_EQ(panes, c.panes) << c.what;
        EXPECT_EQ(reads, c.asks ? 2 : 1) << c.what;
        EXPECT_EQ(access.notifications(), c.asks ? State::granted : c.answer) << c.what;
    }
}
