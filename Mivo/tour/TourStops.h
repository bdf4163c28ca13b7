#pragma once
#include <QString>
#include <Qt>
#include <QStringList>
#include <optional>
#include <vector>

#include "island/IslandState.h"

// The setup tour's twelve stops in four chapters, what each points at, where the application must be for it, its
// card texts and its practice keys. The tray's stop is visited only where a tray host shows the application's item
// (many desktops have no tray): elsewhere the tour ends at search, and its chapter counts one stop. Plain values;
// any thread.

enum class TourChapter { beforeCall, call, afterCall, findingLater };

enum class TourStop {
    upNext, calendar, teleprompter, shortcuts,
    script, transcript, files,
    summary, recap, recording,
    search, menuBar
};
constexpr int tourStopCount = 12;

// The three practice keys: Alt-C (a new meeting link), Alt-S (find a time) and Ctrl-K (search).
enum class TourKey { newLink, findTime, search };

// Something on screen the tour's hole can point at. Each of the island's panel tabs is a target of its own.
struct TourTarget {
    enum class Kind {
        search, searchPanel, upNext, calendar, calendarEvent, homeActions, script, summary, recap, player, notch,
        document, recordings, menuBarIcon, notchTab, notchJoin, notchProposal
    };
    Kind kind = Kind::search;
    IslandState::Panel panel = IslandState::Panel::script; // only for notchTab
    bool operator==(const TourTarget& other) const
    {
        return kind == other.kind && (kind != Kind::notchTab || panel == other.panel);
    }
    // "upNext", "notchTab.files", …: the name views mark themselves with.
    [[nodiscard]] QString name() const;
};

// Where the application must be for a stop: the sample meeting open on a tab, Home or the Calendar page.
struct TourPlace {
    enum class Kind { workspace, home, calendar };
    enum class Tab { overview, teleprompter, summary, recording };
    Kind kind = Kind::home;
    Tab tab = Tab::overview; // only for workspace
    bool operator==(const TourPlace& other) const
    {
        return kind == other.kind && (kind != Kind::workspace || tab == other.tab);
    }
};

namespace Tour {

[[nodiscard]] std::vector<TourStop> allStops();
// The stop of a stored number; none outside 0 … 11.
[[nodiscard]] std::optional<TourStop> stopFromRaw(qint64 raw);
[[nodiscard]] int raw(TourStop stop);
// The stop's name as the code spells it ("upNext", "recap", …).
[[nodiscard]] QString name(TourStop stop);

[[nodiscard]] TourChapter chapter(TourStop stop);
[[nodiscard]] QString chapterTitle(TourChapter chapter);
[[nodiscard]] std::vector<TourStop> stops(TourChapter chapter);
// Whether the tour visits the stop: every stop, but the tray's only while a tray host shows the item.
[[nodiscard]] bool visits(TourStop stop, bool trayShown);
// The chapter's stops the tour visits.
[[nodiscard]] std::vector<TourStop> stops(TourChapter chapter, bool trayShown);
// The next stop the tour visits after `stop`; none after the last.
[[nodiscard]] std::optional<TourStop> after(TourStop stop, bool trayShown);
// The stop's place within its chapter, from 1.
[[nodiscard]] int number(TourStop stop);
[[nodiscard]] TourPlace place(TourStop stop);
// `tried` matters only for the search stop, which points at the open search panel once its key was tried.
[[nodiscard]] TourTarget target(TourStop stop, bool tried);
[[nodiscard]] std::vector<TourKey> keys(TourStop stop);
[[nodiscard]] QString title(TourStop stop);
[[nodiscard]] QString line(TourStop stop);
// The three stops of the call chapter play the pretend call.
[[nodiscard]] bool isCallStop(TourStop stop);

// The practice key of a press: the key (Qt::Key_C, …) with exactly one of Shift, Ctrl, Alt and Super held; any
// other bit (the keypad's, the layout group's) is left out before comparing.
[[nodiscard]] std::optional<TourKey> practiceKey(int key, Qt::KeyboardModifiers modifiers);
[[nodiscard]] QStringList keyCaps(TourKey key);
[[nodiscard]] QString result(TourKey key);

} // namespace Tour
