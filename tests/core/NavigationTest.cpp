#include "core/Navigation.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(Navigation, SectionsAndTabsKeepTheirRawValuesAndOrder)
{
    EXPECT_EQ(AppSections::visible(false).size(), 4u);
    EXPECT_EQ(AppSections::visible(true).size(), 5u);
    EXPECT_EQ(AppSections::visible(true)[3], AppSection::Analytics);
    QStringList raws;
    for (AppSection s : AppSections::all())
        raws << AppSections::rawValue(s);
    EXPECT_EQ(raws, (QStringList{"home", "calendar", "recordings", "analytics", "settings"}));
    for (AppSection s : AppSections::all())
        EXPECT_EQ(AppSections::fromRaw(AppSections::rawValue(s)), s);
    EXPECT_FALSE(AppSections::fromRaw(QStringLiteral("Home")));

    QStringList tabs;
    for (WorkspaceTab t : WorkspaceTabs::visible())
        tabs << WorkspaceTabs::rawValue(t);
    EXPECT_EQ(tabs, (QStringList{"overview", "teleprompter", "files", "recording", "summary", "notes"}));
    EXPECT_FALSE(WorkspaceTabs::fromRaw(QStringLiteral("Notes")));
    EXPECT_EQ(WorkspaceTabs::fromRaw(QStringLiteral("notes")), WorkspaceTab::Notes);
}

TEST(Navigation, MeetingActivityAndCaptureRecoveryCompareByCaseAndPayload)
{
    using A = MeetingActivity;
    struct Case {
        std::optional<A::Action> a, b;
        bool equal;
    };
    const Case cases[] = {
        {A::OpenMeeting{"event:1", WorkspaceTab::Recording}, A::OpenMeeting{"event:1", WorkspaceTab::Recording}, true},
        {A::OpenMeeting{"event:1", WorkspaceTab::Recording}, A::OpenMeeting{"event:1", WorkspaceTab::Summary}, false},
        {A::OpenMeeting{"event:1", WorkspaceTab::Recording}, A::OpenMeeting{"event:2", WorkspaceTab::Recording}, false},
        {A::Record{}, A::Record{}, true},
        {A::Record{}, A::Retry{}, false},
        {A::AllowMicrophone{}, A::AllowScreenRecording{}, false},
        {std::nullopt, A::Reopen{}, false},
    };
    for (const Case& c : cases) {
        A x{A::Phase::saved, "Saved", "Open it", c.a};
        A y{A::Phase::saved, "Saved", "Open it", c.b};
        EXPECT_EQ(x == y, c.equal);
    }
    A x{A::Phase::recording, "t", "d", std::nullopt};
    A y = x;
    y.phase = A::Phase::paused;
    EXPECT_NE(x, y);

    EXPECT_EQ(CaptureRecovery::startFailed("no mic"), CaptureRecovery::startFailed("no mic"));
    EXPECT_NE(CaptureRecovery::startFailed("no mic"), CaptureRecovery::startFailed("other"));
    EXPECT_EQ(CaptureRecovery::interrupted("k", "d"), CaptureRecovery::interrupted("k", "d"));
    EXPECT_NE(CaptureRecovery::interrupted("k", "d"), CaptureRecovery::interrupted("k", "e"));
    EXPECT_NE(CaptureRecovery::interrupted("k", "d"), CaptureRecovery::screenRecording());
    EXPECT_EQ(CaptureRecovery::screenRecording(), CaptureRecovery::screenRecording());
}

TEST(Navigation, CaptureStateBusyTestAndBusyTexts)
{
    struct Case {
        CaptureState state;
        bool busy;
        QString text;
    };
    const Case cases[] = {
        {CaptureState::downloadingModel(0.426), true, QStringLiteral("Preparing transcription — 42%")},
        {CaptureState::failed(QStringLiteral("x")), false, QStringLiteral("Busy")},
        {CaptureState::idle(), false, QStringLiteral("Busy")},
        {CaptureState::preparing(), true, QStringLiteral("Starting…")},
        {CaptureState::recording(), true, QStringLiteral("Busy")},
        {CaptureState::paused(), true, QStringLiteral("Busy")},
        {CaptureState::stopping(), true, QStringLiteral("Finishing the last recording…")},
        {CaptureState::processing(), true, QStringLiteral("Finishing the last recording…")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.state.isBusy(), c.busy) << c.state.name();
        EXPECT_EQ(statusForBusyCapture(c.state), c.text) << c.state.name();
    }
    EXPECT_EQ(CaptureState::downloadingModel(0.5), CaptureState::downloadingModel(0.5));
    EXPECT_NE(CaptureState::downloadingModel(0.5), CaptureState::downloadingModel(0.6));
    EXPECT_NE(CaptureState::failed("a"), CaptureState::failed("b"));
    EXPECT_EQ(CaptureState(), CaptureState::idle());
}
