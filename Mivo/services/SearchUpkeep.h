#pragma once
// Keeping the search index in step with the library, the capture and the calls: a burst of library edits is
// gathered for 1.5 s before the index is brought up to date; while a take or a call runs nothing is indexed, and
// its end brings the index up to date (a refresh left running is restarted over what changed).
//
//     SearchUpkeep upkeep({search, capture, calls, library});
//     upkeep.start();                 // once: follows the capture's state and the library's changes
//     upkeep.sourcesChanged();        // a filed take, notes, a script, a file: indexed after the pause
//     upkeep.busyFlip();              // after the application handled a call's start or end
//
// Thread rule: main thread only. The pause runs on the shared time source and holds the upkeep weakly.
#include "base/TimeSource.h"

#include <QObject>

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

private:
    Services m_services;
    TimeSource::Token m_changeToken = 0;
    bool m_sawBusy = false;
};
