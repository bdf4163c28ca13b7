// The application model: what the island reads of the application, and what its requests become (its window,
// joining a meeting, the transcript choice, the recording and screenshot orbs).
#include "core/AppModel.h"

#include "calendarmodel/CalendarModel.h"
#include "core/ModelSetup.h"
#include "library/MeetingStore.h"

IslandState::Inputs AppModel::islandInputs()
{
    IslandState::Inputs in;
    in.callDetected = [this] { return calls().current().has_value(); };
    in.captureState = [this] { return capture().state(); };
    in.recordingMeetingKey = [this]() -> std::optional<QString> {
        Meeting* m = capture().session().recordingMeeting();
        return m ? std::optional<QString>(m->key()) : std::nullopt;
    };
    in.upcoming = [this] {
        CalendarModel* c = calendar().calendarModel();
        return c ? c->upcoming() : std::vector<CalendarMeeting>{};
    };
    in.workspace = [this](const CalendarMeeting& m) { return store().workspace(m); };
    in.transcriptsReady = [this] {
        ModelSetup* setup = summaries().modelSetup();
        return !setup || setup->speechAssets() == SpeechAssets::unknown || setup->isReady(OnDeviceModel::speech) ||
               setup->isReady(OnDeviceModel::whisper);
    };
    in.settings = [this]() -> const Settings& { return m_settings; };
    in.windowUp = [this] { return windows().islandVisible(); };
    in.defaults = &defaults();
    in.previewMode = m_options.previewMode;
    return in;
}

void AppModel::attachIsland()
{
    connect(m_island, &IslandState::hideRequested, this, [this] { windows().hideIsland(); });
    connect(m_island, &IslandState::joinWanted, this, [this](const CalendarMeeting& meeting) {
        // The calendars open the join link (web addresses only, the account only on Google's pages) and arm.
        if (CalendarModel* c = calendar().calendarModel()) {
            c->join(meeting);
            return;
        }
        if (Meeting* m = store().workspace(meeting))
            m_island->arm(m, true);
    });
    connect(m_island, &IslandState::transcriptChoiceWanted, this, [this] {
        if (m_currentMeeting)
            setCurrentMeeting(nullptr);
        if (m_section != AppSection::Home)
            setSection(AppSection::Home);
        windows().showMain();
    });
    connect(m_island, &IslandState::recordToggleWanted, this, [this] { m_commands->toggleRecording(); });
    connect(m_island, &IslandState::screenshotWanted, this, [this] { m_commands->takeScreenshot(); });
    connect(this, &AppModel::captureChanged, m_island, &IslandState::refreshControls);
    connect(this, &AppModel::settingsChanged, m_island, &IslandState::refreshControls);
}
