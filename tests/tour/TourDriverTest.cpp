#include "tour/TourDriver.h"

#include "base/TimeSource.h"
#include "platform/StatusNotifierItem.h"
#include "platform/UserDefaults.h"
#include "tour/TourServices.h"

#include <gtest/gtest.h>

namespace {

// Whether a tray host shows the application's item, for one test, put back after.
struct ScopedTray {
    explicit ScopedTray(bool shown) { TrayPresence::shared().setShown(shown); }
    ~ScopedTray() { TrayPresence::shared().setShown(was); }
    void set(bool shown) const { TrayPresence::shared().setShown(shown); }
    bool was = TrayPresence::shared().shown();
};

// The tour on a virtual clock over real services: what it asked of them is recorded as it happens.
class TourDriverTest : public ::testing::Test {
protected:
    struct Event {
        double at; // seconds since the fixture's start
        QString what;
    };

    void SetUp() override
    {
        start = time.clock.now();
        s.search.lines = std::vector<TranscriptLine>(8);
        s.windows.log = [this](const QString& what) { log(what); };
        QObject::connect(&s.filer, &WhiteboardFiler::filed, [this] { log(QStringLiteral("save")); });
        driver = std::make_unique<TourDriver>(tour, s.services());
        QObject::connect(driver.get(), &TourDriver::firstRunStepWanted,
                         [this](int to) { log(QStringLiteral("first run %1").arg(to)); });
        QObject::connect(driver.get(), &TourDriver::replayFinished, [this] { log(QStringLiteral("onboarding completed")); });
        QObject::connect(driver.get(), &TourDriver::replayStarted, [this] { log(QStringLiteral("replay")); });
        // The teleprompter's roll key as the application answers it for a meeting with a script.
        QObject::connect(driver.get(), &TourDriver::prompterRollWanted, [this] {
            s.island.toggleRoll(PrompterPace{});
            log(QStringLiteral("roll"));
        });
        QObject::connect(&s.navigation, &Navigation::searchOpenChanged, [this] {
            if (s.navigation.searchOpen())
                log(QStringLiteral("search opened"));
        });
        QObject::connect(&s.island, &IslandState::transcriptChanged, [this] {
            const auto& lines = driver->transcript();
            log(QStringLiteral("lines %1").arg(lines ? int(lines->size()) : -1));
        });
        QObject::connect(&s.island, &IslandState::islandChanged, [this] {
            const bool shown = s.island.notice().has_value();
            if (shown != noticeShown)
                log(shown ? QStringLiteral("notice") : QStringLiteral("dismiss"));
            noticeShown = shown;
        });
        tour.stage = &stage;
        QObject::connect(&tour, &SetupTour::stageChanged, [this] {
            if (tour.beatLine() != lastLine && tour.beatLine())
                log(QStringLiteral("line ") + *tour.beatLine());
            lastLine = tour.beatLine();
            if (tour.cursorPresses() != presses)
                log(QStringLiteral("press"));
            presses = tour.cursorPresses();
        });
        QObject::connect(&tour, &SetupTour::stopChanged,
                         [this] { log(QStringLiteral("stop %1").arg(tour.stopNumber())); });
    }

    void log(const QString& what) { events.push_back({start.msecsTo(time.clock.now()) / 1000.0, what}); }
    // Lets `seconds` of virtual time pass in steps of a few milliseconds.
    void wait(double seconds)
    {
        const qint64 until = start.msecsTo(time.clock.now()) + qint64(seconds * 1000);
        while (start.msecsTo(time.clock.now()) < until)
            time.clock.advance(3);
    }
    [[nodiscard]] double now() const { return start.msecsTo(time.clock.now()) / 1000.0; }
    // When `what` happened first at or after `from`; -1 when it did not.
    [[nodiscard]] double when(const QString& what, double from = 0) const
    {
        for (const Event& e : events)
            if (e.what == what && e.at >= from - 1e-9)
                return e.at;
        return -1;
    }
    [[nodiscard]] int count(const QString& what) const
    {
        return int(std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.what == what; }));
    }
    // Goes to a stop and waits for it to arrive; the time it arrived.
    double arriveAt(std::optional<TourStop> stop)
    {
        driver->go(stop);
        wait(0.135);
        EXPECT_EQ(tour.stop(), stop);
        return when(QStringLiteral("stop %1").arg(stop ? int(*stop) : -1), now() - 0.2);
    }

    // The stage: every target but the notch shows at one place.
    struct FixedStage final : TourStage {
        [[nodiscard]] std::optional<QRectF> locate(const TourTarget& target) const override
        {
            if (target.kind == TourTarget::Kind::notch)
                return std::nullopt;
            return QRectF(100, 10, 40, 20);
        }
    };

    ScopedVirtualTime time;
    QDateTime start;
    MemoryUserDefaults defaults;
    SetupTour tour{&defaults};
    FixedStage stage;
    TourServices s;
    std::unique_ptr<TourDriver> driver;
    std::vector<Event> events;
    std::optional<QString> lastLine;
    int presses = 0;
    bool noticeShown = false;
};

} // namespace

TEST_F(TourDriverTest, EveryCallStopPlaysItsBeatsAtTheirTimesAndMovesOnAtItsEnd)
{
    const struct {
        TourStop stop;
        std::vector<std::pair<double, QString>> beats;
        double length;
    } stops[] = {
        {TourStop::script,
         {{0.1, QStringLiteral("line A nudge when it's time to join.")}, {0.1, QStringLiteral("notice")},
          {2.2, QStringLiteral("press")}, {2.35, QStringLiteral("dismiss")},
          {2.35, QStringLiteral("line It records the call by itself.")}, {3.0, QStringLiteral("show 0")},
          {4.4, QStringLiteral("roll")}, {5.2, QStringLiteral("line ") + TourDriver::sharingLine()}},
         11},
        {TourStop::transcript, {{1.3, QStringLiteral("press")}, {1.45, QStringLiteral("show 1")}}, 11},
        {TourStop::files,
         {{0.2, QStringLiteral("line Your files, in the notch.")}, {1.3, QStringLiteral("press")},
          {1.45, QStringLiteral("show 2")}, {3.1, QStringLiteral("press")}, {3.25, QStringLiteral("open proposal")},
          {3.25, QStringLiteral("fly out")},
          {3.25, QStringLiteral("line Open one mid-call.")}, {4.5, QStringLiteral("board ready")},
          {5.3, QStringLiteral("line Press Alt+W to draw on it.")}, {6.0, QStringLiteral("board shown")},
          {10.0, QStringLiteral("flight")}, {10.0, QStringLiteral("save")},
          {10.0, QStringLiteral("line Saved to the meeting.")}},
         13.5},
    };
    for (const auto& s : stops) {
        SCOPED_TRACE(int(s.stop));
        const double arrived = arriveAt(s.stop);
        ASSERT_GE(arrived, 0);
        for (const auto& [at, what] : s.beats) {
            SCOPED_TRACE(what.toStdString());
            wait(std::max(0.0, arrived + at + 0.04 - now()));
            const double t = when(what, arrived + at - 0.001) - arrived;
            // A beat runs at the first poll (every 33 ms) at or after its time.
            EXPECT_GE(t, at - 1e-9);
            EXPECT_LE(t, at + 0.04);
        }
        wait(arrived + s.length + 0.2 - now());
        // At its length the stop moves on by itself, to the next stop.
        EXPECT_EQ(tour.stopNumber(), int(s.stop) + 1);
        const double moved = when(QStringLiteral("stop %1").arg(int(s.stop) + 1), arrived) - arrived;
        EXPECT_GE(moved, s.length);
        EXPECT_LE(moved, s.length + 0.04 + 0.13 + 0.01);
        driver->go(std::nullopt);
        wait(0.2);
        events.clear();
    }
}

// The proposal flies out of its row in the island's files panel (the row's left, 16 points high at the page's
// shape) for 0.55 s, and only shows at once when the flight cannot run.
TEST_F(TourDriverTest, TheProposalFliesOutOfItsRowInTheIslandOrShowsAtOnce)
{
    for (const bool flies : {true, false}) {
        SCOPED_TRACE(flies ? "flying" : "no flight");
        s.windows.flies = flies;
        s.windows.flownFrom.reset();
        const double arrived = arriveAt(TourStop::files);
        wait(arrived + 3.3 - now());
        ASSERT_TRUE(s.windows.flownFrom);
        const QPointF origin = s.island.notch().screenFrame.topLeft();
        // The stage's row is (100, 10, 40, 20); the page 380 × 460.
        const double h = 16;
        EXPECT_EQ(*s.windows.flownFrom, QRectF(origin.x() + 110, origin.y() + 20 - h / 2, 380.0 * h / 460.0, h));
        EXPECT_DOUBLE_EQ(s.windows.flownFor, 0.55);
        EXPECT_EQ(when(QStringLiteral("document shown"), arrived) >= 0, !flies) << "the landing shows it, not the driver";
        driver->go(std::nullopt);
        wait(0.2);
        events.clear();
    }
}

TEST_F(TourDriverTest, TheFilesStopShowsAndTakesAwayItsKeyCapsAndDrawsTheInkStrokeByStroke)
{
    const double arrived = arriveAt(TourStop::files);
    wait(arrived + 5.35 - now());
    EXPECT_EQ(tour.keycaps(), (QStringList{QStringLiteral("Alt"), QStringLiteral("W")}));
    wait(arrived + 6.04 - now());
    // The sketch over the proposal, one stroke every 0.85 s from 0.25 s.
    const auto strokes = tour.ink().size();
    ASSERT_GE(strokes, 2);
    const auto drawn = [strokes](int n) {
        QList<double> list(strokes, 0);
        for (int i = 0; i < n; ++i)
            list[i] = 1;
        return list;
    };
    EXPECT_EQ(tour.inkDrawn(), drawn(0));
    wait(0.26);
    EXPECT_EQ(tour.inkDrawn(), drawn(1));
    wait(0.85);
    EXPECT_EQ(tour.inkDrawn(), drawn(2));
    wait(arrived + 7.45 - now());
    EXPECT_FALSE(tour.keycaps());
}

TEST_F(TourDriverTest, TheTranscriptRevealsALineAt1_9_2_95And4_0SecondsAndNoMore)
{
    s.search.lines.resize(3);
    const double arrived = arriveAt(TourStop::transcript);
    wait(arrived + 11 - now());
    std::vector<std::pair<double, int>> shown;
    for (const Event& e : events)
        if (e.what.startsWith(QStringLiteral("lines ")))
            shown.emplace_back(e.at - arrived, e.what.mid(6).toInt());
    ASSERT_EQ(shown.size(), 4u);
    const std::pair<double, int> expected[] = {{1.45, 0}, {1.9, 1}, {2.95, 2}, {4.0, 3}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].second, expected[i].second);
        EXPECT_GE(shown[i].first, expected[i].first - 1e-9);
        EXPECT_LE(shown[i].first, expected[i].first + 0.04);
    }
}

TEST(TourReveal, LinesAppearFromTheirStartOneEvery1_05SecondsAtMostAllOfThem)
{
    const struct {
        double elapsed;
        int count, shown;
    } cases[] = {{1.46, 8, 0}, {1.899, 8, 0}, {1.9, 8, 1}, {2.949, 8, 1}, {2.95, 8, 2},
                 {9.25, 8, 8}, {20, 8, 8},    {5, 3, 3},     {5, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(TourDriver::revealedLines(c.elapsed, 1.9, c.count), c.shown);
    }
}

TEST_F(TourDriverTest, OnlyTheFirstEightLinesOfALongTranscriptShow)
{
    s.search.lines.resize(20);
    const double arrived = arriveAt(TourStop::transcript);
    wait(arrived + 10.9 - now());
    EXPECT_EQ(count(QStringLiteral("lines 8")), 1);
    EXPECT_EQ(count(QStringLiteral("lines 9")), 0);
}

TEST_F(TourDriverTest, APauseOrAHeldClockStopsTheBeatsAndOnlyAPauseStopsTheDash)
{
    for (const bool pause : {true, false}) {
        SCOPED_TRACE(pause ? "paused" : "held by a call");
        const double arrived = arriveAt(TourStop::files);
        wait(arrived + 5.0 - now());
        if (pause)
            driver->pauseToggle();
        else
            s.search.call = true;
        const double stopped = now();
        if (pause) {
            EXPECT_NEAR(tour.callProgress(), 5.0 / 13.5, 0.01);
            EXPECT_EQ(tour.progressGlide(), 0);
        }
        wait(30);
        EXPECT_EQ(when(QStringLiteral("line Press Alt+W to draw on it."), stopped), -1);
        EXPECT_EQ(tour.stop(), TourStop::files);
        if (pause) {
            driver->pauseToggle();
            wait(0.01);
            EXPECT_NEAR(tour.progressGlide(), 8.5, 0.05);
            EXPECT_EQ(tour.callProgress(), 1);
        } else {
            // The dash's glide to the end was not stopped.
            EXPECT_EQ(tour.callProgress(), 1);
            s.search.call = false;
        }
        const double resumed = now();
        wait(0.4);
        const double beat = when(QStringLiteral("line Press Alt+W to draw on it."), resumed) - resumed;
        // 0.3 s of call clock was left, give or take a poll.
        EXPECT_GE(beat, 0.25);
        EXPECT_LE(beat, 0.37);
        driver->go(std::nullopt);
        wait(0.2);
    }
}

TEST_F(TourDriverTest, NextAndBackAtTheEdges)
{
    // Next on the start card goes to the first stop, which arrives after the card has left.
    driver->next(false);
    EXPECT_TRUE(tour.cardWaiting());
    EXPECT_FALSE(tour.stop());
    wait(0.135);
    EXPECT_EQ(tour.stop(), TourStop::upNext);
    // Back on the first stop shows the start card, which comes straight back.
    driver->back();
    wait(0.135);
    EXPECT_FALSE(tour.stop());
    EXPECT_FALSE(tour.cardWaiting());
    // Back on the start card goes to the first run's step before the tour.
    driver->back();
    EXPECT_EQ(events.back().what, QStringLiteral("first run 2"));
    // Next on the last stop finishes the tour as completed: Home offers it no more.
    s.settings.edit([](Settings& settings) { settings.tourOffered = true; });
    arriveAt(TourStop::menuBar);
    driver->next(false);
    EXPECT_FALSE(s.settings.current().tourOffered);
    EXPECT_EQ(events.back().what, QStringLiteral("first run 4"));
    EXPECT_FALSE(defaults.value(SetupTour::stopKey).isValid());
}

// Without a tray host Next on search finishes the tour (the tray's stop would point at nothing); with one it goes
// on to the tray's stop, which ends it.
TEST_F(TourDriverTest, NextOnSearchGoesToTheTraysStopOnlyWhileATrayShowsTheItem)
{
    const ScopedTray host(false);
    for (const bool tray : {false, true}) {
        SCOPED_TRACE(tray ? "a tray host" : "no tray host");
        host.set(tray);
        events.clear();
        arriveAt(TourStop::search);
        driver->next(false);
        if (tray) {
            wait(0.135);
            EXPECT_EQ(tour.stop(), TourStop::menuBar);
            EXPECT_TRUE(tour.lastStop());
            driver->next(false);
        }
        EXPECT_EQ(count(QStringLiteral("stop %1").arg(int(TourStop::menuBar))), tray ? 1 : 0);
        EXPECT_EQ(events.back().what, QStringLiteral("first run 4")) << "the tour finished";
        EXPECT_FALSE(defaults.value(SetupTour::stopKey).isValid());
    }
}

TEST_F(TourDriverTest, OnlyTheLastOfTwoQuickMovesArrivesAndQuickNextsCountFromThePendingStop)
{
    const int visit = tour.visit();
    driver->go(TourStop::calendar);
    wait(0.05);
    driver->go(TourStop::recap);
    wait(0.3);
    EXPECT_EQ(tour.visit(), visit + 2);
    EXPECT_EQ(count(QStringLiteral("stop 1")), 0);
    EXPECT_EQ(tour.stop(), TourStop::recap);
    // The card is back (the layer shows it once the hole has arrived): the next move is pending for 130 ms.
    tour.setCardWaiting(false);
    driver->next(false);
    EXPECT_TRUE(tour.hasPending);
    driver->next(false);
    wait(0.3);
    EXPECT_EQ(tour.stop(), TourStop::search);
}

TEST_F(TourDriverTest, ReturnRightAfterAnAutomaticAdvanceIsIgnoredButTheButtonIsNot)
{
    arriveAt(TourStop::transcript);
    wait(11.2);
    const double advanced = when(QStringLiteral("stop 6"));
    ASSERT_GE(advanced, 0);
    wait(advanced + 0.3 - now());
    driver->next(true);
    wait(0.2);
    EXPECT_EQ(tour.stop(), TourStop::files);
    driver->next(false);
    wait(0.2);
    EXPECT_EQ(tour.stop(), TourStop::summary);
    // Past the guard Return moves on again.
    arriveAt(TourStop::transcript);
    wait(11.0 + 0.7);
    driver->next(true);
    wait(0.2);
    EXPECT_EQ(tour.stop(), TourStop::summary);
}

TEST_F(TourDriverTest, APracticeKeyShowsItsResultOnceAndMovesOnAfterItsPause)
{
    const ScopedTray host(true); // search is followed by the tray's stop
    const struct {
        TourStop stop;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString result;
        double pause;
    } cases[] = {
        {TourStop::shortcuts, Qt::Key_C, Qt::AltModifier, QStringLiteral("Meet link made and pasted · practice"), 1.8},
        {TourStop::search, Qt::Key_K, Qt::ControlModifier, QStringLiteral("Found it in the sample call"), 4.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.stop));
        arriveAt(c.stop);
        // A key the stop does not want is not the tour's.
        EXPECT_FALSE(driver->practiceKeyPressed(Qt::Key_S, c.stop == TourStop::search ? Qt::AltModifier : Qt::ControlModifier));
        EXPECT_TRUE(driver->practiceKeyPressed(c.key, c.modifiers));
        EXPECT_EQ(tour.result(), c.result);
        EXPECT_TRUE(tour.practicedHere());
        EXPECT_EQ(count(QStringLiteral("search opened")), c.stop == TourStop::search ? 1 : 0);
        if (c.stop == TourStop::search) {
            EXPECT_EQ(Tour::target(c.stop, tour.practicedHere()).kind, TourTarget::Kind::searchPanel);
        }
        // A second key at the same stop changes nothing.
        driver->tried(c.stop, Tour::keys(c.stop).back());
        EXPECT_EQ(tour.result(), c.result);
        wait(c.pause - 0.05);
        EXPECT_EQ(tour.stop(), c.stop);
        wait(0.1 + 0.135);
        EXPECT_EQ(tour.stopNumber(), int(c.stop) + 1);
        EXPECT_TRUE(tour.result().isEmpty());
    }
}

TEST_F(TourDriverTest, APracticeAdvanceIsVoidedByAMoveEvenBackToTheSameStop)
{
    arriveAt(TourStop::shortcuts);
    driver->tried(TourStop::shortcuts, TourKey::newLink);
    wait(0.5);
    arriveAt(TourStop::teleprompter);
    arriveAt(TourStop::shortcuts);
    wait(2.0);
    EXPECT_EQ(tour.stop(), TourStop::shortcuts);
}

TEST_F(TourDriverTest, TheJoinNoticeGoesWhenTheScriptStopIsLeftBeforeItsBeat)
{
    arriveAt(TourStop::script);
    wait(0.5);
    ASSERT_EQ(count(QStringLiteral("notice")), 1);
    driver->next(false); // on to the transcript stop before the 2.35 s beat takes the notice away
    wait(0.3);
    EXPECT_EQ(count(QStringLiteral("dismiss")), 1);
    wait(3);
    EXPECT_EQ(count(QStringLiteral("dismiss")), 1) << "once";
}

TEST_F(TourDriverTest, SkippingTheCallLandsOnTheSummaryWithTheCallOffAndTheStageEmpty)
{
    arriveAt(TourStop::transcript);
    wait(1.5);
    ASSERT_TRUE(s.island.tourCallOn());
    driver->skipCall();
    wait(0.2);
    EXPECT_EQ(tour.stop(), TourStop::summary);
    EXPECT_FALSE(s.island.tourCallOn());
    EXPECT_FALSE(tour.cursorShown());
    EXPECT_FALSE(tour.beatLine());
    EXPECT_FALSE(tour.keycaps());
}

TEST_F(TourDriverTest, PausingTheScriptStopPausesTheRollingTeleprompterAndPlayResumesBoth)
{
    arriveAt(TourStop::script);
    wait(4.6);
    ASSERT_TRUE(s.island.prompterRolling());
    driver->pauseToggle();
    EXPECT_TRUE(tour.callPaused());
    EXPECT_TRUE(s.island.prompterPaused());
    driver->pauseToggle();
    EXPECT_FALSE(tour.callPaused());
    EXPECT_FALSE(s.island.prompterPaused());
}

TEST_F(TourDriverTest, PlayAfterTheCallWasPutAsideWhilePausedStartsTheStopAgain)
{
    arriveAt(TourStop::files);
    wait(3.5);
    driver->pauseToggle();
    driver->stepAside();
    EXPECT_FALSE(s.island.tourCallOn());
    EXPECT_TRUE(tour.callPaused());
    const int visit = tour.visit();
    driver->pauseToggle();
    wait(0.2);
    EXPECT_EQ(tour.visit(), visit + 1);
    EXPECT_FALSE(tour.callPaused());
    EXPECT_EQ(tour.stop(), TourStop::files);
    // A step-aside with nothing running does nothing, not even pause.
    driver->go(TourStop::summary);
    wait(0.2);
    driver->stepAside();
    EXPECT_FALSE(tour.callPaused());
}

TEST_F(TourDriverTest, SkippingOffersTheTourAgainAndFinishingAReplayCompletesOnboarding)
{
    arriveAt(TourStop::calendar);
    driver->finish(true);
    EXPECT_TRUE(s.settings.current().tourOffered);
    EXPECT_EQ(events.back().what, QStringLiteral("first run 4"));
    events.clear();
    driver->replay();
    EXPECT_TRUE(tour.replayOnly());
    EXPECT_EQ(events.back().what, QStringLiteral("replay"));
    arriveAt(TourStop::menuBar);
    driver->next(false);
    EXPECT_EQ(events.back().what, QStringLiteral("onboarding completed"));
    EXPECT_FALSE(tour.replayOnly());
    EXPECT_FALSE(tour.stop());
}

TEST_F(TourDriverTest, WithoutASampleNoPretendCallPlaysAndTheTourDoesNotMoveOnByItself)
{
    s.sample = false;
    arriveAt(TourStop::script);
    wait(12);
    EXPECT_EQ(tour.stop(), TourStop::script);
    EXPECT_EQ(count(QStringLiteral("notice")), 0);
}

// Each stop puts the main window where its card points: Home, the calendar, or the sample's page on a tab; the
// start card shows Home with no meeting open. Without a sample a page stop shows Home.
TEST_F(TourDriverTest, EachStopShowsItsPlaceOnTheNavigation)
{
    const struct {
        std::optional<TourStop> stop;
        AppSection section;
        std::optional<WorkspaceTab> tab; // none: no meeting open
    } cases[] = {
        {TourStop::calendar, AppSection::Calendar, std::nullopt},
        {TourStop::teleprompter, AppSection::Recordings, WorkspaceTab::Teleprompter},
        {TourStop::shortcuts, AppSection::Home, std::nullopt},
        {TourStop::summary, AppSection::Recordings, WorkspaceTab::Summary},
        {TourStop::recording, AppSection::Recordings, WorkspaceTab::Recording},
        {std::nullopt, AppSection::Home, std::nullopt},
        {TourStop::recap, AppSection::Recordings, WorkspaceTab::Summary},
        {TourStop::upNext, AppSection::Home, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stop ? int(*c.stop) : -1);
        arriveAt(c.stop);
        EXPECT_EQ(s.navigation.section(), c.section);
        if (c.tab) {
            ASSERT_NE(s.navigation.currentMeeting(), nullptr);
            EXPECT_EQ(s.navigation.currentMeeting()->key(), SampleMeeting::key);
            EXPECT_EQ(s.navigation.tab(), *c.tab);
        } else {
            EXPECT_EQ(s.navigation.currentMeeting(), nullptr);
        }
    }
    s.search.library->deleteMeeting(s.search.library->fetch(SampleMeeting::key), false);
    s.sample = false;
    s.navigation.setSection(AppSection::Settings);
    arriveAt(TourStop::summary);
    EXPECT_EQ(s.navigation.section(), AppSection::Home);
    EXPECT_EQ(s.navigation.currentMeeting(), nullptr);
}
