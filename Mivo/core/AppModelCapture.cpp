// The application model: the capture and call state the views read, what the capture reads of the application,
// and the reports the model itself follows.
#include "core/AppModel.h"

// Stays true after a call has ended for as long as the capture is busy, and also during a take
// made without any call.
bool AppModel::captureAvailable() const { return calls().current().has_value() || capture().state().isBusy(); }

// The state that changes is passed as functions, so the capture gets the value of the moment it
// asks, not the one at attach time. They capture this, so the model has to outlive their use.
void AppModel::attachCapture()
{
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
    in.detectedMeeting = [this] { return m_callResponder->detectedMeeting(); };
    in.islandMeeting = [this] { return m_island->meeting(); };
    in.islandArmedByCall = [this] { return m_island->armedByCall(); };
    in.tourCallOn = [this] { return m_island->tourCallOn(); };
    in.lastQuickLink = [this] { return m_googleAccount->lastMeetingURL(); };
    in.openMeeting = [this] { return m_navigation->currentMeeting(); };
    // Having no last meeting is passed on as an empty string, not as a missing value.
    in.lastWorkspace = [this] { return m_navigation->lastMeetingKey().value_or(QString()); };
    CaptureServicing& c = capture();
    // The inputs are moved away here, so in must not be read afterwards.
    c.attach(std::move(in));

    connect(&c, &CaptureServicing::statusReported, m_statusLine, &StatusLine::setStatus);
    connect(&c, &CaptureServicing::recordingsChanged, this, &AppModel::reloadRecordings);
    connect(&c, &CaptureServicing::takeFiled, this, &AppModel::raiseSuccessPulse);
    m_takeFollowUp->start();
}
