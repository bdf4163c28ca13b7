#include "search/LibrarySources.h"

#include "base/DateFormat.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "search/SearchError.h"
#include "summaries/MeetingSummary.h"

namespace LibrarySources {

QString summaryText(const QString& summaryJSON)
{
    const auto summary = MeetingSummary::decode(summaryJSON.toUtf8());
    if (!summary)
        return {};
    QStringList parts{summary->overview};
    parts << summary->keyPoints << summary->asks;
    for (const MeetingSummary::ActionItem& item : summary->actionItems)
        parts << item.owner + QStringLiteral(": ") + item.task;
    parts << summary->nextStep;
    parts.removeIf([](const QString& part) { return part.isEmpty(); });
    return parts.join(QLatin1Char('\n'));
}

namespace {
// The facts of `meeting`, whose notes, talking points and summary are `notes`, `script` and `summaryJSON` (read by
// the caller, so a pass over the whole library need not keep every meeting's long texts in memory). The store's
// thread.
MeetingFacts factsOf(const MeetingStore& store, const Meeting& meeting, const QString& notes, const QString& script,
                     const std::optional<QString>& summaryJSON)
{
    MeetingFacts facts;
    facts.key = meeting.key();
    facts.title = meeting.title();
    facts.date = meeting.startDate().value_or(meeting.createdAt());
    QStringList entries;
    for (const Person* person : meeting.people())
        entries << person->displayName() + QLatin1Char(' ') + person->email();
    facts.people = entries.join(QStringLiteral(", "));
    facts.notes = notes;
    facts.script = script;
    facts.summaryJSON = summaryJSON;
    const QString media = store.mediaDirectory() + QLatin1Char('/');
    if (meeting.transcriptFilename())
        facts.transcript = media + *meeting.transcriptFilename();
    if (meeting.videoFilename())
        facts.video = media + *meeting.videoFilename();
    facts.hasAudio = meeting.audioFilename().has_value();
    for (const Resource* resource : meeting.resources()) {
        if (resource->isDeleted())
            continue;
        const auto kind = resource->kind();
        SearchKind searchKind = SearchKind::document;
        if (kind == Resource::Kind::image)
            searchKind = SearchKind::image;
        else if (kind == Resource::Kind::video)
            searchKind = SearchKind::video;
        const bool link = kind == Resource::Kind::link;
        facts.files.push_back({resource->idText(), resource->id(), searchKind, resource->name(),
                               link ? resource->location() : QString(),
                               link ? std::nullopt : store.fileURL(resource)});
    }
    return facts;
}

// Appends the sources of one meeting to `list`, in their fixed order. Any thread.
void addSources(const MeetingFacts& meeting, std::vector<SearchSource>& list)
{
    const auto add = [&](const QString& suffix, SearchKind kind, const QString& title, const QString& text,
                         std::optional<QUrl> url, std::optional<QUuid> resourceID, const QString& destination) {
        list.emplace_back(meeting.key + QLatin1Char(':') + suffix, meeting.key, meeting.title, meeting.date,
                          meeting.people, kind, title, text, std::move(url), std::move(resourceID), destination);
    };

    const QString overview = meeting.title + QLatin1Char('\n') + meeting.people + QLatin1Char('\n')
                             + DateFormat::longDateShortTime(meeting.date);
    add(QStringLiteral("meeting"), SearchKind::meeting, meeting.title, overview, std::nullopt, std::nullopt,
        QStringLiteral("overview"));
    if (!meeting.notes.isEmpty())
        add(QStringLiteral("notes"), SearchKind::note, QStringLiteral("Notes"), meeting.notes, std::nullopt,
            std::nullopt, QStringLiteral("notes"));
    if (!meeting.script.isEmpty())
        add(QStringLiteral("script"), SearchKind::note, QStringLiteral("Talking points"), meeting.script,
            std::nullopt, std::nullopt, QStringLiteral("teleprompter"));
    if (meeting.summaryJSON) {
        const QString text = summaryText(*meeting.summaryJSON);
        if (!text.isEmpty())
            add(QStringLiteral("summary"), SearchKind::note, QStringLiteral("Summary"), text, std::nullopt,
                std::nullopt, QStringLiteral("summary"));
    }
    if (meeting.transcript)
        add(QStringLiteral("transcript"), SearchKind::transcript, QStringLiteral("Transcript"), QString(),
            QUrl::fromLocalFile(*meeting.transcript), std::nullopt, QStringLiteral("recording"));
    if (meeting.video)
        add(QStringLiteral("video"), SearchKind::video, QStringLiteral("Recording"), QString(),
            QUrl::fromLocalFile(*meeting.video), std::nullopt, QStringLiteral("recording"));
    else if (meeting.hasAudio)
        add(QStringLiteral("audio"), SearchKind::meeting, QStringLiteral("Audio recording"), meeting.title,
            std::nullopt, std::nullopt, QStringLiteral("recording"));

    for (const MeetingFacts::File& file : meeting.files)
        add(file.suffix, file.kind, file.name, file.text, file.url, file.id, QStringLiteral("files"));
}
} // namespace

std::vector<SearchSource> sources(const MeetingStore& store, const Meeting& meeting)
{
    std::vector<SearchSource> list;
    addSources(factsOf(store, meeting, meeting.notes(), meeting.script(), meeting.summaryJSON()), list);
    return list;
}

namespace {
[[noreturn]] void throwUnopened()
{
    throw EmbeddingGemma2Error::invalidAsset(
        QStringLiteral("The meeting library could not be opened. Reopen Mivo and try again."));
}

void throwUnlessOpened(const MeetingStore& store)
{
    if (!store.opened())
        throwUnopened();
}

// A fetch that stopped on a damaged page, an I/O error or a lock, or could not start at all, leaves the read short
// of the library: a meeting, a person or a file not read would look gone, and whoever indexes the read would drop
// its sources. So a read during which the store counted a failed fetch (its meetings, their people or their
// resources, also a meeting's own lists read again after its piece's lists failed) is no read of the library.
void throwUnlessWhole(const MeetingStore& store, int64_t failuresBefore)
{
    if (store.failedFetches() != failuresBefore)
        throwUnopened();
}

// The facts of the meetings read, less the deleted ones and the one excluded.
void addFacts(const MeetingStore& store, const std::vector<MeetingStore::MeetingTexts>& meetings,
              const std::optional<QString>& excluding, std::vector<MeetingFacts>& facts)
{
    for (const MeetingStore::MeetingTexts& read : meetings) {
        const Meeting* meeting = read.meeting;
        if (meeting->isDeleted())
            continue;
        if (excluding && *excluding == meeting->key())
            continue;
        facts.push_back(factsOf(store, *meeting, read.notes, read.script, read.summaryJSON));
    }
}
} // namespace

std::vector<MeetingFacts> readLibrary(MeetingStore& store, const std::optional<QString>& excluding)
{
    throwUnlessOpened(store);
    const int64_t failures = store.failedFetches();
    const std::vector<MeetingStore::MeetingTexts> meetings = store.allMeetingsWithNotes();
    store.readRelationsOfHeldMeetings(); // two queries, not two a meeting
    std::vector<MeetingFacts> facts;
    facts.reserve(meetings.size());
    addFacts(store, meetings, excluding, facts);
    throwUnlessWhole(store, failures);
    return facts;
}

LibraryRead::LibraryRead(std::optional<QString> excluding, int piece)
    : m_excluding(std::move(excluding)), m_piece(std::max(1, piece))
{
}

bool LibraryRead::next(MeetingStore& store)
{
    if (m_done)
        return false;
    throwUnlessOpened(store);
    const int64_t failures = store.failedFetches();
    const std::vector<MeetingStore::MeetingTexts> meetings = store.meetingsWithNotes(m_place, m_piece);
    addFacts(store, meetings, m_excluding, m_facts);
    // A piece cut short by a failed fetch is not the library's end.
    throwUnlessWhole(store, failures);
    m_done = int(meetings.size()) < m_piece;
    return !m_done;
}

std::vector<SearchSource> sourcesOf(const std::vector<MeetingFacts>& meetings, const SearchIndex::StopFlag& stop)
{
    std::vector<SearchSource> list;
    list.reserve(meetings.size() * 3);
    for (std::size_t i = 0; i < meetings.size(); ++i) {
        if (i % 256 == 0)
            throwIfStopped(stop);
        addSources(meetings[i], list);
    }
    throwIfStopped(stop);
    return list;
}

std::vector<SearchSource> searchSources(MeetingStore& store, const std::optional<QString>& excluding)
{
    return sourcesOf(readLibrary(store, excluding));
}

} // namespace LibrarySources
