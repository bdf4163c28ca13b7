/*
 * Samples the participant tiles of a browser's Meet windows through the accessibility tree and
 * turns the samples into timed stretches of who speaks and of when the page was hidden. `start`
 * fills the shared `State` and wakes the worker, `run` paces the ticks, and `stop` closes what is
 * open and hands over the spans. A tick copies its input under the lock, reads the page without
 * it, then locks again to record. `start` and `stop` both raise `generation`, so a tick that
 * overlaps either one records nothing.
 */
#include "speakers/ActiveSpeakerWatcher.h"

#include "base/LogCategories.h"
#include "platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QRectF>
#include <QThread>
#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFirstTick = std::chrono::milliseconds(1000);
constexpr auto kTickPeriod = std::chrono::milliseconds(450);
// While tiles are known, a tick reuses them until the last scan is older than this; walking the
// whole tree is the costly part.
constexpr qint64 kRescanMs = 4000;
constexpr double kShortest = 0.3; // shortest speaking stretch kept, s
constexpr double kBridged = 0.9;  // a gap shorter than this joins two stretches of one name, s
// Span times are differences of millisecond clock readings: a stretch of exactly 0.3 s must not fall short by a
// rounding error.
constexpr double kSlack = 1e-6;
// Depth counts from 0, so at most 70 levels are entered. The two budgets below count visited
// elements: one for a whole window, one for the search for a name inside a single tile.
constexpr int kDeepest = 69;
constexpr int kWindowBudget = 6000;
constexpr int kTileBudget = 200;

// Visits parents before children. A false from `visit` skips that element's children but not its
// siblings, and `budget` is shared by the whole recursion, so a wide branch uses up what later
// branches could have had.
void walk(const AccessibleRef& element, int depth, int& budget, const std::function<bool(const AccessibleRef&)>& visit,
          const std::atomic<bool>* stop)
{
    if (depth > kDeepest || budget < 1 || (stop && *stop))
        return;
    --budget;
    if (!visit(element))
        return;
    if (const auto children = element->children())
        for (const AccessibleRef& child : *children)
            walk(child, depth + 1, budget, visit, stop);
}

// The participant's name shown in a tile: the first static text that looks like a name (no clock time, no
// caption with a colon, no digits).
std::optional<QString> firstName(const AccessibleRef& tile, const std::atomic<bool>* stop)
{
    std::optional<QString> found;
    int budget = kTileBudget;
    walk(tile, 0, budget, [&](const AccessibleRef& e) {
        // Returning false cannot end the walk by itself, so once a name is found the remaining
        // elements are turned away here without being queried.
        if (found)
            return false;
        const auto role = e->role();
        if (!role || (*role != QLatin1String("static") && *role != QLatin1String("text")))
            return true;
        std::optional<QString> value = e->name();
        if (!value || value->trimmed().isEmpty())
            value = e->text();
        if (!value)
            return true;
        const QString text = value->trimmed();
        const bool digit = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
        if (text.size() >= 2 && text.size() <= 60 && text.front().isLetter() && !text.contains(QLatin1Char(':')) && !digit) {
            found = text;
            return false;
        }
        return true;
    }, stop);
    return found;
}

} // namespace

// Held jointly by the watcher and the worker's closure, so it outlives the watcher if the
// destructor has to leave the thread running. `platform` is filled in before the thread starts and
// is read without the lock.
struct ActiveSpeakerWatcher::State {
    Platform platform;

    mutable std::mutex lock; // guards every field below but the worker's own
    std::condition_variable wake;
    bool quit = false;
    bool watching = false;
    // Identifies the watch. `watching` alone would not do: after a quick stop and start it is true
    // again, and a tick left over from the old watch would record into the new one.
    quint64 generation = 0;
    Clock::time_point nextTick;
    qint64 pid = 0;
    QDateTime began;
    QSet<QString> ownNames;
    std::vector<Tile> tiles;
    std::optional<QDateTime> lastScan;
    // Who is speaking now, with the second the stretch began, counted from `began`.
    std::map<QString, double> open;
    std::vector<SpeakingSpan> spans;
    bool warnedNoTiles = false;
    // Second at which the page became hidden; unset while it can be seen. `open` is emptied when
    // this is set, so no named stretch runs on through a hidden period.
    std::optional<double> blindSince;
    QSet<QString> tileClasses = MeetLabels::builtInTiles();
    QSet<QString> speakingClasses = MeetLabels::builtInSpeaking();

    // Raised by `stop` so a tick still reading gives up at its next request.
    std::atomic<bool> stopping = false;

    // The worker's own (one tick at a time), made on its thread.
    std::shared_ptr<Accessibility> tree;
    std::shared_ptr<DesktopWindows> windows;

    [[nodiscard]] double since(const QDateTime& now) const { return double(began.msecsTo(now)) / 1000.0; }
    // Closes every open stretch that lasted long enough; shorter ones are dropped.
    void closeOpen(double t)
    {
        // The slack matters here: from 2.0 to 2.3 the subtraction gives 0.2999999999999998, which
        // a bare comparison with 0.3 would drop.
        for (const auto& [name, from] : open)
            if (t - from >= kShortest - kSlack)
                spans.push_back({name, from, t});
        open.clear();
    }
};

const std::set<QString>& ActiveSpeakerWatcher::browsers()
{
    static const std::set<QString> ids{QStringLiteral("com.google.Chrome"), QStringLiteral("com.brave.Browser"),
                                       QStringLiteral("com.microsoft.edgemac"), QStringLiteral("company.thebrowser.Browser"),
                                       QStringLiteral("com.apple.Safari"), QStringLiteral("com.google.Chrome.canary"),
                                       QStringLiteral("org.chromium.Chromium")};
    return ids;
}

ActiveSpeakerWatcher::Platform ActiveSpeakerWatcher::standardPlatform()
{
    Platform p;
    p.makeTree = [] { return std::make_shared<AtspiAccessibility>(AtspiOptions{.requestTimeoutMs = 250}); };
    p.makeWindows = []() -> std::shared_ptr<DesktopWindows> { return X11DesktopWindows::ownSession(); };
    // Both closures share this one switch, so the restore acts on the same object that did the
    // enabling.
    auto accessibility = std::make_shared<AccessibilitySwitch>();
    p.enableAccessibility = [accessibility] { return accessibility->enable(); };
    p.restoreAccessibility = [accessibility] { accessibility->restore(); };
    p.labels = [] { return MeetLabels::current(UserDefaults::standard()); };
    p.now = [] { return QDateTime::currentDateTime(); };
    return p;
}

ActiveSpeakerWatcher::ActiveSpeakerWatcher(Platform platform) : m_state(std::make_shared<State>())
{
    m_state->platform = std::move(platform);
    if (!m_state->platform.now)
        m_state->platform.now = [] { return QDateTime::currentDateTime(); };
    // The closure copies the shared pointer instead of using `this`, so the worker never touches
    // the watcher object itself.
    if (m_state->platform.timer) {
        // A QThread: the window list's own X connection needs one.
        m_worker = QThread::create([state = m_state] { run(state); });
        m_worker->start(QThread::LowPriority);
    }
}

ActiveSpeakerWatcher::~ActiveSpeakerWatcher()
{
    {
        // Setting `quit` under the lock keeps the worker from missing the wake-up between testing
        // the flag and going to sleep.
        const std::lock_guard guard(m_state->lock);
        m_state->quit = true;
        m_state->watching = false;
    }
    m_state->stopping = true;
    m_state->wake.notify_all();
    if (m_worker && !m_worker->wait(2000)) {
        // A request that never returns (an application libatspi does not time out) must not hold up quitting:
        // the thread keeps its own share of the state and is left to the process's end.
        qCWarning(lcSpeakers).noquote() << QStringLiteral("the page watch is still reading at quit — leaving it");
        // The thread object is deliberately not deleted on this path: Qt aborts the program when a
        // QThread is destroyed while it still runs.
        return;
    }
    delete m_worker;
}

bool ActiveSpeakerWatcher::watching() const
{
    const std::lock_guard guard(m_state->lock);
    return m_state->watching;
}

void ActiveSpeakerWatcher::start(const QString& bundleID, const QDateTime& began, const QStringList& ownNames)
{
    State& s = *m_state;
    if (!browsers().count(bundleID) || !s.platform.processOf)
        return;
    const auto pid = s.platform.processOf(bundleID);
    if (!pid || *pid <= 0)
        return;
    // Linux's counterpart of the browser's page switches: the session's accessibility setting, which makes
    // Chromium-based browsers publish their pages. Without an accessibility bus there is nothing to read.
    if (!s.platform.enableAccessibility || !s.platform.enableAccessibility())
        return;
    // Fetched before the lock is taken, so the worker is not held up by the lookup.
    const MeetLabels::Lists labels = s.platform.labels ? s.platform.labels() : MeetLabels::Lists{};
    {
        const std::lock_guard guard(s.lock);
        s.tileClasses = MeetLabels::builtInTiles() | labels.tiles;
        s.speakingClasses = MeetLabels::builtInSpeaking() | labels.speaking;
        s.pid = *pid;
        s.began = began;
        s.ownNames.clear();
        // Stored in lower case because `tick` lowers a tile's name before looking it up. "you" is
        // added for the same filter, so a tile with that label is skipped like the user's own.
        for (const QString& n : ownNames)
            s.ownNames.insert(n.toLower());
        s.ownNames.insert(QStringLiteral("you"));
        // Spans of an earlier watch that `stop` has not collected are discarded here.
        s.tiles.clear();
        s.open.clear();
        s.spans.clear();
        s.lastScan.reset();
        s.warnedNoTiles = false;
        s.blindSince.reset();
        s.watching = true;
        ++s.generation;
        s.nextTick = Clock::now() + kFirstTick;
        // `stop` leaves this flag raised, and without the reset each tick of the new watch would
        // give up before reading anything. An old tick that carries on because of it is still
        // caught by `generation`.
        s.stopping = false;
    }
    s.wake.notify_all();
    qCInfo(lcSpeakers).noquote() << QStringLiteral("watching who Meet shows speaking (%1)").arg(bundleID);
}

std::vector<SpeakingSpan> ActiveSpeakerWatcher::stop()
{
    State& s = *m_state;
    // Raised before the lock is taken, so a tick that is busy reading starts giving up at once.
    s.stopping = true;
    std::vector<SpeakingSpan> out;
    {
        const std::lock_guard guard(s.lock);
        if (!s.watching)
            return out;
        s.watching = false;
        ++s.generation;
        const double t = s.since(s.platform.now());
        s.closeOpen(t);
        // Stopped while the page is hidden: the blind stretch ends now too, and is stored as a
        // span without a name.
        if (s.blindSince) {
            s.spans.push_back({QString(), *s.blindSince, t});
            s.blindSince.reset();
        }
        out.swap(s.spans);
        s.tiles.clear();
    }
    s.wake.notify_all();
    // Spans are appended when they end, not when they begin. If one person speaks from 1 to 10 s
    // and another from 3 to 5 s, the second is stored first.
    std::stable_sort(out.begin(), out.end(), [](const SpeakingSpan& a, const SpeakingSpan& b) { return a.start < b.start; });
    // Outside the lock: a call to the accessibility bus (at most a second), never to the browser.
    if (s.platform.restoreAccessibility)
        s.platform.restoreAccessibility();
    if (!out.empty()) {
        const auto seen = SpeakingSpans::seen(out);
        QSet<QString> names;
        for (const SpeakingSpan& span : seen)
            names.insert(span.name);
        double hidden = 0;
        for (const SpeakingSpan& span : SpeakingSpans::blind(out))
            hidden += span.end - span.start;
        QString line = QStringLiteral("Meet showed %1 speaker(s), %2 stretch(es)").arg(names.size()).arg(seen.size());
        if (hidden > 0)
            line += QString::asprintf("; hidden for %.0f s", hidden);
        qCInfo(lcSpeakers).noquote() << line;
    }
    return out;
}

void ActiveSpeakerWatcher::tickNow() { tick(*m_state); }

void ActiveSpeakerWatcher::run(const std::shared_ptr<State>& state)
{
    State& s = *state;
    std::unique_lock guard(s.lock);
    while (!s.quit) {
        // After each wait the loop starts over and tests all conditions again, since a wake-up may
        // mean quit, stop, a new start with another `nextTick`, or nothing at all.
        if (!s.watching) {
            s.wake.wait(guard);
            continue;
        }
        if (Clock::now() < s.nextTick) {
            s.wake.wait_until(guard, s.nextTick);
            continue;
        }
        // Fixed rate: a slow tick is followed by the next one at once, never by a burst.
        s.nextTick = std::max(s.nextTick + kTickPeriod, Clock::now());
        // `tick` takes this lock itself, and a `std::mutex` must not be locked twice by one
        // thread.
        guard.unlock();
        tick(s);
        guard.lock();
    }
}

void ActiveSpeakerWatcher::tick(State& s)
{
    quint64 generation = 0;
    qint64 pid = 0;
    std::vector<Tile> tiles;
    QSet<QString> tileClasses, speakingClasses, ownNames;
    bool rescan = false;
    {
        const std::lock_guard guard(s.lock);
        if (!s.watching)
            return;
        // From here to the second lock the tick works on copies, because `start` and `stop` may
        // change the originals meanwhile.
        generation = s.generation;
        pid = s.pid;
        tiles = s.tiles;
        tileClasses = s.tileClasses;
        speakingClasses = s.speakingClasses;
        ownNames = s.ownNames;
        // With no tiles known each tick scans again, so a page that joins the call late is picked
        // up at the next tick rather than after four seconds.
        rescan = tiles.empty() || !s.lastScan || s.lastScan->msecsTo(s.platform.now()) > kRescanMs;
    }
    // Every request below runs without the lock.
    if (!s.tree && s.platform.makeTree)
        s.tree = s.platform.makeTree();
    if (!s.windows && s.platform.makeWindows)
        s.windows = s.platform.makeWindows();
    if (rescan) {
        QElapsedTimer scanning;
        scanning.start();
        tiles.clear();
        // Without a tree or a window answer the scan ends with no tiles, and that empty result
        // replaces the old list below.
        if (const auto windows = s.tree ? s.tree->windows(pid) : std::nullopt)
            for (Tile& tile : findTiles(*windows, tileClasses, &s.stopping))
                if (!ownNames.contains(tile.name.toLower()))
                    tiles.push_back(std::move(tile));
        qCDebug(lcSpeakers).noquote() << QStringLiteral("scanned the page: %1 tile(s) in %2 ms").arg(tiles.size()).arg(scanning.elapsed());
    }
    // The window list comes bottom first, whereas `covered` needs the front window first. Passed
    // as a function so the list is fetched only when there are tile windows to check.
    const auto frontToBack = [&s] {
        std::vector<DesktopWindow> list = s.windows ? s.windows->list() : std::vector<DesktopWindow>{};
        std::reverse(list.begin(), list.end());
        return list;
    };
    // Having no tiles does not count as hidden, so a page not yet found produces no blind span.
    const bool hidden = !tiles.empty() && !anyVisible(tiles, pid, frontToBack);
    QSet<QString> speaking;
    if (!hidden)
        for (const Tile& tile : tiles) {
            if (s.stopping)
                return;
            if (classes(*tile.element).intersects(speakingClasses))
                speaking.insert(tile.name);
        }

    const std::lock_guard guard(s.lock);
    if (!s.watching || s.generation != generation)
        return; // stopped (or restarted) while reading: what was read belongs to no watch
    const QDateTime now = s.platform.now();
    if (rescan) {
        s.tiles = tiles;
        s.lastScan = now;
        if (tiles.empty() && !s.warnedNoTiles) {
            s.warnedNoTiles = true;
            qCInfo(lcSpeakers).noquote() << QStringLiteral("no Meet tiles found yet (layout changed, or not in the call)");
        }
    }
    // Taken after the reading, so a change is dated to when the tick records it, not to when the
    // tick began.
    const double t = s.since(now);
    if (hidden) {
        if (!s.blindSince) {
            s.blindSince = t;
            s.closeOpen(t);
            qCInfo(lcSpeakers).noquote() << QStringLiteral("Meet's window is hidden — not reading its marks");
        }
        return;
    }
    if (s.blindSince) {
        s.spans.push_back({QString(), *s.blindSince, t});
        qCInfo(lcSpeakers).noquote() << QString::asprintf("Meet's window is visible again (hidden %.0f s)", t - *s.blindSince);
        s.blindSince.reset();
    }
    // A name that returns within 0.9 s continues its last stretch. With a span from 5.0 to 6.0 and
    // the name back at 6.45, the span is removed and reopened from 5.0; back at 7.0, a new stretch
    // starts. Blind spans cannot match, as tile names have at least two characters.
    for (const QString& name : speaking) {
        if (s.open.count(name))
            continue;
        const auto last = std::find_if(s.spans.rbegin(), s.spans.rend(), [&](const SpeakingSpan& x) { return x.name == name; });
        if (last != s.spans.rend() && t - last->end < kBridged - kSlack) {
            const double from = last->start;
            // `base()` of a reverse iterator points one element past the one it refers to, so
            // stepping on first yields the span that was found.
            s.spans.erase(std::next(last).base());
            s.open[name] = from;
        } else {
            s.open[name] = t;
        }
    }
    // Whoever is open but no longer marked stops at this tick. The stretch is stored if it reached
    // 0.3 s and forgotten otherwise, so a dropped one cannot be joined to later speech.
    for (auto it = s.open.begin(); it != s.open.end();) {
        if (speaking.contains(it->first)) {
            ++it;
            continue;
        }
        if (t - it->second >= kShortest - kSlack)
            s.spans.push_back({it->first, it->second, t});
        it = s.open.erase(it);
    }
}

std::vector<ActiveSpeakerWatcher::Tile> ActiveSpeakerWatcher::findTiles(const std::vector<AccessibleRef>& windows,
                                                                        const QSet<QString>& tileClasses,
                                                                        const std::atomic<bool>* stop)
{
    std::vector<Tile> out;
    // Shared by all the windows: a person shown in both the main and the picture-in-picture window
    // is kept once, tied to whichever window comes first in the list.
    QSet<QString> names;
    for (const AccessibleRef& window : windows) {
        const QString title = window->name().value_or(QString());
        if (!title.startsWith(QLatin1String("Meet")) && !title.contains(QLatin1String("picture in picture"), Qt::CaseInsensitive) &&
            !title.contains(QLatin1String("picture-in-picture"), Qt::CaseInsensitive))
            continue;
        int budget = kWindowBudget;
        walk(window, 0, budget, [&](const AccessibleRef& e) {
            if (!classes(*e).intersects(tileClasses))
                return true;
            const auto name = firstName(e, stop);
            // Without a usable name the walk goes on into the element, as a nested tile may have
            // one. Once named, its inside is not searched for more tiles.
            if (!name)
                return true;
            if (!names.contains(*name)) {
                names.insert(*name);
                out.push_back({e, window, *name});
            }
            return false;
        }, stop);
    }
    return out;
}

// An element whose attributes or class cannot be read gives an empty set, which intersects nothing
// and so counts as neither a tile nor a speaker.
QSet<QString> ActiveSpeakerWatcher::classes(AccessibleElement& element)
{
    QSet<QString> out;
    const auto attributes = element.attributes();
    if (!attributes)
        return out;
    const auto it = attributes->find(QStringLiteral("class"));
    if (it == attributes->end())
        return out;
    for (const QString& c : it->second.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.insert(c);
    return out;
}

// Uncertainty counts as visible: without any window reference, or with a frame that is missing or
// empty, the marks are read rather than the period being declared blind. A minimised window is
// passed over, and one uncovered window is enough.
bool ActiveSpeakerWatcher::anyVisible(const std::vector<Tile>& tiles, qint64 pid,
                                      const std::function<std::vector<DesktopWindow>()>& frontToBack)
{
    std::vector<AccessibleRef> windows;
    for (const Tile& t : tiles)
        if (t.window && std::find(windows.begin(), windows.end(), t.window) == windows.end())
            windows.push_back(t.window);
    if (windows.empty())
        return true;
    const std::vector<DesktopWindow> list = frontToBack();
    for (const AccessibleRef& w : windows) {
        if (w->states().contains(QLatin1String("iconified")))
            continue;
        const auto frame = w->extents();
        if (!frame || frame->width() <= 0 || frame->height() <= 0)
            return true;
        if (!covered(*frame, pid, list))
            return true;
    }
    return false;
}

bool ActiveSpeakerWatcher::covered(const QRect& frame, qint64 pid, const std::vector<DesktopWindow>& frontToBack)
{
    // Nothing listed means nothing on screen, the same answer as when no entry matches at the end.
    if (frontToBack.empty())
        return true;
    // Collects the windows passed before the match, which are exactly those stacked above it; that
    // is why the list must run front to back.
    std::vector<QRectF> inFront;
    for (const DesktopWindow& w : frontToBack) {
        // What the desktop stacks among applications' windows (not docks, panels or the desktop), on screen.
        if (!w.normal || !w.viewable || w.geometry.isEmpty())
            continue;
        const QRectF bounds(w.geometry);
        // The accessibility frame and the X geometry may differ slightly, so under two pixels of
        // difference still matches. Other windows of the same process that do not match count as
        // possible covers.
        if (w.pid == pid && std::abs(bounds.x() - frame.x()) < 2 && std::abs(bounds.y() - frame.y()) < 2 &&
            std::abs(bounds.width() - frame.width()) < 2) {
            // Tests the centres of a 12 by 12 grid; for a frame 1200 wide they lie at 50, 150 and
            // so on up to 1150. Several windows may cover it between them, and a single free point
            // out of 144 makes it visible.
            int hiddenPoints = 0;
            for (int i = 0; i < 12; ++i)
                for (int j = 0; j < 12; ++j) {
                    const QPointF p(frame.x() + (i + 0.5) * frame.width() / 12.0, frame.y() + (j + 0.5) * frame.height() / 12.0);
                    hiddenPoints += std::any_of(inFront.begin(), inFront.end(), [&](const QRectF& r) { return r.contains(p); });
                }
            return hiddenPoints == 144;
        }
        // A window at half opacity or less hides nothing. This comes after the match, so the
        // browser window's own opacity plays no part.
        if (w.opacity && *w.opacity <= 0.5)
            continue;
        inFront.push_back(bounds);
    }
    return true; // not on screen
}
