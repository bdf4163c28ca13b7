/*
 * Caches what the menu shows and passes its commands to the model. read() builds a fresh snapshot,
 * refresh() compares it with m_shown and signals only a difference, and the getters return the
 * cache, so a change elsewhere stays invisible until refresh() runs. The model's capture callback
 * triggers that, as do the update service's signals once follow() has connected them.
 */
#include "core/AppMenu.h"

#include "core/AppLifecycle.h"
#include "services/Updates.h"

AppMenu::AppMenu(AppLifecycle& model, Updates updates, bool owner, std::function<void()> quit, QObject* parent)
    : QObject(parent), m_model(model), m_updates(std::move(updates)), m_owner(owner), m_quit(std::move(quit))
{
    m_shown = read();
    m_model.onCaptureStateChanged = [this] { refresh(); };
}

AppMenu::Shown AppMenu::read() const
{
    Shown s;
    s.recordTitle = m_model.isCaptureBusy() ? QStringLiteral("Stop Recording") : QStringLiteral("Start Recording");
    s.recordEnabled = m_model.captureAvailable();
    const QString ready = m_updates.readyVersion();
    // A ready version outweighs canCheck: with "2.1" ready and canCheck false the item offers the
    // restart and is enabled; with neither it offers the check and is disabled.
    s.updateTitle = ready.isEmpty() ? QStringLiteral("Check for Updates…") : QStringLiteral("Restart to Update…");
    s.updateEnabled = !ready.isEmpty() || m_updates.canCheck();
    return s;
}

void AppMenu::refresh()
{
    Shown now = read();
    if (now == m_shown)
        return;
    // Stored before the signal, so that slots calling the getters get the new values.
    m_shown = std::move(now);
    emit stateChanged();
}

void AppMenu::follow(::Updates& service)
{
    m_updates = Updates{[&service] { return service.readyVersionText(); }, [&service] { return service.canCheck(); },
                        [&service] { service.checkNow(); }};
    connect(&service, &::Updates::readyVersionChanged, this, &AppMenu::refresh);
    connect(&service, &::Updates::canCheckChanged, this, &AppMenu::refresh);
    // The signals report only later changes; a version that is already ready is picked up here.
    refresh();
}

QString AppMenu::recordTitle() const { return m_shown.recordTitle; }
bool AppMenu::recordEnabled() const { return m_shown.recordEnabled; }
QString AppMenu::updateTitle() const { return m_shown.updateTitle; }
bool AppMenu::updateEnabled() const { return m_shown.updateEnabled; }

void AppMenu::checkForUpdates()
{
    if (!m_owner && updateEnabled())
        m_updates.checkNow();
}
void AppMenu::newMeetingLink() { m_model.createMeeting(); }
void AppMenu::findTime() { m_model.openFindTime(); }
void AppMenu::searchMeetings() { m_model.openSearch(); }
void AppMenu::toggleRecording()
{
    if (recordEnabled())
        m_model.toggleRecording();
}
void AppMenu::showTeleprompter() { m_model.toggleTeleprompter(); }
void AppMenu::whiteboard() { m_model.toggleWhiteboard(); }
void AppMenu::openCurrentMeeting() { m_model.openCurrentMeeting(); }
void AppMenu::quit()
{
    // Calling an empty std::function would throw.
    if (m_quit)
        m_quit();
}
