#include "searchui/SearchPanel.h"

#include "base/DateFormat.h"
#include "library/Models.h"

#include <algorithm>
#include <map>

namespace SearchPanel {

QString Item::id() const
{
    switch (kind) {
    case Kind::recent:
        return QStringLiteral("recent:") + (meeting ? meeting->key() : QString());
    case Kind::hit:
        return hit.passage().id;
    case Kind::person:
        return QStringLiteral("person:") + person.email;
    }
    return {};
}

Item Item::recent(Meeting* meeting)
{
    Item item;
    item.kind = Kind::recent;
    item.meeting = meeting;
    return item;
}

Item Item::ofHit(const SearchHit& hit)
{
    Item item;
    item.kind = Kind::hit;
    item.hit = hit;
    return item;
}

Item Item::ofPerson(PersonEntry person)
{
    Item item;
    item.kind = Kind::person;
    item.person = std::move(person);
    return item;
}

GroupName groupOf(const SearchPassage& passage) { return groupOf(passage.source, passage.visual); }

GroupName groupOf(const SearchSource& source, bool visual)
{
    switch (source.kind) {
    case SearchKind::video:
        if (visual)
            return {QStringLiteral("screen"), QStringLiteral("On screen")};
        return {QStringLiteral("video"), QStringLiteral("Recordings")};
    case SearchKind::document:
        return {QStringLiteral("document"), QStringLiteral("Files")};
    case SearchKind::image:
        return {QStringLiteral("image"), QStringLiteral("Images")};
    case SearchKind::transcript:
        return {QStringLiteral("transcript"), QStringLiteral("Transcripts")};
    case SearchKind::note:
        return {QStringLiteral("note"), QStringLiteral("Notes and summaries")};
    case SearchKind::meeting:
    case SearchKind::all:
        break;
    }
    return {QStringLiteral("meeting"), QStringLiteral("Meetings")};
}

std::vector<SearchHit> strong(const std::vector<SearchHit>& hits)
{
    if (hits.empty())
        return {};
    const double threshold = std::max(hits.front().score - 0.15, 0.7);
    std::vector<SearchHit> out;
    for (size_t i = 0; i < hits.size(); ++i)
        if (i < 3 || hits[i].score >= threshold)
            out.push_back(hits[i]);
    return out;
}

std::vector<SearchHit> collapsed(const std::vector<SearchHit>& hits)
{
    QSet<QString> seen;
    std::vector<SearchHit> out;
    for (const SearchHit& hit : hits) {
        const SearchSource& source = hit.source(); // read from the index's columns, not the file
        if (source.kind == SearchKind::note || (hit.visual() && source.kind == SearchKind::video)) {
            if (seen.contains(source.id))
                continue;
            seen.insert(source.id);
        }
        out.push_back(hit);
    }
    return out;
}

QDateTime shownDate(const Meeting& meeting) { return meeting.startDate().value_or(meeting.createdAt()); }

std::vector<PersonEntry> merged(const std::vector<PersonEntry>& entries)
{
    std::vector<PersonEntry> out;
    std::map<QString, size_t> kept;
    for (const PersonEntry& entry : entries) {
        const QString key = entry.name.contains(QLatin1Char(' ')) ? entry.name.toLower() : entry.email;
        const auto found = kept.find(key);
        if (found == kept.end()) {
            kept.emplace(key, out.size());
            out.push_back(entry);
            continue;
        }
        PersonEntry& into = out[found->second];
        QSet<QString> keys;
        for (Meeting* m : into.meetings)
            keys.insert(m->key());
        for (Meeting* m : entry.meetings) {
            if (keys.contains(m->key()))
                continue;
            keys.insert(m->key());
            into.meetings.push_back(m);
        }
        std::stable_sort(into.meetings.begin(), into.meetings.end(),
                         [](Meeting* a, Meeting* b) { return shownDate(*a) > shownDate(*b); });
    }
    return out;
}

std::vector<ResultGroup> folded(const std::vector<ResultGroup>& groups, const QSet<QString>& open)
{
    std::vector<ResultGroup> out;
    for (ResultGroup group : groups) {
        if (!open.contains(group.id) && group.items.size() >= 6) {
            group.more = int(group.items.size()) - 5;
            group.items.resize(5);
        }
        out.push_back(std::move(group));
    }
    return out;
}

std::vector<ResultGroup> grouped(const std::vector<SearchHit>& hits)
{
    std::vector<ResultGroup> out;
    std::map<QString, size_t> at;
    for (const SearchHit& hit : hits) {
        const GroupName name = groupOf(hit.source(), hit.visual());
        auto found = at.find(name.id);
        if (found == at.end()) {
            found = at.emplace(name.id, out.size()).first;
            out.push_back({name.id, name.title, {}, 0});
        }
        out[found->second].items.push_back(Item::ofHit(hit));
    }
    return out;
}

QString counted(qsizetype count, const QString& one, const QString& many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

QString together(const PersonEntry& entry)
{
    QString line = counted(qsizetype(entry.meetings.size()), QStringLiteral("meeting"), QStringLiteral("meetings"));
    if (!entry.meetings.empty() && entry.meetings.front())
        line += QStringLiteral(" \u00B7 last ") + DateFormat::format(shownDate(*entry.meetings.front()), QStringLiteral("d MMM"));
    return line;
}

} // namespace SearchPanel
