// The application model: the island over the application's services, and what only the model does for it (its
// window, the transcript choice, the recording, screenshot and play commands, the last file opened from it).
#include "core/AppModel.h"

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
            .windowUp = [this] { return windows().islandVisible(); },
            .storedTranscript = [this](Meeting* meeting) { return searchHost()->transcript(meeting); },
            // The tour's pretend call: the lines it has revealed so far, on the sample meeting.
            .tourTranscript = [this] { return tourTranscript(); }};
}

void AppModel::attachIsland()
{
    m_island->attach(m_prompter, m_googleAccount.get());
    // The model's capture changes come after what a call's start or end sets; the island reads its controls and
    // its transcript again then, as it does on the services' own signals.
    connect(this, &AppModel::captureChanged, m_island, &IslandState::refreshTranscript);
    connect(this, &AppModel::captureChanged, m_island, &IslandState::refreshControls);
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
    connect(m_island, &IslandState::liveNotesWanted, this, [this] { startRecording(nullptr, true, false); });
    connect(m_island, &IslandState::stopRecordingWanted, this, [this] { stopRecording(); });
}
