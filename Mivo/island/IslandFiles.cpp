/*
 * Builds the file sections of the island's meeting as maps for QML: documents, links and media,
 * each sorted and cut to a short list unless expanded. The follower triggers `rebuild`, which
 * replaces the stored list and signals only on a difference. Which section is expanded is kept in
 * the island: `toggle` writes it there and `rebuild` reads it back.
 */
#include "island/IslandFiles.h"

#include "island/IslandState.h"
#include "library/MeetingStore.h"

#include <QFileInfo>
#include <QUrl>
#include <algorithm>

namespace {

// A resource without a recognised kind counts as a document, so it still appears in a section.
Resource::Kind kindOf(const Resource& r) { return r.kind().value_or(Resource::Kind::document); }

} // namespace

IslandFiles::IslandFiles(QObject* parent)
    : QObject(parent), m_follow(IslandFollower::Resources::follow)
{
    connect(&m_follow, &IslandFollower::rebuildWanted, this, &IslandFiles::rebuild);
}

// A null meeting gives an empty list, which makes `rebuild` leave out every section. Deleted
// resources are skipped.
std::vector<Resource*> IslandFiles::sorted(const Meeting* meeting, const std::vector<Resource::Kind>& kinds)
{
    std::vector<Resource*> list;
    if (!meeting)
        return list;
    for (Resource* r : meeting->resources())
        if (r && !r->isDeleted() && std::find(kinds.begin(), kinds.end(), kindOf(*r)) != kinds.end())
            list.push_back(r);
    // Equal order values fall back to the time added; if that is equal too, the stable sort keeps
    // the meeting's own sequence, so tiles do not swap between rebuilds.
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
    // Only the last extension is cut: "plan.v2.pdf" becomes "plan.v2". A name whose only dot comes
    // first, such as ".env", stays whole.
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
    // "plan.pdf" is labelled "PDF"; "README", ".env" and "notes." get no label, having nothing
    // before or after the dot.
    if (dot <= 0 || dot == n.size() - 1)
        return std::nullopt;
    return n.mid(dot + 1).toUpper();
}

void IslandFiles::setIsland(IslandState* island) { m_follow.setIsland(island); }

void IslandFiles::rebuild()
{
    Meeting* meeting = m_follow.meeting();
    MeetingStore* store = m_follow.store();
    IslandState* island = m_follow.island();
    const QString expanded = island ? island->filesExpanded() : QString();
    // `kind` is matched against the island's expanded value, so it must equal what QML passes to
    // `toggle`. The "image" section also holds videos.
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
        // The island stores a single value, so at most one section is expanded at a time.
        const bool full = expanded == QLatin1String(s.kind);
        QVariantList items;
        // Only the items are cut; the count and the "more" flag below use the whole list. Five
        // images, not expanded, give four items, a count of 5 and "more" set.
        for (std::size_t i = 0; i < all.size() && (full || static_cast<int>(i) < s.shortList); ++i) {
            const Resource& r = *all[i];
            // A file's own address (its tile's thumbnail, and what a drag carries); a link's web address.
            QString address;
            if (kindOf(r) == Resource::Kind::link) {
                // Only web links with a host get an address. Any other link is still listed, with
                // its address left empty.
                const QUrl url(r.location().trimmed(), QUrl::StrictMode);
                const QString scheme = url.scheme().toLower();
                if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
                    address = url.toString();
            } else if (store) {
                // The file must exist on disk at the time of the rebuild; otherwise its tile is
                // shown without an address.
                if (const auto url = store->fileURL(&r); url && url->isLocalFile() && QFileInfo::exists(url->toLocalFile()))
                    address = url.value().toString();
            }
            items.push_back(QVariantMap{{QStringLiteral("id"), r.idText()},
                                        {QStringLiteral("name"), name(r)},
                                        {QStringLiteral("kindLabel"), kindLabel(r).value_or(QString())},
                                        {QStringLiteral("link"), kindOf(r) == Resource::Kind::link},
                                        {QStringLiteral("video"), kindOf(r) == Resource::Kind::video},
                                        {QStringLiteral("kind"), r.kindRaw()},
                                        {QStringLiteral("address"), address},
                                        {QStringLiteral("tip"), r.name()}});
        }
        list.push_back(QVariantMap{{QStringLiteral("kind"), QLatin1String(s.kind)},
                                   {QStringLiteral("title"), QLatin1String(s.title)},
                                   {QStringLiteral("count"), static_cast<int>(all.size())},
                                   {QStringLiteral("more"), static_cast<int>(all.size()) > s.shortList},
                                   {QStringLiteral("expanded"), full},
                                   {QStringLiteral("items"), items}});
    }
    // Whole lists are compared by value, so a rebuild that changes nothing visible does not make
    // QML recreate its tiles.
    if (list == m_sections)
        return;
    m_sections = list;
    emit changed();
}

void IslandFiles::toggle(const QString& kind)
{
    // Choosing the expanded kind again collapses it; choosing another moves the expansion there.
    if (IslandState* island = m_follow.island())
        island->setFilesExpanded(island->filesExpanded() == kind ? QString() : kind);
}

void IslandFiles::open(const QString& id)
{
    // Ignored when the island has no meeting, since the id belongs to one of a meeting's
    // resources.
    if (IslandState* island = m_follow.island(); island && island->meeting())
        island->openResource(id);
}
