// The application model: the set-up surfaces over the services they read (the first run with the permission
// requests and the shared guide's sources, the settings page), and the update service the page follows.
#include "core/AppModel.h"

#include "core/ShortcutSettingsHost.h"

#include <QPointer>

void AppModel::makeFirstRun()
{
    m_accessRequests = new AccessRequests(permissions(), calendar(), google(), this);
    m_firstRun = new FirstRun({.settings = appSettings(), .status = *m_statusLine, .account = googleAccount(),
                               .notifier = notifier(), .summaries = summaries(), .ownerBuild = m_options.ownerBuild,
                               .previewMode = m_options.previewMode},
                              this);
    // The shared guide reads this model's permission states and notification answer.
    if (!m_options.previewMode)
        PermissionGuide::shared().setSources(permissions().watcher(), &notifier());
    m_firstRun->setPermissions(permissions().watcher());
    connect(m_firstRun, &FirstRun::grantWanted, m_accessRequests, qOverload<Permissions::Kind>(&AccessRequests::grant));
    connect(this, &AppModel::servicesAttached, m_firstRun, &FirstRun::followModelSetup);
}

void AppModel::makeSettingsPage()
{
    m_settingsHost = std::make_unique<ShortcutSettingsHost>(*m_commands, hotKeys());
    m_settingsPage = new SettingsPage(this);
    m_settingsPage->attach({.defaults = &defaults(), .settings = m_appSettings, .status = m_statusLine,
                            .ownerBuild = m_options.ownerBuild, .version = m_options.version, .build = m_options.build,
                            .account = m_googleAccount.get(), .google = &google(), .calendar = &calendar(),
                            .permissions = &permissions(), .library = &store(), .recordings = m_recordings,
                            .summaries = &summaries(), .searchHost = searchHost(), .appearance = m_appearance,
                            .firstRun = m_firstRun, .host = m_settingsHost.get()});
    // The resolved appearance and the refused shortcuts changed; the model setup is made when the services are
    // attached; a row's permission is asked for the application's way; the tour is above the page.
    connect(this, &AppModel::appearanceChanged, m_settingsPage, &SettingsPage::refresh);
    connect(m_commands.get(), &ShortcutCommands::failedShortcutsChanged, m_settingsPage, &SettingsPage::refresh);
    hotKeys().onReachChange = [page = QPointer<SettingsPage>(m_settingsPage)] { if (page) page->refresh(); };
    connect(this, &AppModel::servicesAttached, m_settingsPage, &SettingsPage::follow);
    connect(m_settingsPage, &SettingsPage::grantWanted, m_accessRequests, qOverload<Permissions::Kind>(&AccessRequests::grant));
    connect(m_settingsPage, &SettingsPage::tourReplayWanted, this, &AppModel::replayTour);
}

void AppModel::setUpdates(Updates* updates)
{
    if (m_updates)
        disconnect(m_updates, nullptr, this, nullptr);
    m_updates = updates;
    m_settingsPage->followUpdates(updates);
    if (updates)
        connect(updates, &Updates::showMainRequested, this, [this] { windows().showMain(); });
}

Updates::Inputs AppModel::updateInputs()
{
    return {this, [this] { return UpdateBusyInputs{capture().state(), calls().current().has_value(), calendar().nextMeeting()}; },
            m_statusLine};
}
