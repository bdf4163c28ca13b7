// The notification state the set-up surfaces share: unread until the notifier answers, a denied permission
// opens the notification settings instead of asking, any other asks and reads the answer.
#include "onboarding/AccessState.h"

#include <gtest/gtest.h>

namespace {
// GNOME Settings as the notification settings open it: the panels started, each as its argument list.
struct SettingsPanels {
    QStringList started;
    SettingsPanels()
    {
        SystemSettings::setSettingsProgram(QStringLiteral("/usr/bin/gnome-control-center"));
        SystemSettings::setLauncher([this](const QString&, const QStringList& arguments) {
            started << arguments;
            return true;
        });
    }
    ~SettingsPanels()
    {
        SystemSettings::setLauncher({});
        SystemSettings::setSettingsProgram(std::nullopt);
    }
};
} // namespace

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
        int reads = 0, asks = 0;
        SettingsPanels settings;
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
        AccessState access(hooks);
        EXPECT_FALSE(access.checked()) << c.what;
        EXPECT_EQ(access.notifications(), State::needed) << c.what;
        access.refresh();
        EXPECT_TRUE(access.checked()) << c.what;
        EXPECT_EQ(access.notifications(), c.answer) << c.what;
        access.request();
        EXPECT_EQ(asks, c.asks) << c.what;
        EXPECT_EQ(settings.started, c.panes ? QStringList{QStringLiteral("notifications")} : QStringList()) << c.what;
        EXPECT_EQ(reads, c.asks ? 2 : 1) << c.what;
        EXPECT_EQ(access.notifications(), c.asks ? State::granted : c.answer) << c.what;
    }
}
