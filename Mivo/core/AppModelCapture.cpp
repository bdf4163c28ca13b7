// The application model: the capture and call state the views read, and what the model makes of the capture's
// reports.
#include "core/AppModel.h"

#include "base/LogCategories.h"
#include "services/ModelSetup.h"
#include "services/SummaryQueue.h"
#include "platform/UserDefaults.h"
#include "ui/ThemeColor.h"
#include "ui/ThemeTokens.h"

bool AppModel::captureAvailable() const { return calls().current().has_value() || capture().state().isBusy(); }

void AppModel::setDetectedMeeting(Meeting* meeting)
{
    if (meeting == m_detectedMeeting)
        return;
    m_detectedMeeting = meeting;
    emit detectedMeetingChanged();
}

void AppModel::attachCapture()
{
    QPointer<AppModel> self(this);
    CaptureServicing::Inputs in;
    in.calls = &calls();
    in.permissions = &permissions();
    in.library = &store();
    in.notifier = m_notifier.get();
    in.speakingSpans = &m_speakers->watcher();
    in.defaults = &defaults();
    in.settings = [this]() -> const Settings& { return settings(); };
    in.account = [this] { return m_googleAccount->account(); };
    in.nextMeeting = [this] { return calendar().nextMeeting(); };
    in.detectedMeeting = [this] { return m_detectedMeeting; };
    in.islandMeeting = [this] { return m_island->meeting(); };
    in.islandArmedByCall = [this] { return m_island->armedByCall(); };
    in.tourCallOn = [this] { return m_island->tourCallOn(); };
    in.lastQuickLink = [this] { return m_googleAccount->lastMeetingURL(); };
    in.openMeeting = [this] { return m_navigation->currentMeeting(); };
    in.lastWorkspace = [this] { return m_navigation->lastMeetingKey().value_or(QString()); };
    CaptureServicing& c = capture();
    c.attach(std::move(in));

    connect(&c, &CaptureServicing::statusReported, this, [this](const StatusMessage& message) { setStatus(message); });
    // The island is dark whatever the appearance: its tints are the dark ones.
    connect(&c, &CaptureServicing::noticeReported, this,
            [this](const QString& symbol, const QString& text, double seconds, const QString& tint) {
                const auto pair = ThemeTokens::find(tint);
                if (!pair) {
                    m_island->showNotice(symbol, text, seconds);
                    return;
                }
                m_island->showNotice(symbol, text, ThemeColor::resolve(*pair, ThemeColor::Appearance::Dark), QString(), {}, seconds);
            });
    connect(&c, &CaptureServicing::recordingsChanged, this, &AppModel::reloadRecordings);
    // A take shows its meeting on the island; live notes open it on the notes.
    connect(&c, &CaptureServicing::takeStarted, this, [this](Meeting* meeting, bool notesOnly) {
        if (meeting && m_island->meeting() != meeting)
            m_island->arm(meeting, false);
        if (notesOnly) {
            m_island->setPanel(IslandState::Panel::notes);
            m_island->presentExpanded();
        }
    });
    connect(&c, &CaptureServicing::takeFiled, this, [self](const QString& key) {
        if (!self)
            return;
        self->raiseSuccessPulse();
        // The island of the ended call retires soon after its take is filed, unless the user keeps the script up.
        IslandState& island = *self->m_island;
        if (!self->calls().current() && island.showsFamilyOf(key))
            island.retireAfterSaving(key);
        self->summaries().continueModelSetup();
        self->suggestWhisperSoon();
        // Runs on by itself; the task object is not kept.
        self->speakersThenSummary(key);
        self->searchSourcesChanged();
    });
    // A take recorded without a speech model asks for it: the setup downloads it when allowed (never during a
    // call), and once it is ready the waiting takes are written down.
    if (ModelSetup* setup = summaries().modelSetup()) {
        connect(&c, &CaptureServicing::speechModelWanted, this, [setup] {
            if (!setup->isReady(OnDeviceModel::whisper) && !setup->requestedModels().count(OnDeviceModel::whisper))
                setup->download(OnDeviceModel::whisper);
        });
        connect(setup, &ModelSetup::modelsChanged, this, [self, setup] {
            if (self && setup->isReady(OnDeviceModel::whisper))
                self->capture().transcribeWaitingTakes();
        });
    }
    // A redone transcript is searched again and summarised again: at once when summaries are ready, else queued.
    connect(&c, &CaptureServicing::transcriptRedone, this, [self](const QString& key) {
        if (!self)
            return;
        self->refreshSearch(false);
        self->summaries().refreshAvailability([self, key] {
            if (!self)
                return;
            SummaryServicing& queue = self->summaries();
            Meeting* fresh = self->store().fetch(key);
            if (!fresh)
                return;
            if (queue.availability().kind == SummaryAvailability::Kind::ready)
                queue.summarize(fresh, true, false);
            else
                queue.queueSummary(key);
        });
    });
}

void AppModel::suggestWhisperSoon()
{
    ModelSetup* setup = summaries().modelSetup();
    const auto missing = [setup] { return !setup->isReady(OnDeviceModel::whisper) && !setup->isDownloading(OnDeviceModel::whisper); };
    if (!setup || !missing())
        return;
    QPointer<AppModel> self(this);
    QPointer<ModelSetup> models(setup);
    TimeSource::shared().schedule(3000, [self, models, missing] {
        if (!self || !models || self->capture().state().isBusy() || !missing())
            return;
        // Whisper is the only speech engine here: without its model no take is written down.
        const QColor violet = ThemeColor::resolve(ThemeColor::Pair::make(0x6D28D9, 0xC4B5FD), ThemeColor::Appearance::Dark);
        self->m_island->showNotice(QStringLiteral("waveform.badge.plus"), QStringLiteral("Clearer transcripts with Whisper"), violet,
                                   QStringLiteral("Get Whisper"), [models] {
                                       if (models)
                                           models->download(OnDeviceModel::whisper);
                                   },
                                   10.0);
    });
}
