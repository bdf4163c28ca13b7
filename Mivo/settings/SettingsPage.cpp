/*
 * Stands between the settings page and the application's services. It keeps little itself (the
 * open tab, the login switch, the browser's name) and otherwise answers from the services when
 * asked. `attach` takes the services and connects their signals to `refresh`, whose `changed`
 * makes the page read again; `follow` does so for objects that may appear later, such as the
 * calendar model. Edits go the other way: methods such as `set` and `setGlass` change a copy of
 * the settings record and `store` hands it to `AppSettings`. A service may be null; getters then
 * give fallbacks and actions do nothing.
 */
#include "settings/SettingsPage.h"

#include "base/AppFolders.h"
#include "base/AppVariant.h"
#include "base/BuildInfo.h"
#include "base/LogCategories.h"
#include "base/XdgFolders.h"
#include "base/ByteCount.h"
#include "calendarmodel/BackgroundTab.h"
#include "calendarmodel/CalendarModel.h"
#include "google/PeopleImages.h"
#include "library/MeetingStore.h"
#include "platform/WindowSharing.h"
#include "onboarding/FirstRun.h"
#include "onboarding/LoginItem.h"
#include "onboarding/Permissions.h"
#include "platform/FileManager.h"
#include "platform/StatusNotifierItem.h"
#include "platform/UserDefaults.h"
#include "platform/X11Screen.h"
#include "preferences/DesktopTexts.h"
#include "recordings/RecordingsList.h"
#include "services/AppSettings.h"
#include "services/AppearanceState.h"
#include "services/CalendarServicing.h"
#include "services/DesktopLinks.h"
#include "services/GoogleAccountState.h"
#include "services/LibraryServicing.h"
#include "services/ModelSetup.h"
#include "services/ModelsList.h"
#include "services/PermissionsWatching.h"
#include "services/StatusLine.h"
#include "services/SummaryServicing.h"
#include "services/Updates.h"
#include "settings/ShortcutKeys.h"
#include "workspace/SummaryModelRowModel.h"

#include <QDir>
#include <QJsonObject>
#include <QJsonValue>
#include <memory>

namespace {
// The shortcuts tab's rows: the label, the settings field, the command's code (its place in
// `Settings::shortcuts`, from 1).
struct ShortcutField {
    const char* label;
    // Has to be in `editableKeys` as well: `pressKey` stores through `set`, which turns other keys
    // away.
    const char* field;
    uint32_t command;
};
// The page's row number is the place in this table, counted from 0, while commands count from 1.
// Row 2 is "Start / stop recording", command 3, and its combination is at index 2 of
// `Settings::shortcuts`.
constexpr ShortcutField shortcutFields[] = {
    {"New meeting link", "newMeetingShortcut", 1},
    {"Find a time", "findTimeShortcut", 2},
    {"Start / stop recording", "recordShortcut", 3},
    {"Show teleprompter", "teleprompterShortcut", 4},
    {"Expand / collapse notch", "islandShortcut", 5},
    {"Open current meeting", "openMeetingShortcut", 6},
    {"Next prompt", "nextPromptShortcut", 7},
    {"Previous prompt", "previousPromptShortcut", 8},
    {"Whiteboard", "whiteboardShortcut", 9},
    {"Screenshot", "screenshotShortcut", 10},
    {"Play / pause scrolling", "prompterPlayShortcut", 11},
};

// Has to stand above `settingsPageKeysDeclared`, which reads it while the program loads: within
// one source file such objects are made from top to bottom.
const QString sectionKey = QStringLiteral("settings.section");

SettingsPage::Desktop standardDesktop()
{
    SettingsPage::Desktop d;
    d.screenNames = [] {
        QStringList names;
        // Asked before a screen source is made; without X11 the list simply stays empty.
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
    d.showInFiles = [](const QString& path, std::function<void(bool)> done) {
        // Static, because the answer may come after this call has returned, and the file manager
        // object must still exist then.
        static DesktopFileManager files;
        files.showItem(path, [done = std::move(done)](FileManager::Shown shown) { done(shown != FileManager::Shown::failed); });
    };
    d.noticesFolder = AppFolders::dataPath(QStringLiteral("ThirdParty"));
    return d;
}

SettingsTexts::PermissionFacts factsOf(const Permissions* p, Permissions::Kind kind)
{
    SettingsTexts::PermissionFacts f;
    f.kind = kind;
    // Without a permission watch the facts keep their defaults, so `permissionRows` still has a
    // row for the kind.
    if (!p)
        return f;
    f.state = p->state(kind);
    f.needsRelaunch = p->screenRecordingNeedsRelaunch();
    f.blocked = p->screenRecordingBlocked();
    f.needsRepair = p->accessibilityNeedsRepair();
    f.askedAtRecording = p->screenAskedAtRecording();
    return f;
}

QString controlName(SettingsTexts::PermissionControl c)
{
    switch (c) {
    case SettingsTexts::PermissionControl::reopen: return QStringLiteral("reopen");
    // Nothing to do either way: the row shows its pill.
    case SettingsTexts::PermissionControl::granted:
    case SettingsTexts::PermissionControl::askedAtRecording: return QStringLiteral("granted");
    case SettingsTexts::PermissionControl::repair: return QStringLiteral("repair");
    case SettingsTexts::PermissionControl::openSettings: return QStringLiteral("openSettings");
    case SettingsTexts::PermissionControl::grant: return QStringLiteral("grant");
    }
    // Reached by a value outside the enum. The switch has no `default`, so the compiler can point
    // out a control that is added later and not named here.
    return {};
}
[[maybe_unused]] const bool settingsPageKeysDeclared = StoredKeys::declare({sectionKey});
} // namespace

SettingsPage::SettingsPage(QObject* parent)
    : QObject(parent)
    , m_summaryModelRow(new SummaryModelRowModel(this))
    , m_desktop(standardDesktop())
{
    // A tray host coming or going changes the words that send the user to the tray, and only those: `changed`
    // would read every line again (the storage line walks the Media folder).
    connect(this, &SettingsPage::changed, this, &SettingsPage::autoRecordDetailChanged);
    connect(&TrayPresence::shared(), &TrayPresence::shownChanged, this, &SettingsPage::autoRecordDetailChanged);
    connect(&TrayPresence::shared(), &TrayPresence::shownChanged, this, &SettingsPage::trayChanged);
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::setDesktop(Desktop desktop)
{
    // A caller may replace just some of the entries: whatever it leaves empty is filled from the
    // standard desktop. `screenNames` and `showInFiles` are later called without a test, so they
    // must not stay empty.
    Desktop standard = standardDesktop();
    if (!desktop.screenNames)
        desktop.screenNames = standard.screenNames;
    if (!desktop.browserName)
        desktop.browserName = standard.browserName;
    if (!desktop.showInFiles)
        desktop.showInFiles = standard.showInFiles;
    if (desktop.noticesFolder.isEmpty())
        desktop.noticesFolder = standard.noticesFolder;
    m_desktop = std::move(desktop);
    // The remembered browser name came from the old desktop; clearing it makes `openQuietlyDetail`
    // ask the new one.
    m_browser.reset();
    emit changed();
}

void SettingsPage::attach(Services services)
{
    m_services = std::move(services);
    m_summaryModelRow->setSummaries(m_services.summaries);
    // Forgets the tab of the earlier services, so that `section` reads the stored one from the new
    // defaults.
    m_section.clear();
    // After `detach` these signals only make the page read again, and it reads nothing by then.
    const Services& s = m_services;
    // `Qt::UniqueConnection`, here and below, lets `attach` and `follow` run again on the same
    // objects without one change refreshing the page twice.
    if (s.settings)
        connect(s.settings, &AppSettings::changed, this, &SettingsPage::refresh, Qt::UniqueConnection);
    if (s.account)
        for (auto signal : {&GoogleAccountState::accountChanged, &GoogleAccountState::isSigningInChanged,
                            &GoogleAccountState::updateEmailsChanged})
            connect(s.account, signal, this, &SettingsPage::refresh, Qt::UniqueConnection);
    if (s.recordings)
        connect(s.recordings, &RecordingsList::changed, this, &SettingsPage::refresh, Qt::UniqueConnection);
    if (Permissions* p = watcher())
        connect(p, &Permissions::changed, this, &SettingsPage::refresh, Qt::UniqueConnection);
    // Leads to `follow` and not to `refresh`: a new calendar model needs a connection of its own
    // before its changes are heard.
    if (s.calendar)
        connect(s.calendar, &CalendarServicing::calendarModelChanged, this, &SettingsPage::follow, Qt::UniqueConnection);
    emit changed();
    emit sectionChanged();
    follow();
}

void SettingsPage::follow()
{
    // Runs on attaching and whenever the calendar model changes. What does not exist yet is
    // skipped and looked for again on the next run.
    if (m_services.calendar)
        if (CalendarModel* c = m_services.calendar->calendarModel())
            connect(c, &CalendarModel::calendarAccessChanged, this, &SettingsPage::refresh, Qt::UniqueConnection);
    if (ModelSetup* setup = modelSetup())
        connect(setup, &ModelSetup::modelsChanged, this, &SettingsPage::refresh, Qt::UniqueConnection);
    if (PeopleImages* p = people())
        connect(p, &PeopleImages::authorizationChanged, this, &SettingsPage::refresh, Qt::UniqueConnection);
    refresh();
}

void SettingsPage::followUpdates(Updates* updates)
{
    // Kept apart from `Services`, so the update service can be handed over before or after
    // `attach`; `attach` leaves it alone.
    m_updates = updates;
    if (!updates)
        return;
    connect(updates, &Updates::readyVersionChanged, this, &SettingsPage::refresh, Qt::UniqueConnection);
    connect(updates, &Updates::canCheckChanged, this, &SettingsPage::refresh, Qt::UniqueConnection);
    refresh();
}

void SettingsPage::detach()
{
    // Emptied before `changed` goes out, so that a page reading again gets the fallbacks and no
    // longer touches the old services.
    m_services = Services{};
    m_summaryModelRow->setSummaries(nullptr);
    m_updates = nullptr;
    emit changed();
}

void SettingsPage::refresh() { emit changed(); }

UserDefaults& SettingsPage::defaults() const
{
    return m_services.defaults ? *m_services.defaults : UserDefaults::standard();
}

// Without a settings store this is a default record, which looks like a real one. Getters that
// must tell the two apart test `m_services.settings` first.
Settings SettingsPage::settings() const { return m_services.settings ? m_services.settings->current() : Settings{}; }

void SettingsPage::store(const Settings& settings)
{
    if (m_services.settings)
        m_services.settings->set(settings);
}

std::optional<GoogleAccount> SettingsPage::account() const
{
    return m_services.account ? m_services.account->account() : std::nullopt;
}

Updates* SettingsPage::updates() const
{
    return m_updates;
}

Permissions* SettingsPage::watcher() const
{
    // Null in two cases, no permission service or a service without a watcher; callers treat them
    // alike. The three helpers below work the same way for their own services.
    return m_services.permissions ? m_services.permissions->watcher() : nullptr;
}

MeetingStore* SettingsPage::meetingStore() const
{
    return m_services.library ? m_services.library->meetingStore() : nullptr;
}

ModelSetup* SettingsPage::modelSetup() const
{
    return m_services.summaries ? m_services.summaries->modelSetup() : nullptr;
}

PeopleImages* SettingsPage::people() const { return m_services.google ? m_services.google->clients().people : nullptr; }

QString SettingsPage::section() const
{
    // The tab picked since the last `attach` wins. Otherwise the stored one is used if it still
    // names a tab, and "general" if it does not.
    if (!m_section.isEmpty())
        return m_section;
    const QString stored = defaults().value(sectionKey).toString();
    return SettingsTexts::sectionFromRaw(stored) ? stored : QStringLiteral("general");
}

void SettingsPage::setSection(const QString& raw)
{
    if (!SettingsTexts::sectionFromRaw(raw))
        return;
    // Taken before `m_section` changes, since `section` would answer with the new tab afterwards.
    // If the stored value names no tab and the user picks General, the page already shows it: the
    // value is written but no signal is sent.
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
    // The whole record under its JSON names, the same names `set` takes for the keys it allows.
    // Without a store the map is empty, not filled with defaults.
    return m_services.settings ? settings().toJson().toVariantMap() : QVariantMap{};
}

bool SettingsPage::ownerBuild() const { return m_services.ownerBuild; }
bool SettingsPage::dark() const { return m_services.appearance && m_services.appearance->dark(); }

bool SettingsPage::signedIn() const { return account().has_value(); }
bool SettingsPage::signingIn() const { return m_services.account && m_services.account->isSigningIn(); }

QString SettingsPage::accountTitle() const
{
    // Title and detail come from the same `accountRow` call with the same arguments, so the two
    // lines cannot describe different states. Signed out, it gets no name and an empty address.
    const std::optional<GoogleAccount> a = account();
    return SettingsTexts::accountRow(a ? std::optional<QString>(a->displayName()) : std::nullopt, a ? a->email : QString()).title;
}

QString SettingsPage::accountDetail() const
{
    const std::optional<GoogleAccount> a = account();
    return SettingsTexts::accountRow(a ? std::optional<QString>(a->displayName()) : std::nullopt, a ? a->email : QString()).detail;
}

QString SettingsPage::accountEmail() const
{
    const std::optional<GoogleAccount> a = account();
    return a ? a->email : QString();
}

QString SettingsPage::accountPicture() const
{
    const std::optional<GoogleAccount> a = account();
    return a ? a->pictureAddress.value_or(QString()) : QString();
}

QStringList SettingsPage::missingGoogleAccess() const
{
    return m_services.account ? m_services.account->missingGoogleAccess() : QStringList{};
}

// The list of missing access is also empty when there is no account service, so an empty list
// alone does not prove that access was given.
bool SettingsPage::allGoogleAccess() const { return signedIn() && missingGoogleAccess().isEmpty(); }

QString SettingsPage::googlePermissionsDetail() const
{
    return SettingsTexts::googlePermissionsDetail(missingGoogleAccess());
}

bool SettingsPage::calendarAccess() const
{
    CalendarModel* c = m_services.calendar ? m_services.calendar->calendarModel() : nullptr;
    return c && c->calendarAccessGranted();
}

bool SettingsPage::contactsAuthorized() const
{
    PeopleImages* p = people();
    return p && p->authorized();
}

QString SettingsPage::contactPhotoSource() const
{
    if (!m_services.google)
        return {};
    PeopleImages* p = people();
    // The leading `::` picks the free function; without it the name would mean this method, which
    // takes no arguments. With the Google service but no people images, both answers passed are
    // false.
    return ::contactPhotoSource(p && p->authorized(), p && p->googleAllowed());
}

QString SettingsPage::versionTitle() const
{
    // The given version, else this build's (a developer model is made without one).
    const QString version = !m_services.version.isEmpty() ? m_services.version : BuildInfo::version();
    // Version and build fall back separately, so a given version can stand beside this program's
    // own build number.
    const QString build = !m_services.build.isEmpty() ? m_services.build : BuildInfo::build();
    return SettingsTexts::versionTitle(AppVariant::name(), version, build);
}

QString SettingsPage::versionDetail() const
{
    const Updates* u = updates();
    return SettingsTexts::versionDetail(ownerBuild(), u ? u->readyVersion() : std::nullopt);
}

QString SettingsPage::updateButtonTitle() const
{
    const Updates* u = updates();
    // The button's title and its enabled state both come from `updateButton` with the same three
    // facts: whether there is an update service, whether it can check, and whether an update is
    // waiting. A change to the arguments here belongs in `updateButtonEnabled` too.
    return SettingsTexts::updateButton(u != nullptr, u && u->canCheck(), u && u->readyVersion()).title;
}

bool SettingsPage::updateButtonEnabled() const
{
    const Updates* u = updates();
    return SettingsTexts::updateButton(u != nullptr, u && u->canCheck(), u && u->readyVersion()).enabled;
}

bool SettingsPage::updateEmailsBusy() const { return m_services.account && m_services.account->updateEmailsBusy(); }

QString SettingsPage::updateEmailsError() const
{
    return m_services.account ? m_services.account->updateEmailsErrorText() : QString();
}

QVariantList SettingsPage::permissionRows() const
{
    const Permissions* p = watcher();
    QVariantList rows;
    for (Permissions::Kind kind : Permissions::allKinds) {
        // The facts of a kind are read once and shared by detail, warning and control, so that one
        // row does not mix two states of the same permission.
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
    MeetingStore* store = meetingStore();
    // An empty media path means there is nothing to count, and the size is then 0. Otherwise the
    // folder is walked on each call, which makes this line costly to read again.
    const QString media = store ? store->mediaDirectory() : QString();
    QString folder = store ? store->supportFolder() : QString();
    // Without a store, or with one that names no folder, the line shows the application's folder
    // under the XDG data home.
    if (folder.isEmpty())
        folder = QDir(XdgFolders::dataHome()).filePath(AppVariant::name());
    return SettingsTexts::storageLine(m_services.recordings ? qsizetype(m_services.recordings->meetings().size()) : 0,
                                      media.isEmpty() ? 0 : SettingsTexts::folderBytes(media), folder, XdgFolders::home());
}

bool SettingsPage::trayShown() { return TrayPresence::shared().shown(); }

QString SettingsPage::recordingDotDetail() { return SettingsTexts::recordingDotDetail(trayShown()); }

QString SettingsPage::autoRecordDetail() const
{
    return SettingsTexts::autoRecordDetail(settings().callDetection, TrayPresence::shared().shown());
}

QString SettingsPage::screenDetail() const { return SettingsTexts::screenDetail(m_desktop.screenNames().size()); }

QVariantList SettingsPage::screenChoices() const
{
    QVariantList list;
    // Without a store the page shows "call" as the stored choice, not whatever a default record
    // holds.
    const QString stored = m_services.settings ? settings().recordScreen : QStringLiteral("call");
    for (const SettingsTexts::Choice& c : SettingsTexts::screenChoices(m_desktop.screenNames(), stored))
        list.push_back(QVariantMap{{QStringLiteral("value"), c.value}, {QStringLiteral("text"), c.text}});
    return list;
}

QString SettingsPage::newMeetingShortcutText() const
{
    return m_services.settings ? settings().newMeetingShortcut.display() : QString();
}

QString SettingsPage::openInBrowserDetail() const { return SettingsTexts::openInBrowserDetail(newMeetingShortcutText()); }

QString SettingsPage::openQuietlyDetail() const
{
    // `m_browser` has two levels: the outer one says whether the desktop was asked, the inner one
    // whether it knew a name. A desktop that knows none is therefore remembered as well and not
    // asked again until `setDesktop`. In the background case the name is not needed, and nothing
    // is asked.
    const bool background = m_services.settings && settings().openTabInBackground;
    // The default browser is asked once, and only when the row names it.
    if (!background && !m_browser)
        m_browser = m_desktop.browserName ? m_desktop.browserName() : std::nullopt;
    return SettingsTexts::openQuietlyDetail(background, m_browser.value_or(std::nullopt));
}

QString SettingsPage::confirmDetail() const { return SettingsTexts::confirmDetail(newMeetingShortcutText()); }

QString SettingsPage::workingHoursDetail() const
{
    if (!m_services.settings)
        return {};
    // One copy of the record for both hours, so start and end belong together.
    // `workingHoursWarning` passes the same pair, which keeps the colour of the row in step with
    // its text.
    const Settings s = settings();
    return SettingsTexts::workingHours(s.workdayStartHour, s.workdayEndHour).detail;
}

bool SettingsPage::workingHoursWarning() const
{
    if (!m_services.settings)
        return false;
    const Settings s = settings();
    return SettingsTexts::workingHours(s.workdayStartHour, s.workdayEndHour).warning;
}

QStringList SettingsPage::hourLabels() const
{
    const bool use24 = m_services.settings && settings().use24HourTime;
    QStringList labels;
    // 24 entries, with the place in the list equal to the hour: entry 0 is midnight and entry 17
    // is 5 in the afternoon.
    for (int h = 0; h < 24; ++h)
        labels << SettingsTexts::hourLabel(h, use24);
    return labels;
}

QString SettingsPage::scrollingDetail() const
{
    return SettingsTexts::scrollingDetail(m_services.settings ? settings().prompterPlayShortcut.display() : QString());
}

QString SettingsPage::openNotchDetail() const
{
    return SettingsTexts::openNotchDetail(m_services.settings && settings().notchOpensOnClick);
}

QString SettingsPage::captureVisibilityDetail() const { return SettingsTexts::captureVisibilityDetail(); }

bool SettingsPage::captureVisibilityOn() const
{
    // Where windows cannot be hidden from captures, the switch shows on whatever the setting says,
    // and `captureVisibilityChoosable` is false. The stored setting is not touched.
    return !WindowSharing::canHideFromCaptures() || (m_services.settings && settings().islandVisibleInCapture);
}

bool SettingsPage::captureVisibilityChoosable() const { return WindowSharing::canHideFromCaptures(); }

double SettingsPage::glassValue() const
{
    // Without a store the slider stands at 0, not at the glass amount of a default record.
    if (!m_services.settings)
        return 0.0;
    const Settings s = settings();
    return SettingsTexts::glassValue(s.notchGlass, s.notchGlassAmount);
}

const QStringList& SettingsPage::editableKeys()
{
    // The keys that `set` accepts from the page. Settings with a method of their own are left out
    // on purpose, among them the appearance, the glass and the setup step, because their writes
    // need more than one plain value. A new control that writes through `set` needs its key here,
    // or its change is logged and dropped.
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
    if (!m_services.settings)
        return;
    if (!editableKeys().contains(key)) {
        qCWarning(lcSettings).noquote() << QStringLiteral("the settings page cannot change \"%1\"").arg(key);
        return;
    }
    const Settings current = settings();
    // The change goes through JSON so that one method can serve every key in the list: the record
    // is written out, one entry is replaced, and the record is read back.
    QJsonObject json = current.toJson();
    json.insert(key, QJsonValue::fromVariant(value));
    // A value of the wrong kind keeps the stored one (the record's per-key fallback).
    const Settings next = Settings::fromJson(json, current);
    // An unchanged record is not written. This covers a value equal to the stored one, and also a
    // value of the wrong kind, which fell back to it.
    if (next != current)
        store(next);
}

// Below 0 follows the system, 0 is light, above 0 is dark. Following the system leaves the stored
// `darkMode` as it was.
void SettingsPage::chooseAppearance(int dark)
{
    if (!m_services.settings)
        return;
    Settings s = settings();
    if (dark < 0) {
        s.followSystemAppearance = true;
        store(s);
        return;
    }
    // Two writes, each saved: leave the system's look, then take the chosen one.
    s.followSystemAppearance = false;
    store(s);
    // Read again, so that the second write builds on what the store holds after the first one and
    // not on the older copy.
    s = settings();
    s.darkMode = dark > 0;
    store(s);
}

void SettingsPage::setGlass(double value)
{
    if (!m_services.settings)
        return;
    // One slider drives two settings, the switch and the amount, and `glassWrite` splits its value
    // into them.
    const SettingsTexts::GlassWrite write = SettingsTexts::glassWrite(value);
    Settings s = settings();
    s.notchGlass = write.glass;
    store(s);
    // No amount means that the stored one stays, while the switch above is written in either case.
    // The record is read again first, so the second write keeps whatever the first one led to.
    if (write.amount) {
        s = settings();
        s.notchGlassAmount = *write.amount;
        store(s);
    }
}

void SettingsPage::signIn()
{
    if (m_services.account)
        m_services.account->signIn();
}

void SettingsPage::replayTour()
{
    // A page without services asks for nothing.
    if (m_services.settings)
        emit tourReplayWanted();
}

void SettingsPage::signOut()
{
    if (m_services.account)
        m_services.account->signOut();
}

void SettingsPage::reconnectGoogle()
{
    if (m_services.account)
        m_services.account->reconnectGoogle();
}

void SettingsPage::requestCalendarAccess()
{
    if (!m_services.calendar)
        return;
    // Through the calendar model when there is one; else as the permission row asks for it.
    if (CalendarModel* c = m_services.calendar->calendarModel())
        c->requestCalendarAccess();
    else
        grant(Permissions::rawValue(Permissions::Kind::calendar));
}

void SettingsPage::grant(const QString& kind)
{
    // A page without the permission watch asks for nothing.
    if (!m_services.permissions)
        return;
    // The kind arrives as text from the page; a name that matches no permission is dropped. This
    // class does not ask for the permission itself, it passes the wish on by signal.
    if (const auto k = Permissions::kindFrom(kind))
        emit grantWanted(*k);
}

void SettingsPage::reopen()
{
    if (Permissions* p = watcher())
        p->restart();
}

void SettingsPage::replaySetup()
{
    if (!m_services.settings)
        return;
    Settings s = settings();
    // Step 0 is stored before the replay flag is set, so whoever reacts to the flag already finds
    // the setup at its beginning.
    s.onboardingStep = 0;
    store(s);
    if (m_services.firstRun)
        m_services.firstRun->setReplaying(true);
}

void SettingsPage::checkForUpdates()
{
    if (Updates* u = updates())
        u->checkNow();
}

void SettingsPage::setUpdateEmails(bool on, const QString& email)
{
    if (m_services.account)
        m_services.account->setUpdateEmails(on, email);
}

QString SettingsPage::updateEmailDraft() const
{
    if (!m_services.settings)
        return {};
    // An address stored earlier wins over the account's. Signed out and with nothing stored, the
    // field starts empty.
    const QString stored = settings().updateEmailAddress;
    return !stored.isEmpty() ? stored : accountEmail();
}

void SettingsPage::readOpensAtLogin()
{
    // In preview mode the real login item of the machine is not read, and the switch keeps its
    // value.
    if (MeetingStore::previewMode)
        return;
    // Read from the desktop each time, since the login item can be changed outside the
    // application. `changed` is sent just for a difference, because it makes the page read all its
    // lines again.
    const bool on = LoginItem::enabled();
    if (on != m_opensAtLogin) {
        m_opensAtLogin = on;
        emit changed();
    }
}

void SettingsPage::setOpensAtLogin(bool on)
{
    // The application's one writer of the login item, also the all-set card's.
    if (!LoginItem::set(on) && m_services.status)
        m_services.status->setStatus(StatusMessage::error(DesktopTexts::loginItemRefused()));
    // The switch shows what the desktop has now, also after a failure (the signal puts a flipped switch back).
    m_opensAtLogin = LoginItem::enabled();
    emit changed();
}

void SettingsPage::showMyData()
{
    MeetingStore* store = meetingStore();
    const QString media = store ? store->mediaDirectory() : QString();
    // Without a store, or before it has a media folder, there is nothing to show and no error is
    // raised.
    if (!media.isEmpty())
        showInFiles(media);
}

void SettingsPage::showInFiles(const QString& path)
{
    // The answer may come after the page or its services have gone. The callback therefore holds a
    // copy of the path and a guarded pointer to the status line, and does not use `this`.
    m_desktop.showInFiles(path, [status = QPointer<StatusLine>(m_services.status), path](bool shown) {
        if (!shown && status)
            status->setStatus(StatusMessage::error(DesktopLinks::showFailedText(path)));
    });
}

void SettingsPage::revealNotices()
{
    // The folder is checked here, the file in it is not; if the file cannot be shown,
    // `showInFiles` puts the failure on the status line.
    if (m_desktop.noticesFolder.isEmpty() || !QDir(m_desktop.noticesFolder).exists())
        return;
    showInFiles(QDir(m_desktop.noticesFolder).filePath(QStringLiteral("SummaryAndSpeechModels.txt")));
}

QString SettingsPage::modelsCredit() const
{
    // The catalogue's names, once the page has the on-device models to speak of.
    const auto name = [this](OnDeviceModel model) {
        return m_services.summaries ? OnDeviceModels::modelName(model) : QString();
    };
    return QStringLiteral("Voices are told apart by Mivo's own clustering, with no model. Summaries by ") +
           name(OnDeviceModel::summaries) + QStringLiteral(", transcripts by ") + name(OnDeviceModel::whisper) +
           QStringLiteral(", search by ") + name(OnDeviceModel::search) + QLatin1Char('.');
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
        // A choice without a value is a dividing line of the menu and carries no text. The page
        // tells the two kinds apart by the "separator" key.
        if (c.value.isEmpty())
            list.push_back(QVariantMap{{QStringLiteral("separator"), true}});
        else
            list.push_back(QVariantMap{{QStringLiteral("value"), c.value}, {QStringLiteral("text"), c.text}});
    }
    return list;
}

// "auto" also without a store, so the language row always has a choice to describe.
QString SettingsPage::language() const { return m_services.settings ? settings().transcriptLanguage : QStringLiteral("auto"); }

bool SettingsPage::whisperReady() const
{
    ModelSetup* setup = modelSetup();
    return setup && setup->isReady(OnDeviceModel::whisper);
}

QString SettingsPage::languageDetail() const { return SettingsTexts::languageRow(language(), whisperReady()).detail; }

bool SettingsPage::languageOffer() const { return SettingsTexts::languageRow(language(), whisperReady()).offer; }

QString SettingsPage::whisperPercent() const
{
    ModelSetup* setup = modelSetup();
    if (!setup)
        return {};
    const auto& progress = setup->modelProgress();
    // The progress map is keyed by the model's raw name. No entry gives an empty text, which
    // differs from a download standing at its first percent.
    const auto it = progress.find(OnDeviceModels::rawValue(OnDeviceModel::whisper));
    return it == progress.end() ? QString() : ModelsList::percent(it->second);
}

QString SettingsPage::whisperOfferTitle() const
{
    // The size is shown only when it is known to be above 0; otherwise the button reads plain "Get
    // it" and not an offer of zero bytes.
    const qint64 bytes = m_services.summaries ? OnDeviceModels::downloadBytes(OnDeviceModel::whisper) : 0;
    return bytes > 0 ? QStringLiteral("Get it \u00B7 ") + ByteCount::text(bytes) : QStringLiteral("Get it");
}

void SettingsPage::downloadModel(const QString& model)
{
    // The model arrives as text from the page. A name that fits no model is ignored, as is any
    // request while there is no model setup.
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
    // Picking the language already in use ends here, which also spares the refresh of the model
    // status.
    if (!m_services.settings || code == settings().transcriptLanguage)
        return;
    set(QStringLiteral("transcriptLanguage"), code);
    // Comes after `set`, so the models are looked at with the new language already stored.
    refreshModelStatus();
}

void SettingsPage::getWhisper()
{
    ModelSetup* setup = modelSetup();
    if (!setup)
        return;
    // Whisper is added to the models requested so far. Passing a set with whisper alone would drop
    // the others, as the whole set is replaced below.
    std::set<OnDeviceModel> requested = setup->requestedModels();
    requested.insert(OnDeviceModel::whisper);
    setup->setRequestedModels(requested);
    qCInfo(lcModels).noquote() << QStringLiteral("whisper requested");
    // Called last, since the setup has to find whisper among the requested models when it goes on.
    setup->continueModelSetup();
}

QVariantList SettingsPage::shortcutRows() const
{
    QVariantList rows;
    if (!m_services.settings)
        return rows;
    // Read once for all rows, like the failed commands below, so the table shows one state.
    // Without a host no shortcut is marked as failed.
    const std::vector<KeyCombo> combos = settings().shortcuts();
    const std::set<uint32_t> failed = m_services.host ? m_services.host->failedShortcuts() : std::set<uint32_t>{};
    int i = 0;
    for (const ShortcutField& f : shortcutFields) {
        // Commands count from 1 and the list from 0. The test against its size further down leaves
        // the text empty if the record holds fewer combinations than the table has rows.
        const size_t at = size_t(f.command - 1);
        // The desktop's own keys where it assigned others than asked: those are the ones that fire.
        const QString desktop = m_services.host ? m_services.host->desktopTrigger(f.command) : QString();
        // "row" is the number the page hands back to `pressKey`, so it has to follow the order of
        // the table.
        rows.push_back(QVariantMap{{QStringLiteral("label"), QString::fromUtf8(f.label)},
                                   {QStringLiteral("row"), i++},
                                   {QStringLiteral("text"), !desktop.isEmpty() ? desktop : at < combos.size() ? combos[at].display() : QString()},
                                   {QStringLiteral("failed"), failed.count(f.command) > 0}});
    }
    return rows;
}

SettingsTexts::ShortcutsReach SettingsPage::shortcutsReachTexts() const
{
    return SettingsTexts::shortcutsReach(m_services.host ? m_services.host->shortcutReach() : ShortcutReach::everywhere);
}

// Called when a key cap starts to record. A shortcut that is still grabbed would fire its command,
// and the key press would not reach the page.
void SettingsPage::startRecording()
{
    if (m_services.host)
        m_services.host->releaseShortcuts();
}

// Has to follow each `startRecording`, also when the user gives up; `pressKey` does not register
// anything itself, and until this call the shortcuts stay released.
void SettingsPage::stopRecording()
{
    if (m_services.host)
        m_services.host->registerShortcuts();
}

// Judges one key press while a row records and answers with a map: "ignore" (go on waiting),
// "stop", "warn" with a text and its duration in milliseconds, or "stored". A press runs through
// three stages: it is turned into a code and modifier bits, compared with the combinations in use,
// and classified by `ShortcutKeys`.
QVariantMap SettingsPage::pressKey(int row, int qtKey, int qtModifiers, quint32 nativeScanCode, quint32 nativeVirtualKey)
{
    const auto answer = [](const char* outcome, const QString& warning = {}, int ms = 0) {
        return QVariantMap{{QStringLiteral("outcome"), QLatin1String(outcome)},
                           {QStringLiteral("warning"), warning},
                           {QStringLiteral("ms"), ms}};
    };
    // The row comes from the page, so its range is checked before it indexes the table. A modifier
    // pressed alone is the start of a combination and is ignored.
    if (!m_services.settings || row < 0 || row >= int(std::size(shortcutFields)) || ShortcutKeys::isModifierKey(qtKey))
        return answer("ignore");
    const ShortcutField& f = shortcutFields[row];
    const uint32_t bits = ShortcutKeys::modifierBits(qtModifiers);
    const std::optional<uint32_t> code = ShortcutKeys::keyCode(nativeScanCode, nativeVirtualKey);
    // Escape is exempt from the test for a stored code, since it is judged as a key of its own and
    // has to reach `classify` even if it has no code.
    const bool escape = qtKey == Qt::Key_Escape;
    if (!escape && !code && bits != 0) {
        // A key the stored codes cannot name would never be grabbed.
        qCInfo(lcHotkey).noquote() << QStringLiteral("the key %1 has no stored code").arg(nativeVirtualKey);
        return answer("ignore");
    }
    // The code can be missing here for Escape or for a key without modifiers; 0 then stands in for
    // it, so that the press can still be classified.
    const KeyCombo candidate{code.value_or(0), {bits}};
    const std::vector<KeyCombo> combos = settings().shortcuts();
    // The row's own place among the combinations. Pressing the combination a row already has must
    // not count as taken: for row 2 it is found at index 2, which is `own`, so `taken` stays false
    // unless the desktop reserves it.
    const size_t own = size_t(f.command - 1);
    // A combination the desktop keeps (Alt+Tab, Alt+F4, ...) is taken as surely as another command's.
    const bool taken = candidate.reservedByDesktop() ||
                       (std::find(combos.begin(), combos.end(), candidate) != combos.end() &&
                        !(own < combos.size() && combos[own] == candidate));
    const ShortcutKeys::Outcome outcome = ShortcutKeys::classify(escape, bits, taken);
    switch (outcome) {
    case ShortcutKeys::Outcome::ignore: return answer("ignore");
    case ShortcutKeys::Outcome::stop: return answer("stop");
    case ShortcutKeys::Outcome::needsAltOrCtrl:
    case ShortcutKeys::Outcome::taken:
        // Nothing is stored in these two cases, and the row keeps its old combination while the
        // warning shows.
        return answer("warn", ShortcutKeys::warningText(outcome), ShortcutKeys::warningMs(outcome));
    case ShortcutKeys::Outcome::store: break;
    }
    set(QString::fromUtf8(f.field), candidate.toJson().toVariantMap());
    // Also the answer when the same combination was pressed again; `set` then finds no change and
    // writes nothing.
    return answer("stored");
}
