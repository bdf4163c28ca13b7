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
// The sources of `meeting` whose notes and talking points are `notes` and `script` (read by the caller, so a
// pass over the whole library need not keep every meeting's long texts in memory).
std::vector<SearchSource> sourcesWith(const MeetingStore& store, const Meeting& meeting, const QString& notes,
                                      const QString& script)
{
    std::vector<SearchSource> list;
    const QDateTime date = meeting.startDate().value_or(meeting.createdAt());
    QStringList entries;
    for (const Person* person : meeting.people())
        entries << person->displayName() + QLatin1Char(' ') + person->email();
    const QString people = entries.join(QStringLiteral(", "));
    const QString key = meeting.key();
    const QString media = store.mediaDirectory() + QLatin1Char('/');
    const auto add = [&](const QString& suffix, SearchKind kind, const QString& title, const QString& text,
                         std::optional<QUrl> url, std::optional<QUuid> resourceID, const QString& destination) {
        list.emplace_back(key + QLatin1Char(':') + suffix, key, meeting.title(), date, people, kind, title, text,
                          std::move(url), std::move(resourceID), destination);
    };

    const QString overview = meeting.title() + QLatin1Char('\n') + people + QLatin1Char('\n')
                             + DateFormat::longDateShortTime(date);
    add(QStringLiteral("meeting"), SearchKind::meeting, meeting.title(), overview, std::nullopt, std::nullopt,
        QStringLiteral("overview"));
    if (!notes.isEmpty())
        add(QStringLiteral("notes"), SearchKind::note, QStringLiteral("Notes"), notes, std::nullopt,
            std::nullopt, QStringLiteral("notes"));
    if (!script.isEmpty())
        add(QStringLiteral("script"), SearchKind::note, QStringLiteral("Talking points"), script,
            std::nullopt, std::nullopt, QStringLiteral("teleprompter"));
    if (meeting.summaryJSON()) {
        const QString text = summaryText(*meeting.summaryJSON());
        if (!text.isEmpty())
            add(QStringLiteral("summary"), SearchKind::note, QStringLiteral("Summary"), text, std::nullopt,
                std::nullopt, QStringLiteral("summary"));
    }
    if (meeting.transcriptFilename())
        add(QStringLiteral("transcript"), SearchKind::transcript, QStringLiteral("Transcript"), QString(),
            QUrl::fromLocalFile(media + *meeting.transcriptFilename()), std::nullopt, QStringLiteral("recording"));
    if (meeting.videoFilename())
        add(QStringLiteral("video"), SearchKind::video, QStringLiteral("Recording"), QString(),
            QUrl::fromLocalFile(media + *meeting.videoFilename()), std::nullopt, QStringLiteral("recording"));
    else if (meeting.audioFilename())
        add(QStringLiteral("audio"), SearchKind::meeting, QStringLiteral("Audio recording"), meeting.title(),
            std::nullopt, std::nullopt, QStringLiteral("recording"));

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
        add(resource->idText(), searchKind, resource->name(), link ? resource->location() : QString(),
            link ? std::nullopt : store.fileURL(resource), resource->id(), QStringLiteral("files"));
    }
    return list;
}
} // namespace

std::vector<SearchSource> sources(const MeetingStore& store, const Meeting& meeting)
{
    return sourcesWith(store, meeting, meeting.notes(), meeting.script());
}

std::vector<SearchSource> searchSources(MeetingStore& store, const std::optional<QString>& excluding)
{
    if (!store.opened())
        throw EmbeddingGemma2Error::invalidAsset(
            QStringLiteral("The meeting library could not be opened. Reopen Mivo and try again."));
    std::vector<SearchSource> list;
    const std::vector<MeetingStore::MeetingTexts> meetings = store.allMeetingsWithNotes();
    store.readRelationsOfHeldMeetings(); // two queries, not two a meeting
    for (const MeetingStore::MeetingTexts& read : meetings) {
        const Meeting* meeting = read.meeting;
        if (meeting->isDeleted())
            continue;
        if (excluding && *excluding == meeting->key())
            continue;
        std::vector<SearchSource> own = sourcesWith(store, *meeting, read.notes, read.script);
        std::move(own.begin(), own.end(), std::back_inserter(list));
    }
    return list;
}

} // namespace LibrarySources
