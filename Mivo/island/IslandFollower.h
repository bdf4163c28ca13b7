#pragma once
#include <QObject>
#include <QPointer>
#include <initializer_list>

#include "island/IslandState.h"
class Meeting;
class MeetingStore;

// What an island pane model follows: the island it was given, and the stored records of the island's
// meeting. `rebuildWanted` fires when one of the island's chosen signals fires, when the island's meeting
// changes in its store and, when asked, when any resource of that store changes; the pane rebuilds on it. The
// follower is a member of its pane: its connections end with it.
//
// Basic usage (in a pane model):
//     IslandFollower m_follow{IslandFollower::Resources::follow};
//     Pane::Pane() { connect(&m_follow, &IslandFollower::rebuildWanted, this, &Pane::rebuild); }
//     void Pane::setIsland(IslandState* island) { m_follow.setIsland(island); }
//     void Pane::rebuild() { Meeting* meeting = m_follow.meeting(); … }
//
// Thread rule: main thread only.
class IslandFollower : public QObject {
    Q_OBJECT
public:
    enum class Resources { ignore, follow };
    using Signal = void (IslandState::*)();

    explicit IslandFollower(Resources resources = Resources::ignore) : m_resources(resources) {}

    [[nodiscard]] IslandState* island() const { return m_island; }
    // Follows `island` (none: no island) on the signals `on` and asks for one rebuild; nothing happens for the
    // island already followed.
    void setIsland(IslandState* island, std::initializer_list<Signal> on = {&IslandState::islandChanged});
    // The island's meeting (none without one); from now on changes of it in its store ask for a rebuild. Call it
    // at the start of each rebuild.
    [[nodiscard]] Meeting* meeting();
    [[nodiscard]] MeetingStore* store() const;

signals:
    void rebuildWanted();

private:
    Resources m_resources;
    QPointer<IslandState> m_island;
    QPointer<MeetingStore> m_store;
};
