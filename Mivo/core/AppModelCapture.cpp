// The application model: the capture and call state the views read.
#include "core/AppModel.h"

#include "base/LogCategories.h"

bool AppModel::captureAvailable() const { return calls().current().has_value() || capture().state().isBusy(); }

void AppModel::setRecordingMeeting(Meeting* meeting)
{
    if (meeting == m_recordingMeeting)
        return;
    m_recordingMeeting = meeting;
    emit recordingMeetingChanged();
}

void AppModel::setDetectedMeeting(Meeting* meeting)
{
    if (meeting == m_detectedMeeting)
        return;
    m_detectedMeeting = meeting;
    emit detectedMeetingChanged();
}

void AppModel::setCaptureRecovery(const std::optional<CaptureRecovery>& recovery)
{
    if (recovery == m_captureRecovery)
        return;
    m_captureRecovery = recovery;
    emit captureRecoveryChanged();
}

void AppModel::setRecordingElapsed(const QString& text)
{
    if (text == m_recordingElapsed)
        return;
    m_recordingElapsed = text;
    emit recordingElapsedChanged();
}

void AppModel::setCaptureLevels(const std::vector<double>& levels)
{
    if (levels == m_captureLevels)
        return;
    m_captureLevels = levels;
    emit captureLevelsChanged();
}
