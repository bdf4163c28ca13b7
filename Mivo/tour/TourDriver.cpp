#include "tour/TourDriver.h"

#include "base/TimeSource.h"
#include "library/MeetingStore.h"

#include <cmath>
#include <utility>

namespace {

template <typename F, typename... A>
void call(const F& hook, A&&... args)
{
    if (hook)
        hook(std::forward<A>(args)...);
}

bool ask(const std::function<bool()>& hook) { return hook && hook(); }

constexpr qint64 kArrivalMs = 130;
constexpr qint64 kReturnGuardMs = 600;
constexpr qint64 kClockMs = 33;

// Ends a call stop's run: its clock stops, and a join notice still showing goes with it (left before its beat
// took it away).
template <typename Run, typename Host>
void dropRun(std::unique_ptr<Run>& run, const Host& host)
{
    if (!run)
        return;
    if (run->scratch && run->scratch->notice)
        call(host.dismissNotice, *std::exchange(run->scratch->notice, std::nullopt));
    if (run->token)
        TimeSource::shared().cancel(run->token);
    run.reset();
}

} // namespace

struct TourDriver::Run {
    TourStop stop;
    int visit = 0;
    std::shared_ptr<CallScratch> scratch;
    std::vector<Beat> beats;
    std::size_t next = 0;
    double elapsed = 0;
    QDateTime last;
    std::vector<TranscriptLine> lines;
    double length = 0;
    TimeSource::Token token = 0;
};

TourDriver::TourDriver(SetupTour& tour, Host host, QObject* parent) : QObject(parent), m_tour(tour), m_host(std::move(host)) {}

TourDriver::~TourDriver()
{
    if (m_run && m_run->token)
        TimeSource::shared().cancel(m_run->token);
}

QString TourDriver::sharingLine() { return QStringLiteral("Screen sharing shows the island on this desktop."); }

std::optional<TourStop> TourDriver::current() const { return m_tour.hasPending ? m_tour.pendingStop : m_tour.stop(); }

void TourDriver::goTo(int stopNumber) { go(Tour::stopFromRaw(stopNumber)); }

void TourDriver::go(std::optional<TourStop> stop)
{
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
    const bool callStop = stop && Tour::isCallStop(*stop);
    if (!callStop)
        endCall();
    call(m_host.showPlace, stop ? Tour::place(*stop) : TourPlace{TourPlace::Kind::home});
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
    const auto at = current();
    if (!at)
        go(TourStop::upNext);
    else if (*at == TourStop::menuBar)
        finish(false);
    else
        go(TourStop(int(*at) + 1));
}

void TourDriver::back()
{
    const auto at = current();
    if (!at) {
        const int step = m_host.firstRunStep ? m_host.firstRunStep() : 0;
        call(m_host.goFirstRun, step - 1);
        return;
    }
    go(Tour::stopFromRaw(int(*at) - 1));
}

void TourDriver::autoNext(TourStop from)
{
    if (m_tour.stop() != from || m_tour.hasPending)
        return;
    m_tour.autoAdvancedAt = TimeSource::shared().now();
    next(false);
}

void TourDriver::tried(TourStop stop, TourKey key)
{
    if (m_tour.stop() != stop || m_tour.isPracticed(stop))
        return;
    if (key == TourKey::search)
        call(m_host.openTourSearch);
    m_tour.markPracticed(stop, Tour::result(key));
    call(m_host.haptic);
    const int visit = m_tour.visit();
    QPointer<TourDriver> self(this);
    TimeSource::shared().schedule(key == TourKey::search ? 4000 : 1800, [self, visit, stop] {
        if (self && self->m_tour.visit() == visit && self->m_tour.stop() == stop)
            self->next(false);
    });
}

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
    if (m_tour.callPaused() && !ask(m_host.callOn)) {
        go(stop); // ended while paused: the stop starts again
        return;
    }
    m_tour.setCallPaused(!m_tour.callPaused());
    runProgress();
    if (*stop == TourStop::script && ask(m_host.prompterRolling) && ask(m_host.prompterPaused) != m_tour.callPaused())
        call(m_host.togglePrompterRoll);
}

void TourDriver::skipCall() { go(TourStop::summary); }

void TourDriver::stepAside()
{
    if (!ask(m_host.callOn) && !ask(m_host.demosShowing))
        return;
    m_tour.setCallPaused(true);
    endCall();
}

void TourDriver::finish(bool skipped)
{
    call(m_host.setTourOffered, skipped);
    const bool replay = m_tour.replayOnly();
    endCall();
    call(m_host.showPlace, TourPlace{TourPlace::Kind::home});
    m_tour.reset();
    m_tour.setReplayOnly(false);
    if (replay) {
        call(m_host.completeOnboarding);
    } else {
        const int step = m_host.firstRunStep ? m_host.firstRunStep() : 0;
        call(m_host.goFirstRun, step + 1);
    }
}

void TourDriver::replay()
{
    ask(m_host.ensureSample);
    m_tour.reset();
    m_tour.setStop(std::nullopt);
    m_tour.setReplayOnly(true);
    call(m_host.startReplay);
}

void TourDriver::endCall()
{
    dropRun(m_run, m_host);
    call(m_host.endDemos);
    m_tour.clearStage();
    call(m_host.callEnd);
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

int TourDriver::revealedLines(double elapsed, double from, int count)
{
    // Floor, not truncation: at 1.46 s a reveal from 1.9 s shows nothing yet.
    const double n = std::floor((elapsed - from) / 1.05 + 1e-9) + 1;
    return int(std::clamp(n, 0.0, double(count)));
}

void TourDriver::playCallStop(TourStop stop)
{
    if (!ask(m_host.ensureSample))
        return;
    if (!Tour::isCallStop(stop))
        return;
    const int visit = m_tour.visit();
    call(m_host.endDemos);
    if (stop != TourStop::script && !ask(m_host.callOn))
        call(m_host.callShow, stop == TourStop::transcript ? IslandState::Panel::script : IslandState::Panel::notes, true);
    if (MeetingStore::previewMode) {
        const auto panel = stop == TourStop::script       ? IslandState::Panel::script
                           : stop == TourStop::transcript ? IslandState::Panel::notes
                                                          : IslandState::Panel::files;
        call(m_host.callShow, panel, true);
        if (stop == TourStop::transcript)
            call(m_host.setTourTranscript, std::vector<TranscriptLine>{});
        return;
    }
    dropRun(m_run, m_host);
    m_run = std::make_unique<Run>();
    m_run->stop = stop;
    m_run->visit = visit;
    m_run->scratch = std::make_shared<CallScratch>();
    if (m_host.sampleTranscript) {
        m_run->lines = m_host.sampleTranscript();
        if (m_run->lines.size() > 8)
            m_run->lines.resize(8);
    }
    m_run->length = callLength(stop);
    m_tour.callElapsed = 0;
    m_tour.callSeconds = m_run->length;
    runProgress();
    m_run->beats = callBeats(stop, m_run->scratch);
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
    if (m_tour.visit() != run.visit || m_tour.stop() != run.stop) {
        dropRun(m_run, m_host);
        return;
    }
    const QDateTime now = TimeSource::shared().now();
    if (m_tour.callPaused() || ask(m_host.held)) {
        run.last = now; // a held clock does not advance
        return;
    }
    run.elapsed += run.last.msecsTo(now) / 1000.0;
    run.last = now;
    m_tour.callElapsed = run.elapsed;
    const int visit = run.visit;
    while (m_run && run.next < run.beats.size() && run.beats[run.next].at <= run.elapsed + 1e-9) {
        auto beat = run.beats[run.next++].run;
        beat();
        if (m_tour.visit() != visit)
            return; // the beat moved the tour; the next tick ends this run
    }
    if (run.stop == TourStop::transcript && run.scratch->linesFrom) {
        const int n = revealedLines(run.elapsed, *run.scratch->linesFrom, int(run.lines.size()));
        if (n != m_shownLines) {
            m_shownLines = n;
            call(m_host.setTourTranscript, std::vector<TranscriptLine>(run.lines.begin(), run.lines.begin() + n));
        }
    }
    if (run.stop == TourStop::script && run.elapsed >= 4.4 && !ask(m_host.prompterRolling) && ask(m_host.islandExpanded))
        call(m_host.togglePrompterRoll);
    if (run.elapsed >= run.length) {
        const TourStop stop = run.stop;
        end();
        autoNext(stop);
    }
}

void TourDriver::runProgress()
{
    const double seconds = std::max(m_tour.callSeconds, 0.1);
    const double fraction = m_tour.callElapsed / seconds;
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
    auto cursor = [&](double at, TourTarget target, std::optional<QSizeF> from) {
        return beat(at, [target, from](TourDriver& d) { d.cursorTo(target, from); });
    };
    auto press = [&](double at) { return beat(at, [](TourDriver& d) { d.cursorPress(); }); };
    auto hide = [&](double at) { return beat(at, [](TourDriver& d) { d.cursorHide(); }); };
    auto show = [&](double at, Panel panel) {
        return beat(at, [panel](TourDriver& d) { call(d.m_host.callShow, panel, true); });
    };
    auto say = [&](double at, QString text) { return beat(at, [text](TourDriver& d) { d.line(text); }); };
    switch (stop) {
    case TourStop::script:
        return {
            beat(0.1, [scratch](TourDriver& d) {
                d.line(QStringLiteral("A nudge when it's time to join."));
                if (d.m_host.showJoinNotice)
                    scratch->notice = d.m_host.showJoinNotice();
            }),
            cursor(1.1, {K::notchJoin}, QSizeF(70, 90)),
            press(2.2),
            beat(2.35, [scratch](TourDriver& d) {
                if (scratch->notice)
                    call(d.m_host.dismissNotice, *std::exchange(scratch->notice, std::nullopt));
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
                d.m_shownLines = 0;
                call(d.m_host.setTourTranscript, std::vector<TranscriptLine>{});
                call(d.m_host.callShow, Panel::notes, true);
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
                call(d.m_host.openProposal, *scratch);
            }),
            hide(3.6),
            beat(4.5, [scratch](TourDriver& d) {
                call(d.m_host.prepareFlight, *scratch);
                call(d.m_host.prepareWhiteboardDemo);
            }),
            beat(5.3, [](TourDriver& d) {
                d.line(QStringLiteral("Press Alt+W to draw on it."));
                d.m_tour.setKeycaps(QStringList{QStringLiteral("Alt"), QStringLiteral("W")});
            }),
            beat(6.0, [scratch](TourDriver& d) {
                if (!scratch->opened)
                    return;
                call(d.m_host.showWhiteboardDemo);
                d.drawInk(scratch->ink);
            }),
            beat(7.4, [](TourDriver& d) { d.m_tour.setKeycaps(std::nullopt); }),
            beat(10.0, [scratch](TourDriver& d) {
                QPointer<TourDriver> me(&d);
                call(d.m_host.saveDrawing, *scratch, [me](const std::optional<QString>& text) {
                    if (me)
                        me->line(text);
                });
            }),
        };
    default:
        return {};
    }
}

void TourDriver::cursorTo(const TourTarget& target, std::optional<QSizeF> from)
{
    const auto frame = m_tour.locate ? m_tour.locate(target) : std::nullopt;
    if (!frame)
        return;
    const QPointF p = frame->center();
    // The stage glides the pointer from where it is to here.
    auto move = [this, p] {
        m_tour.setCursorShown(true);
        m_tour.setCursorPoint(p);
    };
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

void TourDriver::cursorPress()
{
    m_tour.press();
    call(m_host.haptic);
}

void TourDriver::cursorHide() { m_tour.setCursorShown(false); }

void TourDriver::drawInk(const QList<WhiteboardState::Stroke>& strokes)
{
    m_tour.setInk(strokes);
    const int visit = m_tour.visit();
    QPointer<TourDriver> self(this);
    for (int i = 0; i < strokes.size(); ++i)
        TimeSource::shared().schedule(250 + 850 * i, [self, visit, i] {
            if (self && self->m_tour.visit() == visit)
                self->m_tour.setInkDrawn(i, 1);
        });
}
