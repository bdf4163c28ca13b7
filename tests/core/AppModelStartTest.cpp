/*
 * Starts, runs and stops the application model over the fixture's doubles and checks what happens,
 * in which order and in which turn. The model and its doubles write step names into one trace, and
 * the tests compare slices of it, using its size as a mark before an action. Work falls into three
 * groups: what the start runs before it returns, what it queues until the virtual clock is
 * advanced by zero, and the library's tidying, which can be held before the start and released
 * later. The remaining tests follow the outcome into the status line, shortcuts, settings,
 * appearance, notifications and quitting.
 */
#include "doubles/FixtureAppModel.h"
#include "preferences/DisplayLabels.h"
#include "library/MeetingStore.h"
#include "services/SearchUpkeep.h"
#include "ui/Theme.h"

#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
// Gives the trace from the first occurrence of a step to its end. A missing step gives an empty
// list, so the comparison fails plainly instead of indexing with -1.
QStringList from(const QStringList& calls, const QString& first)
{
    const qsizetype at = calls.indexOf(first);
    return at < 0 ? QStringList() : calls.mid(at);
}

// The resting message is of the neutral kind; it differs from the ok message with the same text
// that a restored sign-in leaves.
StatusMessage ready() { return StatusMessage::neutral(QStringLiteral("Ready")); }
} // namespace

TEST(AppModelStart, InstallsInOrderRunsMaintenanceBeforeAnyQueuedTaskThenStops)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    f->start();
    // The trace is copied before the clock moves, so its size marks where the queued tasks begin.
    const QStringList synchronous = f.trace->calls;
    EXPECT_EQ(synchronous,
              (QStringList{"model.dayChange", "model.backgroundTab", "notifier.start", "permissions.start",
                           "calls.start", "model.registerHotKeys", "model.watchPublicApp",
                           "model.watchSystemAppearance",
                           // the recordings as the library was left, then its tidying (the launch holds that until
                           // the window's first frame; without a hold it runs here)
                           "model.reloadRecordings", "store.recordedMeetings", "store.repairTakes", "store.mergeTwins",
                           "store.repairQuickMeets", "store.purgePreviewFixtures", "store.binAllHeld",
                           "store.sweepOrphanedMedia",
                           // (the takes without a duration are looked for in the rows, not through the records)
                           // and the recordings again, as the tidying left them
                           "model.reloadRecordings", "store.recordedMeetings", "calendar.startCountdown"}));
    // Advancing by zero runs what is already due without letting any delay pass.
    time.clock.advance(0);
    EXPECT_EQ(f.trace->calls.mid(synchronous.size()),
              (QStringList{"summaries.refreshModelStatus", "summaries.continueModelSetup", "calendar.startCalendar",
                           "calendar.warmPeoplePhotos", "summaries.refreshAvailability",
                           "summaries.resumePendingSummaries", "search.refresh"}));
    // The build's client id is still the placeholder: no restore request, "Setup needed".
    EXPECT_FALSE(f.trace->calls.contains("google.restore"));
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::error(QStringLiteral("Setup needed")));
    EXPECT_TRUE(f.calls->running);
    EXPECT_EQ(f.publicApp->claimed, QStringLiteral("example.mivo.mac")) << "the public build owns its bus name";

    // The sources of new work stop first and the store is saved after them, so the save comes when
    // detection, shortcuts and calendar are already quiet.
    f->stop();
    EXPECT_EQ(from(f.trace->calls, "calls.stop"),
              (QStringList{"calls.stop", "permissions.stop", "hotKeys.unregisterAll", "calendar.stopCalendar",
                           "calendar.stopCountdown", "store.save", "model.stopped"}));
    EXPECT_FALSE(f.calls->running);
}

// The launch holds the library's tidying until the window's first frame: the start reads the recordings only,
// and the release runs the repairs and the sweep once, then reads the recordings again.
TEST(AppModelStart, AHeldLibraryTidyingRunsOnceAtItsRelease)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    // The hold has to be set before the start, since a start without one runs the tidying itself.
    f->holdLibraryTidying();
    f->start();
    EXPECT_TRUE(f.trace->calls.contains("model.reloadRecordings"));
    for (const char* step : {"store.repairTakes", "store.mergeTwins", "store.sweepOrphanedMedia", "store.binAllHeld"})
        EXPECT_FALSE(f.trace->calls.contains(step)) << step << " waits for the release";
    time.clock.advance(0);
    EXPECT_FALSE(f.trace->calls.contains("store.sweepOrphanedMedia")) << "the queued start tasks do not release it";

    // Without a callback the release runs everything before it returns, so the slice from this
    // mark holds the whole tidying.
    const qsizetype before = f.trace->calls.size();
    f->releaseLibraryTidying();
    EXPECT_EQ(f.trace->calls.mid(before),
              (QStringList{"store.repairTakes", "store.mergeTwins", "store.repairQuickMeets", "store.purgePreviewFixtures",
                           "store.binAllHeld", "store.sweepOrphanedMedia", "model.reloadRecordings",
                           "store.recordedMeetings"}));
    const qsizetype after = f.trace->calls.size();
    f->releaseLibraryTidying();
    EXPECT_EQ(f.trace->calls.size(), after) << "a second release runs nothing";
}

// A launch's release in turns: the scans' indexes at once, then each step in an event-loop turn of its own, then the
// work after it; what the user changed between turns is in the recordings read at the end; a model gone between
// turns runs nothing more; with nothing held the work after it still waits for the next turn.
TEST(AppModelStart, AReleaseInTurnsRunsEachStepInATurnOfItsOwnThenTheWorkAfterIt)
{
    // One pass of the event loop: the next step is due at once, and one pass runs one step.
    const auto nextTurn = [] { QCoreApplication::processEvents(); };
    ScopedVirtualTime time;
    {
        FixtureAppModel f;
        f->holdLibraryTidying();
        f->start();
        // The start's queued tasks run here, so that they do not mix with the turns traced below.
        time.clock.advance(0);
        const qsizetype before = f.trace->calls.size();
        bool after = false;
        // Given a callback, the release spreads the steps over turns of the event loop instead of
        // running them at once.
        f->releaseLibraryTidying([&] { after = true; });
        EXPECT_EQ(f.trace->calls.mid(before), QStringList()) << "the scans' indexes first, at once";
        // This meeting arrives after the release has begun but before its first step, so only a
        // reading at the end can list it.
        Meeting* added = f.addMeeting(QStringLiteral("meanwhile"), QStringLiteral("Recorded meanwhile"));
        added->setVideoFilename(QStringLiteral("meanwhile.mov"));
        // Each inner list is exactly what one turn must add to the trace. The empty one stands for
        // a turn that does its work without a traced call, so it still takes a pass of its own.
        const QList<QStringList> turns{{"store.repairTakes", "store.mergeTwins", "store.repairQuickMeets"},
                                       {"store.purgePreviewFixtures", "store.binAllHeld", "store.sweepOrphanedMedia"},
                                       {}, // the takes without a duration, asked of the rows
                                       {"store.recordedMeetingsPiece"}, // the records made, one piece here
                                       {"model.reloadRecordings", "store.recordedMeetings"}};
        for (const QStringList& turn : turns) {
            // Checked ahead of each turn, so a callback that ran together with a step is caught.
            EXPECT_FALSE(after);
            const qsizetype at = f.trace->calls.size();
            nextTurn();
            EXPECT_EQ(f.trace->calls.mid(at), turn);
        }
        EXPECT_FALSE(after) << "the work after the tidying has a turn of its own";
        nextTurn();
        EXPECT_TRUE(after);
        QStringList listed;
        for (const Meeting* m : f->recordingsList()->meetings())
            listed << m->key();
        EXPECT_TRUE(listed.contains(QStringLiteral("meanwhile"))) << "the recordings read at the end see the change";
        const qsizetype done = f.trace->calls.size();
        nextTurn();
        EXPECT_EQ(f.trace->calls.size(), done) << "nothing runs twice";
    }
    {
        bool after = false;
        // The trace is shared so that it can still be read after the fixture that filled it is
        // destroyed.
        std::shared_ptr<ServiceTrace> trace;
        {
            FixtureAppModel f;
            trace = f.trace;
            f->holdLibraryTidying();
            f->start();
            time.clock.advance(0);
            // The fixture goes out of scope right after this call, before any step has had its
            // turn.
            f->releaseLibraryTidying([&] { after = true; });
        }
        const qsizetype gone = trace->calls.size();
        // Five passes match the five turns listed above, enough for each step to show itself if it
        // were still queued.
        for (int turn = 0; turn < 5; ++turn)
            nextTurn();
        EXPECT_EQ(trace->calls.size(), gone) << "no step after the model is gone";
        EXPECT_FALSE(after);
    }
    {
        FixtureAppModel f;
        f->start();
        time.clock.advance(0);
        bool after = false;
        // The start already did the tidying, as no hold was set, so this release has only the
        // callback to run. It still may not run inside the call, so callers see the same order in
        // both cases.
        f->releaseLibraryTidying([&] { after = true; });
        EXPECT_FALSE(after);
        nextTurn();
        EXPECT_TRUE(after) << "nothing held: only the work after it, a turn later";
    }
}

// On a slow machine the first frame and each step of the tidying after it come later than the index's hold alone
// lasts; the launch asks for the hold again at the first frame and the tidying at each step, so the index reads the
// library once, after the tidying's edits, and not a second time for them.
TEST(AppModelStart, TheIndexReadsTheLibraryOnceAfterASlowLaunchsTidying)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    // The tidying must have something to edit here, or the count of refreshes would prove nothing;
    // the assertion on the calendar event ID below makes sure that it did.
    f.addMeeting(QStringLiteral("event:abc#take-1A2B3C4D"), QStringLiteral("Standup · take 2")); // the tidying links it
    f->searchUpkeep().hold();
    f->holdLibraryTidying();
    f->start();
    // One millisecond short of the hold's end, so the index is still waiting.
    time.clock.advance(SearchUpkeep::holdMs - 1); // the first frame comes late
    EXPECT_EQ(f.search->refreshes, 0);
    // Asking again starts the hold anew. Without this, the first hold would have a single
    // millisecond left and would run out during the slow steps that follow.
    f->searchUpkeep().hold(); // as the first frame does
    bool after = false;
    f->releaseLibraryTidying([&] {
        // The index is let go only in the work after the tidying, when the edits are finished.
        f->searchUpkeep().release();
        after = true;
    });
    // The limit of 20 turns turns a release that never finishes into a failed assertion instead of
    // an endless loop.
    for (int turn = 0; turn < 20 && !after; ++turn) {
        QCoreApplication::processEvents();
        // Each step takes one millisecond less than a hold lasts. Two such steps together outlast
        // a single hold, so the index stays quiet only if the tidying renews the hold as it goes.
        time.clock.advance(SearchUpkeep::holdMs - 1); // each step slow too
    }
    ASSERT_TRUE(after);
    ASSERT_TRUE(f->store().fetch(QStringLiteral("event:abc#take-1A2B3C4D"))->calendarEventID()) << "the tidying edited";
    EXPECT_EQ(f.search->refreshes, 1);
    // Four change pauses are more than enough for gathered edits to cause a second refresh, if
    // they were going to.
    time.clock.advance(SearchUpkeep::changePauseMs * 4);
    EXPECT_EQ(f.search->refreshes, 1) << "not again for the tidying's edits";
    EXPECT_EQ(f.search->pauses, 0);
}

// Before the first frame no view shows more than the newest few recordings: a held launch reads only those (the
// hidden ones left out, as many others read in their place), and the release reads the whole library.
TEST(AppModelStart, AHeldLaunchReadsOnlyTheNewestRecordingsUntilTheRelease)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    // The takes are dated from one day ago, a minute apart and rising, so putting each key in
    // front gives the order from newest to oldest.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
    QStringList newestFirst;
    for (int i = 0; i < 14; ++i) {
        Meeting* m = f.addMeeting(QStringLiteral("take-%1").arg(i), QStringLiteral("Take %1").arg(i));
        m->setCreatedAt(start.addSecs(60 * i));
        m->setVideoFilename(QStringLiteral("take-%1.mov").arg(i));
        newestFirst.prepend(m->key());
    }
    // Its date is later than that of any take, so it would head the list if meetings without a
    // recording were counted.
    f.addMeeting(QStringLiteral("plain"), QStringLiteral("No recording"))->setCreatedAt(start.addDays(1));
    // The second newest take is hidden. The first eight expected are then takes 13, 11, 10, 9, 8,
    // 7, 6 and 5: the hidden one does not use up a place.
    f->statusLine()->setHiddenMeetingKeys({QStringLiteral("take-12")});
    newestFirst.removeAll(QStringLiteral("take-12"));
    const auto listed = [&f] {
        QStringList keys;
        for (const Meeting* m : f->recordingsList()->meetings())
            keys << m->key();
        return keys;
    };

    f->holdLibraryTidying();
    f->start();
    EXPECT_EQ(listed(), newestFirst.mid(0, 8)) << "the newest eight, the hidden one skipped";
    time.clock.advance(0);
    f->releaseLibraryTidying();
    // The full list has 13 entries: 14 takes less the hidden one, which stays out after the
    // release too.
    EXPECT_EQ(listed(), newestFirst) << "the whole library once the tidying runs";
}

TEST(AppModelStart, SignInRestoreOutcomes)
{
    struct Case {
        QString client;
        std::optional<GoogleAuthResult> answer;
        StatusMessage status;
        bool signedIn;
    };
    const QString real = QStringLiteral("1234-abc.apps.googleusercontent.com");
    // The placeholder and an ID without the domain ending both count as not set up. With a full ID
    // the answer decides: no account asks for a sign-in, an account gives Ready.
    const Case cases[] = {
        {QStringLiteral("REPLACE_ME.apps.googleusercontent.com"), std::nullopt, StatusMessage::error("Setup needed"), false},
        {QStringLiteral("1234-abc"), std::nullopt, StatusMessage::error("Setup needed"), false},
        {real, std::nullopt, StatusMessage::neutral("Sign in to create meetings"), false},
        {real, GoogleAuthResult{GoogleAccount{"ada@example.com", {}, {}}, {}, false}, StatusMessage::ok("Ready"), true},
    };
    for (const Case& c : cases) {
        ScopedVirtualTime time;
        FixtureAppModel f;
        f.google->clientID = c.client;
        f.google->restoreAnswer = c.answer;
        // A meeting link is on offer in every case, so whether a warm link exists depends on the
        // sign-in alone.
        f.google->spaceAnswer = QStringLiteral("https://meet.google.com/abc-defg-hij");
        f->start();
        time.clock.advance(0);
        EXPECT_EQ(f->statusLine()->status(), c.status) << c.client.toStdString();
        EXPECT_EQ(f->googleAccount().isSignedIn(), c.signedIn);
        EXPECT_EQ(f->googleAccount().hasWarmLink(), c.signedIn) << "a restored sign-in prepares the warm link";
    }
}

TEST(AppModelStart, ATakenShortcutAtLaunchIsSeenBeforeTheSignInRestoresOutcome)
{
    struct Case {
        QString client;
        StatusMessage restored;
        StatusMessage atLast;
    };
    // The last column is what remains after two reset delays. An error gives way to the resting
    // message, while the neutral request to sign in stays.
    const Case cases[] = {
        {QStringLiteral("REPLACE_ME.apps.googleusercontent.com"), StatusMessage::error("Setup needed"), ready()},
        {QStringLiteral("1234-abc.apps.googleusercontent.com"), StatusMessage::neutral("Sign in to create meetings"),
         StatusMessage::neutral("Sign in to create meetings")},
    };
    const StatusMessage taken = StatusMessage::error(QStringLiteral("1 shortcut is taken by another app \u2014 see Settings"));
    for (const Case& c : cases) {
        ScopedVirtualTime time;
        FixtureAppModel f;
        f.google->clientID = c.client;
        // A single taken shortcut, so the message has to use the singular.
        f.hotKeys->taken = {HotKeyCenter::ID::newMeeting};
        f->start();
        time.clock.advance(0);
        // Both messages arise during the launch. The shortcut error is shown first, and the
        // restore's outcome must wait behind it and not replace it or get lost.
        EXPECT_EQ(f->statusLine()->status(), taken) << c.client.toStdString();
        EXPECT_EQ(f->commands().failedShortcuts(), std::set<HotKeyCenter::ID>{HotKeyCenter::ID::newMeeting});
        time.clock.advance(StatusLine::resetDelayMs);
        EXPECT_EQ(f->statusLine()->status(), c.restored) << "then the sign-in restore's outcome";
        // A second full delay shows which outcomes expire: Setup needed becomes Ready, the request
        // to sign in is unchanged.
        time.clock.advance(StatusLine::resetDelayMs);
        EXPECT_EQ(f->statusLine()->status(), c.atLast);
        f->stop();
    }
}

TEST(AppModelStart, TwoTakenShortcutsGiveOnePluralMessageAndNineStayRegistered)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    // Two of the eleven shortcuts are refused by the double, which leaves nine.
    f.hotKeys->taken = {HotKeyCenter::ID::record, HotKeyCenter::ID::screenshot};
    f->commands().registerHotKeys();
    EXPECT_EQ(f->commands().failedShortcuts(), (std::set<HotKeyCenter::ID>{HotKeyCenter::ID::record, HotKeyCenter::ID::screenshot}));
    EXPECT_EQ(f.hotKeys->registered.size(), 9u);
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::error(QStringLiteral("2 shortcuts are taken by another app — see Settings")));
    // Registering again works out the failures afresh, so the set and the message shrink with what
    // is still taken, and the wording turns singular.
    f.hotKeys->taken = {HotKeyCenter::ID::record};
    f->commands().registerHotKeys();
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::error(QStringLiteral("1 shortcut is taken by another app — see Settings")));
    f.hotKeys->taken.clear();
    f->commands().registerHotKeys();
    EXPECT_TRUE(f->commands().failedShortcuts().empty());

    // Each handler runs its command: the record shortcut with an idle capture starts a take.
    ASSERT_TRUE(f.hotKeys->press(HotKeyCenter::ID::record));
    EXPECT_EQ(f.capture->starts, 1);
    ASSERT_TRUE(f.hotKeys->press(HotKeyCenter::ID::findTime));
    // The command is seen through the trace, as it ends in a calendar call and not in a take.
    EXPECT_TRUE(f.trace->calls.contains("calendar.openFindTime"));
}

TEST(AppModelStart, OneCombinationForTwoCommandsIsRefused)
{
    ScopedVirtualTime time;
    FixtureAppModel::Options options;
    options.persistSettings = true;
    FixtureAppModel f(options);
    f->commands().registerHotKeys();
    const Settings before = f->settings();

    // Asked for: the change is refused with a message that says which command has it.
    Settings clash = before;
    // Teleprompter is given the combination that Record already has.
    clash.teleprompterShortcut = clash.recordShortcut;
    f->setSettings(clash);
    // The refusal keeps the former shortcut, so the clash never reaches the settings in force.
    EXPECT_EQ(f->settings().teleprompterShortcut, before.teleprompterShortcut);
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::error(QStringLiteral("Alt+R is already the shortcut for Record — choose another for Teleprompter")));

    // Already in a stored record: the first command keeps it, the other is left without a shortcut and named.
    Settings loaded = f->settings();
    loaded.whiteboardShortcut = loaded.newMeetingShortcut;
    FixtureAppModel::Options fromStore;
    // The record is handed over when the fixture is made and does not pass through the change
    // above, so the clash is first met when the shortcuts are registered.
    fromStore.settings = loaded;
    FixtureAppModel stored(fromStore);
    stored->commands().registerHotKeys();
    EXPECT_EQ(stored->commands().failedShortcuts(), (std::set<HotKeyCenter::ID>{HotKeyCenter::ID::whiteboard}));
    // The loser is not registered at all; a combination bound to two commands would leave it open
    // which one runs.
    EXPECT_FALSE(stored.hotKeys->registered.count(HotKeyCenter::ID::whiteboard));
    EXPECT_TRUE(stored.hotKeys->registered.count(HotKeyCenter::ID::newMeeting));
    EXPECT_EQ(stored->statusLine()->status(), StatusMessage::error(QStringLiteral("Alt+C is already the shortcut for New Meeting — choose another for Whiteboard")));
}

TEST(AppModelStart, SettingsChangesSaveAndApplyOnlyWhenPersistedAndChanged)
{
    ScopedVirtualTime time;
    FixtureAppModel::Options options;
    options.persistSettings = true;
    FixtureAppModel f(options);
    f.windows->islandPanelExists = true;

    // This copy is set aside and applied only near the end of the test. It differs from the
    // present record in the time format, so the equal record is the other copy, made next.
    Settings same = f->settings();
    same.use24HourTime = true;
    Settings copy = f->settings();
    f->setSettings(copy);
    EXPECT_FALSE(f.defaults.contains(Settings::defaultsKey)) << "an equal record saves nothing";
    EXPECT_EQ(f.hotKeys->registrations, 0);

    Settings island = f->settings();
    island.islandVisibleInCapture = true;
    f->setSettings(island);
    EXPECT_TRUE(f.defaults.contains(Settings::defaultsKey));
    // The change reaches the window double at once, without a restart.
    EXPECT_EQ(f.windows->islandCapturable, true);
    EXPECT_EQ(f.hotKeys->registrations, 0) << "the shortcuts did not change";

    Settings keys = f->settings();
    // One changed shortcut makes the model register the whole set again, which is why the count
    // goes from 0 to 11 and not to 1.
    keys.recordShortcut = KeyCombo{15, {4}};
    f->setSettings(keys);
    EXPECT_EQ(f.hotKeys->registrations, 11);

    // The record set aside earlier also carries the old island and shortcut values, so applying it
    // takes those two changes back along with setting the time format.
    f->setSettings(same);
    EXPECT_TRUE(Clock::use24Hour());
    Settings back = f->settings();
    // The time format belongs to the clock and not to one model, so it has to be put back for the
    // tests that run later in the same process.
    back.use24HourTime = false;
    f->setSettings(back);
    EXPECT_FALSE(Clock::use24Hour());
}

TEST(AppModelStart, DeveloperModelsNeitherSaveNorApplySettings)
{
    ScopedVirtualTime time;
    FixtureAppModel f; // persistSettings false
    // The panel is there, so the missing value at the end cannot be put down to having no window
    // to apply the setting to.
    f.windows->islandPanelExists = true;
    Settings changed = f->settings();
    changed.islandVisibleInCapture = true;
    changed.recordShortcut = KeyCombo{15, {4}};
    f->setSettings(changed);
    // The new record is still held in memory and readable; only the saving and the effects are
    // left out.
    EXPECT_EQ(f->settings(), changed);
    EXPECT_FALSE(f.defaults.contains(Settings::defaultsKey));
    EXPECT_EQ(f.hotKeys->registrations, 0);
    EXPECT_FALSE(f.windows->islandCapturable.has_value());
}

TEST(AppModelStart, OwnerBuildStandsDownWhileThePublicBuildRuns)
{
    ScopedVirtualTime time;
    FixtureAppModel::Options options;
    options.ownerBuild = true;
    FixtureAppModel f(options);
    // The public build is present before the start, so the model must come up already standing
    // down.
    f.publicApp->setPresent(true);
    // A shortcut that would fail is set up on purpose. The empty set of failures below shows that
    // registration was not tried, rather than tried with success.
    f.hotKeys->taken = {HotKeyCenter::ID::record};
    f->start();
    EXPECT_EQ(f.publicApp->watched, QStringLiteral("example.mivo.mac"));
    EXPECT_TRUE(f->standingDownForPublicApp());
    EXPECT_TRUE(f.hotKeys->registered.empty());
    EXPECT_TRUE(f->commands().failedShortcuts().empty());
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::neutral(QStringLiteral(
                               "Paused while Mivo is open — it has the shortcuts and call detection")));
    // The callback must be set before it is called, as calling an empty std::function throws.
    ASSERT_TRUE(f.calls->isEnabled);
    EXPECT_FALSE(f.calls->isEnabled()) << "call detection stays off";
    f.capture->setState(CaptureState::recording());
    EXPECT_TRUE(f.calls->isEnabled()) << "a take under way is still followed";
    f.capture->setState(CaptureState::idle());

    // Nothing is taken any more, so the return of the shortcuts can be checked against the full
    // eleven.
    f.hotKeys->taken.clear();
    f.publicApp->setPresent(false);
    EXPECT_FALSE(f->standingDownForPublicApp());
    EXPECT_EQ(f.hotKeys->registered.size(), 11u);
    EXPECT_TRUE(f.calls->isEnabled());
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::ok(QStringLiteral("Mivo closed — shortcuts and call detection are back")));
    // The counter is noted so that hearing of the same absence twice can be shown not to register
    // again.
    const int registrations = f.hotKeys->registrations;
    f.publicApp->setPresent(false);
    EXPECT_EQ(f.hotKeys->registrations, registrations) << "an unchanged count changes nothing";
}

TEST(AppModelStart, AppearanceFollowsTheSystemOnlyWhenAskedTo)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    f->start();
    EXPECT_TRUE(f.appearance->started);
    EXPECT_FALSE(f->usesDarkAppearance());
    f.appearance->set(true);
    EXPECT_TRUE(f->systemIsDark());
    EXPECT_TRUE(f->usesDarkAppearance());
    Settings manual = f->settings();
    // The desktop is still dark at this point, so a light result can only come from the user's own
    // setting.
    manual.followSystemAppearance = false;
    manual.darkMode = false;
    f->setSettings(manual);
    EXPECT_FALSE(f->usesDarkAppearance());
    manual.darkMode = true;
    f->setSettings(manual);
    EXPECT_TRUE(f->usesDarkAppearance());
}

TEST(AppModelStart, WindowsFollowTheResolvedAppearanceLive)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    // A view engine read the desktop first; the started model's resolved appearance wins from then on.
    Theme::shared()->setApplicationDark(true);
    // The theme was set dark beforehand, so a light result proves that the start itself writes the
    // resolved appearance.
    f->start();
    EXPECT_FALSE(Theme::shared()->applicationDark()) << "following a light desktop";
    f.appearance->set(true);
    EXPECT_TRUE(Theme::shared()->applicationDark()) << "the desktop turned dark";
    Settings manual = f->settings();
    manual.followSystemAppearance = false;
    manual.darkMode = false;
    f->setSettings(manual);
    EXPECT_FALSE(Theme::shared()->applicationDark()) << "the user's own choice over the dark desktop";
    manual.darkMode = true;
    f->setSettings(manual);
    EXPECT_TRUE(Theme::shared()->applicationDark());
    // The theme is one object for the whole process; it is left light so that later tests do not
    // inherit the dark state.
    Theme::shared()->setApplicationDark(false);
}

TEST(AppModelStart, StateOtherPartsWriteStartsAtItsValuesAndNotifiesOnlyOnChange)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    AppModel& m = f.model();
    // The addresses are compared: the model must hand out the capture's own session, not a copy
    // that could fall behind.
    EXPECT_EQ(m.captureSession(), &f.capture->session()) << "the capture's session, as the views read it";
    QSignalSpy captureChanged(&m, &AppModel::captureChanged);
    f.capture->session().setStarting(true);
    // Setting the same value again must stay silent; with two signals the views would update for
    // nothing.
    f.capture->session().setStarting(true);
    EXPECT_EQ(captureChanged.count(), 1) << "the session's start reaches the model's capture signal, once";
    // The starting value is the epoch, a valid date long past, and not an invalid QDateTime.
    EXPECT_EQ(m.island().armedAt(), QDateTime::fromMSecsSinceEpoch(0));
}

TEST(AppModelStart, NotificationClicksOpenTheMeetingOnTheirTab)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    Meeting* m = f.addMeeting(QStringLiteral("event:weekly"), QStringLiteral("Weekly"));
    f->start();
    struct Case {
        QVariantMap info;
        Meeting* opened;
        WorkspaceTab tab;
    };
    // A destination that is unknown or absent falls back to Summary. A key that is not text, a key
    // without a stored meeting, or no information at all opens nothing and leaves the tab as it
    // was.
    const Case cases[] = {
        {{{"meetingKey", "event:weekly"}, {"destination", "recording"}}, m, WorkspaceTab::Recording},
        {{{"meetingKey", "event:weekly"}, {"destination", "overview"}}, m, WorkspaceTab::Overview},
        {{{"meetingKey", "event:weekly"}, {"destination", "Summary!"}}, m, WorkspaceTab::Summary},
        {{{"meetingKey", "event:weekly"}}, m, WorkspaceTab::Summary},
        {{{"meetingKey", 42}, {"destination", "recording"}}, nullptr, WorkspaceTab::Overview},
        {{{"meetingKey", "event:deleted"}, {"destination", "recording"}}, nullptr, WorkspaceTab::Overview},
        {{}, nullptr, WorkspaceTab::Overview},
    };
    for (const Case& c : cases) {
        // Meeting and tab are reset before each click, so a result left by the case before cannot
        // make the next one pass.
        f->navigation().setCurrentMeeting(nullptr);
        f->navigation().setTab(WorkspaceTab::Overview);
        f->notifier().handleClick(c.info);
        EXPECT_EQ(f->navigation().currentMeeting(), c.opened);
        EXPECT_EQ(f->navigation().tab(), c.tab);
    }

    // A post carries the user information only with a key; the click comes back through the backend.
    f->notifier().post("Recap ready", "Weekly", QStringLiteral("event:weekly"), Notifier::Destination::summary, true);
    f->notifier().post("Models ready", "", std::nullopt, Notifier::Destination::recording, false);
    // Without a key even the destination is left out, so a click on such a post has nothing to act
    // on.
    EXPECT_TRUE(Notifier::userInfo(std::nullopt, Notifier::Destination::recording).isEmpty());
    EXPECT_EQ(Notifier::userInfo(QStringLiteral("k"), Notifier::Destination::overview).value("destination"), "overview");
    ASSERT_EQ(f.notifications->posted.size(), 2u);
    EXPECT_TRUE(f.notifications->posted[0].sound);
    f->navigation().setCurrentMeeting(nullptr);
    // The double numbers posts from 1 in the order posted, so 2 is the post without a key and 1
    // the recap for the weekly meeting.
    f.notifications->click(2);
    EXPECT_EQ(f->navigation().currentMeeting(), nullptr) << "no meeting key: nothing opens";
    f.notifications->click(1);
    EXPECT_EQ(f->navigation().currentMeeting(), m);
    EXPECT_EQ(f->navigation().tab(), WorkspaceTab::Summary);
}

TEST(AppModelStart, UnopenedLibraryIsReportedByNotificationAndStartGoesOn)
{
    ScopedVirtualTime time;
    {
        // The counterpart comes first: with a library that opens, the start posts nothing, so the
        // single post below stems from the failure.
        FixtureAppModel f;
        f->start();
        EXPECT_TRUE(f.notifications->posted.empty()) << "the library opened";
    }
    QTemporaryDir dir;
    // A plain file takes the path of the support folder, so no folder can be made there.
    QFile blocker(dir.filePath(QStringLiteral("Mivo")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the support folder should be
    blocker.close();
    FixtureAppModel::Options o;
    o.supportFolder = blocker.fileName();
    // The store has to use the disk, or the blocked path would not matter.
    o.inMemory = false;
    FixtureAppModel f(o);
    if (f.store->opened())
        GTEST_SKIP() << "this store opens even over a file";
    f->start();
    // The post is made during the start itself, as the clock has not been advanced.
    ASSERT_EQ(f.notifications->posted.size(), 1u);
    EXPECT_EQ(f.notifications->posted[0].title, QStringLiteral("Mivo couldn't open its library"));
    EXPECT_EQ(f.notifications->posted[0].body, QStringLiteral("Nothing was changed or deleted. Quit Mivo and open it "
                                                              "again; if this keeps happening, tell support."));
    EXPECT_TRUE(f.notifications->posted[0].sound);
    EXPECT_TRUE(f.trace->calls.contains("store.sweepOrphanedMedia")) << "the other maintenance steps still run";
}

TEST(AppModelStart, ReleasedModelIgnoresLateCallbacks)
{
    ScopedVirtualTime time;
    // Held by pointer so that the fixture can be destroyed in the middle of the test while the
    // virtual time goes on.
    auto f = std::make_unique<FixtureAppModel>();
    f->model().start();
    // The callback is copied out, because the detector double that holds it goes away with the
    // fixture.
    auto isEnabled = f->calls->isEnabled;
    // A sign-in is left under way, so that something may still report back after the model is
    // gone.
    f->model().googleAccount().signIn();
    f.reset();
    // A minute of virtual time lets remaining timers fire; one that touched the destroyed model
    // would show up here.
    time.clock.advance(60000);
    EXPECT_FALSE(isEnabled()) << "the detector's callback holds the model weakly";
}

TEST(AppModelStart, QuitFlushFilesOnlyARecordingOrPausedTake)
{
    struct Case {
        CaptureState state;
        int stops;
    };
    const Case cases[] = {{CaptureState::recording(), 1}, {CaptureState::paused(), 1}, {CaptureState::processing(), 0},
                          {CaptureState::idle(), 0}};
    for (const Case& c : cases) {
        ScopedVirtualTime time;
        FixtureAppModel f;
        f.capture->setState(c.state);
        bool done = false;
        f->flushRecordingForQuit([&] { done = true; });
        // The quit waits for this callback, so it has to run in all four states, including those
        // with no take to file.
        EXPECT_TRUE(done);
        EXPECT_EQ(f.capture->stops, c.stops) << c.state.name();
    }
    ScopedVirtualTime time;
    FixtureAppModel f;
    int commits = 0;
    // Two offers are open together; the total of 2 shows that committing all runs each one's
    // action once and that the newer offer does not discard the older.
    f->statusLine()->offerUndo(QStringLiteral("a"), [&] { ++commits; }, [] {});
    f->statusLine()->offerUndo(QStringLiteral("b"), [&] { ++commits; }, [] {});
    f->statusLine()->commitAllPending();
    EXPECT_EQ(commits, 2);
    f->startCrashReports();
    EXPECT_TRUE(f.trace->calls.contains("diagnostics.startCrashReports"));
}
