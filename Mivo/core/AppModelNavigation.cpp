// The application model: the search sheet, and the revision and pulse counters.
#include "core/AppModel.h"

#include "search/MeetingSearch.h"

void AppModel::raiseTranscriptRevision()
{
    ++m_transcriptRevision;
    emit transcriptRevisionChanged();
}

void AppModel::raiseSuccessPulse()
{
    ++m_successPulse;
    emit successPulseChanged();
}

std::vector<AppSection> AppModel::visibleSections() const { return AppSections::visible(m_options.ownerBuild); }

void AppModel::openSearch(const QString& kind, bool people)
{
    if (!settings().hasCompletedOnboarding || isReplayingOnboarding())
        return;
    windows().showMain();
    m_navigation->setCurrentMeeting(nullptr);
    m_navigation->setSection(AppSection::Home);
    search().kind = kind;
    search().peopleMode = people;
    search().scopeKey.reset();
    search().scopeTitle.reset();
    // The controller the panel reads; the query typed earlier stays.
    if (MeetingSearch* engine = search().engine()) {
        engine->setKind(SearchKinds::fromRawValue(kind).value_or(SearchKind::all));
        engine->setPeopleMode(people);
        engine->setScopeKey(std::nullopt);
        engine->setScopeTitle(std::nullopt);
    }
    m_navigation->setSearchOpen(true);
}

void AppModel::openSearch(Meeting* meeting)
{
    if (!meeting || !settings().hasCompletedOnboarding || isReplayingOnboarding())
        return;
    windows().showMain();
    search().query.clear();
    search().kind = QStringLiteral("all");
    search().peopleMode = false;
    search().scopeKey = meeting->key();
    search().scopeTitle = meeting->title();
    if (MeetingSearch* engine = search().engine()) {
        engine->setQuery(QString());
        engine->setKind(SearchKind::all);
        engine->setPeopleMode(false);
        engine->setScopeKey(meeting->key());
        engine->setScopeTitle(meeting->title());
    }
    m_navigation->setSearchOpen(true);
    if (!search().ready() && !search().busy())
        refreshSearch(false);
}

void AppModel::refreshSearch(bool download)
{
    std::optional<QString> active;
    if (Meeting* recording = capture().session().recordingMeeting())
        active = recording->key();
    search().refresh(active, duringCall(), download);
}
