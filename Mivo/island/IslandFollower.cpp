/*
 * Joins two sources of change, the island's own signals and the store holding its meeting, into
 * one rebuild request. The store is hooked up only when a rebuild asks for the meeting, so a pane
 * that never calls meeting hears nothing from it.
 */
#include "island/IslandFollower.h"

#include "library/MeetingStore.h"

void IslandFollower::setIsland(IslandState* island, std::initializer_list<Signal> on)
{
    if (island == m_island)
        return;
    if (m_island)
        disconnect(m_island, nullptr, this, nullptr);
    m_island = island;
    if (island)
        for (Signal s : on)
            connect(island, s, this, &IslandFollower::rebuildWanted);
    emit rebuildWanted();
}

Meeting* IslandFollower::meeting()
{
    Meeting* meeting = m_island ? m_island->meeting() : nullptr;
    MeetingStore* store = meeting ? meeting->store() : nullptr;
    if (store == m_store)
        return meeting;
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (!store)
        return meeting;
    // The island's meeting is looked up when the signal arrives, so this connection still serves
    // after the island moves to another meeting of the same store.
    connect(store, &MeetingStore::meetingChanged, this, [this](Meeting* changed) {
        if (m_island && changed == m_island->meeting())
            emit rebuildWanted();
    });
    if (m_resources == Resources::follow)
        connect(store, &MeetingStore::resourceChanged, this, &IslandFollower::rebuildWanted);
    return meeting;
}

MeetingStore* IslandFollower::store() const { return m_store; }
