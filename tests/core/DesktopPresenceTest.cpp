// The resolved appearance (the desktop's preference while the settings follow the system, the fixed choice
// otherwise, put on the shared theme) and the owner build's stand-down while the public build holds its bus name.
#include "base/AppVariant.h"
#include "doubles/FakeAppearanceWatch.h"
#include "platform/BusNameWatch.h"
#include "services/AppSettings.h"
#include "services/AppearanceState.h"
#include "services/PublicAppStandDown.h"
#include "services/StatusLine.h"
#include "support/LogCapture.h"
#include "ui/Theme.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
// A session bus name the test sets present, whose claims it may refuse.
class TestBusName final : public BusNameWatch {
public:
    // Records the name and nothing else: no signal follows, so a test moves the presence itself
    // through setPresent().
    void watch(const QString& name) override { watched = name; }
    [[nodiscard]] bool present() const override { return m_present; }
    // The name is recorded before the refusal is decided, so a test can check what was asked for
    // in both outcomes. The error text is written only on a refusal, and only when the caller
    // passed somewhere to put it.
    bool claim(const QString& name, QString* error) override
    {
        claimed = name;
        if (refuse && error)
            *error = QStringLiteral("the name is taken");
        return !refuse;
    }
    // Emits on every call, even when the value stays the same, so that tests can check that a
    // repeated presence is filtered out by the class under test and not here.
    void setPresent(bool present)
    {
        // Stored before the signal, since a directly connected receiver may call present() while
        // the signal is being emitted.
        m_present = present;
        emit changed();
    }
    QString watched, claimed;
    bool refuse = false;

private:
    bool m_present = false;
};
} // namespace

TEST(AppearanceState, TheLookIsTheDesktopsOnlyWhileTheSettingsFollowIt)
{
    struct Case {
        bool follow, fixedDark, desktopDark, dark;
    };
    // The rows that decide are those where the fixed choice and the desktop disagree. {true, true,
    // false, false} follows a light desktop despite a fixed dark choice, and {false, true, false,
    // true} is dark on that same desktop because nothing is followed.
    const Case cases[] = {{true, false, false, false}, {true, true, false, false}, {true, false, true, true},
                          {false, false, true, false}, {false, true, false, true}, {false, true, true, true}};
    for (const Case& c : cases) {
        Settings s;
        s.followSystemAppearance = c.follow;
        s.darkMode = c.fixedDark;
        AppSettings settings({.initial = s});
        FakeAppearanceWatch watch;
        // start() is not called in this test: dark() has to be right from the constructor's
        // desktop value and the settings alone.
        AppearanceState appearance(watch, settings, c.desktopDark);
        EXPECT_EQ(appearance.dark(), c.dark) << c.follow << c.fixedDark << c.desktopDark;
    }
}

TEST(AppearanceState, TheDesktopsChangesAreKeptAndTheThemeTakesTheLookFromTheStart)
{
    AppSettings settings({.initial = Settings{}});
    FakeAppearanceWatch watch;
    AppearanceState appearance(watch, settings, false);
    QSignalSpy changed(&appearance, &AppearanceState::systemChanged);
    // Put to the opposite of the resolved light look, so that the light theme after start() can
    // only come from start() writing it.
    Theme::shared()->setApplicationDark(true);
    appearance.start();
    EXPECT_TRUE(watch.started);
    EXPECT_FALSE(Theme::shared()->applicationDark()) << "the resolved look wins over what a view read before";

    watch.set(true);
    watch.set(true);
    EXPECT_EQ(changed.count(), 1) << "an unchanged preference says nothing";
    EXPECT_TRUE(appearance.systemIsDark());
    EXPECT_FALSE(Theme::shared()->applicationDark()) << "the theme takes the look when told (the application does)";
    appearance.apply();
    EXPECT_TRUE(Theme::shared()->applicationDark());
    // The theme is shared by the whole process, so the dark look is taken back before other tests
    // run.
    Theme::shared()->setApplicationDark(false);
}

TEST(PublicAppStandDown, ThePublicBuildClaimsItsNameAndNeverStandsDown)
{
    // Run with the claim granted and refused: a refusal may add one log line but must not change
    // the rest.
    for (const bool refuse : {false, true}) {
        LogCapture log;
        TestBusName bus;
        bus.refuse = refuse;
        StatusLine status;
        PublicAppStandDown standDown(bus, status, false);
        QSignalSpy changed(&standDown, &PublicAppStandDown::changed);
        standDown.start();
        EXPECT_EQ(bus.claimed, QString::fromLatin1(AppVariant::publicIdentifier));
        EXPECT_TRUE(bus.watched.isEmpty());
        // The last argument of false above makes this the public build, for which even a present
        // name must not raise a change.
        bus.setPresent(true);
        EXPECT_FALSE(standDown.standingDown());
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(log.messages().filter(QStringLiteral("could not claim the public build's bus name (the name is taken)")).size(),
                  refuse ? 1 : 0);
    }
}

TEST(PublicAppStandDown, TheOwnerBuildStandsDownWhileThePublicBuildRunsAndSaysSoEachTime)
{
    TestBusName bus;
    StatusLine status;
    PublicAppStandDown standDown(bus, status, true);
    // What each change's receivers read: the new state, and the status line before it says so.
    QList<bool> seen;
    QStringList statusSeen;
    // Runs inside the signal, so it catches the order of the steps: the state has already changed
    // while the status line still holds the earlier text.
    QObject::connect(&standDown, &PublicAppStandDown::changed, [&] {
        seen << standDown.standingDown();
        statusSeen << status.status().text;
    });
    // Read before start(), which replaces the text with the pause message.
    const QString before = status.status().text;
    // Set ahead of start(), so the pause has to come about without any presence change after it.
    bus.setPresent(true);
    standDown.start();
    EXPECT_EQ(bus.watched, QString::fromLatin1(AppVariant::publicIdentifier));
    EXPECT_TRUE(standDown.standingDown()) << "already running when the owner build starts";
    EXPECT_EQ(status.status(), StatusMessage::neutral(QStringLiteral("Paused while Mivo is open — it has the shortcuts and call detection")));
    bus.setPresent(false);
    // The double signals again here, yet `seen` must hold a single false.
    bus.setPresent(false);
    EXPECT_FALSE(standDown.standingDown());
    EXPECT_EQ(status.status(), StatusMessage::ok(QStringLiteral("Mivo closed — shortcuts and call detection are back")));
    EXPECT_EQ(seen, (QList<bool>{true, false})) << "an unchanged presence changes nothing";
    // The first change (true) still reads the text from before the start, and the second (false)
    // still reads the pause message, not yet the one about closing.
    EXPECT_EQ(statusSeen, (QStringList{before, QStringLiteral("Paused while Mivo is open — it has the shortcuts and call detection")}));
}
