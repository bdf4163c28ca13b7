// Twin merging: rows that are not takes, point at the same call link and start in the same minute are folded
// into the row with the most of the user's own content; a second recording becomes a take of it.
#include "library/MeetingStore.h"

#include "base/LogCategories.h"
#include "library/SqlRow.h"

#include <algorithm>
#include <map>

// The candidate test of isMergeCandidate in SQL.
#define TWIN_CANDIDATE "instr(key, '#take') = 0 AND url <> '' AND startDate IS NOT NULL"

namespace {

bool isMergeCandidate(const Meeting* m) { return !m->isTake() && !m->url().isEmpty() && m->startDate().has_value(); }

bool isRecordedForMerging(const Meeting* m)
{
    return m->hasRecording() || m->transcriptFilename() || m->hasSummary();
}

int64_t weight(const Meeting* m)
{
    int64_t w = 0;
    if (m->hasScript())
        w += 8;
    if (!m->notes().isEmpty())
        w += 4;
    for (const Resource* r : m->resources())
        if (!r->pinID())
            ++w;
    if (m->hasRecording())
        w += 1;
    return w;
}

// The number a take title ends with (" · take N"), or 0.
int64_t takeNumberOf(const QString& title)
{
    const qsizetype at = title.lastIndexOf(MeetingStore::takeTitleMark);
    if (at < 0)
        return 0;
    bool ok = false;
    const int64_t n = title.mid(at + MeetingStore::takeTitleMark.size()).toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace

QString MeetingStore::twinGroupKey(const Meeting* meeting)
{
    const QString code = meetCode(meeting->url()).value_or(meeting->url());
    const int64_t minute = meeting->startDate()->toSecsSinceEpoch() / 60;
    return code + QLatin1Char('@') + QString::number(minute);
}

void MeetingStore::mergeTwins()
{
    if (!maintenanceMayRun())
        return;
    // One query finds every candidate that shares its start minute with another; the call code (a pattern
    // SQL cannot match) then splits those few rows into groups. The minute filter only narrows: the group key
    // decides. A fetch that stopped early merges nothing, as a partial group could fold the wrong rows.
    const int64_t failures = m_failedFetches;
    // The rows are picked by their keys inside, where the index meeting_twin serves both conditions: asked with
    // the order outside, SQLite would walk every meeting in its creation order to test them.
    const std::vector<Meeting*> sharingMinute = meetingsOf(
        "SELECT " MEETING_COLUMNS " FROM meeting WHERE pk IN (SELECT pk FROM meeting WHERE " TWIN_CANDIDATE
        " AND startDate/60000 IN (SELECT startDate/60000 FROM meeting WHERE " TWIN_CANDIDATE
        " GROUP BY 1 HAVING count(*) > 1)) ORDER BY createdAt DESC");
    if (m_failedFetches != failures)
        return;
    // Groups keep the fetched order of their rows; std::map only orders the groups, which are independent.
    std::map<QString, std::vector<Meeting*>> groups;
    for (Meeting* m : sharingMinute)
        if (isMergeCandidate(m))
            groups[twinGroupKey(m)].push_back(m);

    int64_t merged = 0;
    for (auto& [key, group] : groups) {
        if (group.size() < 2)
            continue;
        std::vector<std::pair<int64_t, Meeting*>> weighed;
        for (Meeting* m : group)
            weighed.emplace_back(weight(m), m);
        std::stable_sort(weighed.begin(), weighed.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first)
                return a.first > b.first;
            return a.second->createdAt() < b.second->createdAt();
        });
        Meeting* survivor = weighed.front().second;
        if (m_failedFetches != failures)
            break; // the resources or people of a twin could not be read whole
        for (size_t i = 1; i < weighed.size(); ++i) {
            merge(weighed[i].second, survivor);
            ++merged;
        }
    }
    if (merged > 0) {
        save();
        qCInfo(lcStore).noquote() << QStringLiteral("merged %1 duplicate meeting record(s)").arg(merged);
    }
}

void MeetingStore::merge(Meeting* source, Meeting* target)
{
    if (!target->hasScript() && source->hasScript()) {
        target->setScript(source->script());
        target->setSpansJSON(source->spansJSON());
    }
    if (target->notes().isEmpty() && !source->notes().isEmpty()) {
        // The notes' marks travel with their text, as the script's do.
        target->setNotes(source->notes());
        target->setNotesSpansJSON(source->notesSpansJSON());
    }
    if (!target->calendarEventID())
        target->setCalendarEventID(source->calendarEventID());

    for (Resource* r : sortedByOrder(source->resources())) {
        if (r->pinID())
            continue;
        r->setOrder(nextOrder(target));
        r->setMeeting(target);
    }

    const std::vector<Person*> targetPeople = target->people();
    for (Person* p : source->people()) {
        const bool known = std::any_of(targetPeople.begin(), targetPeople.end(),
                                       [&](const Person* t) { return t->email() == p->email(); });
        if (!known)
            addPerson(target, p);
    }

    const QString familyLink = target->calendarEventID().value_or(target->key());
    const int64_t failures = m_failedFetches;
    std::vector<Meeting*> sourceTakes = takesOf(source->key());
    if (m_failedFetches != failures)
        sourceTakes.clear(); // a partial list would split the family: its takes keep their old keys
    for (Meeting* take : sourceTakes) {
        take->setKey(target->key() + take->key().mid(source->key().size()));
        take->setCalendarEventID(familyLink);
    }

    const bool sourceRecorded = isRecordedForMerging(source);
    const bool targetRecorded = isRecordedForMerging(target);
    if (sourceRecorded && targetRecorded) {
        keepAsTake(source, target);
        return;
    }
    if (sourceRecorded) {
        // The whole recording moves: its files, transcript, summary and what speaker naming and the user
        // added to it.
        target->setVideoFilename(source->videoFilename());
        target->setAudioFilename(source->audioFilename());
        target->setTranscriptFilename(source->transcriptFilename());
        target->setTranscriptLanguage(source->transcriptLanguage());
        target->setSummaryJSON(source->summaryJSON());
        target->setDurationSeconds(source->durationSeconds());
        target->setVoicesJSON(source->voicesJSON());
        target->setSpeakingJSON(source->speakingJSON());
        target->setResolvedTasksJSON(source->resolvedTasksJSON());
        target->setVideoDeletedAt(source->videoDeletedAt());
        source->setVideoFilename(std::nullopt);
        source->setAudioFilename(std::nullopt);
        source->setTranscriptFilename(std::nullopt);
    }
    qCInfo(lcStore).noquote() << QStringLiteral("merged ") + source->key() + QStringLiteral(" into ") + target->key();
    erase(source);
}

void MeetingStore::keepAsTake(Meeting* source, Meeting* target)
{
    // The take is numbered after the family's takes and never repeats a number a title already carries.
    const std::vector<Meeting*> family = takesOf(target->key());
    int64_t number = static_cast<int64_t>(family.size()) + 2;
    const auto taken = [&](int64_t n) {
        return std::any_of(family.begin(), family.end(), [&](const Meeting* m) { return takeNumberOf(m->title()) == n; });
    };
    while (taken(number))
        ++number;

    // The row keeps its own script and notes with their marks; it takes the survivor's only where it has none.
    const bool ownScript = source->hasScript();
    const bool ownNotes = !source->notes().isEmpty();
    const std::vector<ScriptSpan> ownSpans = source->spans();
    const std::vector<ScriptSpan> ownNotesSpans = source->notesSpans();

    source->setKey(newTakeKey(target->key()));
    source->setTitle(target->title() + takeTitleMark + QString::number(number));
    source->setCalendarEventID(target->calendarEventID().value_or(target->key()));
    if (!ownScript)
        source->setScript(target->script());
    if (!ownNotes)
        source->setNotes(target->notes());

    // Copies of every file of the survivor, the ones just moved from this row among them: the map then
    // points this row's own marks at copies it owns.
    const ResourceIDMap map = cloneResourceRows(target, source);
    writeRemappedSpans(source, ownScript ? ownSpans : target->spans(), ownNotes ? ownNotesSpans : target->notesSpans(),
                       map);
    qCInfo(lcStore).noquote() << source->title() + QStringLiteral(" kept as a take");
}
