#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "platform/Clipboard.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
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
        f->commands().toggleRecording();
        EXPECT_EQ(f.capture->starts, c.starts) << c.state.name();
        EXPECT_EQ(f.capture->stops, c.stops) << c.state.name();
        EXPECT_EQ(f->statusLine()->status().text, c.status) << c.state.name();
        if (!c.status.isEmpty())
            EXPECT_EQ(f->statusLine()->status().kind, StatusMessage::Kind::neutral);
    }
}

TEST(ShortcutCommands, TeleprompterWithNothingAnywhereOpensTheMainWindowOnly)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    f->commands().toggleTeleprompter();
    EXPECT_EQ(f->island().meeting(), nullptr);
    EXPECT_EQ(f.windows->mainShown, 1);
    EXPECT_EQ(f->navigation().currentMeeting(), nullptr);
}

TEST(ShortcutCommands, MeetingForTheIslandFallsBackToTheRememberedWorkspace)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    Meeting* last = f.addMeeting(QStringLiteral("event:last"), QStringLiteral("Last"), threePrompts);
    f.defaults.setValue(QStringLiteral("workspace.last"), QStringLiteral("event:last"));
    f->commands().toggleTeleprompter();
    EXPECT_EQ(f->island().meeting(), last);
    EXPECT_EQ(f->island().panel(), IslandState::Panel::script);
    time.clock.advance(0); // an arming by the user opens the island on the next turn
    EXPECT_TRUE(f->island().expanded());
    EXPECT_TRUE(f->island().pinned());

    // Pressed again: stays expanded and pinned.
    f->commands().toggleTeleprompter();
    EXPECT_TRUE(f->island().expanded());
    EXPECT_TRUE(f->island().pinned());

    // The open workspace wins over the remembered one; the next calendar meeting in between.
    FixtureAppModel g;
    Meeting* open = g.addMeeting(QStringLiteral("event:open"), QStringLiteral("Open"));
    Meeting* next = g.addMeeting(QStringLiteral("event:next-1"), QStringLiteral("Next"));
    g.defaults.setValue(QStringLiteral("workspace.last"), QStringLiteral("event:open"));
    g.calendar->setNextMeeting(CalendarMeeting{"next-1", "Next", time.clock.now().addSecs(600), time.clock.now().addSecs(2400)});
    g->commands().toggleTeleprompter();
    EXPECT_EQ(g->island().meeting(), next);
    FixtureAppModel h;
    Meeting* current = h.addMeeting(QStringLiteral("event:cur"), QStringLiteral("Cur"));
    h->navigation().openMeeting(current, WorkspaceTab::Files);
    h->commands().toggleTeleprompter();
    EXPECT_EQ(h->island().meeting(), current);
    EXPECT_EQ(h->island().panel(), IslandState::Panel::notes) << "no script: notes";
    Q_UNUSED(open);
}

TEST(ShortcutCommands, IslandShortcutWithNothingArmedArmsTheMeetingItWouldShowAndPinsItOnTheNextTurn)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    Meeting* last = f.addMeeting(QStringLiteral("event:last"), QStringLiteral("Last"));
    f.defaults.setValue(QStringLiteral("workspace.last"), QStringLiteral("event:last"));
    f->commands().toggleIslandExpanded();
    EXPECT_EQ(f->island().meeting(), last);
    EXPECT_FALSE(f->island().expanded()) << "opened on the next turn, once the arming is done";
    time.clock.advance(0);
    EXPECT_TRUE(f->island().expanded()) << "armed by the user: opened";
    EXPECT_TRUE(f->island().pinned());
}

TEST(ShortcutCommands, ShortcutsReachTheArmedIslandWithTheSettingsPace)
{
    ScopedVirtualTime time;
    LogCapture log;
    FixtureAppModel f;
    Settings fast = f->settings();
    fast.prompterPace = PrompterPace::fast;
    f->setSettings(fast);
    f->commands().registerHotKeys();
    Meeting* m = f.addMeeting(QStringLiteral("event:s"), QStringLiteral("S"), threePrompts);
    f->island().arm(m, false);

    ASSERT_TRUE(f.hotKeys->press(HotKeyCenter::ID::nextPrompt));
    EXPECT_EQ(f->island().scrollLine(), 1);
    ASSERT_TRUE(f.hotKeys->press(HotKeyCenter::ID::previousPrompt));
    EXPECT_EQ(f->island().scrollLine(), 0);
    ASSERT_TRUE(f.hotKeys->press(HotKeyCenter::ID::prompterPlay));
    EXPECT_TRUE(f->island().prompterRolling());
    EXPECT_TRUE(log.contains(QStringLiteral("prompter: scrolling at fast"))) << log.messages().join('\n').toStdString();

    f->island().close();
    ASSERT_TRUE(f.hotKeys->press(HotKeyCenter::ID::island));
    EXPECT_TRUE(f->island().expanded());
    EXPECT_TRUE(f->island().pinned());
    f->island().setPanel(IslandState::Panel::files);
    f->island().close();
    ASSERT_TRUE(f.hotKeys->press(HotKeyCenter::ID::teleprompter));
    EXPECT_EQ(f->island().panel(), IslandState::Panel::script);
    EXPECT_TRUE(f->island().expanded());
    EXPECT_TRUE(f->island().pinned());
}

TEST(ShortcutCommands, PrompterCommandsWithoutAScriptFallBackToTheTeleprompter)
{
    struct Case {
        const char* name;
        std::function<void(AppModel&)> command;
    };
    const Case cases[] = {
        {"play", [](AppModel& m) { m.commands().togglePrompterRoll(); }},
        {"next", [](AppModel& m) { m.commands().scrollScript(1); }},
        {"previous", [](AppModel& m) { m.commands().scrollScript(-1); }},
    };
    for (const Case& c : cases) {
        ScopedVirtualTime time;
        FixtureAppModel g; // nothing anywhere: the main window
        c.command(g.model());
        EXPECT_FALSE(g->island().prompterRolling()) << c.name;
        EXPECT_FALSE(g->island().armed()) << c.name;
        EXPECT_EQ(g.windows->mainShown, 1) << c.name;

        FixtureAppModel f; // a meeting without a script: its island opened and pinned
        Meeting* plain = f.addMeeting(QStringLiteral("event:p"), QStringLiteral("P"));
        f->island().arm(plain, false);
        ASSERT_FALSE(f->island().expanded()) << c.name;
        c.command(f.model());
        EXPECT_TRUE(f->island().expanded()) << c.name;
        EXPECT_TRUE(f->island().pinned()) << c.name;
        EXPECT_EQ(f->island().panel(), IslandState::Panel::notes) << c.name;
        EXPECT_FALSE(f->island().prompterRolling()) << c.name;
        EXPECT_EQ(f->island().scrollLine(), 0) << c.name;
        EXPECT_EQ(f.windows->mainShown, 0) << c.name;
    }
}

TEST(ShortcutCommands, ArmingAppliesThePinsBeforeTheIslandShowsTheMeetingAndShowsItsWindow)
{
    ScopedVirtualTime time;
    FixtureAppModel::Options options;
    Settings settings(false, false);
    settings.pinnedResources = {PinnedResource{QStringLiteral("P"), QStringLiteral("link"), QStringLiteral("Booking"),
                                               QStringLiteral("https://b"), 0}};
    options.settings = settings;
    FixtureAppModel f(options);
    Meeting* m = f.addMeeting(QStringLiteral("event:m"), QStringLiteral("M"));
    std::vector<std::size_t> resourcesSeen;
    QObject::connect(&f->island(), &IslandState::islandChanged, [&] {
        if (f->island().meeting() == m)
            resourcesSeen.push_back(m->resources().size());
    });
    f->island().arm(m, true);
    ASSERT_FALSE(resourcesSeen.empty());
    EXPECT_EQ(resourcesSeen.front(), 1u) << "the pin is there when the island first shows the meeting";
    EXPECT_EQ(m->resources().front()->pinID(), QStringLiteral("P"));
    EXPECT_EQ(f.trace->calls.count(QStringLiteral("windows.showIsland")), 1);
    f->island().showNotice(QStringLiteral("sparkles"), QStringLiteral("Hello"), 2.0);
    EXPECT_EQ(f.trace->calls.count(QStringLiteral("windows.showIsland")), 2) << "a notice shows the island too";
}

TEST(ShortcutCommands, ScreenshotOutsideACallWithoutAMeetingAndWithoutPermission)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    f->commands().takeScreenshot();
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::neutral(QStringLiteral("Screenshots work during a call")));
    EXPECT_FALSE(f->island().notice());
    EXPECT_EQ(f.media->captures, 0);

    f.calls->setCurrent(DetectedCall{"Google Meet", "", ""});
    f->commands().takeScreenshot();
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::neutral(QStringLiteral("Open a meeting to take a screenshot")));
    EXPECT_EQ(f->island().notice(), QStringLiteral("Open a meeting first — screenshots are filed under it"));
    time.clock.advance(3000);
    EXPECT_FALSE(f->island().notice()) << "the notice lasts 3 s";

    Meeting* m = f.addMeeting(QStringLiteral("event:m"), QStringLiteral("M"));
    f->navigation().openMeeting(m, WorkspaceTab::Overview);
    f.media->holdCapture = true;
    f->commands().takeScreenshot();
    f->commands().takeScreenshot();
    EXPECT_EQ(f.media->captures, 1) << "a second press while a still is taken does nothing";
    f.media->heldCapture(QString());
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::ok(QStringLiteral("Screenshot saved")));
    f->commands().takeScreenshot();
    EXPECT_EQ(f.media->captures, 2) << "once the still is in, the next press takes another";
    f.media->heldCapture(QString());

    f.permissions->screenAllowed = false;
    f->commands().takeScreenshot();
    EXPECT_EQ(f.permissions->screenRequests, 1);
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::error(QStringLiteral("Allow Screen Recording, then reopen Mivo")));
}

TEST(ShortcutCommands, WhiteboardDrawsOnTheFrontFileElseToggles)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    f.media->frontFile = QStringLiteral("Deck.pdf");
    f->commands().toggleWhiteboard();
    EXPECT_EQ(f.media->drawnOn, QStringLiteral("Deck.pdf"));
    EXPECT_FALSE(f->island().whiteboardVisible());
    f.media->frontFile.reset();
    Meeting* m = f.addMeeting(QStringLiteral("event:m"), QStringLiteral("M"));
    f->island().setWhiteboardMeeting(m);
    f->commands().toggleWhiteboard();
    EXPECT_TRUE(f->island().whiteboardVisible());
    EXPECT_EQ(f->island().whiteboardMeeting(), nullptr) << "a board from the shortcut starts unattached";
    f->commands().toggleWhiteboard();
    EXPECT_FALSE(f->island().whiteboardVisible());
}

TEST(ShortcutCommands, OpenCurrentMeetingPrefersRecordingThenNextThenLast)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    Meeting* rec = f.addMeeting(QStringLiteral("event:rec"), QStringLiteral("Rec"));
    Meeting* last = f.addMeeting(QStringLiteral("event:last"), QStringLiteral("Last"));
    f.defaults.setValue(QStringLiteral("workspace.last"), QStringLiteral("event:last"));
    f->commands().openCurrentMeeting();
    EXPECT_EQ(f->navigation().currentMeeting(), last);
    f->captureSession()->setRecordingMeeting(rec);
    f->commands().openCurrentMeeting();
    EXPECT_EQ(f->navigation().currentMeeting(), rec);
    EXPECT_EQ(f->navigation().tab(), WorkspaceTab::Overview);
    EXPECT_EQ(f.defaults.value(QStringLiteral("workspace.last")).toString(), QStringLiteral("event:rec"));
}

// A meeting's picture goes to the model's clipboard (the one a meeting's files are handed) as the picture and its
// file's address, and says so; a resource whose file is no picture, or no resource, copies nothing and says nothing.
TEST(CopyCommands, AMeetingsPictureReachesTheClipboardAndSaysSo)
{
    FixtureAppModel f;
    QTemporaryDir dir;
    QImage image(5, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("shot.png"))));
    QFile junk(dir.filePath(QStringLiteral("junk.png")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    Meeting* meeting = f.addMeeting(QStringLiteral("m1"), QStringLiteral("Design review"));
    Resource* shot = f.store->addFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("shot.png"))), meeting);
    Resource* notAPicture = f.store->addFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("junk.png"))), meeting);
    ASSERT_TRUE(shot && notAPicture);

    f->statusLine()->setStatus(StatusMessage::neutral(QStringLiteral("unchanged")));
    const int writes = f.clipboard.writes;
    f->files()->copyImage(notAPicture);
    f->files()->copyImage(nullptr);
    EXPECT_EQ(f.clipboard.writes, writes);
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::neutral(QStringLiteral("unchanged")));

    f->files()->copyImage(shot);
    const auto items = f.clipboard.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].first, QStringLiteral("image/png"));
    EXPECT_EQ(QImage::fromData(items[0].second).size(), QSize(5, 4));
    EXPECT_EQ(items[1].first, QStringLiteral("text/uri-list"));
    EXPECT_TRUE(items[1].second.startsWith(f.store->fileURL(shot)->toEncoded()));
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::ok(QStringLiteral("Image copied")));
}
