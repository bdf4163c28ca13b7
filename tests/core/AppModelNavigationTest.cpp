/*
 * Drives the application model through navigation, search, the recordings list, the visible
 * sections and the day change, and checks each result on the model or on the fixture's doubles.
 * The arrow on the fixture reaches the model, while the dot reaches the doubles, whose counters
 * and last-seen values show what the model asked of them. Time is virtual, so a test moves it by
 * hand instead of waiting.
 */
#include "capture/DetectedCall.h"
#include "core/AppSearchHost.h"
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "support/ModelCheck.h"
#include "workspace/Workspace.h"

#include <gtest/gtest.h>

TEST(AppModelNavigation, BackStepsFromWorkspaceToSectionToHome)
{
    // Locals are destroyed in reverse order, so the virtual time declared first outlives the model
    // and its timers.
    ScopedVirtualTime time;
    FixtureAppModel f;
    Meeting* m = f.addMeeting(QStringLiteral("event:x"), QStringLiteral("X"));
    f->navigation().setSection(AppSection::Calendar);
    f->navigation().openMeeting(m, WorkspaceTab::Summary);
    EXPECT_EQ(f->navigation().section(), AppSection::Calendar) << "opening a workspace leaves the section";
    EXPECT_EQ(f.windows->mainShown, 1);
    // Opening a meeting also records its key in the defaults, and not its title or pointer.
    EXPECT_EQ(f.defaults.value(QStringLiteral("workspace.last")).toString(), QStringLiteral("event:x"));
    // Each step back undoes one level: the first closes the meeting and keeps Calendar, the second
    // leaves Calendar for Home.
    f->navigation().back();
    EXPECT_EQ(f->navigation().currentMeeting(), nullptr);
    EXPECT_EQ(f->navigation().section(), AppSection::Calendar);
    f->navigation().back();
    EXPECT_EQ(f->navigation().section(), AppSection::Home);
    EXPECT_FALSE(f->navigation().canGoBack());
    // With nothing left to go back to, a further step must be a harmless no-op.
    f->navigation().back();
    EXPECT_EQ(f->navigation().section(), AppSection::Home);
}

TEST(AppModelNavigation, OpeningOnTheSameTabDoesNotNotifyTheTab)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    Meeting* a = f.addMeeting(QStringLiteral("event:a"), QStringLiteral("A"));
    Meeting* b = f.addMeeting(QStringLiteral("event:b"), QStringLiteral("B"));
    // This first opening comes before the signals are connected, so whatever tab change it causes
    // is not counted below.
    f->navigation().openMeeting(a, WorkspaceTab::Notes);
    int tabChanges = 0, meetingChanges = 0;
    QObject::connect(&f->navigation(), &Navigation::tabChanged, [&] { ++tabChanges; });
    QObject::connect(&f->navigation(), &Navigation::currentMeetingChanged, [&] { ++meetingChanges; });
    f->navigation().openMeeting(b, WorkspaceTab::Notes);
    EXPECT_EQ(tabChanges, 0);
    EXPECT_EQ(meetingChanges, 1);
    // Both openings bring up the main window, even the second one, which changed no tab.
    EXPECT_EQ(f.windows->mainShown, 2);
}

TEST(AppModelNavigation, SearchNeedsACompletedFirstRunAndScopesToAMeeting)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    // The fixture's settings start with the first run not done, so the request is dropped and the
    // window is not brought up either.
    f->searchHost()->openSearch(QStringLiteral("people"), true);
    EXPECT_FALSE(f->navigation().searchOpen());
    EXPECT_EQ(f.windows->mainShown, 0);

    // Settings are replaced as a whole record: copy the present one, change a field, and hand it
    // back.
    Settings done = f->settings();
    done.hasCompletedOnboarding = true;
    f->setSettings(done);
    Meeting* m = f.addMeeting(QStringLiteral("event:m"), QStringLiteral("Planning"));
    f->navigation().openMeeting(m, WorkspaceTab::Overview);
    // A leftover query shows that a search scoped to a meeting starts with an empty field.
    f.search->query = QStringLiteral("old");
    f->appSearchHost().openSearch(m);
    EXPECT_TRUE(f->navigation().searchOpen());
    EXPECT_EQ(f->navigation().currentMeeting(), m) << "the workspace stays open beneath";
    EXPECT_EQ(f.search->query, QString());
    EXPECT_EQ(f.search->scopeKey, QStringLiteral("event:m"));
    EXPECT_EQ(f.search->scopeTitle, QStringLiteral("Planning"));
    EXPECT_EQ(f.search->refreshes, 1);
    EXPECT_FALSE(f.search->lastDownload);

    f->navigation().setSearchOpen(false);
    f.search->query = QStringLiteral("kept");
    // The general search behaves the other way round from the scoped one: it closes the workspace,
    // goes Home and drops the scope, but keeps the query typed before.
    f->searchHost()->openSearch(QStringLiteral("people"), true);
    EXPECT_EQ(f->navigation().currentMeeting(), nullptr);
    EXPECT_EQ(f->navigation().section(), AppSection::Home);
    EXPECT_EQ(f.search->query, QStringLiteral("kept"));
    EXPECT_FALSE(f.search->scopeKey);
    EXPECT_TRUE(f.search->peopleMode);

    // No call is detected here; the processing state alone makes the refresh count as one during a
    // call.
    f.capture->setState(CaptureState::processing());
    f->searchUpkeep().refresh(true);
    EXPECT_TRUE(f.search->lastDuringCall);
    EXPECT_TRUE(f.search->lastDownload);
}

TEST(AppModelNavigation, HiddenMeetingsLeaveTheRecordingsUntilUndone)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    ModelCheck check(f->recordingsList());
    Meeting* a = f.addMeeting(QStringLiteral("event:a"), QStringLiteral("A"));
    Meeting* b = f.addMeeting(QStringLiteral("event:b"), QStringLiteral("B"));
    // Only meetings with a video file are listed as recordings, so both need a filename before the
    // reload.
    a->setVideoFilename(QStringLiteral("A.mov"));
    b->setVideoFilename(QStringLiteral("B.mov"));
    f.store->save();
    f->reloadRecordings();
    ASSERT_EQ(f->recordingsList()->meetings().size(), 2u);
    // These are the record pointers in list order, so the comparison after the undo checks both
    // identity and position.
    const std::vector<Meeting*> before = f->recordingsList()->meetings();

    // Hiding works by key and leaves the stored meeting alone; the list follows at the next
    // reload, which is why the undo closure clears the keys and then reloads.
    f->statusLine()->setHiddenMeetingKeys({QStringLiteral("event:a")});
    f->reloadRecordings();
    int committed = 0;
    const QUuid id = f->statusLine()->offerUndo(QStringLiteral("Meeting deleted"), [&] { ++committed; }, [&] {
        f->statusLine()->setHiddenMeetingKeys({});
        f->reloadRecordings();
    });
    EXPECT_EQ(f->recordingsList()->meetings(), std::vector<Meeting*>{b});
    f->statusLine()->undo(id);
    EXPECT_EQ(f->recordingsList()->meetings(), before) << "back in its former place";
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::ok(QStringLiteral("Restored")));
    // Time runs on after the undo to show that the commit was cancelled and not merely postponed.
    time.clock.advance(8000);
    EXPECT_EQ(committed, 0);
}

TEST(AppModelNavigation, VisibleSectionsByBuild)
{
    ScopedVirtualTime time;
    FixtureAppModel pub;
    // The owner build shows one section more than the public one, 5 against 4.
    EXPECT_EQ(pub->visibleSections().size(), 4u);
    FixtureAppModel::Options o;
    o.ownerBuild = true;
    FixtureAppModel owner(o);
    EXPECT_EQ(owner->visibleSections().size(), 5u);
}

TEST(AppModelNavigation, DayChangeMovesTodayAtMidnight)
{
    ScopedVirtualTime time;
    // The clock is set before the model starts, so the day change is reckoned from 23:59:00; 61000
    // ms later it is 00:00:01 on the next day.
    time.clock.setNow(QDateTime(QDate(2026, 3, 3), QTime(23, 59, 0)));
    FixtureAppModel f;
    f->start();
    EXPECT_EQ(f->today(), QDate(2026, 3, 3));
    time.clock.advance(61000);
    EXPECT_EQ(f->today(), QDate(2026, 3, 4));
}

TEST(AppModelNavigation, AFreshInstallStartsTheFirstRunAndTheSearchOpensOnceItIsDone)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    ASSERT_FALSE(f->settings().hasCompletedOnboarding);
    f->start();
    EXPECT_FALSE(f->settings().hasCompletedOnboarding) << "the first launch is the first run";
    ASSERT_NE(f->firstRun(), nullptr);
    EXPECT_TRUE(f->firstRun()->showsPages());
    EXPECT_EQ(f->firstRun()->stepName(), QStringLiteral("welcome"));
    f->searchHost()->openSearch(QStringLiteral("all"), false);
    EXPECT_FALSE(f->navigation().searchOpen()) << "the search stays shut while the first run shows";

    // Completing the first run must do both things at once: set the stored flag, which opens the
    // search, and take down the pages and cards.
    f->firstRun()->complete(false);
    EXPECT_TRUE(f->settings().hasCompletedOnboarding);
    EXPECT_FALSE(f->firstRun()->showsPages());
    EXPECT_FALSE(f->firstRun()->showsCards());
    f->searchHost()->openSearch(QStringLiteral("all"), false);
    EXPECT_TRUE(f->navigation().searchOpen());
}

TEST(AppModelNavigation, TheMeetingPagesSearchAndRecordReachTheSheetAndTheCall)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    Settings done = f->settings();
    done.hasCompletedOnboarding = true;
    f->setSettings(done);
    Meeting* m = f.addMeeting(QStringLiteral("event:m"), QStringLiteral("Planning"));
    f->navigation().openMeeting(m, WorkspaceTab::Overview);

    // The test emits the workspace's own signal in place of the page, so it fails if the model is
    // not connected to it.
    emit f->workspace()->searchWanted(m);
    EXPECT_TRUE(f->navigation().searchOpen());
    EXPECT_EQ(f.search->scopeKey, QStringLiteral("event:m")) << "the sheet searches the open meeting";

    const DetectedCall call{QStringLiteral("Zoom"), QString(), QStringLiteral("us.zoom.xos")};
    // The call has to be current before the recording is asked for, because the take picks up its
    // call when it starts.
    f.calls->setCurrent(call);
    emit f->workspace()->recordingWanted(m);
    EXPECT_EQ(f.capture->starts, 1);
    EXPECT_EQ(f.capture->session().call(), call) << "the page's take ends with the call detected now";
}
