// The application model: the capture and call state the views read.
#include "core/AppModel.h"

#include "base/LogCategories.h"

bool AppModel::captureAvailable() const { return calls().current().has_value() || capture().state().isBusy(); }

void AppModel::setDetectedMeeting(Meeting* meeting)
{
    if (meeting == m_detectedMeeting)
        return;
    m_detectedMeeting = meeting;
    emit detectedMeetingChanged();
}
