// The application model: the find-time sheet's reconnect message, the end of onboarding and the waiting Meet tab.
#include "core/AppModel.h"

#include "calendarmodel/CalendarModel.h"

void AppModel::setSchedulerMessage(const std::optional<StatusMessage>& message)
{
    if (message == m_schedulerMessage)
        return;
    m_schedulerMessage = message;
    emit schedulerMessageChanged();
}

void AppModel::completeOnboarding(bool enableNotifications)
{
    if (enableNotifications)
        notifier().requestPermission();
    // Two changes, each saved, as the first run records its steps.
    Settings step = m_settings;
    step.onboardingStep = 6;
    setSettings(step);
    Settings done = m_settings;
    done.hasCompletedOnboarding = true;
    setSettings(done);
    setReplayingOnboarding(false);
}

std::optional<QString> AppModel::pendingTabBrowser() const
{
    const CalendarModel* calendar = m_services.calendar ? m_services.calendar->calendarModel() : nullptr;
    return calendar ? calendar->pendingTabBrowser() : std::nullopt;
}

void AppModel::openPendingTab()
{
    if (CalendarModel* calendar = m_services.calendar ? m_services.calendar->calendarModel() : nullptr)
        calendar->openPendingTab();
}
