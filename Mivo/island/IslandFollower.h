#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <initializer_list>

#include "island/IslandState.h"
class Meeting;
class MeetingStore;

// What an island pane model follows: the island it was given, and the stored records of the island's
// meeting. The pane rebuilds when one of the island's chosen signals fires, when the island's meeting
// changes in its store and, when asked, when any resource of that store changes. The connections belong
// to the pane, so they end with it.
//
// Basic usage (in a pane model):
//     IslandFollower m_follow{this, [this] { rebuild(); }, IslandFollower::Resources::follow};
//     void Pane::setIsland(IslandState* island) { m_follow.setIsland(island); }
//     void Pane::rebuild() { Meeting* meeting = m_follow.meeting(); … }
//
// Thread rule: main thread only.
class IslandFollower {
public:
    enum class Resources { ignore, follow };
    using Signal = void (IslandState::*)();

    IslandFollower(QObject* pane, std::function<void()> rebuild, Resources resources = Resources::ignore);

    [[nodiscard]] IslandState* island() const { return m_island; }
    // Follows `island` (none: no island) on the signals `on` and rebuilds once; nothing happens for the island
    // already followed.
    void setIsland(IslandState* island, std::initializer_list<Signal> on = {&IslandState::islandChanged});
    // The island's meeting (none without one); from now on changes of it in its store rebuild the pane. Call it
    // at the start of each rebuild.
    [[nodiscard]] Meeting* meeting();
    [[nodiscard]] MeetingStore* store() const;

private:
    QObject* m_pane;
    std::function<void()> m_rebuild;
    Resources m_resources;
    QPointer<IslandState> m_island;
    QPointer<MeetingStore> m_store;
};
