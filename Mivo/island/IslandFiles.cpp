#include "island/IslandFiles.h"

#include "island/IslandState.h"
#include "library/MeetingStore.h"

#include <QFileInfo>
#include <QUrl>
#include <algorithm>

namespace {

Resource::Kind kindOf(const Resource& r) { return r.kind().value_or(Resource::Kind::document); }

} // namespace

IslandFiles::IslandFiles(QObject* parent) : QObject(parent) {}

std::vector<Resource*> IslandFiles::sorted(const Meeting* meeting, const std::vector<Resource::Kind>& kinds)
{
    std::vector<Resource*> list;
    if (!meeting)
        return list;
    for (Resource* r : meeting->resources())
        if (r && !r->isDeleted() && std::find(kinds.begin(), kinds.end(), kindOf(*r)) != kinds.end())
            list.push_back(r);
    std::stable_sort(list.begin(), list.end(), [](const Resource* a, const Resource* b) {
        if (a->order() != b->order())
            return a->order() < b->order();
        return a->addedAt() < b->addedAt();
    });
    return list;
}

QString IslandFiles::name(const Resource& resource)
{
    if (kindOf(resource) == Resource::Kind::link)
        return resource.name();
    const QString& n = resource.name();
    const qsizetype dot = n.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? n.left(dot) : n;
}

std::optional<QString> IslandFiles::kindLabel(const Resource& resource)
{
    if (kindOf(resource) == Resource::Kind::link) {
        const QUrl url(resource.location(), QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            return std::nullopt;
        return url.host().remove(QStringLiteral("www."));
    }
    const QString& n = resource.name();
    const qsizetype dot = n.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == n.size() - 1)
        return std::nullopt;
    return n.mid(dot + 1).toUpper();
}

void IslandFiles::setIsland(IslandState* island)
{
    if (island == m_island)
        return;
    if (m_island)
        disconnect(m_island, nullptr, this, nullptr);
    m_island = island;
    if (island)
        connect(island, &IslandState::islandChanged, this, &IslandFiles::rebuild);
    rebuild();
}

void IslandFiles::rebuild()
{
    Meeting* meeting = m_island ? m_island->meeting() : nullptr;
    MeetingStore* store = meeting ? meeting->store() : nullptr;
    if (store != m_store) {
        if (m_store)
            disconnect(m_store, nullptr, this, nullptr);
        m_store = store;
        if (store) {
            connect(store, &MeetingStore::resourceChanged, this, &IslandFiles::rebuild);
            connect(store, &MeetingStore::meetingChanged, this, [this](Meeting* changed) {
                if (m_island && changed == m_island->meeting())
                    rebuild();
            });
        }
    }
    const QString expanded = m_island ? m_island->filesExpanded() : QString();
    struct Section { const char* kind; const char* title; std::vector<Resource::Kind> kinds; int shortList; };
    const Section sections[] = {
        {"document", "Documents", {Resource::Kind::document}, 2},
        {"link", "Links", {Resource::Kind::link}, 2},
        {"image", "Media", {Resource::Kind::image, Resource::Kind::video}, 4},
    };
    QVariantList list;
    for (const Section& s : sections) {
        const std::vector<Resource*> all = sorted(meeting, s.kinds);
        if (all.empty())
            continue;
        const bool full = expanded == QLatin1String(s.kind);
        QVariantList items;
        for (std::size_t i = 0; i < all.size() && (full || static_cast<int>(i) < s.shortList); ++i) {
            const Resource& r = *all[i];
            QString picture;
            // Pictures and videos: the tile asks the shared thumbnail cache (a movie gives its first frame).
            if ((kindOf(r) == Resource::Kind::image || kindOf(r) == Resource::Kind::video) && store)
                if (const auto url = store->fileURL(&r); url && url->isLocalFile() && QFileInfo::exists(url->toLocalFile()))
                    picture = url->toString();
            items.push_back(QVariantMap{{QStringLiteral("id"), r.idText()},
                                        {QStringLiteral("name"), name(r)},
                                        {QStringLiteral("kindLabel"), kindLabel(r).value_or(QString())},
                                        {QStringLiteral("link"), kindOf(r) == Resource::Kind::link},
                                        {QStringLiteral("video"), kindOf(r) == Resource::Kind::video},
                                        {QStringLiteral("picture"), picture},
                                        {QStringLiteral("tip"), r.name()}});
        }
        list.push_back(QVariantMap{{QStringLiteral("kind"), QLatin1String(s.kind)},
                                   {QStringLiteral("title"), QLatin1String(s.title)},
                                   {QStringLiteral("count"), static_cast<int>(all.size())},
                                   {QStringLiteral("more"), static_cast<int>(all.size()) > s.shortList},
                                   {QStringLiteral("expanded"), full},
                                   {QStringLiteral("items"), items}});
    }
    if (list == m_sections)
        return;
    m_sections = list;
    emit changed();
}

void IslandFiles::toggle(const QString& kind)
{
    if (!m_island)
        return;
    m_island->setFilesExpanded(m_island->filesExpanded() == kind ? QString() : kind);
}

void IslandFiles::open(const QString& id)
{
    if (m_island && m_island->meeting())
        emit m_island->resourceOpenWanted(id);
}
