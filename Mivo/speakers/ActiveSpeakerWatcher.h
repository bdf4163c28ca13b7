#pragma once
// Who the meeting page in the browser shows speaking during a take: every 0.45 s the page's participant tiles are
// read through the accessibility tree, the tiles carrying a speaking class are the people speaking, and their
// stretches become speaking spans; stretches in which every tile's window was minimised or covered become blind
// spans. Tiles carrying one of the user's own names are left out.
//
// Usage (main thread):
//
//     ActiveSpeakerWatcher watcher(ActiveSpeakerWatcher::standardPlatform());
//     watcher.start(bundleID, takeBegan, {accountName, accountEmail});   // when a take of a browser call starts
//     auto spans = watcher.stop();                                         // when the take is filed
//
// Thread rule: `start` and `stop` on the main thread; ticks run on the watcher's own worker thread, one at a time.
// The lock guards only the watcher's own state and is never held across an accessibility or window-list request,
// so `stop` never waits for a browser that does not answer: a tick still reading when `stop` comes finds the stop
// flag and drops what it read.
#include "platform/Accessibility.h"
#include "platform/DesktopWindows.h"
#include "speakers/MeetLabels.h"
#include "speakers/SpeakingSpan.h"

#include <QDateTime>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class QThread;

class ActiveSpeakerWatcher {
public:
    struct Platform {
        // The accessibility trees, made on the worker thread at its first watch.
        std::function<std::shared_ptr<Accessibility>()> makeTree;
        // The window list, bottom of the stack first; made on the worker thread at its first watch.
        std::function<std::shared_ptr<DesktopWindows>()> makeWindows;
        // The running browser's process for a bundle identifier; none when it is not running.
        std::function<std::optional<qint64>(const QString& bundleID)> processOf;
        // The session's "accessibility on" setting: turned on at start (false: no accessibility bus, nothing is
        // watched), put back at stop.
        std::function<bool()> enableAccessibility;
        std::function<void()> restoreAccessibility;
        // The label lists of this watch (read once at start).
        std::function<MeetLabels::Lists()> labels;
        // Wall-clock time; every span time is measured from the take's start on it.
        std::function<QDateTime()> now;
        // False: no timer; ticks come only from `tickNow` (tests and the bench drive them).
        bool timer = true;
    };
    // AT-SPI trees, an X window list of its own, the standard user defaults' labels, the system clock.
    // `processOf` is left for the caller to set (call detection knows the browser's process).
    [[nodiscard]] static Platform standardPlatform();

    explicit ActiveSpeakerWatcher(Platform platform);
    ~ActiveSpeakerWatcher();
    ActiveSpeakerWatcher(const ActiveSpeakerWatcher&) = delete;
    ActiveSpeakerWatcher& operator=(const ActiveSpeakerWatcher&) = delete;

    // Begins a watch for one take (first tick 1 s later, then every 0.45 s). Nothing happens, and nothing is
    // logged, for another application, without an accessibility bus or when the browser is not running.
    void start(const QString& bundleID, const QDateTime& began, const QStringList& ownNames);
    // Ends the watch: open stretches are closed now, the session's accessibility setting is put back; the take's
    // spans sorted by start (empty when nothing was watched).
    [[nodiscard]] std::vector<SpeakingSpan> stop();
    // One tick on the calling thread (with `timer` false).
    void tickNow();
    [[nodiscard]] bool watching() const;

    // The browsers watched, by bundle identifier.
    [[nodiscard]] static const std::set<QString>& browsers();

    struct Tile {
        AccessibleRef element;
        AccessibleRef window; // the top-level window the tile was found in
        QString name;
    };
    // The participant tiles of the meeting windows (titles beginning "Meet", or picture-in-picture), one per name.
    // A raised `stop` ends the walk early.
    [[nodiscard]] static std::vector<Tile> findTiles(const std::vector<AccessibleRef>& windows, const QSet<QString>& tileClasses,
                                                     const std::atomic<bool>* stop = nullptr);
    // The element's "class" object attribute as a set.
    [[nodiscard]] static QSet<QString> classes(AccessibleElement& element);
    // Whether any of the tiles' windows can be seen, given the window list front to back.
    [[nodiscard]] static bool anyVisible(const std::vector<Tile>& tiles, qint64 pid,
                                         const std::function<std::vector<DesktopWindow>()>& frontToBack);
    // Whether the window of `pid` at `frame` is hidden behind the windows in front of it (list front to back).
    [[nodiscard]] static bool covered(const QRect& frame, qint64 pid, const std::vector<DesktopWindow>& frontToBack);

private:
    struct State;
    static void run(const std::shared_ptr<State>& state);
    static void tick(State& state);

    std::shared_ptr<State> m_state;
    QThread* m_worker = nullptr; // owned; left to the process's end if a request never returns at destruction
};
