/*
 * Combines the desktop's preference with the user's settings into one look and hands it to the
 * shared theme. Later changes are only recorded and signalled here, so whoever receives them must
 * call apply.
 */
#include "services/AppearanceState.h"

#include "platform/AppearanceWatch.h"
#include "services/AppSettings.h"
#include "ui/Theme.h"

AppearanceState::AppearanceState(AppearanceWatch& watch, const AppSettings& settings, bool systemIsDark, QObject* parent)
    : QObject(parent), m_watch(watch), m_settings(settings), m_systemIsDark(systemIsDark)
{
    // Connected before start runs the watch, so its first report is received.
    connect(&watch, &AppearanceWatch::changed, this, &AppearanceState::setSystemIsDark);
}

bool AppearanceState::dark() const
{
    const Settings& s = m_settings.current();
    return s.followSystemAppearance ? m_systemIsDark : s.darkMode;
}

void AppearanceState::start()
{
    apply();
    m_watch.start();
}

void AppearanceState::apply() const { Theme::shared()->setApplicationDark(dark()); }

void AppearanceState::setSystemIsDark(bool dark)
{
    if (dark == m_systemIsDark)
        return;
    m_systemIsDark = dark;
    emit systemChanged();
}
