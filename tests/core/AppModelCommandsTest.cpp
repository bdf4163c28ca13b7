#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"

#include <gtest/gtest.h>

namespace {
const QString threePrompts = QStringLiteral("Hello\n\nAgenda\n\nClose");
}

TEST(ShortcutCommands, RecordToggleByCaptureState)
{
    struct Case {
        CaptureState state;
        int starts, stops;
        QString status;
    };
    const Case cases[] = {
        {CaptureState::idle(), 1, 0, {}},
        {CaptureState::failed(QStringLiteral("no screen")), 1, 0, {}},
        {CaptureState::recording(), 0, 1, {}},
        {CaptureState::paused(), 0, 1, {}},
        {CaptureState::stopping(), 0, 0, QStringLiteral("Finishing the last recording…")},
        {CaptureState::processing(), 0, 0, QStringLiteral("Finishing the last recording…")},
        {CaptureState::preparing(), 0, 0, QStringLiteral("Starting…")},
        {CaptureState::downloadingModel(0.37), 0, 0, QStringLiteral("Preparing transcription — 37%")},
    };
    for (const Case& c : cases) {
        ScopedVirtualTime time;
        FixtureAppModel f;
        f.capture->setState(c.state);
        f->toggleRecording();
        EXPECT_EQ(f.capture->starts, c.starts) << c.state.name();
        EXPECT_EQ(f.capture->stops, c.stops) << c.state.name();
        EXPECT_EQ(f->status().text, c.status) << c.state.name();
        if (!c.status.isEmpty())
            EXPECT_EQ(f->status().kind, StatusMessage::Kind::neutral);
    }
}

TEST(ShortcutCommands, TeleprompterWithNothingAnywhereOpensTheMainWindowOnly)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    f->toggleTeleprompter();
    EXPECT_EQ(f->islandMeeting(), nullptr);
    EXPECT_EQ(f.windows->mainShown, 1);
    EXPECT_EQ(f->currentMeeting(), nullptr);
}

TEST(ShortcutCommands, MeetingForTheIslandFallsBackToTheRememberedWorkspace)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    Meeting* last = f.addMeeting(QStringLiteral("event:last"), QStringLiteral("Last"), threePrompts);
    f.defaults.setValue(QStringLiteral("workspace.last"), QStringLiteral("event:last"));
    f->toggleTeleprompter();
    EXPECT_EQ(f->islandMeeting(), last);
    EXPECT_EQ(f->islandPanel(), AppModel::IslandPanel::script);
    EXPECT_TRUE(f->islandExpanded());
    EXPECT_TRUE(f->islandPinned());

    // Pressed again: stays expanded and pinned.
    f->toggleTeleprompter();
    EXPECT_TRUE(f->islandExpanded());
    EXPECT_TRUE(f->islandPinned());

    // The open workspace wins over the remembered one; the next calendar meeting in between.
    FixtureAppModel g;
    Meeting* open = g.addMeeting(QStringLiteral("event:open"), QStringLiteral("Open"));
    Meeting* next = g.addMeeting(QStringLiteral("event:next-1"), QStringLiteral("Next"));
    g.defaults.setValue(QStringLiteral("workspace.last"), QStringLiteral("event:open"));
    g.calendar->setNextMeeting(CalendarMeeting{"next-1", "Next", time.clock.now().addSecs(600), time.clock.now().addSecs(2400)});
    g->toggleTeleprompter();
    EXPECT_EQ(g->islandMeeting(), next);
    FixtureAppModel h;
    Meeting* current = h.addMeeting(QStringLiteral("event:cur"), QStringLiteral("Cur"));
    h->openWorkspace(current, WorkspaceTab::Files);
    h->toggleTeleprompter();
    EXPECT_EQ(h->islandMeeting(), current);
    EXPECT_EQ(h->islandPanel(), AppModel::IslandPanel::notes) << "no script: notes";
    Q_UNUSED(open);
}

TEST(ShortcutCommands, IslandToggleOnScriptStaysOpenOnNotesToggles)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    Meeting* scripted = f.addMeeting(QStringLiteral("event:s"), QStringLiteral("S"), threePrompts);
    f->armIsland(scripted, false);
    ASSERT_EQ(f->islandPanel(), AppModel::IslandPanel::script);
    f->toggleIslandExpanded();
    f->toggleIslandExpanded();
    EXPECT_TRUE(f->islandExpanded());
    EXPECT_TRUE(f->islandPinned());

    FixtureAppModel g;
    Meeting* plain = g.addMeeting(QStringLiteral("event:p"), QStringLiteral("P"));
    g->armIsland(plain, false);
    ASSERT_EQ(g->islandPanel(), AppModel::IslandPanel::notes);
    ASSERT_FALSE(g->islandExpanded());
    g->toggleIslandExpanded();
    EXPECT_TRUE(g->islandExpanded());
    EXPECT_TRUE(g->islandPinned());
    g->toggleIslandExpanded();
    EXPECT_FALSE(g->islandExpanded());
    EXPECT_FALSE(g->islandPinned());
}

TEST(ShortcutCommands, ScrollScriptClampsWithTheRollOffAndJumpsWithItOn)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    Meeting* m = f.addMeeting(QStringLiteral("event:s"), QStringLiteral("S"), threePrompts);
    f->armIsland(m, false);
    f->scrollScript(-1);
    EXPECT_EQ(f->islandScrollLine(), 0) << "previous on the first paragraph";
    f->scrollScript(1);
    f->scrollScript(1);
    EXPECT_EQ(f->islandScrollLine(), 2);
    f->scrollScript(1);
    EXPECT_EQ(f->islandScrollLine(), 2) << "next on the last paragraph";

    f->togglePrompterRoll();
    ASSERT_TRUE(f->prompterRolling());
    f->scrollScript(1);
    EXPECT_EQ(f->prompterJump(), (AppModel::PrompterJump{AppModel::PrompterJump::Kind::prompts, 1, 1}));
    f->scrollScript(-1);
    EXPECT_EQ(f->prompterJump().nonce(), 2);
    EXPECT_EQ(f->islandScrollLine(), 2);
}

TEST(ShortcutCommands, PrompterPlayPausesResumesAndRestartsAtTheEnd)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    Meeting* m = f.addMeeting(QStringLiteral("event:s"), QStringLiteral("S"), threePrompts);
    f->armIsland(m, false);
    f->togglePrompterRoll();
    EXPECT_TRUE(f->prompterRolling());
    EXPECT_FALSE(f->prompterPaused());
    f->togglePrompterRoll();
    EXPECT_TRUE(f->prompterPaused());
    f->togglePrompterRoll();
    EXPECT_FALSE(f->prompterPaused());
    f->setPrompterAtEnd(true);
    const int nonce = f->prompterRestartNonce();
    f->togglePrompterRoll();
    EXPECT_EQ(f->prompterRestartNonce(), nonce + 1);
    EXPECT_FALSE(f->prompterAtEnd());
    EXPECT_FALSE(f->prompterPaused());

    // Without a script the roll command falls back to the teleprompter command.
    FixtureAppModel g;
    g->togglePrompterRoll();
    EXPECT_FALSE(g->prompterRolling());
    EXPECT_EQ(g.windows->mainShown, 1);
}

TEST(ShortcutCommands, ScreenshotOutsideACallWithoutAMeetingAndWithoutPermission)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    f->takeScreenshot();
    EXPECT_EQ(f->status(), StatusMessage::neutral(QStringLiteral("Screenshots work during a call")));
    EXPECT_FALSE(f->islandNotice());
    EXPECT_EQ(f.media->captures, 0);

    f.calls->setCurrent(DetectedCall{"Google Meet", "", ""});
    f->takeScreenshot();
    EXPECT_EQ(f->status(), StatusMessage::neutral(QStringLiteral("Open a meeting to take a screenshot")));
    EXPECT_EQ(f->islandNotice(), QStringLiteral("Open a meeting first — screenshots are filed under it"));
    time.clock.advance(3000);
    EXPECT_FALSE(f->islandNotice()) << "the notice lasts 3 s";

    Meeting* m = f.addMeeting(QStringLiteral("event:m"), QStringLiteral("M"));
    f->openWorkspace(m, WorkspaceTab::Overview);
    f.media->holdCapture = true;
    f->takeScreenshot();
    f->takeScreenshot();
    EXPECT_EQ(f.media->captures, 1) << "a second press while a still is taken does nothing";
    EXPECT_TRUE(f->takingScreenshot());
    f.media->heldCapture(QString());
    EXPECT_FALSE(f->takingScreenshot());
    EXPECT_EQ(f->status(), StatusMessage::ok(QStringLiteral("Screenshot saved")));

    f.permissions->screenAllowed = false;
    f->takeScreenshot();
    EXPECT_EQ(f.permissions->screenRequests, 1);
    EXPECT_EQ(f->status(), StatusMessage::error(QStringLiteral("Allow Screen Recording, then reopen Mivo")));
}

TEST(ShortcutCommands, WhiteboardDrawsOnTheFrontFileElseToggles)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    f.media->frontFile = QStringLiteral("Deck.pdf");
    f->toggleWhiteboard();
    EXPECT_EQ(f.media->drawnOn, QStringLiteral("Deck.pdf"));
    EXPECT_FALSE(f->whiteboardVisible());
    f.media->frontFile.reset();
    Meeting* m = f.addMeeting(QStringLiteral("event:m"), QStringLiteral("M"));
    f->setWhiteboardMeeting(m);
    f->toggleWhiteboard();
    EXPECT_TRUE(f->whiteboardVisible());
    EXPECT_EQ(f->whiteboardMeeting(), nullptr) << "a board from the shortcut starts unattached";
    f->toggleWhiteboard();
    EXPECT_FALSE(f->whiteboardVisible());
}

TEST(ShortcutCommands, OpenCurrentMeetingPrefersRecordingThenNextThenLast)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    Meeting* rec = f.addMeeting(QStringLiteral("event:rec"), QStringLiteral("Rec"));
    Meeting* last = f.addMeeting(QStringLiteral("event:last"), QStringLiteral("Last"));
    f.defaults.setValue(QStringLiteral("workspace.last"), QStringLiteral("event:last"));
    f->openCurrentMeeting();
    EXPECT_EQ(f->currentMeeting(), last);
    f->setRecordingMeeting(rec);
    f->openCurrentMeeting();
    EXPECT_EQ(f->currentMeeting(), rec);
    EXPECT_EQ(f->workspaceTab(), WorkspaceTab::Overview);
    EXPECT_EQ(f.defaults.value(QStringLiteral("workspace.last")).toString(), QStringLiteral("event:rec"));
}

TEST(ShortcutCommands, CloseIslandCollapsesAndSuppressesHover)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    Meeting* m = f.addMeeting(QStringLiteral("event:s"), QStringLiteral("S"), threePrompts);
    f->armIsland(m, true);
    f->scheduleIslandCollapse(5000);
    f->closeIsland();
    EXPECT_FALSE(f->islandExpanded());
    EXPECT_TRUE(f->islandHoverSuppressed());
    EXPECT_FALSE(f->islandCollapsePending());
}
