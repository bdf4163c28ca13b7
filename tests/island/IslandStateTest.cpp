// The island's own rules on virtual time, without an application model: arming and its panel, expansion and its
// pin, the close button, the teleprompter's scroll and roll, timed notices and their button, disarming, the
// linger after a call and the meeting-family test it uses. The capture's reports it follows itself, the pins of an
// arming and the Whisper offer. (The calendar rule, notices held and summoning, sizes, pointer and keys:
// IslandRulesTest.cpp.)
#include "doubles/MemoryLibrary.h"
#include "doubles/ServiceFakes.h"
#include "island/IslandState.h"
#include "prompter/Prompter.h"
#include "platform/PowerSource.h"
#include "platform/UserDefaults.h"
#include "preferences/Settings.h"
#include "services/AppSettings.h"
#include "services/ModelSetup.h"
#include "support/LogCapture.h"
#include "ui/ThemeColor.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Blank lines separate the paragraphs, and each paragraph is one prompt, so the valid scroll lines
// are 0, 1 and 2. The scroll test counts on exactly three.
const QString threePrompts = QStringLiteral("Hello\n\nAgenda\n\nClose");

// Unstored meetings, with a script when given one (one prompt per paragraph).
std::unique_ptr<Meeting> meeting(const QString& key, const QString& script = {})
{
    // The title is the key in capitals, so "event:s" becomes "EVENT:S". The disarming test looks
    // for that title in the log, so a change here breaks its expectation.
    auto m = std::make_unique<Meeting>(key, QString(), key.toUpper(), MeetingSource::panel);
    // Without a script nothing is set on the meeting, and that is what makes arming choose the
    // notes panel and leave the teleprompter commands without effect.
    if (!script.isEmpty())
        m->setScript(script);
    return m;
}

} // namespace

// Crosses both inputs of arming. The script alone picks the panel, while either a script or a
// manual arming is enough to open it. In all four rows the pin goes with the opening.
TEST(IslandState, ArmingPicksThePanelOpensForTheUserOrAScriptAndPinsOnlyTheScript)
{
    struct Case {
        const char* name;
        // The manual flag is the second argument of arm and stands for the user's own request, as
        // against an arming caused by a call.
        bool scripted, manual;
        IslandState::Panel panel;
        bool expanded, pinned;
    };
    const Case cases[] = {
        {"a call's plain meeting", false, false, IslandState::Panel::notes, false, false},
        {"the user's plain meeting", false, true, IslandState::Panel::notes, true, true},
        {"a call's scripted meeting", true, false, IslandState::Panel::script, true, true},
        {"the user's scripted meeting", true, true, IslandState::Panel::script, true, true},
    };
    for (const Case& c : cases) {
        ScopedVirtualTime time;
        // Empty inputs give an island without call detector, capture, library or settings, so what
        // the checks see comes from its own rules alone.
        IslandState island({});
        EXPECT_EQ(island.armedAt(), QDateTime::fromMSecsSinceEpoch(0)) << "never armed yet";
        auto m = meeting(QStringLiteral("event:1"), c.scripted ? threePrompts : QString());
        std::vector<QString> order;
        // Records the order of the signals. The meeting must not be set yet when arming is
        // announced, so that listeners can act before it shows. If it were set earlier, the other
        // string would be recorded and the comparison of the order below would fail.
        QObject::connect(&island, &IslandState::arming, [&](Meeting* arming) {
            EXPECT_EQ(arming, m.get());
            order.push_back(island.meeting() ? QStringLiteral("arming after the meeting") : QStringLiteral("arming"));
        });
        QObject::connect(&island, &IslandState::showRequested, [&] { order.push_back(QStringLiteral("show")); });
        island.arm(m.get(), c.manual);
        EXPECT_FALSE(island.expanded()) << c.name << ": it opens on the next turn, once the caller is done";
        // Advancing by zero runs the work queued for the next turn without moving the clock, so
        // the arming time can still be compared with the present time further down.
        time.clock.advance(0);
        EXPECT_EQ(island.meeting(), m.get()) << c.name;
        EXPECT_EQ(island.panel(), c.panel) << c.name;
        EXPECT_EQ(island.expanded(), c.expanded) << c.name;
        EXPECT_EQ(island.pinned(), c.pinned) << c.name;
        EXPECT_EQ(island.armedAt(), time.clock.now()) << c.name;
        // Comparing the whole list checks the count as well as the order: one announcement, then
        // one request to show.
        EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("arming"), QStringLiteral("show")})) << c.name;
    }

    ScopedVirtualTime time;
    IslandState island({});
    int shows = 0;
    QObject::connect(&island, &IslandState::showRequested, [&] { ++shows; });
    // Even a manual arming, which would otherwise open the island, stops at a null meeting before
    // it asks to be shown.
    island.arm(nullptr, true);
    EXPECT_FALSE(island.armed());
    EXPECT_EQ(shows, 0) << "no meeting: nothing armed, nothing shown";
}

// The reset belongs to arm itself and does not depend on a change of meeting. A started take
// behaves differently: it skips the arming when its meeting is already shown.
TEST(IslandState, ArmingAgainRewindsTheTeleprompter)
{
    ScopedVirtualTime time;
    IslandState island({});
    auto m = meeting(QStringLiteral("event:s"), threePrompts);
    island.arm(m.get(), false);
    // Moves the line off zero, starts the roll and marks the end, so that the second arming has
    // something to rewind.
    island.scroll(1);
    island.toggleRoll(PrompterPace::normal);
    island.setPrompterAtEnd(true);
    ASSERT_EQ(island.scrollLine(), 1);
    // The same pointer is passed as before, which shows that arming the meeting already armed is
    // not treated as a no-op.
    island.arm(m.get(), false);
    EXPECT_EQ(island.scrollLine(), 0);
    EXPECT_FALSE(island.prompterRolling());
    EXPECT_FALSE(island.prompterPaused());
    EXPECT_FALSE(island.prompterAtEnd());
}

TEST(IslandState, ExpandToggleStaysOpenOnTheScriptAndTogglesElsewhere)
{
    ScopedVirtualTime time;
    IslandState f({});
    auto scripted = meeting(QStringLiteral("event:s"), threePrompts);
    f.arm(scripted.get(), false);
    ASSERT_EQ(f.panel(), IslandState::Panel::script);
    // The clock has not moved since arming, so the queued opening has not run and the first toggle
    // does the opening. The second would close a notes panel, but on the script it leaves the
    // island open and pinned.
    f.toggleExpanded();
    f.toggleExpanded();
    EXPECT_TRUE(f.expanded());
    EXPECT_TRUE(f.pinned());

    IslandState g({});
    auto plain = meeting(QStringLiteral("event:p"));
    g.arm(plain.get(), false);
    ASSERT_EQ(g.panel(), IslandState::Panel::notes);
    // A plain meeting armed without the user starts closed, so the two toggles below show one full
    // cycle. The pin follows the expansion both ways.
    ASSERT_FALSE(g.expanded());
    g.toggleExpanded();
    EXPECT_TRUE(g.expanded());
    EXPECT_TRUE(g.pinned());
    g.toggleExpanded();
    EXPECT_FALSE(g.expanded());
    EXPECT_FALSE(g.pinned());
}

TEST(IslandState, ACollapseFiresOnceAfterItsDelayAndTheLatestReplacesAnEarlierOne)
{
    ScopedVirtualTime time;
    IslandState island({});
    auto plain = meeting(QStringLiteral("event:p"));
    island.arm(plain.get(), true);
    // Lets the opening queued by the arming run first, as otherwise there would be nothing open
    // for the collapse to close.
    time.clock.advance(0);
    island.scheduleCollapse(5000);
    time.clock.advance(3000);
    // The first collapse was due at 5000 ms. Set again at 3000, it is now due at 8000. The island
    // is therefore still open at 7999, well past the first deadline, and closes one millisecond
    // later.
    island.scheduleCollapse(5000);
    time.clock.advance(4999);
    EXPECT_TRUE(island.expanded()) << "the first collapse was replaced";
    EXPECT_TRUE(island.collapsePending());
    time.clock.advance(1);
    EXPECT_FALSE(island.expanded());
    EXPECT_FALSE(island.collapsePending());

    // Opening and pinning drops a pending collapse.
    island.scheduleCollapse(1000);
    island.expandAndPin();
    EXPECT_FALSE(island.collapsePending());
    // Waits out the dropped delay in full, which shows that the timer was really cancelled and not
    // merely reported as no longer pending.
    time.clock.advance(1000);
    EXPECT_TRUE(island.expanded());
    EXPECT_TRUE(island.pinned());
}

// The opening is put off to the next turn, as in arming, and it needs an armed meeting by the time
// it takes effect.
TEST(IslandState, PresentExpandedPinsOnTheNextTurnOnlyIfStillArmed)
{
    ScopedVirtualTime time;
    IslandState island({});
    auto plain = meeting(QStringLiteral("event:p"));
    island.arm(plain.get(), false);
    island.presentExpanded();
    EXPECT_FALSE(island.expanded()) << "not before the next turn";
    time.clock.advance(0);
    EXPECT_TRUE(island.expanded());
    EXPECT_TRUE(island.pinned());

    island.disarm(QStringLiteral("test"));
    // The meeting is already gone when this is called, so the next turn finds nothing to present
    // and the island stays closed.
    island.presentExpanded();
    time.clock.advance(0);
    EXPECT_FALSE(island.expanded()) << "disarmed in between";
}

TEST(IslandState, CloseCollapsesAndSuppressesHover)
{
    ScopedVirtualTime time;
    IslandState f({});
    auto m = meeting(QStringLiteral("event:s"), threePrompts);
    f.arm(m.get(), true);
    f.scheduleCollapse(5000);
    int changes = 0;
    QObject::connect(&f, &IslandState::islandChanged, [&] { ++changes; });
    // The clock is never advanced in this test, so the checks below see only what close does at
    // once, including dropping the pending collapse.
    f.close();
    EXPECT_FALSE(f.expanded());
    EXPECT_TRUE(f.hoverSuppressed());
    EXPECT_FALSE(f.collapsePending());
    // Asks for at least one change notification, not an exact number, so close may announce its
    // several changes separately.
    EXPECT_GT(changes, 0);
}

// One command has two effects. With the roll off it moves the line and stops at 0 and 2. With the
// roll on it leaves the line alone and publishes a jump instead.
TEST(IslandState, ScrollClampsWithTheRollOffAndJumpsWithItOn)
{
    ScopedVirtualTime time;
    IslandState f({});
    auto m = meeting(QStringLiteral("event:s"), threePrompts);
    f.arm(m.get(), false);
    f.scroll(-1);
    EXPECT_EQ(f.scrollLine(), 0) << "previous on the first paragraph";
    f.scroll(1);
    f.scroll(1);
    EXPECT_EQ(f.scrollLine(), 2);
    f.scroll(1);
    EXPECT_EQ(f.scrollLine(), 2) << "next on the last paragraph";

    f.toggleRoll(PrompterPace::normal);
    ASSERT_TRUE(f.prompterRolling());
    f.scroll(1);
    // The first jump is one prompt forward with nonce 1. The step back then carries nonce 2, so
    // the nonce counts jumps and does not follow their direction, while the scroll line stays at 2
    // throughout.
    EXPECT_EQ(f.prompterJump(), (IslandState::PrompterJump{IslandState::PrompterJump::Kind::prompts, 1, 1}));
    f.scroll(-1);
    EXPECT_EQ(f.prompterJump().nonce(), 2);
    EXPECT_EQ(f.scrollLine(), 2);
}

// Each command must undo the same unfavourable start: another panel chosen, the island closed and
// a collapse pending. The table keeps a new teleprompter command to the same rule.
TEST(IslandState, TeleprompterCommandsShowTheScriptPanelOpened)
{
    struct Case {
        const char* name;
        std::function<void(IslandState&)> command;
    };
    const Case cases[] = {
        {"scroll", [](IslandState& i) { i.scroll(1); }},
        {"roll", [](IslandState& i) { i.toggleRoll(PrompterPace::normal); }},
        {"teleprompter", [](IslandState& i) { i.showTeleprompter(); }},
    };
    for (const Case& c : cases) {
        ScopedVirtualTime time;
        IslandState island({});
        auto m = meeting(QStringLiteral("event:s"), threePrompts);
        island.arm(m.get(), false);
        island.setPanel(IslandState::Panel::files);
        island.close();
        island.scheduleCollapse(1000);
        // The checks follow without advancing the clock, so a command has to open the island
        // immediately, unlike arming, which waits for the next turn.
        c.command(island);
        EXPECT_EQ(island.panel(), IslandState::Panel::script) << c.name;
        EXPECT_TRUE(island.expanded()) << c.name;
        EXPECT_TRUE(island.pinned()) << c.name;
        EXPECT_FALSE(island.collapsePending()) << c.name;
    }
}

// One button walks through the states: off to rolling, rolling to paused, paused to rolling. At
// the end of the script it starts over instead of pausing, although the roll is still on.
TEST(IslandState, PlayPausesResumesAndRestartsAtTheEnd)
{
    ScopedVirtualTime time;
    LogCapture log;
    IslandState f({});
    auto m = meeting(QStringLiteral("event:s"), threePrompts);
    f.arm(m.get(), false);
    f.toggleRoll(PrompterPace::slow);
    EXPECT_TRUE(f.prompterRolling());
    EXPECT_FALSE(f.prompterPaused());
    // The pace is passed on each press, even one that pauses. That is why the log expected below
    // reads "paused at fast" although the roll had started at slow.
    f.toggleRoll(PrompterPace::fast);
    EXPECT_TRUE(f.prompterPaused());
    f.toggleRoll(PrompterPace::normal);
    EXPECT_FALSE(f.prompterPaused());
    int changes = 0;
    QObject::connect(&f, &IslandState::prompterChanged, [&] { ++changes; });
    f.setPrompterAtEnd(true);
    f.setPrompterAtEnd(true);
    EXPECT_EQ(changes, 1) << "notified on change only";
    // The restart is checked relative to the value before it, so the test does not depend on where
    // the counter begins. Pressing play at the end adds one and clears the end mark.
    const int nonce = f.prompterRestartNonce();
    f.toggleRoll(PrompterPace::normal);
    EXPECT_EQ(f.prompterRestartNonce(), nonce + 1);
    EXPECT_FALSE(f.prompterAtEnd());
    EXPECT_FALSE(f.prompterPaused());
    // Keeps only the teleprompter's lines, as arming logs too. Resuming and restarting write the
    // same text, so "scrolling at normal" is expected twice.
    const QStringList lines = log.messages().filter(QStringLiteral("prompter: "));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("prompter: scrolling at slow"), QStringLiteral("prompter: paused at fast"),
                                  QStringLiteral("prompter: scrolling at normal"), QStringLiteral("prompter: scrolling at normal")}));

    // Without a script the roll and the scroll leave the teleprompter alone.
    IslandState g({});
    auto plain = meeting(QStringLiteral("event:p"));
    g.arm(plain.get(), false);
    g.toggleRoll(PrompterPace::normal);
    g.scroll(1);
    EXPECT_FALSE(g.prompterRolling());
    EXPECT_EQ(g.scrollLine(), 0);
}

TEST(IslandState, ANoticeExpiresAfterItsSecondsOnlyWhileItIsStillShown)
{
    ScopedVirtualTime time;
    LogCapture log;
    IslandState island({});
    int shows = 0;
    QObject::connect(&island, &IslandState::showRequested, [&] { ++shows; });
    // No meeting is armed in this test, yet the notice still asks for the island to be shown: a
    // notice does not need an arming.
    const QUuid first = island.showNotice(QStringLiteral("record"), QStringLiteral("Recording started"), 4.0);
    EXPECT_EQ(island.notice(), QStringLiteral("Recording started"));
    EXPECT_EQ(shows, 1);
    time.clock.advance(2000);
    // The first notice would expire at 4000 ms and this one, shown at 2000, at 6000. When the
    // clock reaches 4000 the second must survive, so an expiry may remove only the notice it was
    // set for.
    const QUuid second = island.showNotice(QStringLiteral("mic.fill"), QStringLiteral("Mic changed to USB"), 4.0);
    EXPECT_NE(second, first);
    time.clock.advance(2000);
    EXPECT_EQ(island.notice(), QStringLiteral("Mic changed to USB")) << "the first notice's expiry leaves the second";
    time.clock.advance(2000);
    EXPECT_FALSE(island.notice());

    island.showNotice(QStringLiteral("waveform"), QStringLiteral("Listening"), std::nullopt);
    time.clock.advance(600'000);
    EXPECT_EQ(island.notice(), QStringLiteral("Listening")) << "no seconds: until dismissed";
    // One request for each of the three notices; the expiries add none.
    EXPECT_EQ(shows, 3);
    EXPECT_TRUE(log.contains(QStringLiteral("notice: Recording started (4s)")));
    EXPECT_TRUE(log.contains(QStringLiteral("notice: Listening (until dismissed)")));
}

// The action may itself replace the notice it belongs to. Dismissal therefore has to be tied to
// the notice whose button was pressed; clearing whatever is shown afterwards would wipe out the
// action's own message.
TEST(IslandState, ANoticeButtonRunsItsActionThenDismissesOnlyItsOwnNotice)
{
    ScopedVirtualTime time;
    IslandState island({});
    int runs = 0;
    island.showNotice(QStringLiteral("phone.fill"), QStringLiteral("In a Zoom call"), QColor(Qt::red), QStringLiteral("Record"),
                      [&] {
                          ++runs;
                          EXPECT_EQ(island.notice(), QStringLiteral("In a Zoom call")) << "the action runs first";
                          island.showNotice(QStringLiteral("record"), QStringLiteral("Recording started"), 4.0);
                      },
                      12.0);
    EXPECT_EQ(island.noticeActionLabel(), QStringLiteral("Record"));
    EXPECT_EQ(island.noticeTint(), QColor(Qt::red));
    island.runNoticeAction();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(island.notice(), QStringLiteral("Recording started")) << "the action's own notice stays";
    EXPECT_TRUE(island.noticeActionLabel().isEmpty());
    EXPECT_EQ(island.noticeTint(), QColor(Qt::white)) << "a plain notice is in the island's ink";
    // The replacing notice brought no action, so the old one must not linger behind it. Pressing
    // again neither runs it nor dismisses the text.
    island.runNoticeAction();
    EXPECT_EQ(runs, 1) << "a notice without a button runs nothing";
    EXPECT_EQ(island.notice(), QStringLiteral("Recording started")) << "and stays its time";

    // An expired notice takes its button with it.
    island.showNotice(QStringLiteral("sparkles"), QStringLiteral("Recap ready"), QColor(), QStringLiteral("Open"), [&] { ++runs; }, 8.0);
    time.clock.advance(8000);
    EXPECT_FALSE(island.notice());
    EXPECT_TRUE(island.noticeActionLabel().isEmpty());
    // Expiry has cleared the stored action along with the label, so a late press finds nothing to
    // run and the count stays at 1.
    island.runNoticeAction();
    EXPECT_EQ(runs, 1);
}

// Sets as much state as possible before disarming, then checks that a single call clears it
// without the clock moving, so no timer can have done the work.
TEST(IslandState, DisarmingHidesEverythingAndLogsTheReason)
{
    ScopedVirtualTime time;
    LogCapture log;
    IslandState island({});
    auto m = meeting(QStringLiteral("event:s"), threePrompts);
    island.arm(m.get(), true);
    island.setArmedByCall(true);
    island.toggleRoll(PrompterPace::normal);
    island.scheduleCollapse(5000);
    // This notice has no expiry, so its disappearance can only come from the disarming.
    island.showNotice(QStringLiteral("phone.fill"), QStringLiteral("In a call"), QColor(), QStringLiteral("Record"), [] {}, std::nullopt);
    island.disarm(QStringLiteral("call ended"));
    EXPECT_FALSE(island.armed());
    EXPECT_FALSE(island.expanded());
    EXPECT_FALSE(island.pinned());
    EXPECT_FALSE(island.notice());
    EXPECT_TRUE(island.noticeActionLabel().isEmpty());
    EXPECT_FALSE(island.collapsePending());
    EXPECT_FALSE(island.armedByCall());
    EXPECT_FALSE(island.prompterRolling());
    // The line is written at the arming, so it names the user although the call flag was set
    // afterwards.
    EXPECT_TRUE(log.contains(QStringLiteral("island: armed by user for EVENT:S")));
    EXPECT_TRUE(log.contains(QStringLiteral("island: call ended — hidden")));
}

// The linger is given the key of the ended call and decides only when its time is up: it hides the
// island if no call is on and the meeting shown belongs to the same family.
TEST(IslandState, TheLingerDisarmsAfterFiveMinutesUnlessACallOrATakeIsOnOrAnotherMeetingShows)
{
    struct Case {
        const char* name;
        QString shown, ended;
        bool busy;
        bool disarmed;
    };
    const Case cases[] = {
        {"the call's meeting", QStringLiteral("event:1"), QStringLiteral("event:1"), false, true},
        {"a take of it", QStringLiteral("event:1"), QStringLiteral("event:1#take-abc"), false, true},
        {"a call or a take on", QStringLiteral("event:1"), QStringLiteral("event:1"), true, false},
        {"another meeting", QStringLiteral("event:2"), QStringLiteral("event:1"), false, false},
    };
    for (const Case& c : cases) {
        ScopedVirtualTime time;
        LogCapture log;
        FakeCallDetector calls;
        // Busy means that the fake detector reports a call that is still current when the linger
        // runs out.
        if (c.busy)
            calls.setCurrent(DetectedCall{QStringLiteral("Zoom"), QString(), QString()});
        IslandState island({.calls = &calls});
        auto m = meeting(c.shown);
        island.arm(m.get(), false);
        island.scheduleLingerRetirement(c.ended);
        EXPECT_TRUE(island.lingerPending()) << c.name;
        time.clock.advance(IslandState::lingerMs - 1);
        EXPECT_TRUE(island.armed()) << c.name << ": not before five minutes";
        time.clock.advance(1);
        EXPECT_EQ(!island.armed(), c.disarmed) << c.name;
        // The linger is spent even where it left the island armed; it is not set again by itself,
        // so a kept island stays until something else retires it.
        EXPECT_FALSE(island.lingerPending()) << c.name;
        EXPECT_EQ(log.contains(QStringLiteral("island: five minutes after the call — hidden")), c.disarmed) << c.name;
    }

    // A later linger replaces an earlier one; a cancelled one does nothing.
    ScopedVirtualTime time;
    IslandState island({});
    auto m = meeting(QStringLiteral("event:1"));
    island.arm(m.get(), false);
    island.scheduleLingerRetirement(QStringLiteral("event:1"));
    time.clock.advance(60'000);
    // Set again after 60,000 ms, the linger counts its full length from here. The earlier one
    // would have fired within the next wait, so the island still being armed at the end of it
    // shows that it was replaced.
    island.scheduleLingerRetirement(QStringLiteral("event:1"));
    time.clock.advance(IslandState::lingerMs - 1);
    EXPECT_TRUE(island.armed());
    time.clock.advance(1);
    EXPECT_FALSE(island.armed());
    island.arm(m.get(), false);
    island.scheduleLingerRetirement(QStringLiteral("event:1"));
    island.cancelLinger();
    EXPECT_FALSE(island.lingerPending());
    // Waits the whole linger after cancelling, so a timer left running would have disarmed the
    // island here.
    time.clock.advance(IslandState::lingerMs);
    EXPECT_TRUE(island.armed());
}

// A key's family is the part before "#take-", so "event-1#take-abc" belongs to "event-1". The
// whole part must match: "call:other" and "call:test" share only a beginning and stay apart. A
// missing key does not match a present one.
TEST(IslandState, MeetingFamiliesAreEqualBeforeTheirFirstTakeMark)
{
    struct Case {
        std::optional<QString> a, b;
        bool same;
    };
    const Case cases[] = {
        {QStringLiteral("event-1"), QStringLiteral("event-1#take-abc"), true},
        {QStringLiteral("event-1"), QStringLiteral("event-2#take-abc"), false},
        {QStringLiteral("call:other"), QStringLiteral("call:test#take-abc"), false},
        {std::nullopt, QStringLiteral("a"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IslandState::sameMeetingFamily(c.a, c.b), c.same) << c.a.value_or("none").toStdString() << " / "
                                                                     << c.b.value_or("none").toStdString();
}

namespace {

// Reports no battery reading at all, so the model setup in the Whisper test does not depend on the
// machine that runs it.
struct OfferNoPower final : PowerSource {
    [[nodiscard]] std::optional<BatteryReading> read() const override { return std::nullopt; }
};

// An island over a fake call and capture, an in-memory library holding "event:1" and "event:2" and the settings.
struct ReportsRig {
    ReportsRig()
    {
        one = addMeeting(*library, QStringLiteral("event:1"), QStringLiteral("One"));
        two = addMeeting(*library, QStringLiteral("event:2"), QStringLiteral("Two"));
        island = std::make_unique<IslandState>(
            IslandState::Inputs{.calls = &calls, .capture = &capture, .library = library.get(), .summaries = &summaries, .settings = &settings});
    }

    ScopedVirtualTime time;
    FakeCallDetector calls;
    FakeCapture capture;
    FakeSummaries summaries;
    AppSettings settings{{}};
    std::unique_ptr<StoreLibrary> library = memoryLibrary();
    Meeting* one = nullptr;
    Meeting* two = nullptr;
    std::unique_ptr<IslandState> island;
};

} // namespace

// The capture names its tint by a token and the island turns it into a colour. A token it does not
// know falls back to the ink colour, so the notice still shows.
TEST(IslandState, TheCapturesNoticesShowInTheirDarkTintsAndAnUnknownTokenInTheIslandsInk)
{
    struct Case {
        const char* token;
        const char* shown;
    };
    for (const Case& c : {Case{"red", "red"}, Case{"island.link", "island.link"}, Case{"no.such.token", "island.ink"}}) {
        ReportsRig rig;
        // The rig calls nothing on the island: the signal alone must reach it, through the
        // connection it made to the capture.
        emit rig.capture.noticeReported(QStringLiteral("record"), QStringLiteral("Recording started"), 4.0, QString::fromUtf8(c.token));
        EXPECT_EQ(rig.island->notice(), QStringLiteral("Recording started")) << c.token;
        EXPECT_EQ(rig.island->noticeTint(), IslandState::tint(c.shown)) << c.token;
        EXPECT_EQ(rig.island->noticeActionLabel(), QString()) << c.token;
        rig.time.clock.advance(4000);
        EXPECT_FALSE(rig.island->hasNotice()) << c.token << ": for its seconds";
    }
}

TEST(IslandState, AStartedTakeArmsItsMeetingLiveNotesOpenOnTheNotesAndAFiledTakeRetiresTheIsland)
{
    ReportsRig rig;
    int armings = 0;
    QObject::connect(rig.island.get(), &IslandState::arming, [&] { ++armings; });
    emit rig.capture.takeStarted(rig.one, false);
    EXPECT_EQ(rig.island->meeting(), rig.one);
    emit rig.capture.takeStarted(rig.one, false);
    EXPECT_EQ(armings, 1) << "the meeting already shown is not armed again";
    emit rig.capture.takeStarted(nullptr, false);
    EXPECT_EQ(rig.island->meeting(), rig.one) << "a take without a meeting leaves the island";
    // The second argument marks live notes. With it the take switches to the other meeting and
    // opens the notes, although neither a script nor the user asked for an opening.
    emit rig.capture.takeStarted(rig.two, true);
    EXPECT_EQ(rig.island->meeting(), rig.two);
    EXPECT_EQ(rig.island->panel(), IslandState::Panel::notes);
    rig.time.clock.advance(0);
    EXPECT_TRUE(rig.island->expanded()) << "live notes open on the notes";
    EXPECT_TRUE(rig.island->pinned());

    // A call still on keeps the island; without one the take's island retires shortly after its filing.
    rig.island->setExpanded(false, false);
    rig.calls.setCurrent(DetectedCall{QStringLiteral("Zoom"), QString(), QString()});
    // With a call still on, the filing is not recorded as an ended call and starts no retirement,
    // so the island outlasts the full wait below.
    emit rig.capture.takeFiled(QStringLiteral("event:2"));
    EXPECT_EQ(rig.island->endedCallMeetingKey(), std::nullopt);
    rig.time.clock.advance(IslandState::savedRetireMs);
    EXPECT_TRUE(rig.island->armed());
    rig.calls.setCurrent(std::nullopt);
    // The call is over, but "event:1" is not the family of the meeting shown, "event:2", so the
    // retirement runs out without disarming.
    emit rig.capture.takeFiled(QStringLiteral("event:1"));
    rig.time.clock.advance(IslandState::savedRetireMs);
    EXPECT_TRUE(rig.island->armed()) << "another meeting's take";
    // The key is kept whole, take mark included, and matched by family when the time is up:
    // "event:2#take-1" belongs to "event:2", so this filing does retire the island.
    emit rig.capture.takeFiled(QStringLiteral("event:2#take-1"));
    EXPECT_EQ(rig.island->endedCallMeetingKey(), QStringLiteral("event:2#take-1"));
    rig.time.clock.advance(IslandState::savedRetireMs);
    EXPECT_FALSE(rig.island->armed()) << "a take of the meeting shown";
}

TEST(IslandState, ArmingAppliesTheSettingsPinsBeforeItIsAnnounced)
{
    ReportsRig rig;
    rig.settings.edit([](Settings& s) {
        s.pinnedResources = {PinnedResource{QStringLiteral("P"), QStringLiteral("link"), QStringLiteral("Board"), QStringLiteral("https://board.example"), 0}};
    });
    // Starts at -1 so that a signal that never came can be told from a meeting announced without
    // resources.
    qsizetype atArming = -1;
    // Reads the resources inside the handler, because a check after arm returns could not tell
    // whether the pins were added before or after the announcement.
    QObject::connect(rig.island.get(), &IslandState::arming, [&](Meeting* m) { atArming = m->resources().size(); });
    rig.island->arm(rig.one, true);
    EXPECT_EQ(atArming, 1);
    ASSERT_EQ(rig.one->resources().size(), 1);
    EXPECT_EQ(rig.one->resources().front()->location(), QStringLiteral("https://board.example"));
}

TEST(IslandState, TheWhisperOfferShowsTenSecondsAndItsButtonDownloadsTheModel)
{
    ReportsRig rig;
    MemoryUserDefaults defaults;
    OfferNoPower power;
    ModelSetup setup(ModelSetup::Hooks{.previewMode = true, .defaults = &defaults, .power = &power});
    // The setup is supplied after the island was built, so the island has to look it up through
    // the summaries when it makes the offer, not at construction.
    rig.summaries.setup = &setup;
    rig.island->suggestSpeechModel();
    EXPECT_EQ(rig.island->notice(), QStringLiteral("Clearer transcripts with Whisper"));
    EXPECT_EQ(rig.island->noticeActionLabel(), QStringLiteral("Get Whisper"));
    EXPECT_EQ(rig.island->noticeTint(), ThemeColor::resolve(ThemeColor::Pair::make(0x6D28D9, 0xC4B5FD), ThemeColor::Appearance::Dark));
    // The button both requests the model and dismisses the offer, without waiting for the ten
    // seconds.
    rig.island->runNoticeAction();
    EXPECT_TRUE(setup.requestedModels().count(OnDeviceModel::whisper));
    EXPECT_FALSE(rig.island->hasNotice());

    // The offer can be made again after the first was taken. Left alone this time, it is still
    // there at 9999 ms and gone at 10,000.
    rig.island->suggestSpeechModel();
    rig.time.clock.advance(9999);
    EXPECT_TRUE(rig.island->hasNotice());
    rig.time.clock.advance(1);
    EXPECT_FALSE(rig.island->hasNotice());
}

// The teleprompter does not know the island; it emits wishes, and attach connects them. A notice
// wish carries its symbol, text, tint token and seconds, and an arming wish counts as the user's
// own.
TEST(IslandState, TheTeleprompterAsksForItsNoticesAndArmingsThroughTheIsland)
{
    ScopedVirtualTime time;
    auto library = memoryLibrary();
    Meeting* pitch = addMeeting(*library, QStringLiteral("event:p"), QStringLiteral("Pitch"));
    Prompter prompter(Prompter::Inputs{.store = library->meetingStore()});
    IslandState island(IslandState::Inputs{.library = library.get()});
    island.attach(&prompter, nullptr, nullptr);

    emit prompter.noticeWanted(QStringLiteral("text.badge.checkmark"), QStringLiteral("Already in the teleprompter"),
                               QStringLiteral("island.muted"), 2.0);
    EXPECT_EQ(island.noticeText(), QStringLiteral("Already in the teleprompter"));
    EXPECT_EQ(island.noticeTint(), IslandState::tint("island.muted"));
    time.clock.advance(2100);
    // The text accessor gives an empty string when there is no notice, whereas the optional one
    // used in the tests above is then unset.
    EXPECT_EQ(island.noticeText(), QString()) << "the notice goes after its two seconds";

    emit prompter.islandArmWanted(pitch);
    EXPECT_EQ(island.meeting(), pitch);
    EXPECT_TRUE(island.armedByUser());

    // Attached again (to none), the old teleprompter no longer reaches it.
    island.attach(nullptr, nullptr, nullptr);
    emit prompter.noticeWanted(QStringLiteral("x"), QStringLiteral("Stale"), QStringLiteral("island.muted"), 2.0);
    EXPECT_EQ(island.noticeText(), QString());
}
