// The island's rules on a virtual clock with fake calendar, call, capture, screen and pointer inputs: the stored
// height and the body sizes, the calendar rule with its notices, the join reminder and the join offer, lingering
// and the retirement after a saved take, notices held, restored and summoning the window, the catch and the
// preview seeds, hover, fold, click, Escape and the arrows, the header's controls, the countdown text and the notch.
#include "doubles/ServiceFakes.h"
#include "island/IslandRules.h"
#include "island/IslandState.h"
#include "library/MeetingStore.h"
#include "platform/PowerSource.h"
#include "platform/UserDefaults.h"
#include "prompter/PrompterCommands.h"
#include "preferences/Settings.h"
#include "services/AppSettings.h"
#include "services/ModelSetup.h"
#include "services/StatusLine.h"
#include "services/StoreLibrary.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

const QString threePromptScript = QStringLiteral("Hello\n\nAgenda\n\nClose");
// A 1440 × 900 screen: the collapsed island's live area is x 616…824, y 0…28; expanded, x 426…1014.
const NotchGeometry screen = NotchGeometry::forScreen(QRectF(0, 0, 1440, 900));
// 720 is half the screen's width of 1440, so this point lies on the notch's centre line. The other
// point shares that x and is outside only by its height: 600 is below the tallest island, which
// ends at 420.
const QPointF overNotch(720, 10);
const QPointF away(720, 600);

// No battery information: the model setup of these tests never waits for power.
struct NoPower final : PowerSource {
    [[nodiscard]] std::optional<BatteryReading> read() const override { return std::nullopt; }
};

// An island over services the test sets: a call, a capture, the upcoming meetings (each with its library meeting
// "event:<id>" in an in-memory library), whether transcripts can be written, the settings, the pointer and
// whether the window is up.
struct Harness {
    // The parameter hides the member of the same name, and make() reads the member. The call
    // stands in the body because every member, also those declared further down, has its value by
    // then.
    explicit Harness(bool preview = false) : preview(preview) { make(); }

    // Builds the island and hands it the addresses of this harness's own members, while the
    // callbacks capture `this`. A harness must therefore stay where it was built: a copied or
    // moved one would hold an island that still points into the old object.
    IslandState& make()
    {
        island = std::make_unique<IslandState>(IslandState::Inputs{
            .calls = &calls,
            .capture = &capture,
            .calendar = &calendar,
            .library = &library,
            .summaries = &summaries,
            .settings = &settings,
            .status = &status,
            .defaults = &defaults,
            .previewMode = preview,
            .notch = screen,
            .pointer = [this] { return pointer; },
            .openAddress =
                [this](const QUrl& url) {
                    // Stands in for the desktop: the address is only recorded, and true reports
                    // that it was opened. Tests compare the whole list, so an address opened by
                    // mistake shows up as well.
                    opened.push_back(url);
                    return true;
                },
            .windowUp = [this] { return windowUp; },
        });
        // The two signals close a loop: they set windowUp, which the island reads back through its
        // windowUp input. The counters count requests, not changes, so two catches in a row give
        // shows == 2 although the window was up after the first.
        QObject::connect(island.get(), &IslandState::showRequested, [this] { ++shows; windowUp = true; });
        QObject::connect(island.get(), &IslandState::hideRequested, [this] { ++hides; windowUp = false; });
        QObject::connect(island.get(), &IslandState::arming, [this](Meeting* m) { armings.push_back(m->key()); });
        return *island;
    }

    static std::unique_ptr<MeetingStore> memoryStore()
    {
        // Each harness gets a store of its own, so no meeting carries over from one case to the
        // next. The function is static because it runs inside a member's initialiser, before the
        // harness is complete.
        MeetingStore::Options options;
        options.inMemory = true;
        options.autosave = false;
        return std::make_unique<MeetingStore>(options);
    }

    Meeting* workspace(const CalendarMeeting& m) { return library.workspace(m); }

    void setCall(bool on)
    {
        // The rules under test ask only whether a call is there, so one fixed call with two empty
        // fields is enough; nullopt means that none is detected.
        calls.setCurrent(on ? std::optional(DetectedCall{QStringLiteral("Google Meet"), QString(), QString()}) : std::nullopt);
    }

    // A speech model is wanted and none is ready: no transcript can be written.
    void withoutTranscripts()
    {
        // Call it before the meeting is armed, since the notice about the download is chosen at
        // the arming. The harness keeps the setup alive and the summaries get a bare pointer. The
        // setup is in preview mode even when the island is not, which lets its state be set by
        // hand.
        setup = std::make_unique<ModelSetup>(ModelSetup::Hooks{.previewMode = true, .defaults = &defaults, .power = &power});
        setup->previewNoSpeechModel = true;
        setup->setPreviewState(SpeechAssets::downloadable);
        summaries.setup = setup.get();
    }

    void editSettings(const std::function<void(Settings&)>& change) { settings.edit(change); }

    // A meeting with a join link and one attendee, starting `in` seconds from now and lasting 30 minutes.
    CalendarMeeting meetingIn(qint64 in, const QString& id = QStringLiteral("m1"), bool link = true, bool attendees = true)
    {
        // Times count from the virtual clock, which stands still until a test advances it. An `in`
        // of -1800 gives a meeting whose end is exactly now. The id is part of the title, so "m1"
        // and "m2" differ in both, while two calls with the same id and another `in` give one
        // title with two starts.
        CalendarMeeting m;
        m.id = id;
        m.title = QStringLiteral("Design Review ") + id;
        m.start = time.clock.now().addSecs(in);
        m.end = m.start.addSecs(1800);
        if (link)
            m.joinURL = QUrl(QStringLiteral("https://meet.google.com/abc-") + id);
        if (attendees)
            m.attendees = {Attendee{QStringLiteral("Theo"), QStringLiteral("theo@example.net")}};
        return m;
    }

    // With these two operators `h->` reaches the island and `h.` the harness around it:
    // `h->armed()` asks the island, `h.shows` reads a counter.
    IslandState& operator*() { return *island; }
    IslandState* operator->() { return island.get(); }

    // The order of these members matters. The virtual time comes first, so the rest is built under
    // it and gone before it ends. The island comes after the services whose addresses it holds, so
    // it is destroyed before them.
    ScopedVirtualTime time;
    bool preview = false;
    FakeCallDetector calls;
    FakeCapture capture;
    FakeCalendar calendar;
    // A reference into the fake calendar, so that a test writes `h.upcoming = {…}`. The calendar
    // has to be declared above it. Changing the list does nothing by itself; the island looks at
    // it when a test calls one of its refresh methods.
    std::vector<CalendarMeeting>& upcoming = calendar.upcoming;
    StoreLibrary library{memoryStore()};
    MemoryUserDefaults defaults;
    NoPower power;
    FakeSummaries summaries;
    std::unique_ptr<ModelSetup> setup;
    // A user past the first run's steps.
    AppSettings settings{{.initial = [] {
        Settings s;
        // Without this flag the notice that transcripts need a download would be held back, and
        // the tests that expect it would find none.
        s.hasCompletedOnboarding = true;
        return s;
    }()}};
    StatusLine status;
    // The addresses handed to the desktop, in order.
    std::vector<QUrl> opened;
    // Starts off the island, so that arming a meeting is not mixed with a hover. A new value
    // counts as a hover or a leave only once checkPointer() runs; escapePressed() and
    // handleArrow() look at the position themselves.
    std::optional<QPointF> pointer = away;
    bool windowUp = false;
    std::unique_ptr<IslandState> island;
    int shows = 0;
    int hides = 0;
    // The keys of the meetings armed, in order (a join arms its meeting's library meeting).
    std::vector<QString> armings;
};

// A meeting that is not in the harness's library; the caller owns it. Its title is the key in
// capitals, "event:1" giving "EVENT:1". The script is set only when there is one, because arming a
// meeting with a script also opens the island on it.
std::unique_ptr<Meeting> plainMeeting(const QString& key, const QString& script = {})
{
    auto m = std::make_unique<Meeting>(key, QString(), key.toUpper(), MeetingSource::panel);
    if (!script.isEmpty())
        m->setScript(script);
    return m;
}

} // namespace

// The height runs from 150 to 420 and is 200 where nothing usable is stored. A button step,
// resizeBy(), stores at once. A drag, resizeTo(), counts from the height at its start and stores
// in endResize().
TEST(IslandRules, TheStoredHeightIsReadWithinItsBoundsAndStoredOnlyOutsidePreviews)
{
    struct Case {
        const char* name;
        QVariant stored;
        double height;
    };
    // A number out of range is pulled to the nearer bound, 100 to 150 and 900 to 420. A text that
    // is no number counts as nothing stored and gives 200, not the lower bound that a conversion
    // to 0 would lead to.
    const Case cases[] = {
        {"nothing stored", QVariant(), 200}, {"within", 260.0, 260}, {"too low", 100.0, 150},
        {"too high", 900.0, 420},             {"a text", QStringLiteral("tall"), 200},
    };
    for (const Case& c : cases) {
        MemoryUserDefaults d;
        // The first case leaves the key out altogether; writing an invalid value would test
        // something else than a first start.
        if (c.stored.isValid())
            d.setValue(QStringLiteral("island.height"), c.stored);
        EXPECT_EQ(IslandState::storedHeight(&d), c.height) << c.name;
    }

    Harness h;
    h->resizeBy(20);
    EXPECT_EQ(h.defaults.value(QStringLiteral("island.height")).toDouble(), 220);
    // Twelve more steps would reach 220 + 240 = 460, so the last ones run into the ceiling of 420.
    for (int i = 0; i < 12; ++i)
        h->resizeBy(20);
    EXPECT_EQ(h->height(), 420);
    // A drag stores only at its end; a second drag starts where the first one left the height.
    h->resizeTo(-500);
    // The drag asked for 420 - 500 = -80, which the lower bound turns into 150. The body follows
    // while the drag goes on, but the stored value is still the 420 of the last step.
    EXPECT_TRUE(h->resizing());
    EXPECT_EQ(h->height(), 150);
    EXPECT_EQ(h.defaults.value(QStringLiteral("island.height")).toDouble(), 420) << "nothing stored during the drag";
    h->endResize();
    EXPECT_FALSE(h->resizing());
    EXPECT_EQ(h.defaults.value(QStringLiteral("island.height")).toDouble(), 150);
    // The offset counts from the 150 where the first drag ended: 150 + 30 = 180. Counted from the
    // first drag's start it would have been 450, cut to 420.
    h->resizeTo(30);
    h->endResize();
    EXPECT_EQ(h->height(), 180);
    // The value is planted behind the island's back and lies outside the bounds, so whatever the
    // island stored here would replace it and be noticed.
    h.defaults.setValue(QStringLiteral("island.height"), 999.0);
    h->endResize();
    EXPECT_EQ(h.defaults.value(QStringLiteral("island.height")).toDouble(), 999) << "an end without a drag stores nothing";

    // Both ways of resizing are tried, the step and the finished drag, since each has its own
    // moment of storing. The stored value has to be missing altogether, not merely unchanged.
    Harness preview(true);
    preview->resizeBy(40);
    preview->resizeTo(10);
    preview->endResize();
    EXPECT_FALSE(preview.defaults.value(QStringLiteral("island.height")).isValid());
}

// The collapsed body is the notch of 180 × 28 plus the term of the strongest state alone; the
// terms do not add up. An open island ignores them and has its full width and the chosen height.
TEST(IslandRules, TheBodyIsTheNotchPlusOneTermANoticeWinningOverTheCatchAndTheCatchOverTheHint)
{
    struct Case {
        const char* name;
        bool expanded, notice, catching, hinting;
        double width, height;
    };
    const double w = screen.width, ht = screen.height;
    // In numbers: hinting gives 200 × 34, catching 224 × 42 and a notice 360 × 64. The rows switch
    // on the weaker states as well, so a sum instead of a choice would fail. In the last row the
    // notice does not add to the open height of 200.
    const Case cases[] = {
        {"collapsed, nothing", false, false, false, false, w, ht},
        {"hinting", false, false, false, true, w + 20, ht + 6},
        {"catching and hinting", false, false, true, true, w + 44, ht + 14},
        {"a notice over both", false, true, true, true, 360, ht + 36},
        {"expanded, whatever else", true, true, true, true, 560, 200},
    };
    for (const Case& c : cases) {
        Harness h(true);
        auto m = plainMeeting(QStringLiteral("event:1"));
        // The harness is built in preview mode because the seeds do nothing outside it. They put a
        // state in place directly, with no hover, call or timer, which lets the rows combine
        // states freely.
        h->seedIslandForPreview(m.get(), c.expanded, IslandState::Panel::notes, 200);
        h->seedCatchForPreview(c.catching);
        h->seedHintForPreview(c.hinting);
        if (c.notice)
            h->seedNoticeForPreview(QStringLiteral("mic.fill"), QStringLiteral("Mic changed"), Qt::white, std::nullopt, std::nullopt);
        EXPECT_EQ(h->bodyWidth(), c.width) << c.name;
        EXPECT_EQ(h->bodyHeight(), c.height) << c.name;
        EXPECT_TRUE(h->surfaceShown()) << c.name << ": no notch on this desktop, so the tab always shows";
    }

    // A collapsed notice grows to show its whole line, up to the expanded width; the notch alone never does.
    for (const auto& [wanted, width] : {std::pair{0.0, 360.0}, {300.0, 360.0}, {441.2, 442.0}, {900.0, 560.0}}) {
        // The wanted width may arrive before the notice and counts only while one is shown. 300
        // stays at the usual 360, 441.2 is rounded up to 442 so that the line is not cut, and 900
        // stops at the open width of 560.
        Harness h(true);
        h->setNoticeWidth(wanted);
        EXPECT_EQ(h->bodyWidth(), w) << "no notice: " << wanted;
        h->seedNoticeForPreview(QStringLiteral("scribble.variable"), QStringLiteral("Drawing saved to Budget review"),
                                Qt::white, std::nullopt, std::nullopt);
        EXPECT_EQ(h->bodyWidth(), width) << wanted;
    }

    // The pane ceiling on a 32-point notch at the lowest height, with and without a notice.
    Harness h(true);
    // The tightest layout: of the lowest height, 150, a notch of 32 leaves 118, and 82 of those
    // are left for the pane. A notice takes the same 36 points it adds to a collapsed body: 82 -
    // 36 = 46.
    NotchGeometry tall = screen;
    tall.height = 32;
    h->setNotch(tall);
    h->seedIslandForPreview(nullptr, true, IslandState::Panel::notes, 150);
    EXPECT_EQ(h->paneCeiling(), 82);
    h->seedNoticeForPreview(QStringLiteral("mic.fill"), QStringLiteral("x"), Qt::white, std::nullopt, std::nullopt);
    EXPECT_EQ(h->paneCeiling(), 46);
}

TEST(IslandRules, TheHeaderSidesAndPaddingFollowTheNotch)
{
    struct Case {
        double width, height;
        bool hasNotch;
        double side, padding;
    };
    // With a notch each side gets half of what it leaves of the 560 points, less 22: (560 - 200) /
    // 2 = 180 gives 158. A notch of 300 would leave 130 - 22 = 108, so the 120 is a floor. With no
    // real notch the middle need not stay free and a side gets 260.
    const Case cases[] = {{200, 32, true, 158, 3}, {300, 28, true, 120, 2}, {180, 28, false, 260, 2}};
    for (const Case& c : cases) {
        Harness h;
        NotchGeometry g = screen;
        g.width = c.width;
        g.height = c.height;
        g.hasNotch = c.hasNotch;
        h->setNotch(g);
        EXPECT_EQ(h->headerSideWidth(), c.side) << c.width;
        EXPECT_EQ(h->headerTopPadding(), c.padding) << c.height;
    }
}

// setExpanded() takes the wish to pin as its second argument, and the panel can overrule it: the
// script pins although false was asked, and a collapsed island drops a pin although true was
// asked. The cases share one island, so each starts from the state the one before left.
TEST(IslandRules, OpeningOntoTheScriptAlwaysPinsAndACollapsedIslandNeverIs)
{
    Harness h;
    auto m = plainMeeting(QStringLiteral("event:1"), threePromptScript);
    h->arm(m.get(), false);
    // Moves no time, but gives work queued without a delay its turn. Arming a meeting with a
    // script opens the island this way, and that must be over before the loop sets its own state.
    h.time.clock.advance(0);
    struct Case {
        IslandState::Panel panel;
        bool expanded, pinned, wantPinned;
    };
    const Case cases[] = {{IslandState::Panel::script, true, false, true},
                          {IslandState::Panel::notes, true, false, false},
                          {IslandState::Panel::files, true, true, true},
                          {IslandState::Panel::script, false, true, false}};
    for (const Case& c : cases) {
        h->setPanel(c.panel);
        h->setExpanded(c.expanded, c.pinned);
        EXPECT_EQ(h->pinned(), c.wantPinned) << int(c.panel) << c.expanded << c.pinned;
    }
    // The tabs: the files tab unpins, the script tab pins an open island.
    h->setExpanded(true, true);
    // Changing tabs differs from setExpanded() here: the loop above keeps a pin on the files panel
    // when asked to, while choosing the files tab takes it away, so the island can fold again when
    // the pointer leaves.
    h->showPanelNamed(QStringLiteral("files"));
    EXPECT_FALSE(h->pinned());
    h->showPanelNamed(QStringLiteral("script"));
    EXPECT_TRUE(h->pinned());
}

// The range includes its first moment and excludes its last: a start 1800 s ahead arms and 1801 s
// does not, and a meeting whose end is now is already out. Either a link or an attendee is enough;
// with neither, an entry is not treated as a call.
TEST(IslandRules, TheCalendarRuleArmsFromThirtyMinutesBeforeUntilTheEndForMeetingsWithALinkOrPeople)
{
    struct Case {
        const char* name;
        qint64 in;
        bool link, attendees;
        bool armed;
    };
    const Case cases[] = {
        {"30 minutes ahead exactly", 1800, true, true, true},
        {"30 minutes and a second ahead", 1801, true, true, false},
        {"running", -600, true, true, true},
        {"at its end", -1800, true, true, false},
        {"attendees but no link", 600, false, true, true},
        {"neither link nor attendees", 600, false, false, false},
    };
    for (const Case& c : cases) {
        Harness h;
        // Has to exist before the refresh, because it only sees what is logged during its
        // lifetime.
        LogCapture log;
        h.upcoming = {h.meetingIn(c.in, QStringLiteral("m1"), c.link, c.attendees)};
        h->refreshCalendar();
        EXPECT_EQ(h->armed(), c.armed) << c.name;
        EXPECT_FALSE(h->expanded()) << c.name << ": the calendar rule arms collapsed";
        EXPECT_EQ(log.contains(QStringLiteral("island: armed for Design Review m1")), c.armed) << c.name;
        // Who armed the island decides who may clear it: the calendar rule takes back its own
        // armings at once when they fall out of range, but not the user's.
        EXPECT_FALSE(h->armedByUser()) << c.name;
    }

    // Declined and all-day meetings never arm.
    Harness h;
    // Both meetings have a link and an attendee and start in ten minutes, so they would arm if it
    // were not for the one flag each of them gets.
    CalendarMeeting declined = h.meetingIn(600);
    declined.myStatus = RSVPStatus::declined;
    CalendarMeeting allDay = h.meetingIn(600, QStringLiteral("m2"));
    allDay.isAllDay = true;
    h.upcoming = {declined, allDay};
    h->refreshCalendar();
    EXPECT_FALSE(h->armed());
}

// The minutes are rounded down before they are compared: 419 s is 6 whole minutes and is told, 359
// s is 5 and is not. The missing speech model is told however near the start is.
TEST(IslandRules, ArmingByTheCalendarTellsTheMinutesFromSixOnOrThatTranscriptsNeedADownload)
{
    struct Case {
        const char* name;
        qint64 in;
        bool transcripts;
        QString notice;
    };
    const Case cases[] = {
        {"6:59 ahead", 419, true, QStringLiteral("Design Review m1 · in 6 min")},
        {"5:59 ahead", 359, true, QString()},
        {"started", -60, true, QString()},
        {"no speech model, 2 minutes ahead", 120, false, QStringLiteral("Transcripts need a download first")},
    };
    for (const Case& c : cases) {
        Harness h;
        if (!c.transcripts)
            h.withoutTranscripts();
        h.upcoming = {h.meetingIn(c.in)};
        // Two of the cases lie within the join reminder's own time, 120 s before and 60 s after
        // the start. Switched off, it cannot put its notice where this test looks for the
        // arming's.
        h.editSettings([](Settings& s) { s.joinReminder = false; });
        h->refreshArming();
        EXPECT_EQ(h->noticeText(), c.notice) << c.name;
    }

    // "Open" opens and pins; "Choose" asks for the transcript choice.
    Harness open;
    // 900 s is 15 minutes: enough for the notice with the minutes, and too early for the join
    // reminder.
    open.upcoming = {open.meetingIn(900)};
    open->refreshArming();
    ASSERT_EQ(open->noticeActionLabel(), QStringLiteral("Open"));
    open->runNoticeAction();
    EXPECT_TRUE(open->expanded());
    EXPECT_TRUE(open->pinned());
    EXPECT_FALSE(open->hasNotice());

    Harness choose;
    choose.withoutTranscripts();
    choose.upcoming = {choose.meetingIn(900)};
    int choices = 0;
    QObject::connect(choose.island.get(), &IslandState::transcriptChoiceWanted, [&] { ++choices; });
    choose->refreshArming();
    // The button's work depends on the notice. Here it only sends a signal, so the test counts the
    // signal instead of looking at the island's state.
    choose->runNoticeAction();
    EXPECT_EQ(choices, 1);

    // Finding the armed meeting again changes nothing and logs nothing.
    Harness again;
    again.upcoming = {again.meetingIn(900)};
    again->refreshArming();
    LogCapture log;
    // Taken after the first arming, which may have asked for the window itself; only a further
    // request by the second run would change the count.
    const int shows = again.shows;
    again->refreshArming();
    EXPECT_TRUE(log.messages().filter(QStringLiteral("island: ")).isEmpty());
    EXPECT_EQ(again.shows, shows);
}

// Without a speech model every arming said "Transcripts need a download first", over the first run's steps too:
// it is said once a run, at the first arming after those steps.
TEST(IslandRules, TranscriptsNeedADownloadIsSaidOnceARunAndNeverOverTheFirstRun)
{
    // m1 is armed while the first run's steps are up: it gets no notice and does not use up the
    // single one either, so m2 still gets it. The reminder is off because 120 s ahead lies within
    // its time.
    Harness h;
    h.withoutTranscripts();
    h.editSettings([](Settings& s) {
        s.joinReminder = false;
        s.hasCompletedOnboarding = false;
    });
    h.upcoming = {h.meetingIn(120, QStringLiteral("m1"))};
    h->refreshArming();
    ASSERT_TRUE(h->armed());
    EXPECT_FALSE(h->hasNotice()) << "the first run's steps are up";

    h.editSettings([](Settings& s) { s.hasCompletedOnboarding = true; });
    // It has to be another meeting. Finding the armed one again changes nothing, so m1 would not
    // bring the notice even after the steps are done.
    h.upcoming = {h.meetingIn(120, QStringLiteral("m2"))};
    h->refreshArming();
    EXPECT_EQ(h->noticeText(), QStringLiteral("Transcripts need a download first"));
    h->dismissNotice();

    for (const char* id : {"m3", "m4"}) {
        h.upcoming = {h.meetingIn(120, QString::fromLatin1(id))};
        h->refreshArming();
        // Checks that the island did move on to the new meeting; otherwise the missing notice
        // could simply mean that nothing was armed.
        EXPECT_EQ(h->meetingKey(), h.workspace(h.upcoming.front())->key()) << id;
        EXPECT_FALSE(h->hasNotice()) << id << ": said once a run";
    }
}

// Three ways an arming can end or stay: the calendar's own goes as soon as its meeting leaves the
// list, the user's outlives an empty calendar, and the user's goes too once its meeting has been
// over for more than 15 minutes.
TEST(IslandRules, TheCalendarRuleDisarmsWhatItArmedButLeavesTheUsersAndTheCallsIsland)
{
    // Out of range: a calendar arming goes, a user's stays.
    Harness h;
    h.upcoming = {h.meetingIn(600)};
    h->refreshArming();
    ASSERT_TRUE(h->armed());
    h.upcoming.clear();
    LogCapture log;
    h->refreshArming();
    EXPECT_FALSE(h->armed());
    EXPECT_TRUE(log.contains(QStringLiteral("island: no call in range — hidden")));
    EXPECT_EQ(h.hides, 1);

    Harness user;
    auto mine = plainMeeting(QStringLiteral("call:mine"));
    user->arm(mine.get(), true);
    user->refreshArming();
    EXPECT_TRUE(user->armed()) << "never \"no call in range\" for the user's own arming";

    // A user-armed meeting that ended at 10:00 goes at the first run after 10:15 with the pointer away.
    Harness ended;
    auto past = plainMeeting(QStringLiteral("event:past"));
    past->setEndDate(ended.time.clock.now().addSecs(600));
    ended->arm(past.get(), true);
    // The meeting ends 600 s from the start of the test, so this lands exactly 15 minutes after
    // its end. The limit is not passed yet; the further second below passes it.
    ended.time.clock.advance(600'000 + 900'000);
    ended->refreshArming();
    EXPECT_TRUE(ended->armed()) << "exactly 15 minutes after the end";
    ended.time.clock.advance(1000);
    ended.pointer = overNotch;
    // The calendar rule uses the pointer state that checkPointer() last found, so each change of
    // the pointer needs this call before the refresh.
    ended->checkPointer();
    ended->refreshArming();
    EXPECT_TRUE(ended->armed()) << "the pointer rests on it";
    ended.pointer = away;
    ended->checkPointer();
    LogCapture endedLog;
    ended->refreshArming();
    EXPECT_FALSE(ended->armed());
    EXPECT_TRUE(endedLog.contains(QStringLiteral("island: meeting ended over 15 minutes ago — hidden")));

    // A call, a resize and a busy capture keep the rule away.
    Harness busy;
    busy.upcoming = {busy.meetingIn(600)};
    busy.setCall(true);
    busy->refreshArming();
    EXPECT_FALSE(busy->armed()) << "while a call is detected";
}

// "Show in notch" rolls the user's script; the calendar's next meeting comes into range seconds later. The island
// keeps the user's meeting and its roll until the user closes it; then the calendar's rule arms its meeting.
TEST(IslandRules, TheIslandTheUserOpenedStaysUntilTheUserClosesIt)
{
    // Guards the user's island against a meeting that the rule would otherwise arm: after the five
    // seconds m1 starts in 595 s, well within range. The same refresh arms it once close() has
    // ended the user's hold.
    Harness h;
    auto mine = plainMeeting(QStringLiteral("call:mine"), threePromptScript);
    h->arm(mine.get(), true);
    h->toggleRoll(PrompterPace::normal);
    ASSERT_TRUE(h->prompterRolling());
    h.upcoming = {h.meetingIn(600)};
    LogCapture log;
    h.time.clock.advance(5000);
    h->refreshCalendar();
    EXPECT_EQ(h->meetingKey(), QStringLiteral("call:mine"));
    EXPECT_TRUE(h->prompterRolling()) << "the roll goes on";
    EXPECT_FALSE(log.contains(QStringLiteral("island: armed for Design Review m1")));

    h->close();
    h->refreshCalendar();
    EXPECT_EQ(h->meetingKey(), h.workspace(h.upcoming.front())->key()) << "closed: the calendar's meeting is armed";
    EXPECT_TRUE(log.contains(QStringLiteral("island: armed for Design Review m1")));
}

// An ended call is remembered by key, and the calendar rule then passes that meeting over although
// it still has 25 minutes to run. Without this the island would come back right after each call
// that ended early.
TEST(IslandRules, AMeetingWhoseCallEndedIsNotArmedAgainUntilTheUserArmsIt)
{
    Harness h;
    h.upcoming = {h.meetingIn(-300)};
    h->refreshArming();
    Meeting* meeting = h->meeting();
    ASSERT_TRUE(meeting);
    // The remembered key names a take, with "#take-1" behind the meeting's own key. The rule has
    // to match it to the meeting "event:m1" all the same.
    h->setEndedCallMeetingKey(meeting->key() + QStringLiteral("#take-1"));
    LogCapture log;
    h->refreshArming();
    EXPECT_FALSE(h->armed());
    EXPECT_TRUE(log.contains(QStringLiteral("island: call already ended — hidden")));
    h->refreshArming();
    EXPECT_FALSE(h->armed()) << "still in range, but its call ended";
    h->arm(meeting, true);
    EXPECT_FALSE(h->endedCallMeetingKey()) << "arming by hand forgets the ended call";
}

// The reminder may start from 120 s before, included, until 60 s after, excluded. Title and start
// together mark it as given, so dismissing it lasts, while the same title at a new time counts as
// a new reminder.
TEST(IslandRules, TheJoinReminderComesFromTwoMinutesBeforeUntilAMinuteAfterOncePerTitleAndStart)
{
    struct Case {
        const char* name;
        qint64 in;
        bool nudged;
        qint64 seconds; // how long it shows
    };
    // However late it comes, it stays until three minutes after the start: 120 + 180 = 300 s, 10 +
    // 180 = 190 s, and 59 s after the start 180 - 59 = 121 s.
    const Case cases[] = {
        {"121 s ahead", 121, false, 0}, {"120 s ahead", 120, true, 300}, {"10 s ahead", 10, true, 190},
        {"170 s after", -170, false, 0}, {"59 s after", -59, true, 121}, {"60 s after", -60, false, 0},
    };
    for (const Case& c : cases) {
        Harness h;
        LogCapture log;
        h.upcoming = {h.meetingIn(c.in)};
        h->refreshJoinNudge();
        EXPECT_EQ(h->hasNotice(), c.nudged) << c.name;
        if (!c.nudged)
            continue;
        EXPECT_EQ(h->noticeActionLabel(), QStringLiteral("Join")) << c.name;
        EXPECT_TRUE(h->noticeHasCountdown()) << c.name;
        EXPECT_TRUE(log.contains(QStringLiteral("join reminder: Design Review m1"))) << c.name;
        EXPECT_EQ(h.shows, 1) << c.name << ": the reminder brings the window up by itself";
        // Stops one millisecond short and then takes that last one, so the end is tested exactly
        // and not just roughly.
        h.time.clock.advance(c.seconds * 1000 - 1);
        EXPECT_TRUE(h->hasNotice()) << c.name;
        h.time.clock.advance(1);
        EXPECT_FALSE(h->hasNotice()) << c.name;
    }

    Harness h;
    h.upcoming = {h.meetingIn(100)};
    h->refreshJoinNudge();
    h->dismissNotice();
    h->refreshJoinNudge();
    EXPECT_FALSE(h->hasNotice()) << "once per title and start";
    // The clock has not moved since the first reminder, so 110 instead of 100 really is another
    // start, ten seconds later, under the same title.
    h.upcoming = {h.meetingIn(110)};
    h->refreshJoinNudge();
    EXPECT_TRUE(h->hasNotice()) << "a moved start is nudged again";
    // Emptied so that the comparison below sees only what the Join button does.
    h.armings.clear();
    h->runNoticeAction();
    EXPECT_EQ(h.armings, std::vector<QString>{QStringLiteral("event:m1")}) << "joined: armed for the meeting";
    EXPECT_TRUE(h->armedByUser());
    EXPECT_FALSE(h->hasNotice());

    // Off, during a call or a take, and taken away when a call starts.
    Harness off;
    off.editSettings([](Settings& s) { s.joinReminder = false; });
    off.upcoming = {off.meetingIn(60)};
    off->refreshJoinNudge();
    EXPECT_FALSE(off->hasNotice());
    Harness calling;
    calling.upcoming = {calling.meetingIn(60)};
    calling.capture.setState(CaptureState::recording());
    calling->refreshJoinNudge();
    EXPECT_FALSE(calling->hasNotice());
    Harness dismissed;
    dismissed.upcoming = {dismissed.meetingIn(60)};
    dismissed->refreshJoinNudge();
    // The new notice has taken the reminder's place. Taking the reminder away must look at which
    // notice is showing, or it would remove this unrelated one.
    dismissed->showNotice(QStringLiteral("record"), QStringLiteral("Recording started"), 4.0);
    dismissed->dismissJoinNudge();
    EXPECT_EQ(dismissed->noticeText(), QStringLiteral("Recording started")) << "only the reminder itself is taken away";
}

// The offer lasts longer than the reminder and needs more: the offered meeting must be the
// island's own, and neither a call nor a take may be going on. Those same two states are what
// makes the capture available.
TEST(IslandRules, TheJoinOfferRunsFromThirtyMinutesBeforeToTenAfterForTheIslandsMeetingWithNoCallOrTake)
{
    struct Case {
        const char* name;
        qint64 in;
        bool call, busy, offered;
    };
    const Case cases[] = {
        {"30 minutes ahead", 1800, false, false, true}, {"10 minutes after", -600, false, false, true},
        {"11 minutes after", -660, false, false, false}, {"a call is detected", 300, true, false, false},
        {"a take runs", 300, false, true, false},
    };
    for (const Case& c : cases) {
        Harness h;
        const CalendarMeeting m = h.meetingIn(c.in);
        h.upcoming = {m};
        h->arm(h.workspace(m), true);
        h.setCall(c.call);
        h.capture.setState(c.busy ? CaptureState::recording() : CaptureState());
        // Call and capture are set before this because the controls are worked out here, from the
        // state found at that moment.
        h->refreshControls();
        EXPECT_EQ(h->hasJoinCall(), c.offered) << c.name;
        EXPECT_EQ(h->captureAvailable(), c.call || c.busy) << c.name;
    }
    // Another meeting armed: no offer; joining asks for the offered meeting.
    Harness other;
    other.upcoming = {other.meetingIn(300)};
    // The key matches nothing in the calendar, so the meeting five minutes ahead is in time for an
    // offer and is still not the island's.
    auto mine = plainMeeting(QStringLiteral("call:mine"));
    other->arm(mine.get(), true);
    other->refreshControls();
    EXPECT_FALSE(other->hasJoinCall());
    Harness h;
    const CalendarMeeting m = h.meetingIn(300);
    h.upcoming = {m};
    h->arm(h.workspace(m), true);
    h->refreshControls();
    h.armings.clear();
    h->joinOffered();
    EXPECT_EQ(h.armings, std::vector<QString>{QStringLiteral("event:") + m.id});
}

// The timer does not just disarm when it runs out: it looks at the pointer first and, if that
// rests on the island, waits for another extension, as often as needed. Leaving does not disarm at
// once either; the running extension has to end.
TEST(IslandRules, AfterACallTheIslandLingersAMinuteMoreEachTimeThePointerRestsOnIt)
{
    Harness h;
    auto m = plainMeeting(QStringLiteral("event:1"));
    h->arm(m.get(), false);
    h->scheduleLingerRetirement(QStringLiteral("event:1"));
    h.pointer = overNotch;
    h->checkPointer();
    h.time.clock.advance(IslandState::lingerMs);
    EXPECT_TRUE(h->armed());
    h.time.clock.advance(IslandState::lingerExtensionMs);
    EXPECT_TRUE(h->armed()) << "still resting on it";
    h.pointer = away;
    h->checkPointer();
    LogCapture log;
    h.time.clock.advance(IslandState::lingerExtensionMs);
    EXPECT_FALSE(h->armed());
    EXPECT_TRUE(log.contains(QStringLiteral("island: five minutes after the call — hidden")));

    // A nil key never disarms.
    Harness none;
    none->arm(m.get(), false);
    // With no meeting named there is nothing to retire, so no time passing may take away the one
    // that is armed.
    none->scheduleLingerRetirement(std::nullopt);
    none.time.clock.advance(IslandState::lingerMs);
    EXPECT_TRUE(none->armed());
}

// The ended call is noted at once, the hiding comes 2.5 s later, and whether to hide is decided
// only then, from the state at that moment. An open script is still being read, and a new call
// still needs its island.
TEST(IslandRules, ASavedTakeRetiresItsIslandAfterTwoAndAHalfSecondsUnlessTheScriptIsOpen)
{
    struct Case {
        const char* name;
        bool scriptOpen, callAgain;
        bool retired;
    };
    const Case cases[] = {{"collapsed", false, false, true}, {"the script open", true, false, false}, {"a new call", false, true, false}};
    for (const Case& c : cases) {
        Harness h;
        auto m = plainMeeting(QStringLiteral("event:1"), threePromptScript);
        h->arm(m.get(), false);
        // Lets the island open on the script by itself, as it does after arming. The case with the
        // script open relies on that; the others fold it again.
        h.time.clock.advance(0);
        if (!c.scriptOpen)
            h->setExpanded(false, false);
        h->retireAfterSaving(QStringLiteral("event:1#take-a"));
        EXPECT_EQ(h->endedCallMeetingKey(), QStringLiteral("event:1#take-a")) << c.name;
        // Set after the retirement was asked for, so the case shows that a call starting during
        // the wait is enough to stop it.
        h.setCall(c.callAgain);
        LogCapture log;
        h.time.clock.advance(IslandState::savedRetireMs - 1);
        EXPECT_TRUE(h->armed()) << c.name;
        h.time.clock.advance(1);
        EXPECT_EQ(!h->armed(), c.retired) << c.name;
        EXPECT_EQ(log.contains(QStringLiteral("island: ended call saved — hidden")), c.retired) << c.name;
    }
}

// Two places hold notices: the one shown and one held aside. Only a notice without a time of its
// own is held, and it returns when the timed ones are gone. Each notice has its id, so a late
// dismissal cannot hit the wrong one.
TEST(IslandRules, ATimedNoticeHoldsAPersistentOneAsideAndItComesBackWhenTheTimedOneGoes)
{
    Harness h;
    // The last argument is how long the notice shows, in seconds; nullopt means until it is
    // dismissed.
    const QUuid overlay = h->showNotice(QStringLiteral("scribble.variable"), QStringLiteral("Drawing on screen"), QColor(),
                                        IslandNotice::Action{QStringLiteral("Done"), [] {}}, std::nullopt);
    const QUuid first = h->showNotice(QStringLiteral("link"), QStringLiteral("Link ready"), 2.0);
    EXPECT_EQ(h->noticeText(), QStringLiteral("Link ready"));
    ASSERT_TRUE(h->heldNotice());
    EXPECT_EQ(h->heldNotice()->id, overlay);
    h.time.clock.advance(1000);
    // The times overlap on purpose. The first notice would end at 2 s, the second, shown at 1 s,
    // ends at 3 s. At 2 s the second must still be there, which fails if the first one's timer
    // lives on.
    h->showNotice(QStringLiteral("link"), QStringLiteral("Link copied"), 2.0);
    h.time.clock.advance(1000);
    EXPECT_EQ(h->noticeText(), QStringLiteral("Link copied")) << "the first one's timer was cancelled";
    h->dismissNotice(first);
    EXPECT_EQ(h->noticeText(), QStringLiteral("Link copied")) << "a spent id removes nothing";
    h.time.clock.advance(1000);
    EXPECT_EQ(h->noticeText(), QStringLiteral("Drawing on screen")) << "the persistent one is back";
    EXPECT_EQ(h->currentNotice()->id, overlay);
    h.time.clock.advance(600'000);
    EXPECT_EQ(h->noticeText(), QStringLiteral("Drawing on screen")) << "with no timer of its own";
    h->dismissNotice(overlay);
    EXPECT_FALSE(h->hasNotice());

    // Dismissing the held one by its id drops it silently; a second persistent one drops the held one.
    const QUuid held = h->showNotice(QStringLiteral("x"), QStringLiteral("held"), std::nullopt);
    h->showNotice(QStringLiteral("x"), QStringLiteral("timed"), 5.0);
    // The held notice is not on screen, so nothing visible changes now. The effect comes after the
    // timed one ends: there is nothing left to bring back.
    h->dismissNotice(held);
    EXPECT_EQ(h->noticeText(), QStringLiteral("timed"));
    h.time.clock.advance(5000);
    EXPECT_FALSE(h->hasNotice());
    h->showNotice(QStringLiteral("x"), QStringLiteral("one"), std::nullopt);
    h->showNotice(QStringLiteral("x"), QStringLiteral("timed"), 5.0);
    // At this point "one" is held behind "timed". Notices do not pile up: the new one without an
    // end takes the place of both, and "one" would not come back after it.
    h->showNotice(QStringLiteral("x"), QStringLiteral("two"), std::nullopt);
    EXPECT_FALSE(h->heldNotice());
}

// With no meeting armed the window is down, so a notice has to bring it up and later let it go.
// The hide waits a moment after the notice and looks again before it acts, so an arming or another
// notice in between can cancel it.
TEST(IslandRules, ANoticeWithNoMeetingArmedSummonsTheWindowAndLetsItGoAfterwards)
{
    Harness h;
    h->showNotice(QStringLiteral("camera.viewfinder"), QStringLiteral("Open a meeting first — screenshots are filed under it"), 3.0);
    EXPECT_TRUE(h->noticeSummonedIsland());
    EXPECT_EQ(h.shows, 1);
    h.time.clock.advance(3000);
    EXPECT_EQ(h.hides, 0) << "not at once";
    h.time.clock.advance(IslandState::summonedHideMs);
    EXPECT_EQ(h.hides, 1);

    // A meeting armed within the 0.35 s keeps the window up; with a meeting armed nothing is summoned.
    Harness armed;
    armed->showNotice(QStringLiteral("x"), QStringLiteral("a"), 1.0);
    armed.time.clock.advance(1000);
    auto m = plainMeeting(QStringLiteral("event:1"));
    // Arrives when the notice has ended but the delayed hide is still to come. The window now
    // belongs to the meeting, and the hide has to see that when its time is up.
    armed->arm(m.get(), false);
    armed.time.clock.advance(IslandState::summonedHideMs);
    EXPECT_EQ(armed.hides, 0);
    armed->showNotice(QStringLiteral("x"), QStringLiteral("b"), 1.0);
    EXPECT_FALSE(armed->noticeSummonedIsland());

    // The catch summons each time, animates once, and its hide waits for a notice that came with the item.
    Harness c;
    int changes = 0;
    QObject::connect(c.island.get(), &IslandState::islandChanged, [&] { ++changes; });
    // The second call repeats the same state. It asks for the window again, in case that is gone,
    // but reports no change, so the animation does not start over.
    c->notchCatch(true);
    c->notchCatch(true);
    EXPECT_EQ(c.shows, 2);
    EXPECT_EQ(changes, 1);
    // On the clock: the notice runs from 0 to 2000 ms. The hide that follows the catch would come
    // at 350 ms and is put off. The notice's own follows at 2350 ms, and the two advances after
    // the check reach 2700 ms.
    c->showNotice(QStringLiteral("scribble.variable"), QStringLiteral("Drawing saved to Design Review"), 2.0);
    c->notchCatch(false);
    c.time.clock.advance(IslandState::summonedHideMs);
    EXPECT_EQ(c.hides, 0) << "the notice keeps it up";
    c.time.clock.advance(2000);
    c.time.clock.advance(IslandState::summonedHideMs);
    EXPECT_EQ(c.hides, 1);
}

// The same three seeds run in both modes, and the mode alone decides whether they take hold. They
// do not ask for the window in either, although a real notice with no meeting armed would.
TEST(IslandRules, ThePreviewSeedsWorkOnlyInPreviews)
{
    for (bool preview : {false, true}) {
        Harness h(preview);
        h->seedNoticeForPreview(QStringLiteral("video.fill"), QStringLiteral("Design Review"), Qt::green,
                                h.time.clock.now().addSecs(100), std::nullopt);
        h->seedCatchForPreview(true);
        h->seedHintForPreview(true);
        EXPECT_EQ(h->hasNotice(), preview);
        EXPECT_EQ(h->catching(), preview);
        EXPECT_EQ(h->hinting(), preview);
        if (preview)
            EXPECT_EQ(h->noticeActionLabel(), QStringLiteral("Join")) << "a countdown gives the Join button";
        EXPECT_EQ(h.shows, 0);
    }
}

// The pointer counts as inside even with nothing armed, but then neither hover nor click has
// anything to open. The setting changes only what a hover does; a click opens in both modes.
TEST(IslandRules, HoverOpensTheCollapsedIslandOrShowsTheHintAndAClickOpensIt)
{
    struct Case {
        const char* name;
        bool onClick, armed;
        bool openedByHover, hint;
    };
    const Case cases[] = {
        {"hover opens", false, true, true, false},
        {"click to open: the hint", true, true, false, true},
        {"nothing armed", false, false, false, false},
        {"nothing armed, click to open", true, false, false, false},
    };
    for (const Case& c : cases) {
        Harness h;
        h.editSettings([&](Settings& s) { s.notchOpensOnClick = c.onClick; });
        auto m = plainMeeting(QStringLiteral("event:1"));
        if (c.armed)
            h->arm(m.get(), false);
        h.pointer = overNotch;
        h->checkPointer();
        EXPECT_TRUE(h->pointerInside()) << c.name;
        EXPECT_EQ(h->expanded(), c.openedByHover) << c.name;
        EXPECT_EQ(h->hinting(), c.hint) << c.name;
        // In the first case the hover has opened the island already, and the click leaves it open:
        // it opens rather than switching back and forth.
        h->clicked();
        EXPECT_EQ(h->expanded(), c.armed) << c.name << ": a click opens an armed island";
        EXPECT_FALSE(h->hinting()) << c.name;
        h.pointer = away;
        h->checkPointer();
        EXPECT_FALSE(h->hinting()) << c.name;
    }
}

// Leaving starts a short delay and does not fold at once; coming back before its end cancels it. A
// pin keeps the island open, and the script panel stays because opening onto it pins, though the
// row asks for no pin.
TEST(IslandRules, LeavingOpenNotesOrFilesFoldsAfterAShortGraceButTheScriptAndAPinStay)
{
    struct Case {
        const char* name;
        IslandState::Panel panel;
        bool pinned, comeBack;
        bool folded;
    };
    const Case cases[] = {
        {"files", IslandState::Panel::files, false, false, true},
        {"files, back within the grace", IslandState::Panel::files, false, true, false},
        {"notes", IslandState::Panel::notes, false, false, true},
        {"the script", IslandState::Panel::script, false, false, false},
        {"pinned files", IslandState::Panel::files, true, false, false},
    };
    for (const Case& c : cases) {
        Harness h;
        auto m = plainMeeting(QStringLiteral("event:1"), threePromptScript);
        h->arm(m.get(), false);
        h.time.clock.advance(0);
        h->setPanel(c.panel);
        h->setExpanded(true, c.pinned);
        h.pointer = QPointF(720, 120);
        h->checkPointer();
        // 1018 is 4 points past the open island's live edge at 1014, within the 8 points of grace
        // that reach to 1022, so a slightly overshot edge does not count as leaving.
        h.pointer = QPointF(1018, 120);
        h->checkPointer();
        EXPECT_TRUE(h->pointerInside()) << c.name << ": 8 points of grace around the open island";
        h.pointer = away;
        h->checkPointer();
        // Stops 50 ms before the fold. The 100 ms below then end 50 ms after it, so a return in
        // between is a near miss and not a matter of exact timing.
        h.time.clock.advance(IslandState::foldDelayMs - 50);
        if (c.comeBack) {
            h.pointer = QPointF(720, 120);
            h->checkPointer();
        }
        h.time.clock.advance(100);
        EXPECT_EQ(!h->expanded(), c.folded) << c.name;
        EXPECT_FALSE(h->pinned() && !h->expanded()) << c.name;
    }
}

// Escape is used up, shown by true, only when the island is open and either its panel has the
// keyboard or the pointer is on it. Otherwise false lets the key go on to whatever else wants it.
TEST(IslandRules, EscapeFoldsAnOpenIslandUnderThePointerAndHoverWaitsUntilThePointerLeft)
{
    Harness h;
    auto m = plainMeeting(QStringLiteral("event:1"));
    h->arm(m.get(), false);
    EXPECT_FALSE(h->escapePressed(false)) << "collapsed: the key goes on";
    h.pointer = overNotch;
    h->checkPointer();
    ASSERT_TRUE(h->expanded());
    // Moved without checkPointer(), so the island still has the old state from the hover. The
    // answer must come from where the pointer is now.
    h.pointer = QPointF(1200, 600);
    EXPECT_FALSE(h->escapePressed(false)) << "neither key nor under the pointer";
    EXPECT_TRUE(h->escapePressed(true)) << "the panel is key";
    h->setExpanded(true, false);
    h.pointer = overNotch;
    LogCapture log;
    EXPECT_TRUE(h->escapePressed(false));
    EXPECT_FALSE(h->expanded());
    EXPECT_TRUE(log.contains(QStringLiteral("island: folded by Escape")));
    // The pointer has not moved since the fold. If this check counted as a new hover, the island
    // would open again at once and Escape would seem to do nothing.
    h->checkPointer();
    EXPECT_FALSE(h->expanded()) << "hover does not reopen it under the pointer";
    h.pointer = away;
    h->checkPointer();
    h.pointer = overNotch;
    h->checkPointer();
    EXPECT_TRUE(h->expanded()) << "after leaving, hover opens it again";

    // The close orb does the same.
    h->close();
    // The pointer is still on the notch from the step before, so closing needs the same wait until
    // it has left.
    h->checkPointer();
    EXPECT_FALSE(h->expanded());
}

// The answer tells whether the key was used, not whether the line changed: up on the first line is
// used and stays at 0. Every condition must hold at once, and each failing row breaks just one or
// two of them.
TEST(IslandRules, TheArrowsStepTheScriptOnlyUnderThePointerOnTheOpenScriptPanel)
{
    struct Case {
        const char* name;
        quint16 key;
        bool expanded;
        IslandState::Panel panel;
        QPointF pointer;
        bool used;
        int line;
    };
    const Case cases[] = {
        {"down", IslandState::downKey, true, IslandState::Panel::script, QPointF(720, 100), true, 1},
        {"up at the top", IslandState::upKey, true, IslandState::Panel::script, QPointF(720, 100), true, 0},
        {"elsewhere on the screen", IslandState::downKey, true, IslandState::Panel::script, away, false, 0},
        {"the notes panel", IslandState::downKey, true, IslandState::Panel::notes, QPointF(720, 100), false, 0},
        {"collapsed", IslandState::downKey, false, IslandState::Panel::script, overNotch, false, 0},
        {"another key", 49, true, IslandState::Panel::script, QPointF(720, 100), false, 0},
    };
    for (const Case& c : cases) {
        Harness h;
        auto m = plainMeeting(QStringLiteral("event:1"), threePromptScript);
        h->arm(m.get(), false);
        h.time.clock.advance(0);
        h->setPanel(c.panel);
        h->setExpanded(c.expanded, false);
        h.pointer = c.pointer;
        EXPECT_EQ(h->handleArrow(c.key), c.used) << c.name;
        EXPECT_EQ(h->scrollLine(), c.line) << c.name;
    }
    Harness h;
    auto m = plainMeeting(QStringLiteral("event:1"), threePromptScript);
    h->arm(m.get(), false);
    h.time.clock.advance(0);
    // The pointer is still far away here, so only the given second argument can make the key
    // count. The island is open on its script through the arming.
    EXPECT_TRUE(h->handleArrow(IslandState::downKey, true)) << "the caller's answer about the pointer wins";
}

TEST(IslandRules, TheRecordOrbFollowsTheCaptureAndSaysPreparingOrSavingOnlyWhenTrue)
{
    struct Case {
        CaptureState state;
        QString look, tip;
        bool shortcut;
    };
    // Eight states come down to three looks. Failed goes back to ready, so that recording can be
    // tried again; paused still counts as recording, as there is a take to stop. The two busy tips
    // tell getting ready from saving, and no shortcut is shown in either.
    const Case cases[] = {
        {CaptureState(), QStringLiteral("ready"), QStringLiteral("Record this meeting"), true},
        {CaptureState::failed(QStringLiteral("x")), QStringLiteral("ready"), QStringLiteral("Record this meeting"), true},
        {CaptureState::preparing(), QStringLiteral("busy"), QStringLiteral("Preparing…"), false},
        {CaptureState::downloadingModel(0.3), QStringLiteral("busy"), QStringLiteral("Preparing…"), false},
        {CaptureState::recording(), QStringLiteral("recording"), QStringLiteral("Stop recording"), true},
        {CaptureState::paused(), QStringLiteral("recording"), QStringLiteral("Stop recording"), true},
        {CaptureState::stopping(), QStringLiteral("busy"), QStringLiteral("Saving the recording…"), false},
        {CaptureState::processing(), QStringLiteral("busy"), QStringLiteral("Saving the recording…"), false},
    };
    for (const Case& c : cases) {
        Harness h;
        h.capture.setState(c.state);
        EXPECT_EQ(h->recordLook(), c.look) << c.state.description().toStdString();
        EXPECT_EQ(h->recordTip(), c.tip) << c.state.description().toStdString();
        EXPECT_EQ(!h->recordShortcut().isEmpty(), c.shortcut) << c.state.description().toStdString();
    }
    Harness h;
    h.editSettings([](Settings& s) { s.recordShortcut = KeyCombo{15, {4}}; });
    // Compared with the key's own display text rather than a fixed one, since only the link to the
    // current setting matters here.
    EXPECT_EQ(h->recordShortcut(), h.settings.current().recordShortcut.display()) << "a changed shortcut shows at the next read";
}

TEST(IslandRules, TheCountdownCountsSecondsUnderTwoMinutesAndWholeMinutesRoundedUpBeyond)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'780'000'000'000);
    struct Case {
        qint64 ms;
        QString text;
    };
    // Seconds are rounded up first: 400 ms is 0:01, not 0:00, and 119'500 ms becomes 120 s, which
    // is no longer under two minutes and reads "in 2 min". Whole minutes are rounded up too: 121 s
    // is 3 minutes. A start already past reads "now".
    const Case cases[] = {{720'000, QStringLiteral("in 12 min")}, {102'000, QStringLiteral("in 1:42")},
                          {-5'000, QStringLiteral("now")},         {400, QStringLiteral("in 0:01")},
                          {60'000, QStringLiteral("in 1:00")},     {119'500, QStringLiteral("in 2 min")},
                          {121'000, QStringLiteral("in 3 min")},   {150'000, QStringLiteral("in 3 min")}};
    for (const Case& c : cases)
        EXPECT_EQ(IslandState::countdown(now.addMSecs(c.ms), now), c.text) << c.ms;
}

TEST(IslandRules, TheHuggingScrollIndicatorShowsOnlyOnOverflowAndIsNeverShort)
{
    EXPECT_FALSE(IslandRules::indicatorShown(100, 200)) << "shorter content";
    EXPECT_FALSE(IslandRules::indicatorShown(201, 200)) << "one point taller";
    EXPECT_TRUE(IslandRules::indicatorShown(202, 200));
    // The length is the view's share of the content: 200 × 200 / 400 = 100. For 100'000 points
    // that would be 0.4, too small to see, so it stops at 22.
    EXPECT_EQ(IslandRules::indicatorLength(400, 200), 100);
    EXPECT_EQ(IslandRules::indicatorLength(100'000, 200), 22);
    // 99'800 is the furthest scroll, 100'000 - 200. The way left for the indicator is the view
    // less its length, 178, so the raised length must be used here too or it would run out at the
    // bottom. Scrolling past the top gives 0.
    EXPECT_EQ(IslandRules::indicatorOffset(99'800, 100'000, 200), 200 - 22) << "at the bottom when scrolled to the end";
    EXPECT_EQ(IslandRules::indicatorOffset(-40, 400, 200), 0);
}

// The screen is chosen in steps: the one the meeting's window is on, then the primary, then the
// first. In the first row the window lies on the second screen while the primary is the first, so
// the order of the steps shows.
TEST(IslandRules, TheNotchIsTheSubstituteOnTheMeetingsScreenElseThePrimary)
{
    const std::vector<QRectF> screens{{0, 0, 1920, 1080}, {1920, 0, 1440, 900}};
    struct Case {
        const char* name;
        std::optional<std::size_t> primary;
        std::optional<QRectF> meeting;
        QRectF frame;
    };
    const Case cases[] = {
        {"the meeting's window on the second", 0, QRectF(2000, 100, 800, 600), screens[1]},
        {"no meeting window", 1, std::nullopt, screens[1]},
        {"a window off every screen", 0, QRectF(-5000, 0, 10, 10), screens[0]},
        {"no primary", std::nullopt, std::nullopt, screens[0]},
    };
    for (const Case& c : cases) {
        const NotchGeometry g = NotchGeometry::choose(screens, c.primary, c.meeting);
        EXPECT_EQ(g.screenFrame, c.frame) << c.name;
        EXPECT_EQ(g.width, 180) << c.name;
        EXPECT_EQ(g.height, 28) << c.name;
        EXPECT_FALSE(g.hasNotch) << c.name;
        EXPECT_EQ(g.centerX, c.frame.center().x()) << c.name;
        // The panel is larger than the body it holds: 608 wide against 560, and as tall as the
        // tallest island, 420. On the second screen the centre is 1920 + 720 = 2640, so it starts
        // at x 2336.
        EXPECT_EQ(g.panelFrame(), QRectF(c.frame.center().x() - 304, c.frame.top(), 608, 420)) << c.name;
    }
    NotchGeometry other = NotchGeometry::forScreen(screens[0]);
    other.hasNotch = true;
    EXPECT_NE(other, NotchGeometry::forScreen(screens[0]));
    // With no screen at all there is still a usable geometry, on a frame of 1440 × 900, so callers
    // need not handle an empty list.
    EXPECT_EQ(NotchGeometry::choose({}, std::nullopt, std::nullopt).screenFrame, QRectF(0, 0, 1440, 900));
}

TEST(IslandRules, TheOutlineFlaresAtTheTopAndCutsItsRadiusToTheRectangle)
{
    // The body spans x 20 to 220. The flare of 6 adds that much on each side, from 14 to 226,
    // which makes 212; the height stays the same.
    const QRectF body(20, 0, 200, 40);
    const QPainterPath flared = islandOutline(body, 6, 10);
    EXPECT_EQ(flared.boundingRect(), QRectF(14, 0, 212, 40)) << "2 × flare wider along the top";
    EXPECT_EQ(islandOutline(body, -5, 10).boundingRect(), body) << "a negative flare draws as none";
    // A radius of 100 cannot fit into 30 × 12 and has to be cut down. The two points tell the
    // outcome: the bottom's middle is still filled, and the corner is not.
    const QPainterPath round = islandOutline(QRectF(0, 0, 30, 12), 0, 100);
    EXPECT_TRUE(round.contains(QPointF(15, 11)));
    EXPECT_FALSE(round.contains(QPointF(0.5, 11.5))) << "the corner is rounded with the cut radius";
    EXPECT_NO_THROW((void)islandOutline(QRectF(), 6, 10));
}

// The note looks for its meeting in a fixed order: the island's, then the running take's. With
// neither it is refused, the reason goes to the status line, and no notice appears.
TEST(IslandRules, AQuickNoteLandsOnTheIslandsMeetingElseTheRunningTakesAndNeedsOne)
{
    Harness h;
    EXPECT_FALSE(h->addQuickNote(QStringLiteral("Send the deck")));
    EXPECT_EQ(h.status.status(), StatusMessage::error(QStringLiteral("Open or join a meeting first")));
    EXPECT_FALSE(h->hasNotice());

    const CalendarMeeting call = h.meetingIn(300);
    Meeting* recording = h.workspace(call);
    h.capture.session().setRecordingMeeting(recording);
    ASSERT_TRUE(h->addQuickNote(QStringLiteral("Send the deck")));
    // The clock stands still in this test, so one stamp fits both notes below.
    const QString stamp = PrompterCommands::quickNoteStamp(h.time.clock.now().time());
    EXPECT_EQ(recording->notes(), stamp + QStringLiteral("Send the deck")) << "no island meeting: the running take's";
    EXPECT_EQ(h->noticeText(), QStringLiteral("Noted"));

    auto armed = plainMeeting(QStringLiteral("event:armed"));
    armed->setNotes(QStringLiteral("Earlier"));
    h->arm(armed.get(), true);
    ASSERT_TRUE(h->addQuickNote(QStringLiteral("Ask about pricing")));
    EXPECT_EQ(armed->notes(), QStringLiteral("Earlier\n") + stamp + QStringLiteral("Ask about pricing"))
        << "the island's meeting first, on a line of its own";
    // The take is still running while the second note is written, so its unchanged notes show that
    // the note went to one meeting only.
    EXPECT_EQ(recording->notes(), stamp + QStringLiteral("Send the deck"));
}

// An attachment is a text with its kind in front, "link:" or "file:". Only http and https pass, in
// any case of letters, as QUrl puts the scheme in lower case. Other schemes, unknown ids and plain
// nonsense open nothing.
TEST(IslandRules, OnlyWebAddressesLeaveTheIslandForTheBrowser)
{
    struct Case {
        const char* attachment;
        std::optional<QString> opened;
    };
    const Case cases[] = {
        {"link:https://example.com/deck", QStringLiteral("https://example.com/deck")},
        {"link:HTTP://example.com", QStringLiteral("http://example.com")},
        {"link:mailto:theo@example.net", std::nullopt},
        {"link:file:///etc/passwd", std::nullopt},
        {"link:javascript:alert(1)", std::nullopt},
        {"file:not-a-resource", std::nullopt},
        {"nonsense", std::nullopt},
    };
    for (const Case& c : cases) {
        Harness h;
        auto m = plainMeeting(QStringLiteral("event:1"));
        h->arm(m.get(), true);
        h->openAttachment(QLatin1String(c.attachment));
        std::vector<QUrl> expected;
        if (c.opened)
            expected.push_back(QUrl(*c.opened));
        EXPECT_EQ(h.opened, expected) << c.attachment;
    }

    // The files pane's link, by its id in either spelling; a link that is no web address stays.
    Harness h;
    // These links are found by their id, so the meeting and its resources go into the harness's
    // real store. The store takes them over, and insert() hands back plain pointers to use.
    MeetingStore& db = *h.library.meetingStore();
    Meeting* m = db.insert(std::make_unique<Meeting>(QStringLiteral("event:1"), QString(), QStringLiteral("One"), MeetingSource::panel));
    Resource* web = db.insert(std::make_unique<Resource>(Resource::Kind::link, QStringLiteral("Deck"),
                                                         QStringLiteral(" https://example.com/deck "), 0));
    Resource* local = db.insert(std::make_unique<Resource>(Resource::Kind::link, QStringLiteral("Local"),
                                                           QStringLiteral("/home/me/deck.pdf"), 0));
    web->setMeeting(m);
    local->setMeeting(m);
    h->arm(m, true);
    h->openResource(web->idText());
    // The same link under its other spelling, without braces and in lower case. Both calls have to
    // find it, so its address is expected twice, without the blanks it was stored with.
    h->openResource(web->id().toString(QUuid::WithoutBraces).toLower());
    h->openResource(local->idText());
    EXPECT_EQ(h.opened, (std::vector<QUrl>{QUrl(QStringLiteral("https://example.com/deck")),
                                           QUrl(QStringLiteral("https://example.com/deck"))}));
}

// The rows run on one harness in this order on purpose: the unknown name comes after "fast" and
// has to leave that in place. The island's name for the pace is read back from the settings, so
// the two cannot differ.
TEST(IslandRules, ThePaceSwitchSetsTheSettingsPaceAndIgnoresAnUnknownOne)
{
    Harness h;
    for (const auto& [raw, pace] : {std::pair{"fast", PrompterPace::fast}, std::pair{"nonsense", PrompterPace::fast},
                                    std::pair{"slow", PrompterPace::slow}}) {
        h->choosePace(QLatin1String(raw));
        EXPECT_EQ(h.settings.current().prompterPace, pace) << raw;
        EXPECT_EQ(h->prompterPaceName(), rawValue(pace)) << raw;
    }
}
