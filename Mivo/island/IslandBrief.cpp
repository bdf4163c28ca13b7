/*
 * Keeps the island's brief as ready values for QML and signals only when one of them differs. The
 * follower asks for a rebuild, which reads the brief for the current time, plans another rebuild
 * for the moment it expires, and compares the new rows, header and tip with the stored ones.
 */
#include "island/IslandBrief.h"

#include "workspace/MeetingBrief.h"

#include <QPointer>

IslandBrief::IslandBrief(QObject* parent) : QObject(parent)
{
    connect(&m_follow, &IslandFollower::rebuildWanted, this, &IslandBrief::rebuild);
}

IslandBrief::~IslandBrief() { TimeSource::shared().cancel(m_expiry); }

std::vector<IslandBrief::Row> IslandBrief::rowsOf(const MeetingBrief& brief)
{
    std::vector<Row> rows;
    if (const auto headline = brief.headline(); headline && !headline->isEmpty())
        rows.push_back({QStringLiteral("Last time"), *headline});
    if (!brief.pending.empty()) {
        QString text = brief.pending.front().task;
        // Three open tasks show the first and "+2 more".
        if (brief.pending.size() >= 2)
            text += QStringLiteral(" · +%1 more").arg(brief.pending.size() - 1);
        rows.push_back({QStringLiteral("Pending"), text});
    }
    if (!brief.today.isEmpty())
        rows.push_back({QStringLiteral("Today"), brief.today.mid(0, 2).join(QStringLiteral(" · "))});
    return rows;
}

QString IslandBrief::headerOf(const MeetingBrief& brief) { return brief.who + QStringLiteral(" · ") + brief.when; }

void IslandBrief::setIsland(IslandState* island)
{
    m_follow.setIsland(island, {&IslandState::islandChanged, &IslandState::briefChanged});
}

void IslandBrief::rebuild()
{
    TimeSource& clock = TimeSource::shared();
    // The old expiry is dropped first, so at most one is pending however often the follower asks.
    clock.cancel(m_expiry);
    m_expiry = 0;
    IslandState* island = m_follow.island();
    const QDateTime now = clock.now();
    const MeetingBrief* brief = island ? island->brief(now) : nullptr;
    // The card goes by itself once the meeting is past its start by the limit.
    if (brief && island->meeting() && island->meeting()->startDate()) {
        const QDateTime end = island->meeting()->startDate()->addSecs(IslandState::briefAfterStartSeconds);
        QPointer<IslandBrief> self(this);
        // One millisecond past the limit, so the rebuild runs after it and not on it; a limit
        // already passed still gives a delay of at least 1 ms.
        m_expiry = clock.schedule(std::max<qint64>(1, now.msecsTo(end) + 1), [self] {
            if (self) {
                // This token has fired, so it is forgotten before `rebuild` would cancel it.
                self->m_expiry = 0;
                self->rebuild();
            }
        });
    }
    QVariantList rows;
    QString header;
    QString tip;
    if (brief) {
        for (const Row& r : rowsOf(*brief))
            rows.push_back(QVariantMap{{QStringLiteral("label"), r.label}, {QStringLiteral("text"), r.text}});
        header = headerOf(*brief);
        tip = QStringLiteral("Open the last meeting with ") + brief->who;
    }
    if (bool(brief) == m_shown && rows == m_rows && header == m_header && tip == m_tip)
        return;
    m_shown = brief != nullptr;
    m_rows = rows;
    m_header = header;
    m_tip = tip;
    emit changed();
}

void IslandBrief::open()
{
    if (IslandState* island = m_follow.island())
        island->openBrief();
}
