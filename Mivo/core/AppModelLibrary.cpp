// The application model: the library maintenance at launch, the recordings list and the summary queue's wiring.
#include "core/AppModel.h"

#include "base/InTurns.h"
#include "base/LaunchClock.h"
#include "base/LogCategories.h"

#include <QPointer>
#include <utility>

void AppModel::runLibraryMaintenance()
{
    // The recordings first, read as the library was left, so the first frame does not wait for the tidying;
    // what the tidying changes (a merged twin, a take's duration) is read again after it. While the launch holds
    // the tidying, only the newest: before the first frame no view shows more than Home's five recent rows (the
    // quick panel three, and whether there are more), and the tidying's own reading brings the whole list, so
    // the first frame does not wait for a library of thousands.
    constexpr int firstFrameRows = 8;
    if (m_tidyingHeld) {
        trace(QStringLiteral("model.reloadRecordings"));
        m_recordings->reload(store(), m_statusLine->hiddenMeetingKeys(), firstFrameRows);
        m_tidyingPending = true;
        return;
    }
    reloadRecordings();
    tidyLibrary();
}

void AppModel::releaseLibraryTidying(std::function<void()> then)
{
    m_tidyingHeld = false;
    if (std::exchange(m_tidyingPending, false))
        tidyLibrary(std::move(then));
    else if (then)
        InTurns::run(this, {[] {}, std::move(then)});
}

void AppModel::tidyLibrary(std::function<void()> then)
{
    auto steps = store().launchMaintenance(*m_notifier, this, [this](int) { reloadRecordings(); });
    const auto readList = [this] { reloadRecordings(); LaunchClock::mark(QStringLiteral("recordings read")); };
    if (!then) {
        for (const std::function<void()>& step : steps)
            step();
        return readList();
    }
    // The records a piece a turn, the whole list, then the work after it, each a turn; the index stays held meanwhile.
    steps.push_back([this, readList, then = std::move(then)] {
        const auto last = [this, readList, then] { InTurns::run(this, m_searchUpkeep->keepingHeld({readList, then})); };
        connect(m_recordings, &RecordingsList::recordsMade, this, last, Qt::SingleShotConnection);
        m_recordings->makeRecordsInTurns(store());
    });
    InTurns::run(this, m_searchUpkeep->keepingHeld(std::move(steps)));
}

void AppModel::reloadRecordings()
{
    trace(QStringLiteral("model.reloadRecordings"));
    m_recordings->reload(store(), m_statusLine->hiddenMeetingKeys());
}

void AppModel::attachSummaries()
{
    SummaryServicing& queue = summaries();
    connect(&queue, &SummaryServicing::noticeReported, this,
            [this](const QString& symbol, const QString& text, double seconds, const std::optional<QString>& openKey) {
                // The summary's notices are in the island's link colour; one naming a meeting opens its summary.
                std::optional<IslandNotice::Action> open;
                if (openKey)
                    open = IslandNotice::Action{QStringLiteral("Open"), [self = QPointer<AppModel>(this), key = *openKey] {
                        Meeting* meeting = self ? self->store().fetch(key) : nullptr;
                        if (meeting && !meeting->isDeleted())
                            self->navigation().openMeeting(meeting, WorkspaceTab::Summary);
                    }};
                island().showNotice(symbol, text, IslandState::tint("island.link"), std::move(open), seconds);
            });
    connect(&queue, &SummaryServicing::summarySaved, this, &AppModel::reloadRecordings);
    connect(&queue, &SummaryServicing::meetingRenamed, this, [this] {
        reloadRecordings();
        m_searchUpkeep->refresh(false);
    });
    connect(&queue, &SummaryServicing::searchRefreshWanted, this, [this] { m_searchUpkeep->refresh(true); });
    queue.attach({.defaults = &defaults(), .library = &store(), .search = &search(), .status = m_statusLine,
                  .notifier = m_notifier.get(), .account = m_googleAccount.get(), .capture = &capture(), .calls = &calls(),
                  .brief = [this](Meeting* meeting) -> std::optional<SummaryServicing::Inputs::BriefLines> {
                      const std::optional<MeetingBrief> brief = m_workspace ? m_workspace->brief(meeting) : std::nullopt;
                      if (!brief || brief->isEmpty())
                          return std::nullopt;
                      SummaryServicing::Inputs::BriefLines lines{brief->headline(), {}};
                      for (const MeetingBrief::Pending& item : brief->pending)
                          lines.pending << item.task;
                      return lines;
                  },
                  .addToTeleprompter = [this](const QString& text, Meeting* meeting) { return m_prompter->commands().addToTeleprompter(text, meeting); }});
}
