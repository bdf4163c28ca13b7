#include "settings/SettingsPage.h"

#include "base/AppVariant.h"
#include "base/BuildInfo.h"
#include "base/LogCategories.h"
#include "base/XdgFolders.h"
#include "calendarmodel/BackgroundTab.h"
#include "calendarmodel/CalendarModel.h"
#include "core/AppModel.h"
#include "core/ModelSetup.h"
#include "settings/ModelsList.h"
#include "settings/ShortcutKeys.h"
#include "core/Updates.h"
#include "google/PeopleImages.h"
#include "library/MeetingStore.h"
#include "platform/Autostart.h"
#include "platform/FileManager.h"
#include "platform/UserDefaults.h"
#include "platform/X11Screen.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QJsonValue>
#include <memory>

namespace {
// The shortcuts tab's rows: the label, the settings field, the command.
struct ShortcutField {
    const char* label;
    const char* field;
    HotKeyCenter::ID id;
};
constexpr ShortcutField shortcutFields[] = {
    {"New meeting link", "newMeetingShortcut", HotKeyCenter::ID::newMeeting},
    {"Find a time", "findTimeShortcut", HotKeyCenter::ID::findTime},
    {"Start / stop recording", "recordShortcut", HotKeyCenter::ID::record},
    {"Show teleprompter", "teleprompterShortcut", HotKeyCenter::ID::teleprompter},
    {"Expand / collapse notch", "islandShortcut", HotKeyCenter::ID::island},
    {"Open current meeting", "openMeetingShortcut", HotKeyCenter::ID::openMeeting},
    {"Next prompt", "nextPromptShortcut", HotKeyCenter::ID::nextPrompt},
    {"Previous prompt", "previousPromptShortcut", HotKeyCenter::ID::previousPrompt},
    {"Whiteboard", "whiteboardShortcut", HotKeyCenter::ID::whiteboard},
    {"Screenshot", "screenshotShortcut", HotKeyCenter::ID::screenshot},
    {"Play / pause scrolling", "prompterPlayShortcut", HotKeyCenter::ID::prompterPlay},
};

const QString sectionKey = QStringLiteral("settings.section");

SettingsPage::Desktop standardDesktop()
{
    SettingsPage::Desktop d;
    d.screenNames = [] {
        QStringList names;
        if (!X11ScreenSource::available())
            return names;
        X11ScreenSource screens;
        for (const ScreenMonitor& m : screens.monitors())
            names << m.name;
        return names;
    };
    d.browserName = []() -> std::optional<QString> {
        if (const auto browser = BackgroundTab::systemDefaultBrowser())
            return browser->name;
        return std::nullopt;
    };
    d.opensAtLogin = [] { return Autostart::enabled(AppVariant::bundleIdentifier()); };
    d.setOpensAtLogin = [](bool on) { return Autostart::setEnabled(DesktopEntry::application(), on); };
    d.showInFiles = [](const QString& path) {
        static DesktopFileManager files;
        files.showItem(path);
    };
    d.noticesFolder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ThirdParty"));
    return d;
}

SettingsTexts::PermissionFacts factsOf(const Permissions* p, Permissions::Kind kind)
{
    SettingsTexts::PermissionFacts f;
    f.kind = kind;
    if (!p)
        return f;
    f.state = p->state(kind);
    f.needsRelaunch = p->screenRecordingNeedsRelaunch();
    f.blocked = p->screenRecordingBlocked();
    f.needsRepair = p->accessibilityNeedsRepair();
    return f;
}

QString controlName(SettingsTexts::PermissionControl c)
{
    switch (c) {
    case SettingsTexts::PermissionControl::reopen: return QStringLiteral("reopen");
    case SettingsTexts::PermissionControl::granted: return QStringLiteral("granted");
    case SettingsTexts::PermissionControl::repair: return QStringLiteral("repair");
    case SettingsTexts::PermissionControl::openSettings: return QStringLiteral("openSettings");
    case SettingsTexts::PermissionControl::grant: return QStringLiteral("grant");
    }
    return {};
}
} // namespace

SettingsPage::SettingsPage(QObject* parent)
    : QObject(parent)
    , m_desktop(standardDesktop())
{
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::setDesktop(Desktop desktop)
{
    Desktop standard = standardDesktop();
    if (!desktop.screenNames)
        desktop.screenNames = standard.screenNames;
    if (!desktop.browserName)
        desktop.browserName = standard.browserName;
    if (!desktop.opensAtLogin)
        desktop.opensAtLogin = standard.opensAtLogin;
    if (!desktop.setOpensAtLogin)
        desktop.setOpensAtLogin = standard.setOpensAtLogin;
    if (!desktop.showInFiles)
        desktop.showInFiles = standard.showInFiles;
    if (desktop.noticesFolder.isEmpty())
        desktop.noticesFolder = standard.noticesFolder;
    m_desktop = std::move(desktop);
    m_browser.reset();
    emit changed();
}

void SettingsPage::setAppModel(AppModel* model)
{
    if (model == m_model)
        return;
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_model = model;
    m_section.clear();
    follow();
    emit changed();
    emit sectionChanged();
}

// Every fact the rows read tells the page; the views read again on `changed`.
void SettingsPage::follow()
{
    AppModel* m = m_model;
    if (!m)
        return;
    auto on = [this](auto* sender, auto signal) {
        if (sender)
            m_connections.push_back(connect(sender, signal, this, &SettingsPage::changed));
    };
    on(m, &AppModel::settingsChanged);
    on(m, &AppModel::accountChanged);
    on(m, &AppModel::isSigningInChanged);
    on(m, &AppModel::updateEmailsChanged);
    on(m, &AppModel::appearanceChanged);
    on(m->recordingsList(), &RecordingsList::changed);
    on(&m->commands(), &ShortcutCommands::failedShortcutsChanged);
    on(m->permissions().watcher(), &Permissions::changed);
    if (CalendarModel* calendar = m->calendar().calendarModel())
        on(calendar, &CalendarModel::calendarAccessChanged);
    m_connections.push_back(connect(&m->calendar(), &CalendarServicing::calendarModelChanged, this, [this] {
        // The calendar model is made when the model starts: follow the new one.
        for (const auto& c : m_connections)
            disconnect(c);
        m_connections.clear();
        follow();
        emit changed();
    }));
    if (ModelSetup* setup = modelSetup())
        on(setup, &ModelSetup::modelsChanged);
    else
        m_connections.push_back(connect(m, &AppModel::servicesAttached, this, [this] {
            for (const auto& c : m_connections)
                disconnect(c);
            m_connections.clear();
            follow();
            emit changed();
        }));
    if (PeopleImages* people = m->google().clients().people)
        on(people, &PeopleImages::authorizationChanged);
    if (Updates* updates = m->updates()) {
        on(updates, &Updates::readyVersionChanged);
        on(updates, &Updates::canCheckChanged);
    }
}

UserDefaults& SettingsPage::defaults() const
{
    return m_model ? m_model->defaults() : UserDefaults::standard();
}

QString SettingsPage::section() const
{
    if (!m_section.isEmpty())
        return m_section;
    const QString stored = defaults().value(sectionKey).toString();
    return SettingsTexts::sectionFromRaw(stored) ? stored : QStringLiteral("general");
}

void SettingsPage::setSection(const QString& raw)
{
    if (!SettingsTexts::sectionFromRaw(raw))
        return;
    const bool shown = raw == section();
    m_section = raw;
    // A stored value that names no tab stays until a tab is picked, also the General tab it shows.
    if (defaults().value(sectionKey).toString() != raw)
        defaults().setValue(sectionKey, raw);
    if (!shown)
        emit sectionChanged();
}

QVariantList SettingsPage::sections() const
{
    QVariantList list;
    for (SettingsTexts::Section s : SettingsTexts::allSections)
        list.push_back(QVariantMap{{QStringLiteral("value"), SettingsTexts::rawValue(s)},
                                   {QStringLiteral("title"), SettingsTexts::title(s)}});
    return list;
}

QVariantMap SettingsPage::values() const
{
    return m_model ? m_model->settings().toJson().toVariantMap() : QVariantMap{};
}

bool SettingsPage::ownerBuild() const { return m_model && m_model->options().ownerBuild; }
bool SettingsPage::dark() const { return m_model && m_model->usesDarkAppearance(); }

bool SettingsPage::signedIn() const { return m_model && m_model->isSignedIn(); }
bool SettingsPage::signingIn() const { return m_model && m_model->isSigningIn(); }

QString SettingsPage::accountTitle() const
{
    const auto& account = m_model ? m_model->account() : std::nullopt;
    return SettingsTexts::accountRow(account ? std::optional<QString>(account->displayName()) : std::nullopt,
                                     account ? account->email : QString()).title;
}

QString SettingsPage::accountDetail() const
{
    const auto& account = m_model ? m_model->account() : std::nullopt;
    return SettingsTexts::accountRow(account ? std::optional<QString>(account->displayName()) : std::nullopt,
                                     account ? account->email : QString()).detail;
}

QString SettingsPage::accountEmail() const
{
    return m_model && m_model->account() ? m_model->account()->email : QString();
}

QString SettingsPage::accountPicture() const
{
    return m_model && m_model->account() ? m_model->account()->pictureAddress.value_or(QString()) : QString();
}

bool SettingsPage::allGoogleAccess() const { return m_model && m_model->hasAllGoogleAccess(); }

QString SettingsPage::googlePermissionsDetail() const
{
    return SettingsTexts::googlePermissionsDetail(m_model ? m_model->missingGoogleAccess() : QStringList{});
}

bool SettingsPage::calendarAccess() const
{
    CalendarModel* calendar = m_model ? m_model->calendar().calendarModel() : nullptr;
    return calendar && calendar->calendarAccessGranted();
}

bool SettingsPage::contactsAuthorized() const
{
    PeopleImages* people = m_model ? m_model->google().clients().people : nullptr;
    return people && people->authorized();
}

QString SettingsPage::contactPhotoSource() const { return m_model ? m_model->contactPhotoSource() : QString(); }

QString SettingsPage::versionTitle() const
{
    // The model's own version, else this build's (a developer model is made without one).
    const QString version = m_model && !m_model->options().version.isEmpty() ? m_model->options().version : BuildInfo::version();
    const QString build = m_model && !m_model->options().build.isEmpty() ? m_model->options().build : BuildInfo::build();
    return SettingsTexts::versionTitle(AppVariant::name(), version, build);
}

QString SettingsPage::versionDetail() const
{
    Updates* updates = m_model ? m_model->updates() : nullptr;
    return SettingsTexts::versionDetail(ownerBuild(), updates ? updates->readyVersion() : std::nullopt);
}

QString SettingsPage::updateButtonTitle() const
{
    Updates* updates = m_model ? m_model->updates() : nullptr;
    return SettingsTexts::updateButton(updates, updates && updates->canCheck(), updates && updates->readyVersion()).title;
}

bool SettingsPage::updateButtonEnabled() const
{
    Updates* updates = m_model ? m_model->updates() : nullptr;
    return SettingsTexts::updateButton(updates, updates && updates->canCheck(), updates && updates->readyVersion()).enabled;
}

bool SettingsPage::updateEmailsBusy() const { return m_model && m_model->updateEmailsBusy(); }
QString SettingsPage::updateEmailsError() const { return m_model ? m_model->updateEmailsErrorText() : QString(); }

QVariantList SettingsPage::permissionRows() const
{
    const Permissions* p = m_model ? m_model->permissions().watcher() : nullptr;
    QVariantList rows;
    for (Permissions::Kind kind : Permissions::allKinds) {
        const SettingsTexts::PermissionFacts facts = factsOf(p, kind);
        const SettingsTexts::PermissionLook look = SettingsTexts::permissionLook(kind);
        const SettingsTexts::PermissionControl control = SettingsTexts::permissionControl(facts);
        rows.push_back(QVariantMap{{QStringLiteral("kind"), Permissions::rawValue(kind)},
                                   {QStringLiteral("symbol"), look.symbol},
                                   {QStringLiteral("title"), look.title},
                                   {QStringLiteral("hue"), look.hue},
                                   {QStringLiteral("detail"), SettingsTexts::permissionDetail(facts)},
                                   {QStringLiteral("warning"), SettingsTexts::permissionWarning(facts)},
                                   {QStringLiteral("control"), controlName(control)},
                                   {QStringLiteral("controlText"), SettingsTexts::permissionControlTitle(control)}});
    }
    return rows;
}

QString SettingsPage::storageLine() const
{
    MeetingStore* store = m_model ? m_model->store().meetingStore() : nullptr;
    const QString media = store ? store->mediaDirectory() : QString();
    const QString folder = store ? store->supportFolder() : QDir(XdgFolders::dataHome()).filePath(AppVariant::name());
    return SettingsTexts::storageLine(m_model ? qsizetype(m_model->recordings().size()) : 0,
                                      media.isEmpty() ? 0 : SettingsTexts::folderBytes(media), folder, XdgFolders::home());
}

QString SettingsPage::autoRecordDetail() const
{
    return SettingsTexts::autoRecordDetail(m_model && m_model->settings().callDetection);
}

QString SettingsPage::screenDetail() const { return SettingsTexts::screenDetail(m_desktop.screenNames().size()); }

QVariantList SettingsPage::screenChoices() const
{
    QVariantList list;
    const QString stored = m_model ? m_model->settings().recordScreen : QStringLiteral("call");
    for (const SettingsTexts::Choice& c : SettingsTexts::screenChoices(m_desktop.screenNames(), stored))
        list.push_back(QVariantMap{{QStringLiteral("value"), c.value}, {QStringLiteral("text"), c.text}});
    return list;
}

QString SettingsPage::newMeetingShortcutText() const
{
    return m_model ? m_model->settings().newMeetingShortcut.display() : QString();
}

QString SettingsPage::openInBrowserDetail() const { return SettingsTexts::openInBrowserDetail(newMeetingShortcutText()); }

QString SettingsPage::openQuietlyDetail() const
{
    const bool background = m_model && m_model->settings().openTabInBackground;
    // The default browser is asked once, and only when the row names it.
    if (!background && !m_browser)
        m_browser = m_desktop.browserName ? m_desktop.browserName() : std::nullopt;
    return SettingsTexts::openQuietlyDetail(background, m_browser.value_or(std::nullopt));
}

QString SettingsPage::confirmDetail() const { return SettingsTexts::confirmDetail(newMeetingShortcutText()); }

QString SettingsPage::workingHoursDetail() const
{
    return m_model ? SettingsTexts::workingHours(m_model->settings().workdayStartHour, m_model->settings().workdayEndHour).detail
                   : QString();
}

bool SettingsPage::workingHoursWarning() const
{
    return m_model && SettingsTexts::workingHours(m_model->settings().workdayStartHour, m_model->settings().workdayEndHour).warning;
}

QStringList SettingsPage::hourLabels() const
{
    const bool use24 = m_model && m_model->settings().use24HourTime;
    QStringList labels;
    for (int h = 0; h < 24; ++h)
        labels << SettingsTexts::hourLabel(h, use24);
    return labels;
}

QString SettingsPage::scrollingDetail() const
{
    return SettingsTexts::scrollingDetail(m_model ? m_model->settings().prompterPlayShortcut.display() : QString());
}

QString SettingsPage::openNotchDetail() const
{
    return SettingsTexts::openNotchDetail(m_model && m_model->settings().notchOpensOnClick);
}

QString SettingsPage::captureVisibilityDetail() const
{
    return SettingsTexts::captureVisibilityDetail(m_model && m_model->settings().islandVisibleInCapture);
}

double SettingsPage::glassValue() const
{
    return m_model ? SettingsTexts::glassValue(m_model->settings().notchGlass, m_model->settings().notchGlassAmount) : 0.0;
}

const QStringList& SettingsPage::editableKeys()
{
    static const QStringList keys{
        QStringLiteral("newMeetingShortcut"), QStringLiteral("findTimeShortcut"), QStringLiteral("recordShortcut"),
        QStringLiteral("teleprompterShortcut"), QStringLiteral("islandShortcut"), QStringLiteral("openMeetingShortcut"),
        QStringLiteral("nextPromptShortcut"), QStringLiteral("previousPromptShortcut"), QStringLiteral("whiteboardShortcut"),
        QStringLiteral("screenshotShortcut"), QStringLiteral("prompterPlayShortcut"), QStringLiteral("copyToClipboard"),
        QStringLiteral("pasteIntoActiveField"), QStringLiteral("openInBrowser"), QStringLiteral("openTabInBackground"),
        QStringLiteral("showNotification"), QStringLiteral("recordScreen"), QStringLiteral("workdayStartHour"),
        QStringLiteral("workdayEndHour"), QStringLiteral("callDetection"), QStringLiteral("autoRecordMeetings"),
        QStringLiteral("transcriptLanguage"), QStringLiteral("use24HourTime"), QStringLiteral("prompterFontSize"),
        QStringLiteral("prompterPace"), QStringLiteral("notchOpensOnClick"), QStringLiteral("joinReminder"),
        QStringLiteral("islandVisibleInCapture"), QStringLiteral("menuBarRecordingDot"), QStringLiteral("crashReports")};
    return keys;
}

void SettingsPage::set(const QString& key, const QVariant& value)
{
    if (!m_model)
        return;
    if (!editableKeys().contains(key)) {
        qCWarning(lcSettings).noquote() << QStringLiteral("the settings page cannot change \"%1\"").arg(key);
        return;
    }
    QJsonObject json = m_model->settings().toJson();
    json.insert(key, QJsonValue::fromVariant(value));
    // A value of the wrong kind keeps the stored one (the record's per-key fallback).
    const Settings next = Settings::fromJson(json, m_model->settings());
    if (next != m_model->settings())
        m_model->setSettings(next);
}

void SettingsPage::chooseAppearance(int dark)
{
    if (!m_model)
        return;
    Settings s = m_model->settings();
    if (dark < 0) {
        s.followSystemAppearance = true;
        m_model->setSettings(s);
        return;
    }
    // Two writes, each saved: leave the system's look, then take the chosen one.
    s.followSystemAppearance = false;
    m_model->setSettings(s);
    s = m_model->settings();
    s.darkMode = dark > 0;
    m_model->setSettings(s);
}

void SettingsPage::setGlass(double value)
{
    if (!m_model)
        return;
    const SettingsTexts::GlassWrite write = SettingsTexts::glassWrite(value);
    Settings s = m_model->settings();
    s.notchGlass = write.glass;
    m_model->setSettings(s);
    if (write.amount) {
        s = m_model->settings();
        s.notchGlassAmount = *write.amount;
        m_model->setSettings(s);
    }
}

void SettingsPage::signIn()
{
    if (m_model)
        m_model->signIn();
}

void SettingsPage::signOut()
{
    if (m_model)
        m_model->signOut();
}

void SettingsPage::reconnectGoogle()
{
    if (m_model)
        m_model->reconnectGoogle();
}

void SettingsPage::requestCalendarAccess()
{
    if (CalendarModel* calendar = m_model ? m_model->calendar().calendarModel() : nullptr)
        calendar->requestCalendarAccess();
    else if (m_model)
        m_model->grant(Permissions::Kind::calendar);
}

void SettingsPage::grant(const QString& kind)
{
    if (m_model)
        m_model->grant(kind);
}

void SettingsPage::reopen()
{
    if (Permissions* p = m_model ? m_model->permissions().watcher() : nullptr)
        p->restart();
}

void SettingsPage::replaySetup()
{
    if (!m_model)
        return;
    Settings s = m_model->settings();
    s.onboardingStep = 0;
    m_model->setSettings(s);
    m_model->setReplayingOnboarding(true);
}

void SettingsPage::checkForUpdates()
{
    if (Updates* updates = m_model ? m_model->updates() : nullptr)
        updates->checkNow();
}

void SettingsPage::setUpdateEmails(bool on, const QString& email)
{
    if (m_model)
        m_model->setUpdateEmails(on, email);
}

QString SettingsPage::updateEmailDraft() const
{
    if (!m_model)
        return {};
    if (!m_model->settings().updateEmailAddress.isEmpty())
        return m_model->settings().updateEmailAddress;
    return m_model->account() ? m_model->account()->email : QString();
}

void SettingsPage::readOpensAtLogin()
{
    if (MeetingStore::previewMode)
        return;
    const bool on = m_desktop.opensAtLogin();
    if (on != m_opensAtLogin) {
        m_opensAtLogin = on;
        emit changed();
    }
}

void SettingsPage::setOpensAtLogin(bool on)
{
    const bool done = m_desktop.setOpensAtLogin(on);
    if (!done && m_model)
        m_model->setStatus(StatusMessage::error(QStringLiteral("Mivo couldn't be set to open at login. Check that ") +
                                                QStringLiteral("~/.config/autostart can be written.")));
    else
        qCInfo(lcApp).noquote() << QStringLiteral("login item: %1").arg(on ? QStringLiteral("on") : QStringLiteral("off"));
    // The switch shows what the desktop has now, also after a failure (the signal puts a flipped switch back).
    m_opensAtLogin = m_desktop.opensAtLogin();
    emit changed();
}

void SettingsPage::showMyData()
{
    MeetingStore* store = m_model ? m_model->store().meetingStore() : nullptr;
    if (store && !store->mediaDirectory().isEmpty())
        m_desktop.showInFiles(store->mediaDirectory());
}

void SettingsPage::revealNotices()
{
    if (m_desktop.noticesFolder.isEmpty() || !QDir(m_desktop.noticesFolder).exists())
        return;
    m_desktop.showInFiles(QDir(m_desktop.noticesFolder).filePath(QStringLiteral("SummaryAndSpeechModels.txt")));
}

ModelSetup* SettingsPage::modelSetup() const { return m_model ? m_model->summaries().modelSetup() : nullptr; }

QString SettingsPage::modelsCredit() const
{
    return QStringLiteral("Voices are told apart by Mivo's own clustering, with no model. Summaries by ") +
           OnDeviceModels::modelName(OnDeviceModel::summaries) + QStringLiteral(", transcripts by ") +
           OnDeviceModels::modelName(OnDeviceModel::whisper) + QStringLiteral(", search by ") +
           OnDeviceModels::modelName(OnDeviceModel::search) + QLatin1Char('.');
}

QVariantList SettingsPage::modelRows() const
{
    QVariantList list;
    if (ModelSetup* setup = modelSetup())
        for (const ModelRow& r : ModelsList::allRows(*setup))
            list.push_back(r.toVariant());
    return list;
}

QVariantList SettingsPage::languageEntries() const
{
    QVariantList list;
    for (const SettingsTexts::Choice& c : SettingsTexts::languageChoices()) {
        if (c.value.isEmpty())
            list.push_back(QVariantMap{{QStringLiteral("separator"), true}});
        else
            list.push_back(QVariantMap{{QStringLiteral("value"), c.value}, {QStringLiteral("text"), c.text}});
    }
    return list;
}

QString SettingsPage::language() const { return m_model ? m_model->settings().transcriptLanguage : QStringLiteral("auto"); }

QString SettingsPage::languageDetail() const
{
    ModelSetup* setup = modelSetup();
    return SettingsTexts::languageRow(language(), setup && setup->isReady(OnDeviceModel::whisper)).detail;
}

bool SettingsPage::languageOffer() const
{
    ModelSetup* setup = modelSetup();
    return SettingsTexts::languageRow(language(), setup && setup->isReady(OnDeviceModel::whisper)).offer;
}

QString SettingsPage::whisperPercent() const
{
    ModelSetup* setup = modelSetup();
    if (!setup)
        return {};
    const auto& progress = setup->modelProgress();
    const auto it = progress.find(QStringLiteral("whisper"));
    return it == progress.end() ? QString() : ModelsList::percent(it->second);
}

QString SettingsPage::whisperOfferTitle() const
{
    const qint64 bytes = OnDeviceModels::downloadBytes(OnDeviceModel::whisper);
    return bytes > 0 ? QStringLiteral("Get it \u00B7 ") + OnDeviceModels::byteCount(bytes) : QStringLiteral("Get it");
}

void SettingsPage::downloadModel(const QString& model)
{
    const auto m = OnDeviceModels::fromRawValue(model);
    if (ModelSetup* setup = modelSetup(); setup && m)
        setup->download(*m);
}

void SettingsPage::cancelModelDownload(const QString& model)
{
    const auto m = OnDeviceModels::fromRawValue(model);
    if (ModelSetup* setup = modelSetup(); setup && m)
        setup->cancelDownload(*m);
}

void SettingsPage::refreshModelStatus()
{
    if (ModelSetup* setup = modelSetup())
        setup->refreshModelStatus();
}

void SettingsPage::chooseLanguage(const QString& code)
{
    if (!m_model || code == m_model->settings().transcriptLanguage)
        return;
    set(QStringLiteral("transcriptLanguage"), code);
    refreshModelStatus();
}

void SettingsPage::getWhisper()
{
    ModelSetup* setup = modelSetup();
    if (!setup)
        return;
    std::set<OnDeviceModel> requested = setup->requestedModels();
    requested.insert(OnDeviceModel::whisper);
    setup->setRequestedModels(requested);
    qCInfo(lcModels).noquote() << QStringLiteral("whisper requested");
    setup->continueModelSetup();
}

QVariantList SettingsPage::shortcutRows() const
{
    QVariantList rows;
    if (!m_model)
        return rows;
    const std::vector<KeyCombo> combos = m_model->settings().shortcuts();
    const auto& failed = m_model->commands().failedShortcuts();
    int i = 0;
    for (const ShortcutField& f : shortcutFields) {
        const size_t at = size_t(static_cast<uint32_t>(f.id) - 1);
        rows.push_back(QVariantMap{{QStringLiteral("label"), QString::fromUtf8(f.label)},
                                   {QStringLiteral("row"), i++},
                                   {QStringLiteral("text"), at < combos.size() ? combos[at].display() : QString()},
                                   {QStringLiteral("failed"), failed.count(f.id) > 0}});
    }
    return rows;
}

void SettingsPage::startRecording()
{
    if (m_model)
        m_model->hotKeys().unregisterAll();
}

void SettingsPage::stopRecording()
{
    if (m_model)
        m_model->commands().registerHotKeys();
}

QVariantMap SettingsPage::pressKey(int row, int qtKey, int qtModifiers, quint32 nativeScanCode, quint32 nativeVirtualKey)
{
    const auto answer = [](const char* outcome, const QString& warning = {}, int ms = 0) {
        return QVariantMap{{QStringLiteral("outcome"), QLatin1String(outcome)},
                           {QStringLiteral("warning"), warning},
                           {QStringLiteral("ms"), ms}};
    };
    if (!m_model || row < 0 || row >= int(std::size(shortcutFields)) || ShortcutKeys::isModifierKey(qtKey))
        return answer("ignore");
    const ShortcutField& f = shortcutFields[row];
    const uint32_t bits = ShortcutKeys::modifierBits(qtModifiers);
    const std::optional<uint32_t> code = ShortcutKeys::keyCode(nativeScanCode, nativeVirtualKey);
    const bool escape = qtKey == Qt::Key_Escape;
    if (!escape && !code && bits != 0) {
        // A key the stored codes cannot name would never be grabbed.
        qCInfo(lcHotkey).noquote() << QStringLiteral("the key %1 has no stored code").arg(nativeVirtualKey);
        return answer("ignore");
    }
    const KeyCombo candidate{code.value_or(0), {bits}};
    const std::vector<KeyCombo> combos = m_model->settings().shortcuts();
    const size_t own = size_t(static_cast<uint32_t>(f.id) - 1);
    const bool taken = std::find(combos.begin(), combos.end(), candidate) != combos.end() &&
                       !(own < combos.size() && combos[own] == candidate);
    const ShortcutKeys::Outcome outcome = ShortcutKeys::classify(escape, bits, taken);
    switch (outcome) {
    case ShortcutKeys::Outcome::ignore: return answer("ignore");
    case ShortcutKeys::Outcome::stop: return answer("stop");
    case ShortcutKeys::Outcome::needsAltOrCtrl:
    case ShortcutKeys::Outcome::taken:
        return answer("warn", ShortcutKeys::warningText(outcome), ShortcutKeys::warningMs(outcome));
    case ShortcutKeys::Outcome::store: break;
    }
    set(QString::fromUtf8(f.field), candidate.toJson().toVariantMap());
    return answer("stored");
}
