// The application model: the library maintenance at launch, the recordings list and the summary queue's wiring.
#include "core/AppModel.h"

#include "base/LogCategories.h"
#include "ui/ThemeColor.h"
#include "ui/ThemeTokens.h"

#include <QLocale>
#include <QPointer>

void AppModel::runLibraryMaintenance()
{
    LibraryServicing& library = store();
    library.repairTakes();
    library.mergeTwins();
    library.repairQuickMeets();
    reloadRecordings();
    const int purged = library.purgePreviewFixtures();
    if (purged > 0)
        qCInfo(lcStore).noquote() << QStringLiteral("removed ") + QString::number(purged) + QStringLiteral(" preview fixture row(s)");
    if (!library.opened())
        m_notifier->post(QStringLiteral("Mivo couldn't open its library"),
                         QStringLiteral("Nothing was changed or deleted. Quit Mivo and open it again; if this keeps "
                                        "happening, tell support."),
                         std::nullopt, Notifier::Destination::summary, true);
    library.binAllHeld();
    const auto [files, bytes] = library.sweepOrphanedMedia();
    if (files > 0)
        qCInfo(lcMedia).noquote() << QStringLiteral("removed ") + QString::number(files) + QStringLiteral(" orphaned file(s), ") +
                                     QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

void AppModel::reloadRecordings()
{
    trace(QStringLiteral("model.reloadRecordings"));
    m_recordings->reload(store(), hiddenMeetingKeys());
}

void AppModel::attachSummaries()
{
    SummaryServicing& queue = summaries();
    connect(&queue, &SummaryServicing::statusReported, this, &AppModel::setStatus);
    connect(&queue, &SummaryServicing::notificationReported, m_notifier.get(), &Notifier::post);
    connect(&queue, &SummaryServicing::noticeReported, this,
            [this](const QString& symbol, const QString& text, double seconds, const std::optional<QString>& openKey) {
                // The summary's notices are in the island's link colour.
                if (!openKey) {
                    island().showNotice(symbol, text, IslandState::tint("island.link"), std::nullopt, seconds);
                    return;
                }
                QPointer<AppModel> self(this);
                const QColor link = ThemeColor::resolve(*ThemeTokens::find(QStringLiteral("island.link")), ThemeColor::Appearance::Dark);
                island().showNotice(symbol, text, link, QStringLiteral("Open"), [self, key = *openKey] {
                    Meeting* meeting = self ? self->store().fetch(key) : nullptr;
                    if (meeting && !meeting->isDeleted())
                        self->navigation().openMeeting(meeting, WorkspaceTab::Summary);
                }, seconds);
            });
    connect(&queue, &SummaryServicing::summarySaved, this, [this] {
        store().save();
        reloadRecordings();
    });
    connect(&queue, &SummaryServicing::meetingRenamed, this, [this] {
        store().save();
        reloadRecordings();
        refreshSearch(false);
    });
    connect(&queue, &SummaryServicing::searchRefreshWanted, this, [this] { refreshSearch(true); });
    SummaryServicing::Inputs inputs;
    inputs.defaults = &defaults();
    inputs.library = &store();
    inputs.search = &search();
    inputs.account = [this] { return m_googleAccount->account(); };
    inputs.captureBusy = [this] { return capture().state().isBusy(); };
    inputs.callDetected = [this] { return calls().current().has_value(); };
    inputs.dropSpeechModel = [this] { return capture().dropSpeechModel(); };
    inputs.brief = [this](Meeting* meeting) -> std::optional<SummaryServicing::Inputs::BriefLines> {
        const std::optional<MeetingBrief> brief = m_workspace ? m_workspace->brief(meeting) : std::nullopt;
        if (!brief || brief->isEmpty())
            return std::nullopt;
        SummaryServicing::Inputs::BriefLines lines{brief->headline(), {}};
        for (const MeetingBrief::Pending& item : brief->pending)
            lines.pending << item.task;
        return lines;
    };
    inputs.addToTeleprompter = [this](const QString& text, Meeting* meeting) {
        return m_prompter->commands().addToTeleprompter(text, meeting);
    };
    queue.attach(std::move(inputs));
}
