#include "island/IslandFollower.h"

#include "library/MeetingStore.h"

IslandFollower::IslandFollower(QObject* pane, std::function<void()> rebuild, Resources resources)
    : m_pane(pane), m_rebuild(std::move(rebuild)), m_resources(resources)
{
}

void IslandFollower::setIsland(IslandState* island, std::initializer_list<Signal> on)
{
    if (island == m_island)
        return;
    if (m_island)
        QObject::disconnect(m_island, nullptr, m_pane, nullptr);
    m_island = island;
    if (island)
        for (Signal s : on)
            QObject::connect(island, s, m_pane, [this] { m_rebuild(); });
    m_rebuild();
}

Meeting* IslandFollower::meeting()
{
    Meeting* meeting = m_island ? m_island->meeting() : nullptr;
    MeetingStore* store = meeting ? meeting->store() : nullptr;
    if (store == m_store)
        return meeting;
    if (m_store)
        QObject::disconnect(m_store, nullptr, m_pane, nullptr);
    m_store = store;
    if (!store)
        return meeting;
    QObject::connect(store, &MeetingStore::meetingChanged, m_pane, [this](Meeting* changed) {
        if (m_island && changed == m_island->meeting())
            m_rebuild();
    });
    if (m_resources == Resources::follow)
        QObject::connect(store, &MeetingStore::resourceChanged, m_pane, [this] { m_rebuild(); });
    return meeting;
}

MeetingStore* IslandFollower::store() const { return m_store; }
