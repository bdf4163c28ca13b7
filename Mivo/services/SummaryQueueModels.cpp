// The summary queue's model setup: the one ModelSetup of the application, over the capture, calls and search the
// queue reads; its notifications, status lines and search refreshes are reported by the queue's signals.
#include "services/SummaryQueue.h"
#include "library/MeetingStore.h"
#include "platform/Clipboard.h"
#include "search/MeetingSearch.h"
#include "services/CallDetecting.h"
#include "services/GoogleAccountState.h"
#include "services/SearchServicing.h"

#include <QPointer>

// Needs `m_inputs` and `m_service` set beforehand, because the hooks take raw pointers out of
// both. `m_models` and `m_preparation` are declared after `m_service`, so they are destroyed
// before the service they point to.
void SummaryQueue::attachModelSetup()
{
    // Becomes null once the queue is gone as a QObject; a hook called after that does nothing or
    // answers false or none.
    QPointer<SummaryQueue> self(this);
    const Inputs& in = m_inputs;
    // The search hooks keep this pointer itself and do not go through `self`, so the search
    // service must outlive them. With no search they answer not busy, not installed, not
    // downloading and no fraction.
    SearchServicing* search = in.search;
    ModelSetup::Hooks h;
    h.previewMode = MeetingStore::previewMode;
    h.defaults = &defaults();
    h.summaries = m_service.get();
    h.captureBusy = [self] { return self && self->captureBusy(); };
    // Reads `m_inputs` at each call, so it follows the call detector's current state.
    h.callDetected = [self] { return self && self->m_inputs.calls && self->m_inputs.calls->current().has_value(); };
    h.notify = [self](const QString& title, const QString& body) {
        if (self)
            emit self->notificationReported(title, body, std::nullopt, Notifier::Destination::overview, true);
    };
    const auto setStatus = [self](const StatusMessage& message) {
        if (self)
            emit self->statusReported(message);
    };
    h.setStatus = setStatus;
    h.resumePendingSummaries = [self] {
        if (self)
            self->resumePendingSummaries();
    };
    h.searchBusy = [search] { return search && search->busy(); };
    h.searchInstalled = [search] { return search && search->modelInstalled(); };
    h.searchDownloading = [search] { return search && search->downloadingModel(); };
    h.searchFraction = [search] { return search ? search->modelFraction() : std::nullopt; };
    h.pauseSearch = [search](bool evenDownload) {
        if (search)
            search->pause(evenDownload);
    };
    h.refreshSearchWithDownload = [self] {
        if (self)
            emit self->searchRefreshWanted();
    };
    m_models = std::make_unique<ModelSetup>(std::move(h));
    // Known at once: the model rows the window builds as the setup is attached (before the launch's first frame)
    // are then the ones the launch's status refresh leaves, instead of being built twice.
    m_models->readSpeechAssets();
    // The engine is asked for once, here; one that appears later is not connected. With `m_models`
    // as receiver, the connection ends when the setup is destroyed.
    if (MeetingSearch* engine = search ? search->engine() : nullptr)
        connect(engine, &MeetingSearch::modelDownloadFailed, m_models.get(), &ModelSetup::searchDownloadFailed);

    MeetingPreparation::Hooks p;
    SummaryService* service = m_service.get();
    LibraryServicing* library = in.library;
    p.prompt = [service](PreparationInput input) { return service->preparationPrompt(std::move(input)); };
    p.account = [self]() -> std::optional<GoogleAccount> {
        return self && self->m_inputs.account ? self->m_inputs.account->account() : std::nullopt;
    };
    p.fetch = [library](const QString& key) { return library ? library->fetch(key) : nullptr; };
    p.save = [library] { return library && library->save(); };
    p.setStatus = setStatus;
    p.brief = [self](Meeting* meeting) -> std::optional<MeetingPreparation::Brief> {
        // Calling an empty `std::function` throws, so a missing `brief` input is answered as no
        // brief.
        if (!self || !self->m_inputs.brief)
            return std::nullopt;
        const auto lines = self->m_inputs.brief(meeting);
        if (!lines)
            return std::nullopt;
        return MeetingPreparation::Brief{lines->headline, lines->pending};
    };
    p.addToTeleprompter = in.addToTeleprompter;
    // The preparation gets only a raw pointer, so the queue owns the clipboard. It is created
    // first and, being declared before `m_preparation`, destroyed after it.
    m_clipboard = Clipboard::system(nullptr);
    p.clipboard = m_clipboard.get();
    m_preparation = std::make_unique<MeetingPreparation>(std::move(p));
}

// Does nothing until `attachModelSetup` has made `m_models`. TakeFollowUp calls this after each
// filed take.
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
