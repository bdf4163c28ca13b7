// The application model: the island over the application's services, what only the model does for it (its
// window, the transcript choice, the recording, screenshot and play commands, the last file opened from it), and
// the call responder over it.
#include "core/AppModel.h"
#include "core/AppSearchHost.h"

IslandState::Inputs AppModel::islandInputs()
{
    return {.calls = &calls(),
            .capture = &capture(),
            .calendar = &calendar(),
            .library = &store(),
            .summaries = &summaries(),
            .settings = m_appSettings,
            .status = m_statusLine,
            .defaults = &defaults(),
            .previewMode = m_options.previewMode,
            .windowUp = [this] { return windows().islandVisible(); }};
}

void AppModel::attachIsland()
{
    m_island->attach(m_prompter, m_googleAccount.get(), m_searchHost);
    m_callResponder = std::make_unique<CallResponder>(CallResponder::Services{
        calls(), capture(), store(), calendar(), summaries(), appSettings(), permissions(), navigation(), *m_island});
    // The model's capture changes come after what a call's start or end sets; the island reads its controls and
    // its transcript again then, as it does on the services' own signals.
    connect(m_callResponder.get(), &CallResponder::captureChanged, this, &AppModel::captureChanged);
    connect(this, &AppModel::captureChanged, m_island, &IslandState::refreshTranscript);
    connect(this, &AppModel::captureChanged, m_island, &IslandState::refreshControls);
    connect(m_takeFollowUp.get(), &TakeFollowUp::speechModelSuggested, m_island, &IslandState::suggestSpeechModel);
    connect(m_island, &IslandState::showRequested, this, [this] { windows().showIsland(); });
    connect(m_island, &IslandState::hideRequested, this, [this] { windows().hideIsland(); });
    connect(m_island, &IslandState::transcriptChoiceWanted, this, [this] {
        if (m_navigation->currentMeeting())
            m_navigation->setCurrentMeeting(nullptr);
        if (m_navigation->section() != AppSection::Home)
            m_navigation->setSection(AppSection::Home);
        windows().showMain();
    });
    connect(m_island, &IslandState::recordToggleWanted, this, [this] { m_commands->toggleRecording(); });
    connect(m_island, &IslandState::screenshotWanted, this, [this] { m_commands->takeScreenshot(); });
    connect(m_island, &IslandState::playWanted, this, [this] { m_commands->togglePrompterRoll(); });
    connect(m_island, &IslandState::fileOpened, this, [this](const QString& path, const QString& name, const QString& key) {
        m_whiteboard->fileOpened(path, name, key);
    });
}
