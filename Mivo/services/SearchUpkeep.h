#pragma once
// Keeping the search index in step with the library, the capture and the calls: a burst of library edits is
// gathered for 1.5 s before the index is brought up to date; while a take or a call runs nothing is indexed, and
// its end brings the index up to date (a refresh left running is restarted over what changed).
//
//     SearchUpkeep upkeep({search, capture, calls, library});
//     upkeep.start();                 // once: follows the capture's state and the library's changes
//     upkeep.sourcesChanged();        // a filed take, notes, a script, a file: indexed after the pause
//     upkeep.busyFlip();              // after the application handled a call's start or end
//     upkeep.hold(); ... upkeep.release(); // refreshes asked meanwhile run once, at the release
//
// Thread rule: main thread only. The pause runs on the shared time source and holds the upkeep weakly.
#include "base/TimeSource.h"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

class CallDetecting;
class CaptureServicing;
class LibraryServicing;
class SearchServicing;

class SearchUpkeep : public QObject {
    Q_OBJECT
public:
    // Not owned; they outlive the upkeep.
    struct Services {
        SearchServicing& search;
        CaptureServicing& capture;
        CallDetecting& calls;
        LibraryServicing& library;
    };
    // How long a burst of library edits is gathered before the index is brought up to date.
    static constexpr qint64 changePauseMs = 1500;

    explicit SearchUpkeep(Services services, QObject* parent = nullptr);
    ~SearchUpkeep() override;

    // From now on a take's start or end flips the index (see busyFlip) and every change of the library's
    // meetings, people and resources counts as changed sources. Once, when the application starts.
    void start();
    // A capture is busy or a call is detected.
    [[nodiscard]] bool duringCall() const;
    // Brings the index up to date now, the running take's meeting kept out while it records; `download` lets the
    // refresh fetch the search model.
    void refresh(bool download);
    // The library's searchable content changed: the index is brought up to date after the pause (a later change
    // starts the pause again); while a call or capture runs, the end of it does.
    void sourcesChanged();
    // A take or a call started or ended (nothing when neither did since the last look): the start pauses the
    // index, the end restarts a refresh left running and brings the index up to date.
    void busyFlip();
    // Refreshes asked from now on wait for release() (or `holdMs` at most, should it never come) and then run as
    // one: the launch holds them until the window's first frame and the library's tidying after it, since a
    // refresh first reads the whole library on this thread and then indexes beside the window's drawing, and a
    // refresh started before the tidying would read the library again for the tidying's changes. Asked again while
    // held, the `holdMs` start again: the launch asks at each of its steps, so a slow machine's launch keeps the
    // hold as long as its steps keep coming, and a step that never comes ends it `holdMs` after the last.
    void hold();
    void release();
    // `steps`, each asking for the hold again before it runs while it is held (see hold).
    [[nodiscard]] std::vector<std::function<void()>> keepingHeld(std::vector<std::function<void()>> steps);
    [[nodiscard]] bool held() const { return m_held; }
    static constexpr qint64 holdMs = 3000;

private:
    Services m_services;
    TimeSource::Token m_changeToken = 0;
    TimeSource::Token m_holdToken = 0;
    bool m_sawBusy = false;
    bool m_held = false;
    std::optional<bool> m_heldRefresh; // a refresh asked while held, and whether it may download
};
