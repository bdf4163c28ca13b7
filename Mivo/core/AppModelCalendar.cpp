// The application model: the scheduler state the calendar and the find-time sheet share.
#include "core/AppModel.h"


void AppModel::setSchedulerMessage(const std::optional<StatusMessage>& message)
{
    if (message == m_schedulerMessage)
        return;
    m_schedulerMessage = message;
    emit schedulerMessageChanged();
}
