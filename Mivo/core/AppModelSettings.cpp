// The application model: what the settings page reads of the application and what its actions become, and the
// changes after which it reads again.
#include "core/AppModel.h"

#include "base/LogCategories.h"
#include "calendarmodel/CalendarModel.h"
#include "services/ModelSetup.h"
#include "services/ModelsList.h"
#include "google/PeopleImages.h"
#include "library/MeetingStore.h"

void AppModel::makeSettingsPage()
{
    m_settingsPage = new SettingsPage(this);
    SettingsPage::Inputs in;
    in.defaults = &defaults();
    in.settings = [this] { return settings(); };
    in.setSettings = [this](const Settings& s) { setSettings(s); };
    in.ownerBuild = m_options.ownerBuild;
    in.version = m_options.version;
    in.build = m_options.build;
    in.dark = [this] { return usesDarkAppearance(); };

    in.account = [this] { return account(); };
    in.signingIn = [this] { return isSigningIn(); };
    in.missingGoogleAccess = [this] { return missingGoogleAccess(); };
    in.calendarAccess = [this] {
        CalendarModel* c = calendar().calendarModel();
        return c && c->calendarAccessGranted();
    };
    in.contactsAuthorized = [this] {
        PeopleImages* people = google().clients().people;
        return people && people->authorized();
    };
    in.contactPhotoSource = [this] { return contactPhotoSource(); };

    in.updates = [this]() -> std::optional<SettingsPage::Inputs::UpdateFacts> {
        if (!m_updates)
            return std::nullopt;
        return SettingsPage::Inputs::UpdateFacts{m_updates->canCheck(), m_updates->readyVersion()};
    };
    in.updateEmailsBusy = [this] { return updateEmailsBusy(); };
    in.updateEmailsError = [this] { return updateEmailsErrorText(); };

    in.permissions = [this] { return permissions().watcher(); };
    in.recordingCount = [this] { return qsizetype(recordings().size()); };
    in.mediaFolder = [this] {
        MeetingStore* s = store().meetingStore();
        return s ? s->mediaDirectory() : QString();
    };
    in.supportFolder = [this] {
        MeetingStore* s = store().meetingStore();
        return s ? s->supportFolder() : QString();
    };

    in.modelRows = [this] {
        QVariantList list;
        if (ModelSetup* setup = summaries().modelSetup())
            for (const ModelRow& r : ModelsList::allRows(*setup))
                list.push_back(r.toVariant());
        return list;
    };
    in.modelName = [](const QString& raw) {
        const auto m = OnDeviceModels::fromRawValue(raw);
        return m ? OnDeviceModels::modelName(*m) : QString();
    };
    in.downloadBytes = [](const QString& raw) {
        const auto m = OnDeviceModels::fromRawValue(raw);
        return m ? OnDeviceModels::downloadBytes(*m) : qint64(0);
    };
    in.whisperReady = [this] {
        ModelSetup* setup = summaries().modelSetup();
        return setup && setup->isReady(OnDeviceModel::whisper);
    };
    in.whisperPercent = [this] {
        ModelSetup* setup = summaries().modelSetup();
        if (!setup)
            return QString();
        const auto& progress = setup->modelProgress();
        const auto it = progress.find(OnDeviceModels::rawValue(OnDeviceModel::whisper));
        return it == progress.end() ? QString() : ModelsList::percent(it->second);
    };
    in.searchHost = searchHost();

    in.failedShortcuts = [this] {
        std::set<uint32_t> codes;
        for (HotKeyCenter::ID id : m_commands->failedShortcuts())
            codes.insert(static_cast<uint32_t>(id));
        return codes;
    };

    in.signIn = [this] { signIn(); };
    in.signOut = [this] { signOut(); };
    in.reconnectGoogle = [this] { reconnectGoogle(); };
    in.requestCalendarAccess = [this] {
        if (CalendarModel* c = calendar().calendarModel())
            c->requestCalendarAccess();
        else
            grant(Permissions::Kind::calendar);
    };
    in.grant = [this](const QString& kind) { grant(kind); };
    in.replayOnboarding = [this] { setReplayingOnboarding(true); };
    in.replayTour = [this] { replayTour(); };
    in.checkForUpdates = [this] {
        if (m_updates)
            m_updates->checkNow();
    };
    in.setUpdateEmails = [this](bool on, const QString& email) { setUpdateEmails(on, email); };
    in.showError = [this](const QString& text) { setStatus(StatusMessage::error(text)); };
    in.setOpensAtLogin = [this](bool on) { return setOpensAtLogin(on); };
    in.downloadModel = [this](const QString& raw) {
        const auto m = OnDeviceModels::fromRawValue(raw);
        if (ModelSetup* setup = summaries().modelSetup(); setup && m)
            setup->download(*m);
    };
    in.cancelModelDownload = [this](const QString& raw) {
        const auto m = OnDeviceModels::fromRawValue(raw);
        if (ModelSetup* setup = summaries().modelSetup(); setup && m)
            setup->cancelDownload(*m);
    };
    in.refreshModelStatus = [this] {
        if (ModelSetup* setup = summaries().modelSetup())
            setup->refreshModelStatus();
    };
    in.requestWhisper = [this] {
        ModelSetup* setup = summaries().modelSetup();
        if (!setup)
            return;
        std::set<OnDeviceModel> requested = setup->requestedModels();
        requested.insert(OnDeviceModel::whisper);
        setup->setRequestedModels(requested);
        qCInfo(lcModels).noquote() << QStringLiteral("whisper requested");
        setup->continueModelSetup();
    };
    in.releaseShortcuts = [this] { hotKeys().unregisterAll(); };
    in.registerShortcuts = [this] { m_commands->registerHotKeys(); };
    m_settingsPage->attach(std::move(in));

    // The changes after which the page reads again.
    SettingsPage* page = m_settingsPage;
    for (auto signal : {&AppModel::settingsChanged, &AppModel::accountChanged, &AppModel::isSigningInChanged,
                        &AppModel::updateEmailsChanged, &AppModel::appearanceChanged})
        connect(this, signal, page, &SettingsPage::refresh);
    connect(m_recordings, &RecordingsList::changed, page, &SettingsPage::refresh);
    connect(m_commands.get(), &ShortcutCommands::failedShortcutsChanged, page, &SettingsPage::refresh);
    if (Permissions* watcher = permissions().watcher())
        connect(watcher, &Permissions::changed, page, &SettingsPage::refresh);
    connect(&calendar(), &CalendarServicing::calendarModelChanged, page, [this] { followForSettingsPage(); });
    connect(this, &AppModel::servicesAttached, page, [this] { followForSettingsPage(); });
    followForSettingsPage();
}

// What is made after the model (the calendar model, the model setup, people photos, the update service): followed
// once each as it comes.
void AppModel::followForSettingsPage()
{
    SettingsPage* page = m_settingsPage;
    if (!page)
        return;
    if (CalendarModel* c = calendar().calendarModel())
        connect(c, &CalendarModel::calendarAccessChanged, page, &SettingsPage::refresh, Qt::UniqueConnection);
    if (ModelSetup* setup = summaries().modelSetup())
        connect(setup, &ModelSetup::modelsChanged, page, &SettingsPage::refresh, Qt::UniqueConnection);
    if (PeopleImages* people = google().clients().people)
        connect(people, &PeopleImages::authorizationChanged, page, &SettingsPage::refresh, Qt::UniqueConnection);
    if (m_updates) {
        connect(m_updates, &Updates::readyVersionChanged, page, &SettingsPage::refresh, Qt::UniqueConnection);
        connect(m_updates, &Updates::canCheckChanged, page, &SettingsPage::refresh, Qt::UniqueConnection);
    }
    page->refresh();
}
