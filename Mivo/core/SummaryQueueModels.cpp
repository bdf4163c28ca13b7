// The summary queue's model setup: the one ModelSetup of the application, over the model's capture, calls,
// notifications, status line and search.
#include "core/AppModel.h"
#include "core/SummaryQueue.h"
#include "library/MeetingStore.h"
#include "platform/Clipboard.h"

#include <QPointer>

void SummaryQueue::attachModelSetup(AppModel& model)
{
    QPointer<AppModel> app(&model);
    QPointer<SummaryQueue> self(this);
    ModelSetup::Hooks h;
    h.previewMode = MeetingStore::previewMode;
    h.defaults = &defaults();
    h.summaries = m_service.get();
    h.captureBusy = [app] { return app && app->capture().state().isBusy(); };
    h.callDetected = [app] { return app && app->calls().current().has_value(); };
    h.notify = [app](const QString& title, const QString& body) {
        if (app)
            app->notifier().post(title, body, std::nullopt, Notifier::Destination::overview, true);
    };
    const auto setStatus = [app](const StatusMessage& message) {
        if (app)
            app->setStatus(message);
    };
    h.setStatus = setStatus;
    h.resumePendingSummaries = [self] {
        if (self)
            self->resumePendingSummaries();
    };
    h.searchBusy = [app] { return app && app->search().busy(); };
    h.searchInstalled = [app] { return app && app->search().modelInstalled(); };
    h.searchDownloading = [app] { return app && app->search().downloadingModel(); };
    h.searchFraction = [app] { return app ? app->search().modelFraction() : std::nullopt; };
    h.pauseSearch = [app](bool evenDownload) {
        if (app)
            app->search().pause(evenDownload);
    };
    h.refreshSearchWithDownload = [app] {
        if (app)
            app->refreshSearch(true);
    };
    m_models = std::make_unique<ModelSetup>(std::move(h));

    MeetingPreparation::Hooks p;
    SummaryService* service = m_service.get();
    p.prompt = [service](PreparationInput input) { return service->preparationPrompt(std::move(input)); };
    p.account = [app] { return app ? app->account() : std::nullopt; };
    p.fetch = [app](const QString& key) { return app ? app->store().fetch(key) : nullptr; };
    p.save = [app] {
        if (app)
            app->store().save();
    };
    p.setStatus = setStatus;
    m_clipboard = Clipboard::system(nullptr);
    p.clipboard = m_clipboard.get();
    m_preparation = std::make_unique<MeetingPreparation>(std::move(p));
}

void SummaryQueue::continueModelSetup()
{
    if (m_models)
        m_models->continueModelSetup();
}

void SummaryQueue::pauseModelDownloads()
{
    if (m_models)
        m_models->pauseModelDownloads();
}
