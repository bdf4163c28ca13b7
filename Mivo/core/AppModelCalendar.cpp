// The application model: the scheduler state the calendar and the find-time sheet share.
#include "core/AppModel.h"

#include "calendarmodel/CalendarModel.h"

void AppModel::setSchedulerMessage(const std::optional<StatusMessage>& message)
{
    if (message == m_schedulerMessage)
        return;
    m_schedulerMessage = message;
    emit schedulerMessageChanged();
}

void AppModel::setSchedulerDate(QDate date)
{
    if (date == m_schedulerDate)
        return;
    m_schedulerDate = date;
    emit schedulerChanged();
}

void AppModel::setSchedulerMinute(int minute)
{
    if (minute == m_schedulerMinute)
        return;
    m_schedulerMinute = minute;
    emit schedulerChanged();
}

void AppModel::setSchedulerDuration(int minutes)
{
    if (minutes == m_schedulerDuration)
        return;
    m_schedulerDuration = minutes;
    emit schedulerChanged();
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
