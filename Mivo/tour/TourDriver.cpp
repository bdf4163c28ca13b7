/*
 * Moves a guided tour from stop to stop, puts the matching page behind it and plays timed
 * demonstrations for the call stops. go records a pending stop under a new visit number, and
 * arrive then shows the place and sets the stop. A call stop gets a Run, whose beats tick plays
 * from a repeating timer until its length is reached and autoNext moves on. Arrival, practice, ink
 * and filing callbacks compare the visit number they captured, so one that has been overtaken does
 * nothing. SetupTour holds the state that the driver and the stage share.
 */
#include "tour/TourDriver.h"

#include "base/TimeSource.h"
#include "library/MeetingStore.h"
#include "platform/StatusNotifierItem.h"
#include "search/MeetingSearch.h"
#include "searchui/SearchHost.h"
#include "tour/SampleMeeting.h"
#include "ui/Theme.h"
#include "ui/ThemeColor.h"
#include "ui/ThemeTokens.h"
#include "whiteboard/WhiteboardFiler.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <utility>

namespace {

constexpr qint64 kArrivalMs = 130;
constexpr int kTourStep = 3;
constexpr qint64 kReturnGuardMs = 600;
// About 30 ticks a second, so a beat can play up to a tick after its nominal time.
constexpr qint64 kClockMs = 33;

// Ends a call stop's run: its clock stops, and a join notice still showing goes with it (left before its beat
// took it away).
template <typename Run>
void dropRun(std::unique_ptr<Run>& run, IslandState& island)
{
    if (!run)
        return;
    // The scratch is shared with the beats, so the notice is emptied as it is dismissed and can't
    // be dismissed a second time through it.
    if (run->scratch && run->scratch->notice)
        island.dismissNotice(*std::exchange(run->scratch->notice, std::nullopt));
    if (run->token)
        TimeSource::shared().cancel(run->token);
    run.reset();
}

WorkspaceTab tourTab(TourPlace::Tab tab)
{
    switch (tab) {
    case TourPlace::Tab::overview: return WorkspaceTab::Overview;
    case TourPlace::Tab::teleprompter: return WorkspaceTab::Teleprompter;
    case TourPlace::Tab::summary: return WorkspaceTab::Summary;
    case TourPlace::Tab::recording: return WorkspaceTab::Recording;
    }
    return WorkspaceTab::Overview;
}

QColor tourNoticeGreen() { return ThemeColor::fromHex(ThemeTokens::color("green").light); }

} // namespace

// One playing of a call stop. `next` is the first beat not yet played, and `elapsed` counts the
// seconds the clock was not held, added up from `last` at each tick.
struct TourDriver::Run {
    TourStop stop;
    int visit = 0;
    // Shared with the beats' closures, which use it to pass results on: the notice to dismiss,
    // when the lines start, the opened page and its ink.
    std::shared_ptr<CallScratch> scratch;
    std::vector<Beat> beats;
    std::size_t next = 0;
    double elapsed = 0;
    QDateTime last;
    std::vector<TranscriptLine> lines;
    double length = 0;
    TimeSource::Token token = 0;
};

TourDriver::TourDriver(SetupTour& tour, Services services, QObject* parent)
    : QObject(parent), m_tour(tour), m_services(std::move(services))
{
}

TourDriver::~TourDriver()
{
    // Only the repeating clock needs cancelling. The one-shot callbacks hold a QPointer and do
    // nothing once the driver is gone.
    if (m_run && m_run->token)
        TimeSource::shared().cancel(m_run->token);
}

QString TourDriver::sharingLine() { return QStringLiteral("Screen sharing shows the island on this desktop."); }

int TourDriver::firstRunStep() const { return int(m_services.settings.current().onboardingStep); }

bool TourDriver::held() const { return m_services.search.duringCall(); }

// Looks the sample up afresh on each call, and has the store make it when it is missing or
// deleted. Null when there is no store or the store makes none, so callers must check.
Meeting* TourDriver::sample()
{
    MeetingStore* store = m_services.search.store();
    if (!store)
        return nullptr;
    if (Meeting* m = store->fetch(SampleMeeting::key); m && !m->isDeleted())
        return m;
    Meeting* made = store->ensureSample();
    if (made)
        emit sampleMade();
    return made;
}

bool TourDriver::ensureSample() { return sample() != nullptr; }

void TourDriver::showPlace(TourPlace place)
{
    Navigation& nav = m_services.navigation;
    closeSearch();
    // Only a workspace place asks for the sample, so showing Home or the calendar never creates
    // one.
    Meeting* m = place.kind == TourPlace::Kind::workspace ? sample() : nullptr;
    if (!m) {
        // Home or the calendar; a workspace without a sample shows Home.
        nav.setCurrentMeeting(nullptr);
        nav.setSection(place.kind == TourPlace::Kind::calendar ? AppSection::Calendar : AppSection::Home);
        return;
    }
    nav.setSection(AppSection::Recordings);
    nav.setTab(tourTab(place.tab));
    nav.setCurrentMeeting(m);
}

void TourDriver::setOffered(bool offered)
{
    // Settings are edited only when the value differs, so repeating the same answer causes no
    // edit.
    if (m_services.settings.current().tourOffered != offered)
        m_services.settings.edit([offered](Settings& s) { s.tourOffered = offered; });
}

void TourDriver::openSearch()
{
    Navigation& nav = m_services.navigation;
    MeetingSearch* search = m_services.search.search();
    nav.setCurrentMeeting(nullptr);
    nav.setSection(AppSection::Home);
    // Kind, people mode and scope are cleared before the query is set, since a filter left from an
    // earlier search could hide the sample's hits.
    if (search) {
        search->setKind(SearchKind::all);
        search->setPeopleMode(false);
        search->setScopeKey(std::nullopt);
        search->setScopeTitle(std::nullopt);
        search->setQuery(QStringLiteral("budget"));
    }
    nav.setSearchOpen(true);
    m_searchOpen = true;
    if (!search)
        return;
    // A refresh is asked for only when none is running and the index is not ready.
    if (!search->ready() && !search->busy())
        m_services.search.refreshSearch(false);
    search->find();
    // The index may come ready only now: the practice search runs again then, so its hits are the sample's.
    if (!search->ready()) {
        // The slot has to disconnect itself, but its connection exists only after connect returns.
        // The shared pointer lets the lambda hold the handle before it is filled in.
        auto watch = std::make_shared<QMetaObject::Connection>();
        *watch = connect(search, &MeetingSearch::readyChanged, this, [this, search, watch] {
            if (!search->ready())
                return;
            disconnect(*watch);
            // The search may have been closed while the index was being built; then there is
            // nothing to run again.
            if (m_searchOpen && m_services.navigation.searchOpen())
                search->find();
        });
    }
}

void TourDriver::closeSearch()
{
    // With search already closed the query and filters are left alone. With it open they are all
    // reset, whoever opened it.
    if (!m_services.navigation.searchOpen())
        return;
    m_services.navigation.setSearchOpen(false);
    m_searchOpen = false;
    if (MeetingSearch* search = m_services.search.search()) {
        search->setQuery(QString());
        search->setKind(SearchKind::all);
        search->setScopeKey(std::nullopt);
        search->setScopeTitle(std::nullopt);
        search->setPeopleMode(false);
    }
}

void TourDriver::setTranscript(const std::optional<std::vector<TranscriptLine>>& lines)
{
    m_services.island.setTourTranscript(lines);
}

void TourDriver::callShow(IslandState::Panel panel, bool expanded)
{
    if (Meeting* m = sample()) {
        m_services.island.tourCallShow(m, panel, expanded);
        m_services.windows.showIsland();
    }
}

void TourDriver::endDemos()
{
    TourWindows& w = m_services.windows;
    w.endWhiteboardDemo(true, 0.25, 0);
    w.hideDocument(true, 0.25);
    w.cancelNotchFlight();
}

// While a move is under way its destination counts as the current stop, so a quick second next or
// back continues from there. The destination may itself be empty, which is why hasPending is asked
// and not the optional.
std::optional<TourStop> TourDriver::current() const { return m_tour.hasPending ? m_tour.pendingStop : m_tour.stop(); }

void TourDriver::goTo(int stopNumber) { go(Tour::stopFromRaw(stopNumber)); }

void TourDriver::go(std::optional<TourStop> stop)
{
    // Taking a new visit number first makes callbacks from the stop being left stale, and tick
    // drops that stop's run when it sees the difference.
    const int visit = m_tour.nextVisit();
    m_tour.clearPractice();
    m_tour.setCallProgress(0);
    m_tour.setCallPaused(false);
    m_tour.pendingStop = stop;
    m_tour.hasPending = true;
    m_tour.clearStage();
    if (MeetingStore::previewMode) {
        m_tour.setCardWaiting(false);
        arrive(stop, visit);
    } else if (!m_tour.cardWaiting()) {
        m_tour.setCardWaiting(true);
        // Only the first move waits. Say visit 5 is scheduled and another go comes within 130 ms:
        // the card is already waiting, so visit 6 arrives at once, and the timer for 5 then finds
        // the number changed and returns.
        QPointer<TourDriver> self(this);
        TimeSource::shared().schedule(kArrivalMs, [self, stop, visit] {
            if (self)
                self->arrive(stop, visit);
        });
    } else {
        arrive(stop, visit);
    }
}

void TourDriver::arrive(std::optional<TourStop> stop, int visit)
{
    if (m_tour.visit() != visit)
        return; // a later move has taken over
    m_tour.hasPending = false;
    // The pretend call is ended only when the new stop is not a call stop. Between two call stops
    // it stays open, and playCallStop replaces the run.
    const bool callStop = stop && Tour::isCallStop(*stop);
    if (!callStop)
        endCall();
    showPlace(stop ? Tour::place(*stop) : TourPlace{TourPlace::Kind::home});
    // The stop must be set before playCallStop, because tick drops a run whose stop is not the
    // tour's.
    m_tour.setStop(stop);
    if (callStop)
        playCallStop(*stop);
    else if (!stop)
        m_tour.setCardWaiting(false);
    // Any other stop: the layer shows the card once the hole has reached the stop's target.
}

void TourDriver::next(bool byKey)
{
    if (byKey && m_tour.autoAdvancedAt.isValid() &&
        m_tour.autoAdvancedAt.msecsTo(TimeSource::shared().now()) < kReturnGuardMs)
        return; // a Return meant for the stop that just moved on by itself
    // Without a tray host the tour ends at search: the tray's stop would point at nothing and promise a tray.
    const auto at = current();
    // No current stop is the opening position, before the first stop; next leads from there to
    // upNext.
    if (!at) {
        go(TourStop::upNext);
    } else if (const auto following = Tour::after(*at, TrayPresence::shared().shown())) {
        go(*following);
    } else {
        finish(false);
    }
}

void TourDriver::back()
{
    // From the opening position there is nothing earlier in the tour, so the first run is asked to
    // go back one step. Otherwise the stop with the next lower number is wanted.
    const auto at = current();
    if (!at) {
        emit firstRunStepWanted(firstRunStep() - 1);
        return;
    }
    go(Tour::stopFromRaw(int(*at) - 1));
}

void TourDriver::autoNext(TourStop from)
{
    // If the user has just moved on, the old stop is still set until arrival. Without the pending
    // check next would start from the destination and skip a stop.
    if (m_tour.stop() != from || m_tour.hasPending)
        return;
    // Stamped before moving, so that a Return pressed in the next 600 ms is ignored by next.
    m_tour.autoAdvancedAt = TimeSource::shared().now();
    next(false);
}

void TourDriver::tried(TourStop stop, TourKey key)
{
    // A stop is practised once. A repeated key would otherwise schedule a second advance.
    if (m_tour.stop() != stop || m_tour.isPracticed(stop))
        return;
    if (key == TourKey::search)
        openSearch();
    m_tour.markPracticed(stop, Tour::result(key));
    // The advance is tied to this visit, so leaving the stop and coming back within the delay does
    // not trigger it. Search gets 4 s instead of 1.8 s, leaving time to see the hits.
    const int visit = m_tour.visit();
    QPointer<TourDriver> self(this);
    TimeSource::shared().schedule(key == TourKey::search ? 4000 : 1800, [self, visit, stop] {
        if (self && self->m_tour.visit() == visit && self->m_tour.stop() == stop)
            self->next(false);
    });
}

// Answers only whether the key is one the stop asks for, and changes nothing; practiceKeyPressed
// is what acts on it. Empty at the opening position, where there is no stop to ask for a key.
std::optional<TourKey> TourDriver::wantedPracticeKey(int key, Qt::KeyboardModifiers modifiers) const
{
    const auto practice = Tour::practiceKey(key, modifiers);
    const auto stop = m_tour.stop();
    if (!practice || !stop)
        return std::nullopt;
    const auto wanted = Tour::keys(*stop);
    if (std::find(wanted.begin(), wanted.end(), *practice) == wanted.end())
        return std::nullopt;
    return practice;
}

bool TourDriver::practiceKeyPressed(int key, Qt::KeyboardModifiers modifiers)
{
    const auto practice = wantedPracticeKey(key, modifiers);
    if (!practice)
        return false;
    tried(*m_tour.stop(), *practice);
    return true;
}

void TourDriver::pauseToggle()
{
    const auto stop = m_tour.stop();
    if (!stop || !Tour::isCallStop(*stop))
        return;
    IslandState& island = m_services.island;
    if (m_tour.callPaused() && !island.tourCallOn()) {
        go(stop); // ended while paused: the stop starts again
        return;
    }
    m_tour.setCallPaused(!m_tour.callPaused());
    // Called after the flag has flipped: on a pause it freezes the bar where it is, and on a
    // resume it lets the bar run for the time left.
    runProgress();
    // A prompter that is not rolling yet is left alone, since tick starts it. One already rolling
    // is toggled only when its pause differs from the call's.
    if (*stop == TourStop::script && island.prompterRolling() && island.prompterPaused() != m_tour.callPaused())
        emit prompterRollWanted();
}

void TourDriver::skipCall() { go(TourStop::summary); }

void TourDriver::stepAside()
{
    const TourWindows& w = m_services.windows;
    if (!m_services.island.tourCallOn() && !w.whiteboardDemoRunning() && !w.documentShowing())
        return;
    // Leaving the stop paused with its call ended is the state pauseToggle looks for: the next
    // toggle starts the stop again from the beginning.
    m_tour.setCallPaused(true);
    endCall();
}

void TourDriver::finish(bool skipped)
{
    setOffered(skipped);
    // Read before the reset below clears it; it decides whether the tour reports a finished replay
    // or moves the first run on by one step.
    const bool replay = m_tour.replayOnly();
    endCall();
    showPlace(TourPlace{TourPlace::Kind::home});
    m_tour.reset();
    m_tour.setReplayOnly(false);
    if (replay)
        emit replayFinished();
    else
        emit firstRunStepWanted(firstRunStep() + 1);
}

void TourDriver::replay()
{
    ensureSample();
    m_tour.reset();
    m_tour.setStop(std::nullopt);
    m_tour.setReplayOnly(true);
    // The flag first, so the step's change sees the whole of the replay.
    emit replayStarted();
    m_services.settings.edit([](Settings& s) { s.onboardingStep = kTourStep; });
}

void TourDriver::endCall()
{
    // The run goes first, so no later tick can play a beat into the call being taken down.
    dropRun(m_run, m_services.island);
    endDemos();
    m_tour.clearStage();
    m_services.island.setTourTranscript(std::nullopt);
    if (m_services.island.tourCallOn())
        m_services.island.tourCallEnd();
}

// --- The pretend call ---------------------------------------------------------------------------------------

double TourDriver::callLength(TourStop stop)
{
    switch (stop) {
    case TourStop::script:
    case TourStop::transcript: return 11;
    case TourStop::files: return 13.5;
    default: return 0;
    }
}

// One line shows at `from` and another every 1.05 s after it. With from 1.9 and elapsed 4.0, 2.1 /
// 1.05 gives 2, plus 1 makes 3 lines. The tiny addend keeps rounding from losing a line exactly on
// its time, and the clamp covers times well before the start and after the last line.
int TourDriver::revealedLines(double elapsed, double from, int count)
{
    // Floor, not truncation: at 1.46 s a reveal from 1.9 s shows nothing yet.
    const double n = std::floor((elapsed - from) / 1.05 + 1e-9) + 1;
    return int(std::clamp(n, 0.0, double(count)));
}

void TourDriver::playCallStop(TourStop stop)
{
    if (!ensureSample())
        return;
    if (!Tour::isCallStop(stop))
        return;
    const int visit = m_tour.visit();
    endDemos();
    // A later call stop can be reached with no call open. It is then opened on the panel the stop
    // before would have left, so the demonstration has a tab to change from. The script stop is
    // left out because its own beats open the call.
    if (stop != TourStop::script && !m_services.island.tourCallOn())
        callShow(stop == TourStop::transcript ? IslandState::Panel::script : IslandState::Panel::notes, true);
    // A preview goes straight to the panel the stop ends on and starts no clock.
    if (MeetingStore::previewMode) {
        const auto panel = stop == TourStop::script       ? IslandState::Panel::script
                           : stop == TourStop::transcript ? IslandState::Panel::notes
                                                          : IslandState::Panel::files;
        callShow(panel, true);
        if (stop == TourStop::transcript)
            setTranscript(std::vector<TranscriptLine>{});
        return;
    }
    dropRun(m_run, m_services.island);
    m_run = std::make_unique<Run>();
    m_run->stop = stop;
    m_run->visit = visit;
    m_run->scratch = std::make_shared<CallScratch>();
    m_run->lines = m_services.search.transcript(sample());
    // Eight lines fit the stop: revealed from 1.9 s, the eighth comes at 1.9 + 7 × 1.05 = 9.25 s,
    // within the 11 s.
    if (m_run->lines.size() > 8)
        m_run->lines.resize(8);
    m_run->length = callLength(stop);
    // Both values must be set before runProgress, which works out the bar's position from them.
    m_tour.callElapsed = 0;
    m_tour.callSeconds = m_run->length;
    runProgress();
    m_run->beats = callBeats(stop, m_run->scratch);
    // Taken last, so the time spent on preparing the lines and beats is not counted as play.
    m_run->last = TimeSource::shared().now();
    QPointer<TourDriver> self(this);
    m_run->token = TimeSource::shared().repeat(kClockMs, [self] {
        if (self)
            self->tick();
    });
}

void TourDriver::tick()
{
    if (!m_run)
        return;
    Run& run = *m_run;
    auto end = [this] {
        TimeSource::shared().cancel(m_run->token);
        m_run.reset();
    };
    // The tour has moved since this run began, so the run ends here along with a notice it may
    // still be showing.
    if (m_tour.visit() != run.visit || m_tour.stop() != run.stop) {
        dropRun(m_run, m_services.island);
        return;
    }
    const QDateTime now = TimeSource::shared().now();
    // `last` moves on even while held. Otherwise a 10 s pause would be added in one piece on
    // resuming, and the beats within it would play all at once.
    if (m_tour.callPaused() || held()) {
        run.last = now; // a held clock does not advance
        return;
    }
    run.elapsed += run.last.msecsTo(now) / 1000.0;
    run.last = now;
    m_tour.callElapsed = run.elapsed;
    // A beat can move the tour and destroy the run, so the visit is copied here, and below the
    // beat is copied out and `next` advanced before it is called.
    const int visit = run.visit;
    while (m_run && run.next < run.beats.size() && run.beats[run.next].at <= run.elapsed + 1e-9) {
        auto beat = run.beats[run.next++].run;
        beat();
        if (m_tour.visit() != visit)
            return; // the beat moved the tour; the next tick ends this run
    }
    if (run.stop == TourStop::transcript && run.scratch->linesFrom) {
        const int n = revealedLines(run.elapsed, *run.scratch->linesFrom, int(run.lines.size()));
        // The transcript is sent only when the count changes, not at each tick.
        if (n != m_shownLines) {
            m_shownLines = n;
            setTranscript(std::vector<TranscriptLine>(run.lines.begin(), run.lines.begin() + n));
        }
    }
    // Asked for again at each tick from 4.4 s until the island reports that it rolls, so a request
    // made too early is not lost. The script panel opens at 3.0 s.
    if (run.stop == TourStop::script && run.elapsed >= 4.4 && !m_services.island.prompterRolling() &&
        m_services.island.expanded())
        emit prompterRollWanted();
    if (run.elapsed >= run.length) {
        // Copied because end destroys the run. The run is gone before autoNext, so the move starts
        // with no clock going.
        const TourStop stop = run.stop;
        end();
        autoNext(stop);
    }
}

void TourDriver::runProgress()
{
    // The floor of 0.1 s avoids dividing by zero.
    const double seconds = std::max(m_tour.callSeconds, 0.1);
    const double fraction = m_tour.callElapsed / seconds;
    // The bar is first put at the present fraction, then on the next turn sent to 1 over the time
    // left. Resuming a 13.5 s stop at 5.4 s sets 0.4 and then runs for 8.1 s.
    m_tour.setCallProgress(std::min(fraction, 1.0));
    if (!m_tour.callPaused() && fraction < 1) {
        QPointer<TourDriver> self(this);
        TimeSource::shared().schedule(0, [self, seconds, fraction] {
            if (self && !self->m_tour.callPaused())
                self->m_tour.setCallProgress(1, seconds * (1 - fraction));
        });
    }
}

void TourDriver::line(const std::optional<QString>& text) { m_tour.setBeatLine(text); }

// Beats must be listed in order of time, because tick stops at the first one not yet due. A
// pointer press comes 0.15 s before the change it seems to cause, as with 1.3 and 1.45.
std::vector<TourDriver::Beat> TourDriver::callBeats(TourStop stop, const std::shared_ptr<CallScratch>& scratch)
{
    using Panel = IslandState::Panel;
    using K = TourTarget::Kind;
    QPointer<TourDriver> self(this);
    // Each beat does nothing once the driver is gone.
    auto beat = [self](double at, std::function<void(TourDriver&)> run) {
        return Beat{at, [self, run] {
                        if (self)
                            run(*self);
                    }};
    };
    // These helpers capture by reference because they are used only during this call. The beats
    // they return outlive it and so capture by value.
    auto cursor = [&](double at, TourTarget target, std::optional<QSizeF> from) {
        return beat(at, [target, from](TourDriver& d) { d.cursorTo(target, from); });
    };
    auto press = [&](double at) { return beat(at, [](TourDriver& d) { d.cursorPress(); }); };
    auto hide = [&](double at) { return beat(at, [](TourDriver& d) { d.cursorHide(); }); };
    auto show = [&](double at, Panel panel) {
        return beat(at, [panel](TourDriver& d) { d.callShow(panel, true); });
    };
    auto say = [&](double at, QString text) { return beat(at, [text](TourDriver& d) { d.line(text); }); };
    switch (stop) {
    case TourStop::script:
        return {
            beat(0.1, [scratch](TourDriver& d) {
                d.line(QStringLiteral("A nudge when it's time to join."));
                // The Join button does nothing; the beat at 2.35 s acts out the click by
                // dismissing the notice. Its id is kept so that dropRun can dismiss it if the stop
                // is left sooner.
                scratch->notice = d.m_services.island.showNotice(
                    QStringLiteral("video.fill"), SampleMeeting::title(), tourNoticeGreen(),
                    IslandNotice::Action{QStringLiteral("Join"), [] {}}, std::nullopt, QUrl(),
                    TimeSource::shared().now().addSecs(120));
            }),
            cursor(1.1, {K::notchJoin}, QSizeF(70, 90)),
            press(2.2),
            beat(2.35, [scratch](TourDriver& d) {
                if (scratch->notice)
                    d.m_services.island.dismissNotice(*std::exchange(scratch->notice, std::nullopt));
                d.line(QStringLiteral("It records the call by itself."));
            }),
            hide(2.6),
            show(3.0, Panel::script),
            say(5.2, sharingLine()),
        };
    case TourStop::transcript:
        return {
            cursor(0.3, {K::notchTab, Panel::notes}, QSizeF(60, 110)),
            press(1.3),
            beat(1.45, [scratch](TourDriver& d) {
                // The count and the shown transcript are emptied together, so tick's comparison
                // starts from what is on screen. Setting linesFrom is what lets the reveal begin.
                d.m_shownLines = 0;
                d.setTranscript(std::vector<TranscriptLine>{});
                d.callShow(Panel::notes, true);
                scratch->linesFrom = 1.9;
            }),
            hide(1.8),
        };
    case TourStop::files:
        return {
            say(0.2, QStringLiteral("Your files, in the notch.")),
            cursor(0.3, {K::notchTab, Panel::files}, QSizeF(60, 110)),
            press(1.3),
            show(1.45, Panel::files),
            cursor(2.0, {K::notchProposal}, std::nullopt),
            press(3.1),
            beat(3.25, [scratch](TourDriver& d) {
                d.line(QStringLiteral("Open one mid-call."));
                d.openProposal(*scratch);
            }),
            hide(3.6),
            beat(4.5, [scratch](TourDriver& d) {
                // The picture is drawn well ahead of the save at 10 s; saveDrawing makes it itself
                // if it is still missing.
                prepareFlight(*scratch);
                d.m_services.windows.prepareWhiteboardDemo();
            }),
            beat(5.3, [](TourDriver& d) {
                d.line(QStringLiteral("Press Alt+W to draw on it."));
                d.m_tour.setKeycaps(QStringList{QStringLiteral("Alt"), QStringLiteral("W")});
            }),
            beat(6.0, [scratch](TourDriver& d) {
                // The proposal may have failed to open, and then there is no page to draw on.
                if (!scratch->opened)
                    return;
                d.m_services.windows.showWhiteboardDemo();
                d.drawInk(scratch->ink);
            }),
            beat(7.4, [](TourDriver& d) { d.m_tour.setKeycaps(std::nullopt); }),
            beat(10.0, [scratch](TourDriver& d) { d.saveDrawing(*scratch); }),
        };
    default:
        return {};
    }
}

void TourDriver::cursorTo(const TourTarget& target, std::optional<QSizeF> from)
{
    // With no stage, or a target it can't find, the pointer stays as it is and the demonstration
    // goes on without it.
    const auto frame = m_tour.stage ? m_tour.stage->locate(target) : std::nullopt;
    if (!frame)
        return;
    const QPointF p = frame->center();
    // The stage glides the pointer from where it is to here.
    auto move = [this, p] {
        m_tour.setCursorShown(true);
        m_tour.setCursorPoint(p);
    };
    // `from` is an offset from the target's centre: 70 by 90 starts the pointer 70 to the right
    // and 90 below. It is ignored when the pointer is already showing.
    if (from && (!m_tour.cursorShown() || !m_tour.cursorPoint())) {
        // A pointer not yet on the stage starts beside the target, and moves on the next turn.
        m_tour.setCursorPoint(p + QPointF(from->width(), from->height()));
        QPointer<TourDriver> self(this);
        TimeSource::shared().schedule(0, [self, move] {
            if (self)
                move();
        });
        return;
    }
    move();
}

void TourDriver::cursorPress() { m_tour.press(); }

void TourDriver::cursorHide() { m_tour.setCursorShown(false); }

void TourDriver::drawInk(const QList<WhiteboardState::Stroke>& strokes)
{
    // All strokes are set at once and then drawn one after another: the first starts at 250 ms,
    // the second at 1100, the third at 1950.
    m_tour.setInk(strokes);
    const int visit = m_tour.visit();
    QPointer<TourDriver> self(this);
    for (int i = 0; i < strokes.size(); ++i)
        TimeSource::shared().schedule(250 + 850 * i, [self, visit, i] {
            if (self && self->m_tour.visit() == visit)
                self->m_tour.setInkDrawn(i, 1);
        });
}

// --- The files stop's demonstrations ------------------------------------------------------------------------
// Rectangles go to the stage in the notch screen's own coordinates.

void TourDriver::openProposal(CallScratch& scratch)
{
    const auto folder = m_services.sampleFolder ? m_services.sampleFolder : SampleMeeting::bundleFolder();
    if (!folder)
        return;
    TourWindows& w = m_services.windows;
    // Window rectangles are in screen coordinates and the stage's are relative to the notch
    // screen. With that screen at x 1920, a page at 2400 is at 480 on the stage.
    const QPointF origin = m_services.island.notch().screenFrame.topLeft();
    auto toStage = [origin](const QRectF& r) { return r.translated(-origin); };
    const QString name = SampleMeeting::proposalFileName();
    const auto doc = w.prepareDocument(*folder + QLatin1Char('/') + name, name);
    if (!doc)
        return;
    // Set only once the document is ready; the whiteboard and saving beats rely on it.
    scratch.opened = true;
    scratch.crop = toStage(doc->frame);
    scratch.content = toStage(doc->content);
    scratch.page = doc->picture;
    const auto circle = w.documentRect(SampleMeeting::circleRegion);
    const auto underline = w.documentRect(SampleMeeting::underlineRegion);
    // Without both regions the ink stays empty, and the saved picture is the page alone.
    if (circle && underline) {
        const auto sketch = SampleMeeting::fileSketch(toStage(*circle), toStage(*underline));
        scratch.ink = QList<WhiteboardState::Stroke>(sketch.begin(), sketch.end());
    }
    // The proposal's row in the island's files panel, read while the island is still open.
    const auto row = m_tour.stage ? m_tour.stage->locate({TourTarget::Kind::notchProposal}) : std::nullopt;
    if (Meeting* m = sample())
        m_services.island.tourCallShow(m, IslandState::Panel::files, false);
    // The page flies out of that row, starting at thumbnail size in the page's shape at the row's left.
    if (row && doc->content.height() > 1) {
        // At most 28 high, with 4 spared in the row. A 40 high row gives 28, and a page of 600 by
        // 800 then starts 21 wide. The origin is added back because the window flies in screen
        // coordinates.
        const double h = std::min(row->height() - 4, 28.0);
        const QRectF start(origin.x() + row->x() + 10, origin.y() + row->center().y() - h / 2,
                           doc->content.width() * h / doc->content.height(), h);
        if (w.flyDocumentOut(start, 0.55))
            return;
    }
    // Reached when the row was not found, the page is too flat to scale, or the flight did not
    // start: the document simply appears.
    w.showDocument();
}

void TourDriver::prepareFlight(CallScratch& scratch)
{
    if (scratch.page.isNull() || !scratch.content || scratch.content->width() <= 1)
        return;
    const QRectF content = *scratch.content;
    // Twice the pixels for a sharp picture. The ratio of 2 lets the painter keep working in
    // content units, so 300 by 400 becomes 600 by 800 pixels but is still drawn as 300 by 400.
    QImage picture((content.size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(QRectF(QPointF(0, 0), content.size()), scratch.page);
    for (const WhiteboardState::Stroke& stroke : scratch.ink) {
        QPainterPath path;
        for (int i = 0; i < stroke.points.size(); ++i) {
            // Strokes are in stage coordinates, so the page's corner is taken off to place them on
            // the picture.
            const QPointF at = stroke.points[i] - content.topLeft();
            i == 0 ? path.moveTo(at) : path.lineTo(at);
        }
        QColor color = stroke.color;
        // Marker strokes are see-through, so the page stays readable under them.
        if (stroke.marker)
            color.setAlphaF(0.32);
        p.setPen(QPen(color, stroke.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    // Ended before the picture is handed over, as copying a QImage that is still being painted
    // forces a deep copy.
    p.end();
    scratch.flight = picture;
}

void TourDriver::saveDrawing(CallScratch& scratch)
{
    if (!scratch.opened || !scratch.crop)
        return;
    if (scratch.flight.isNull())
        prepareFlight(scratch);
    const int visit = m_tour.visit();
    // Held by value, because the closure below may run after the run and its scratch are gone.
    const QImage flight = scratch.flight;
    QPointer<TourDriver> self(this);
    // Said only once the drawing is among the sample's files (a copy filed on an earlier run counts).
    auto file = [self, flight, visit] {
        if (!self || self->m_tour.visit() != visit || flight.isNull() || !self->m_services.filer)
            return;
        Meeting* m = self->m_services.filer->file(flight, SampleMeeting::key, SampleMeeting::drawingName(), true);
        if (!m)
            return;
        self->line(QStringLiteral("Saved to the meeting."));
        self->m_services.island.showNotice(QStringLiteral("scribble.variable"), QStringLiteral("Saved to ") + m->title(),
                                           tourNoticeGreen(), std::nullopt, 3.0);
    };
    TourWindows& w = m_services.windows;
    // The content was stored relative to the notch screen, so its corner is added back to place
    // the flying picture exactly over the page.
    const QRectF screen = m_services.island.notch().screenFrame;
    // With less motion asked for, the drawing is put away and filed without flying into the notch.
    if (!Theme::shared()->reduceMotion() && !flight.isNull() && scratch.content &&
        w.placeNotchFlight(flight, scratch.content->translated(screen.topLeft()))) {
        // The flying picture is already in place, so the page, whiteboard and ink can go from
        // beneath it. Filing is handed to the flight, not done here.
        w.hideDocument(true, 0.18);
        w.endWhiteboardDemo(true, 0.2, 2.4);
        m_tour.setInk({});
        w.flyIntoNotch(file);
        return;
    }
    // No flight, so the page is put away and the drawing filed at once.
    w.endWhiteboardDemo(true, 0.25, 0);
    w.hideDocument(true, 0.25);
    file();
}
