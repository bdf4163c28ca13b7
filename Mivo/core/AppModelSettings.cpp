// The application model: the settings page with its services, and the application layer's part of it.
#include "core/AppModel.h"

namespace {
// What the settings page asks of the application layer, answered by the model.
class AppSettingsHost final : public SettingsHost {
public:
    explicit AppSettingsHost(AppModel& model) : m_model(model) {}
    bool dark() const override { return m_model.usesDarkAppearance(); }
    std::optional<UpdateFacts> updates() const override
    {
        Updates* u = m_model.updates();
        return u ? std::optional<UpdateFacts>(UpdateFacts{u->canCheck(), u->readyVersion()}) : std::nullopt;
    }
    void checkForUpdates() override
    {
        if (Updates* u = m_model.updates())
            u->checkNow();
    }
    std::set<uint32_t> failedShortcuts() const override
    {
        std::set<uint32_t> codes;
        for (HotKeyCenter::ID id : m_model.commands().failedShortcuts())
            codes.insert(static_cast<uint32_t>(id));
        return codes;
    }
    void releaseShortcuts() override { m_model.hotKeys().unregisterAll(); }
    void registerShortcuts() override { m_model.commands().registerHotKeys(); }
    bool setOpensAtLogin(bool on) override { return m_model.setOpensAtLogin(on); }
    void grant(const QString& kind) override { m_model.grant(kind); }
    void replayOnboarding() override { m_model.setReplayingOnboarding(true); }
    void replayTour() override { m_model.replayTour(); }

private:
    AppModel& m_model;
};
} // namespace

void AppModel::makeSettingsPage()
{
    m_settingsHost = std::make_unique<AppSettingsHost>(*this);
    m_settingsPage = new SettingsPage(this);
    m_settingsPage->attach({.defaults = &defaults(),
                            .settings = m_appSettings,
                            .status = m_statusLine,
                            .ownerBuild = m_options.ownerBuild,
                            .version = m_options.version,
                            .build = m_options.build,
                            .account = m_googleAccount.get(),
                            .google = &google(),
                            .calendar = &calendar(),
                            .permissions = &permissions(),
                            .library = &store(),
                            .recordings = m_recordings,
                            .summaries = &summaries(),
                            .searchHost = searchHost(),
                            .host = m_settingsHost.get()});
    // What the host answers changed; the model setup is made when the services are attached.
    connect(this, &AppModel::appearanceChanged, m_settingsPage, &SettingsPage::refresh);
    connect(m_commands.get(), &ShortcutCommands::failedShortcutsChanged, m_settingsPage, &SettingsPage::refresh);
    connect(this, &AppModel::servicesAttached, m_settingsPage, &SettingsPage::follow);
}

// The update service comes after the model: followed once as it comes.
void AppModel::followForSettingsPage()
{
    if (!m_settingsPage || !m_updates)
        return;
    connect(m_updates, &Updates::readyVersionChanged, m_settingsPage, &SettingsPage::refresh, Qt::UniqueConnection);
    connect(m_updates, &Updates::canCheckChanged, m_settingsPage, &SettingsPage::refresh, Qt::UniqueConnection);
    m_settingsPage->refresh();
}
