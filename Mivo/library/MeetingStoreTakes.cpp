// Takes (further recordings of a meeting, each a row of its own) and the copying of a meeting's files, links
// and pins onto another meeting, with the file marks of its script and notes pointed at the copies.
#include "library/MeetingStore.h"

#include "base/LogCategories.h"
#include "base/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>

QString MeetingStore::baseKey(const QString& key)
{
    const qsizetype at = key.indexOf(QLatin1String("#take"));
    return at < 0 ? key : key.left(at);
}

QString MeetingStore::baseTitle(const QString& title)
{
    const qsizetype at = title.indexOf(takeTitleMark);
    return at < 0 ? title : title.left(at);
}

QString MeetingStore::newTakeKey(const QString& base)
{
    return base + QStringLiteral("#take-") + uuidText(QUuid::createUuid()).left(8);
}

Meeting* MeetingStore::newTake(Meeting* meeting)
{
    if (!meeting)
        return nullptr;
    const QString base = baseKey(meeting->key());
    const int64_t number = static_cast<int64_t>(takesOf(base).size()) + 2;
    const MeetingSource source = parseMeetingSource(meeting->source()).value_or(MeetingSource::panel);

    auto take = std::make_unique<Meeting>(newTakeKey(base), meeting->url(),
                                          baseTitle(meeting->title()) + takeTitleMark + QString::number(number), source);
    take->m_startDate = meeting->startDate();
    take->m_endDate = meeting->endDate();
    take->ownTexts().script = meeting->script();
    take->ownTexts().spansJSON = meeting->spansJSON();
    take->ownTexts().notes = meeting->notes();
    take->ownTexts().notesSpansJSON = meeting->notesSpansJSON();
    take->ownTexts().preparationPrompt = meeting->preparationPrompt();
    take->m_calendarEventID = meeting->calendarEventID().value_or(meeting->key());
    Meeting* stored = insert(std::move(take));
    if (!stored) {
        qCWarning(lcStore).noquote() << QStringLiteral("could not make a take of ") + meeting->key();
        return nullptr;
    }
    // The same people, not copies: the relation is shared.
    for (Person* person : meeting->people())
        addPerson(stored, person);
    cloneResources(meeting, stored);
    save();
    return stored;
}

MeetingStore::ResourceIDMap MeetingStore::cloneResourceRows(Meeting* from, Meeting* to)
{
    ResourceIDMap map;
    std::vector<Resource*> copyList;
    const std::vector<Resource*> existing = to->resources();
    for (Resource* r : sortedByOrder(from->resources())) {
        const Resource* samePin = nullptr;
        if (r->pinID()) {
            auto it = std::find_if(existing.begin(), existing.end(),
                                   [&](const Resource* e) { return e->pinID() == r->pinID(); });
            samePin = it == existing.end() ? nullptr : *it;
        }
        if (samePin)
            map[r->idText()] = samePin->idText();
        else
            copyList.push_back(r);
    }
    for (const auto& [oldID, newID] : copyResources(copyList, to))
        map[oldID] = newID;
    return map;
}

void MeetingStore::cloneResources(Meeting* from, Meeting* to)
{
    if (!from || !to)
        return;
    const ResourceIDMap map = cloneResourceRows(from, to);
    writeRemappedSpans(to, from->spans(), from->notesSpans(), map);
}

void MeetingStore::writeRemappedSpans(Meeting* meeting, const std::vector<ScriptSpan>& spans,
                                      const std::vector<ScriptSpan>& notesSpans, const ResourceIDMap& map)
{
    if (auto text = Meeting::encodeSpans(remapAttachments(spans, map)))
        meeting->setSpansJSON(*text);
    if (auto text = Meeting::encodeSpans(remapAttachments(notesSpans, map)))
        meeting->setNotesSpansJSON(*text);
}

MeetingStore::ResourceIDMap MeetingStore::copyResources(const std::vector<Resource*>& resources, Meeting* to)
{
    ResourceIDMap map;
    if (!to)
        return map;
    for (Resource* r : resources) {
        QString location = r->location();
        if (Resource::parseKind(r->kindRaw()) != Resource::Kind::link && !r->pinID()) {
            // An own file: a copy of its own in Media, named after the display name's extension.
            const std::optional<QUrl> source = fileURL(r);
            if (!source)
                continue;
            const QString name = uuidText(QUuid::createUuid()) + QLatin1Char('.') + QFileInfo(r->name()).suffix();
            QFile file(source->toLocalFile());
            if (!file.copy(m_mediaDirectory + QLatin1Char('/') + name)) {
                qCWarning(lcStore).noquote() << QStringLiteral("could not copy resource ") + r->name() + QStringLiteral(" into take — ") +
                                                file.errorString();
                continue;
            }
            PrivateFiles::narrow(m_mediaDirectory + QLatin1Char('/') + name);
            location = name;
        }
        auto copy = std::make_unique<Resource>(Resource::parseKind(r->kindRaw()).value_or(Resource::Kind::document),
                                               r->name(), location, r->byteCount());
        copy->m_order = r->order();
        copy->m_pinID = r->pinID();
        Resource* stored = insert(std::move(copy));
        if (!stored) {
            // No row names the copy: it would only wait for the media sweep.
            if (location != r->location())
                QFile::remove(m_mediaDirectory + QLatin1Char('/') + location);
            continue;
        }
        stored->setMeeting(to);
        map[r->idText()] = stored->idText();
    }
    return map;
}

std::vector<ScriptSpan> MeetingStore::remapAttachments(const std::vector<ScriptSpan>& spans, const ResourceIDMap& map)
{
    std::vector<ScriptSpan> out;
    out.reserve(spans.size());
    for (const ScriptSpan& span : spans) {
        std::vector<ScriptSpan::Attachment> attachments = span.attachments();
        if (attachments.empty()) {
            out.push_back(span);
            continue;
        }
        for (ScriptSpan::Attachment& a : attachments) {
            if (a.kind != ScriptSpan::Kind::file)
                continue;
            if (auto it = map.find(a.target); it != map.end())
                a.target = it->second;
        }
        out.push_back(ScriptSpan::make(span.start, span.length, attachments));
    }
    return out;
}

std::vector<Resource*> MeetingStore::sortedByOrder(std::vector<Resource*> resources)
{
    std::stable_sort(resources.begin(), resources.end(),
                     [](const Resource* a, const Resource* b) { return a->order() < b->order(); });
    return resources;
}
