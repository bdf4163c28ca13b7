#include "services/MeetingActivity.h"
#include "library/Models.h"
#include "services/Navigation.h"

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

// Each step from the same place: what it leaves and which signals it sends (in order). Opening the open meeting on
// its tab sends nothing; back closes the meeting before it leaves the section; Home is as far back as it goes.
TEST(Navigation, OpenMeetingAndBackSendOnlyTheChangesInOrder)
{
    Meeting a(QStringLiteral("event:a"), QString(), QStringLiteral("A"), MeetingSource::calendar);
    Meeting b(QStringLiteral("event:b"), QString(), QStringLiteral("B"), MeetingSource::calendar);
    enum class Step { openA, openANotes, openBNotes, back };
    struct Place {
        AppSection section;
        Meeting* meeting;
        WorkspaceTab tab;
    };
    struct Case {
        const char* name;
        Place from;
        Step step;
        Place to;
        QStringList signalsSent;
        bool canGoBack;
    };
    const Place calendar{AppSection::Calendar, nullptr, WorkspaceTab::Overview};
    const Place aOverview{AppSection::Calendar, &a, WorkspaceTab::Overview};
    const Place aNotes{AppSection::Calendar, &a, WorkspaceTab::Notes};
    const Place bNotes{AppSection::Calendar, &b, WorkspaceTab::Notes};
    const Place home{AppSection::Home, nullptr, WorkspaceTab::Notes};
    const Case cases[] = {
        {"open from a section", calendar, Step::openA, aOverview, {"meeting", "changed"}, true},
        {"the open meeting again", aOverview, Step::openA, aOverview, {}, true},
        {"the same meeting, another tab", aOverview, Step::openANotes, aNotes, {"tab"}, true},
        {"another meeting, the same tab", aNotes, Step::openBNotes, bNotes, {"meeting", "changed"}, true},
        {"another meeting on another tab", aOverview, Step::openBNotes, bNotes, {"meeting", "changed", "tab"}, true},
        {"back closes the meeting", bNotes, Step::back, {AppSection::Calendar, nullptr, WorkspaceTab::Notes},
         {"meeting", "changed"}, true},
        {"back leaves the section", {AppSection::Calendar, nullptr, WorkspaceTab::Notes}, Step::back, home,
         {"section", "changed"}, false},
        {"back from Home", home, Step::back, home, {}, false},
    };
    for (const Case& c : cases) {
        Navigation nav;
        nav.setSection(c.from.section);
        nav.openMeeting(c.from.meeting, c.from.tab);
        QStringList sent;
        QObject::connect(&nav, &Navigation::sectionChanged, [&] { sent << QStringLiteral("section"); });
        // What is made for a meeting as it opens reads the tab it opens on.
        std::optional<WorkspaceTab> tabAtMeeting;
        QObject::connect(&nav, &Navigation::currentMeetingChanged, [&] {
            sent << QStringLiteral("meeting");
            tabAtMeeting = nav.tab();
        });
        QObject::connect(&nav, &Navigation::tabChanged, [&] { sent << QStringLiteral("tab"); });
        QObject::connect(&nav, &Navigation::changed, [&] { sent << QStringLiteral("changed"); });
        switch (c.step) {
        case Step::openA: nav.openMeeting(&a, WorkspaceTab::Overview); break;
        case Step::openANotes: nav.openMeeting(&a, WorkspaceTab::Notes); break;
        case Step::openBNotes: nav.openMeeting(&b, WorkspaceTab::Notes); break;
        case Step::back: nav.back(); break;
        }
        EXPECT_EQ(nav.section(), c.to.section) << c.name;
        EXPECT_EQ(nav.currentMeeting(), c.to.meeting) << c.name;
        EXPECT_EQ(nav.tab(), c.to.tab) << c.name;
        EXPECT_EQ(sent, c.signalsSent) << c.name;
        if (tabAtMeeting)
            EXPECT_EQ(*tabAtMeeting, c.to.tab) << c.name;
        EXPECT_EQ(nav.canGoBack(), c.canGoBack) << c.name;
    }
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
