#include "settings/SettingsPage.h"

#include "base/AppVariant.h"
#include "base/BuildInfo.h"
#include "base/LogCategories.h"
#include "base/XdgFolders.h"
#include "base/ByteCount.h"
#include "calendarmodel/BackgroundTab.h"
#include "library/MeetingStore.h"
#include "onboarding/Permissions.h"
#include "platform/Autostart.h"
#include "platform/FileManager.h"
#include "platform/UserDefaults.h"
#include "platform/X11Screen.h"
#include "preferences/DesktopTexts.h"
#include "settings/ShortcutKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QJsonValue>
#include <memory>

namespace {
// The shortcuts tab's rows: the label, the settings field, the command's code (its place in
// `Settings::shortcuts`, from 1).
struct ShortcutField {
    const char* label;
    const char* field;
    uint32_t command;
};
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
    if (!desktop.showInFiles)
        desktop.showInFiles = standard.showInFiles;
    if (desktop.noticesFolder.isEmpty())
        desktop.noticesFolder = standard.noticesFolder;
    m_desktop = std::move(desktop);
    m_browser.reset();
    emit changed();
}

void SettingsPage::attach(Inputs inputs)
{
    m_inputs = std::move(inputs);
    m_section.clear();
    emit changed();
    emit sectionChanged();
}

void SettingsPage::detach()
{
    m_inputs = Inputs{};
    emit changed();
}

void SettingsPage::refresh() { emit changed(); }

UserDefaults& SettingsPage::defaults() const
{
    return m_inputs.defaults ? *m_inputs.defaults : UserDefaults::standard();
}

Settings SettingsPage::settings() const { return m_inputs.settings ? m_inputs.settings() : Settings{}; }

void SettingsPage::store(const Settings& settings)
{
    if (m_inputs.setSettings)
        m_inputs.setSettings(settings);
}

std::optional<GoogleAccount> SettingsPage::account() const
{
    return m_inputs.account ? m_inputs.account() : std::nullopt;
}

std::optional<SettingsPage::Inputs::UpdateFacts> SettingsPage::updates() const
{
    return m_inputs.updates ? m_inputs.updates() : std::nullopt;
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
    return m_inputs.settings ? m_inputs.settings().toJson().toVariantMap() : QVariantMap{};
}

bool SettingsPage::ownerBuild() const { return m_inputs.ownerBuild; }
bool SettingsPage::dark() const { return m_inputs.dark && m_inputs.dark(); }

bool SettingsPage::signedIn() const { return account().has_value(); }
bool SettingsPage::signingIn() const { return m_inputs.signingIn && m_inputs.signingIn(); }

QString SettingsPage::accountTitle() const
{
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
    return m_inputs.missingGoogleAccess ? m_inputs.missingGoogleAccess() : QStringList{};
}

bool SettingsPage::allGoogleAccess() const { return signedIn() && missingGoogleAccess().isEmpty(); }

QString SettingsPage::googlePermissionsDetail() const
{
    return SettingsTexts::googlePermissionsDetail(missingGoogleAccess());
}

bool SettingsPage::calendarAccess() const { return m_inputs.calendarAccess && m_inputs.calendarAccess(); }

bool SettingsPage::contactsAuthorized() const { return m_inputs.contactsAuthorized && m_inputs.contactsAuthorized(); }

QString SettingsPage::contactPhotoSource() const
{
    return m_inputs.contactPhotoSource ? m_inputs.contactPhotoSource() : QString();
}

QString SettingsPage::versionTitle() const
{
    // The given version, else this build's (a developer model is made without one).
    const QString version = !m_inputs.version.isEmpty() ? m_inputs.version : BuildInfo::version();
    const QString build = !m_inputs.build.isEmpty() ? m_inputs.build : BuildInfo::build();
    return SettingsTexts::versionTitle(AppVariant::name(), version, build);
}

QString SettingsPage::versionDetail() const
{
    const auto u = updates();
    return SettingsTexts::versionDetail(ownerBuild(), u ? u->readyVersion : std::nullopt);
}

QString SettingsPage::updateButtonTitle() const
{
    const auto u = updates();
    return SettingsTexts::updateButton(u.has_value(), u && u->canCheck, u && u->readyVersion).title;
}

bool SettingsPage::updateButtonEnabled() const
{
    const auto u = updates();
    return SettingsTexts::updateButton(u.has_value(), u && u->canCheck, u && u->readyVersion).enabled;
}

bool SettingsPage::updateEmailsBusy() const { return m_inputs.updateEmailsBusy && m_inputs.updateEmailsBusy(); }
QString SettingsPage::updateEmailsError() const { return m_inputs.updateEmailsError ? m_inputs.updateEmailsError() : QString(); }

QVariantList SettingsPage::permissionRows() const
{
    const Permissions* p = m_inputs.permissions ? m_inputs.permissions() : nullptr;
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
    const QString media = m_inputs.mediaFolder ? m_inputs.mediaFolder() : QString();
    QString folder = m_inputs.supportFolder ? m_inputs.supportFolder() : QString();
    if (folder.isEmpty())
        folder = QDir(XdgFolders::dataHome()).filePath(AppVariant::name());
    return SettingsTexts::storageLine(m_inputs.recordingCount ? m_inputs.recordingCount() : 0,
                                      media.isEmpty() ? 0 : SettingsTexts::folderBytes(media), folder, XdgFolders::home());
}

QString SettingsPage::autoRecordDetail() const { return SettingsTexts::autoRecordDetail(settings().callDetection); }

QString SettingsPage::screenDetail() const { return SettingsTexts::screenDetail(m_desktop.screenNames().size()); }

QVariantList SettingsPage::screenChoices() const
{
    QVariantList list;
    const QString stored = m_inputs.settings ? settings().recordScreen : QStringLiteral("call");
    for (const SettingsTexts::Choice& c : SettingsTexts::screenChoices(m_desktop.screenNames(), stored))
        list.push_back(QVariantMap{{QStringLiteral("value"), c.value}, {QStringLiteral("text"), c.text}});
    return list;
}

QString SettingsPage::newMeetingShortcutText() const
{
    return m_inputs.settings ? settings().newMeetingShortcut.display() : QString();
}

QString SettingsPage::openInBrowserDetail() const { return SettingsTexts::openInBrowserDetail(newMeetingShortcutText()); }

QString SettingsPage::openQuietlyDetail() const
{
    const bool background = m_inputs.settings && settings().openTabInBackground;
    // The default browser is asked once, and only when the row names it.
    if (!background && !m_browser)
        m_browser = m_desktop.browserName ? m_desktop.browserName() : std::nullopt;
    return SettingsTexts::openQuietlyDetail(background, m_browser.value_or(std::nullopt));
}

QString SettingsPage::confirmDetail() const { return SettingsTexts::confirmDetail(newMeetingShortcutText()); }

QString SettingsPage::workingHoursDetail() const
{
    if (!m_inputs.settings)
        return {};
    const Settings s = settings();
    return SettingsTexts::workingHours(s.workdayStartHour, s.workdayEndHour).detail;
}

bool SettingsPage::workingHoursWarning() const
{
    if (!m_inputs.settings)
        return false;
    const Settings s = settings();
    return SettingsTexts::workingHours(s.workdayStartHour, s.workdayEndHour).warning;
}

QStringList SettingsPage::hourLabels() const
{
    const bool use24 = m_inputs.settings && settings().use24HourTime;
    QStringList labels;
    for (int h = 0; h < 24; ++h)
        labels << SettingsTexts::hourLabel(h, use24);
    return labels;
}

QString SettingsPage::scrollingDetail() const
{
    return SettingsTexts::scrollingDetail(m_inputs.settings ? settings().prompterPlayShortcut.display() : QString());
}

QString SettingsPage::openNotchDetail() const
{
    return SettingsTexts::openNotchDetail(m_inputs.settings && settings().notchOpensOnClick);
}

QString SettingsPage::captureVisibilityDetail() const
{
    return SettingsTexts::captureVisibilityDetail(m_inputs.settings && settings().islandVisibleInCapture);
}

double SettingsPage::glassValue() const
{
    if (!m_inputs.settings)
        return 0.0;
    const Settings s = settings();
    return SettingsTexts::glassValue(s.notchGlass, s.notchGlassAmount);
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
    if (!m_inputs.settings)
        return;
    if (!editableKeys().contains(key)) {
        qCWarning(lcSettings).noquote() << QStringLiteral("the settings page cannot change \"%1\"").arg(key);
        return;
    }
    const Settings current = settings();
    QJsonObject json = current.toJson();
    json.insert(key, QJsonValue::fromVariant(value));
    // A value of the wrong kind keeps the stored one (the record's per-key fallback).
    const Settings next = Settings::fromJson(json, current);
    if (next != current)
        store(next);
}

void SettingsPage::chooseAppearance(int dark)
{
    if (!m_inputs.settings)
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
    s = settings();
    s.darkMode = dark > 0;
    store(s);
}

void SettingsPage::setGlass(double value)
{
    if (!m_inputs.settings)
        return;
    const SettingsTexts::GlassWrite write = SettingsTexts::glassWrite(value);
    Settings s = settings();
    s.notchGlass = write.glass;
    store(s);
    if (write.amount) {
        s = settings();
        s.notchGlassAmount = *write.amount;
        store(s);
    }
}

namespace {
void run(const std::function<void()>& fn)
{
    if (fn)
        fn();
}
} // namespace

void SettingsPage::signIn() { run(m_inputs.signIn); }
void SettingsPage::replayTour() { run(m_inputs.replayTour); }
void SettingsPage::signOut() { run(m_inputs.signOut); }
void SettingsPage::reconnectGoogle() { run(m_inputs.reconnectGoogle); }
void SettingsPage::requestCalendarAccess() { run(m_inputs.requestCalendarAccess); }

void SettingsPage::grant(const QString& kind)
{
    if (m_inputs.grant)
        m_inputs.grant(kind);
}

void SettingsPage::reopen()
{
    if (Permissions* p = m_inputs.permissions ? m_inputs.permissions() : nullptr)
        p->restart();
}

void SettingsPage::replaySetup()
{
    if (!m_inputs.settings)
        return;
    Settings s = settings();
    s.onboardingStep = 0;
    store(s);
    run(m_inputs.replayOnboarding);
}

void SettingsPage::checkForUpdates() { run(m_inputs.checkForUpdates); }

void SettingsPage::setUpdateEmails(bool on, const QString& email)
{
    if (m_inputs.setUpdateEmails)
        m_inputs.setUpdateEmails(on, email);
}

QString SettingsPage::updateEmailDraft() const
{
    if (!m_inputs.settings)
        return {};
    const QString stored = settings().updateEmailAddress;
    return !stored.isEmpty() ? stored : accountEmail();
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
    // The application's one writer of the login item, unless the desktop was replaced (tests).
    const auto& write = m_desktop.setOpensAtLogin ? m_desktop.setOpensAtLogin : m_inputs.setOpensAtLogin;
    const bool done = write && write(on);
    if (!done && m_inputs.showError)
        m_inputs.showError(DesktopTexts::loginItemRefused());
    // The switch shows what the desktop has now, also after a failure (the signal puts a flipped switch back).
    m_opensAtLogin = m_desktop.opensAtLogin();
    emit changed();
}

void SettingsPage::showMyData()
{
    const QString media = m_inputs.mediaFolder ? m_inputs.mediaFolder() : QString();
    if (!media.isEmpty())
        m_desktop.showInFiles(media);
}

void SettingsPage::revealNotices()
{
    if (m_desktop.noticesFolder.isEmpty() || !QDir(m_desktop.noticesFolder).exists())
        return;
    m_desktop.showInFiles(QDir(m_desktop.noticesFolder).filePath(QStringLiteral("SummaryAndSpeechModels.txt")));
}

QString SettingsPage::modelName(const QString& model) const
{
    return m_inputs.modelName ? m_inputs.modelName(model) : QString();
}

QString SettingsPage::modelsCredit() const
{
    return QStringLiteral("Voices are told apart by Mivo's own clustering, with no model. Summaries by ") +
           modelName(QStringLiteral("summaries")) + QStringLiteral(", transcripts by ") +
           modelName(QStringLiteral("whisper")) + QStringLiteral(", search by ") + modelName(QStringLiteral("search")) +
           QLatin1Char('.');
}

QVariantList SettingsPage::modelRows() const { return m_inputs.modelRows ? m_inputs.modelRows() : QVariantList{}; }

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

QString SettingsPage::language() const { return m_inputs.settings ? settings().transcriptLanguage : QStringLiteral("auto"); }

bool SettingsPage::whisperReady() const { return m_inputs.whisperReady && m_inputs.whisperReady(); }

QString SettingsPage::languageDetail() const { return SettingsTexts::languageRow(language(), whisperReady()).detail; }

bool SettingsPage::languageOffer() const { return SettingsTexts::languageRow(language(), whisperReady()).offer; }

QString SettingsPage::whisperPercent() const { return m_inputs.whisperPercent ? m_inputs.whisperPercent() : QString(); }

QString SettingsPage::whisperOfferTitle() const
{
    const qint64 bytes = m_inputs.downloadBytes ? m_inputs.downloadBytes(QStringLiteral("whisper")) : 0;
    return bytes > 0 ? QStringLiteral("Get it \u00B7 ") + ByteCount::text(bytes) : QStringLiteral("Get it");
}

void SettingsPage::downloadModel(const QString& model)
{
    if (m_inputs.downloadModel)
        m_inputs.downloadModel(model);
}

void SettingsPage::cancelModelDownload(const QString& model)
{
    if (m_inputs.cancelModelDownload)
        m_inputs.cancelModelDownload(model);
}

void SettingsPage::refreshModelStatus() { run(m_inputs.refreshModelStatus); }

void SettingsPage::chooseLanguage(const QString& code)
{
    if (!m_inputs.settings || code == settings().transcriptLanguage)
        return;
    set(QStringLiteral("transcriptLanguage"), code);
    refreshModelStatus();
}

void SettingsPage::getWhisper() { run(m_inputs.requestWhisper); }

QVariantList SettingsPage::shortcutRows() const
{
    QVariantList rows;
    if (!m_inputs.settings)
        return rows;
    const std::vector<KeyCombo> combos = settings().shortcuts();
    const std::set<uint32_t> failed = m_inputs.failedShortcuts ? m_inputs.failedShortcuts() : std::set<uint32_t>{};
    int i = 0;
    for (const ShortcutField& f : shortcutFields) {
        const size_t at = size_t(f.command - 1);
        rows.push_back(QVariantMap{{QStringLiteral("label"), QString::fromUtf8(f.label)},
                                   {QStringLiteral("row"), i++},
                                   {QStringLiteral("text"), at < combos.size() ? combos[at].display() : QString()},
                                   {QStringLiteral("failed"), failed.count(f.command) > 0}});
    }
    return rows;
}

void SettingsPage::startRecording() { run(m_inputs.releaseShortcuts); }

void SettingsPage::stopRecording() { run(m_inputs.registerShortcuts); }

QVariantMap SettingsPage::pressKey(int row, int qtKey, int qtModifiers, quint32 nativeScanCode, quint32 nativeVirtualKey)
{
    const auto answer = [](const char* outcome, const QString& warning = {}, int ms = 0) {
        return QVariantMap{{QStringLiteral("outcome"), QLatin1String(outcome)},
                           {QStringLiteral("warning"), warning},
                           {QStringLiteral("ms"), ms}};
    };
    if (!m_inputs.settings || row < 0 || row >= int(std::size(shortcutFields)) || ShortcutKeys::isModifierKey(qtKey))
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
    const std::vector<KeyCombo> combos = settings().shortcuts();
    const size_t own = size_t(f.command - 1);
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
