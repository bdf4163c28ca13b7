#include "core/AppModel.h"

#include "core/base/AppVariant.h"
#include "core/settings/DisplayLabels.h"
#include "core/base/Log.h"
#include "core/base/MivoError.h"
#include "core/ProductService.h"
#include "core/ServicesNotBuilt.h"
#include "core/UpdateEmails.h"
#include "platform/AppearanceWatch.h"
#include "platform/BusNameWatch.h"
#include "platform/DesktopNotifications.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QSysInfo>
#include <QUuid>
#include <algorithm>
#include <unistd.h>

namespace {

// The pre-made Meet link kept under "mivo.warmLink": {"url": text, "created": seconds since the epoch}. Links
// older than 7 days are removed and not returned.
namespace WarmLinkCache {
constexpr qint64 maxAgeSeconds = 7 * 86400;
std::optional<QString> peek(UserDefaults& defaults)
{
    const QVariant raw = defaults.value(QStringLiteral("mivo.warmLink"));
    if (!raw.isValid())
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(raw.toByteArray()).object();
    const QString url = o.value(QStringLiteral("url")).toString();
    const qint64 created = static_cast<qint64>(o.value(QStringLiteral("created")).toDouble());
    const qint64 now = TimeSource::shared().now().toSecsSinceEpoch();
    if (url.isEmpty() || now - created > maxAgeSeconds) {
        defaults.remove(QStringLiteral("mivo.warmLink"));
        return std::nullopt;
    }
    return url;
}
void store(UserDefaults& defaults, const QString& url)
{
    QJsonObject o;
    o.insert(QStringLiteral("url"), url);
    o.insert(QStringLiteral("created"), static_cast<double>(TimeSource::shared().now().toSecsSinceEpoch()));
    defaults.setValue(QStringLiteral("mivo.warmLink"), QJsonDocument(o).toJson(QJsonDocument::Compact));
}
} // namespace WarmLinkCache

struct CheckedScope {
    const char* name;
    const char* readable;
};
constexpr CheckedScope checkedScopes[] = {{"calendar.events", "calendar"},
                                          {"contacts.readonly", "contacts"},
                                          {"contacts.other.readonly", "other contacts"},
                                          {"userinfo.profile", "your profile photo"}};
const QString scopePrefix = QStringLiteral("https://www.googleapis.com/auth/");

QString paceName(PrompterPace pace)
{
    switch (pace) {
    case PrompterPace::slow: return QStringLiteral("slow");
    case PrompterPace::fast: return QStringLiteral("fast");
    case PrompterPace::normal: break;
    }
    return QStringLiteral("normal");
}

} // namespace

AppModel::AppModel(Services services, Options options, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_options(std::move(options)),
      m_settings(m_options.settings ? *m_options.settings : Settings::load()), m_statusLine(new StatusLine(this)),
      m_network(std::make_unique<QNetworkAccessManager>())
{
    Q_ASSERT(m_services.search && m_services.summaries && m_services.permissions && m_services.calls &&
             m_services.windows && m_services.backgroundTab && m_services.google && m_services.hotKeys &&
             m_services.calendar && m_services.store && m_services.capture && m_services.media &&
             m_services.notifications && m_services.appearance && m_services.publicApp);
    m_systemIsDark = m_options.systemIsDark ? *m_options.systemIsDark : Settings::systemPrefersDark();
    m_today = TimeSource::shared().now().date();
    schedulerDate = m_today;
    // The distant past: never armed.
    m_islandArmedAt = QDateTime::fromMSecsSinceEpoch(0);
    if (!m_services.diagnostics)
        m_services.diagnostics = std::make_unique<DiagnosticsNotBuilt>();
    m_notifier = std::make_unique<Notifier>(*m_services.notifications);
    connect(m_services.capture.get(), &CaptureServicing::stateChanged, this, &AppModel::captureChanged);
    connect(m_services.calls.get(), &CallDetecting::currentChanged, this, &AppModel::captureChanged);
    connect(m_services.appearance.get(), &AppearanceWatch::changed, this, [this](bool dark) { setSystemIsDark(dark); });
    connect(m_services.publicApp.get(), &BusNameWatch::changed, this, [this] { updateStandDown(); });
    connect(m_statusLine, &StatusLine::hiddenMeetingKeysChanged, this, [] {});
}

AppModel::~AppModel()
{
    if (m_dayToken)
        TimeSource::shared().cancel(m_dayToken);
    if (m_islandCollapseToken)
        TimeSource::shared().cancel(m_islandCollapseToken);
}

UserDefaults& AppModel::defaults() const
{
    return m_options.defaults ? *m_options.defaults : UserDefaults::standard();
}

void AppModel::setUpdates(Updates* updates) { m_updates = updates; }

void AppModel::trace(const QString& step) const
{
    if (m_services.trace)
        m_services.trace->add(step);
}

void AppModel::queue(std::function<void(AppModel&)> fn)
{
    QPointer<AppModel> self(this);
    TimeSource::shared().schedule(0, [self, fn = std::move(fn)] {
        if (self)
            fn(*self);
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Start and stop

void AppModel::start()
{
    if (m_started)
        return;
    m_started = true;
    QPointer<AppModel> self(this);

    observeDayChange();
    trace(QStringLiteral("model.dayChange"));

    m_services.backgroundTab->onWaitingChange = [self](const std::optional<QString>& browser) {
        if (self)
            self->m_pendingTabBrowser = browser;
    };
    trace(QStringLiteral("model.backgroundTab"));

    m_notifier->start([self](const QString& key, Notifier::Destination destination) {
        if (!self)
            return;
        Meeting* meeting = self->store().fetch(key);
        if (!meeting)
            return;
        const WorkspaceTab tab = destination == Notifier::Destination::recording ? WorkspaceTab::recording
                                 : destination == Notifier::Destination::overview ? WorkspaceTab::overview
                                                                                  : WorkspaceTab::summary;
        self->openWorkspace(meeting, tab);
    });
    trace(QStringLiteral("notifier.start"));

    permissions().start();

    CallDetecting& detector = calls();
    detector.onChange = [self](const std::optional<DetectedCall>& call) {
        if (self)
            self->callChanged(call);
    };
    detector.isRecording = [self] { return self && self->capture().state().isBusy(); };
    detector.onPossibleCall = [self](const DetectedCall& call) {
        if (self)
            Log::write(QStringLiteral("calls: possible call in ") + call.platform);
    };
    detector.isEnabled = [self] {
        if (!self)
            return false;
        return self->m_settings.callDetection &&
               (!self->m_standingDown || self->capture().state().isBusy());
    };
    detector.start();

    registerHotKeys();
    trace(QStringLiteral("model.registerHotKeys"));
    watchPublicApp();
    trace(QStringLiteral("model.watchPublicApp"));
    watchSystemAppearance();
    trace(QStringLiteral("model.watchSystemAppearance"));

    // Tasks A to C: queued now, run after start() returns, so the maintenance below always comes first.
    queue([](AppModel& m) {
        QPointer<AppModel> weak(&m);
        m.summaries().refreshModelStatus([weak] {
            if (weak)
                weak->summaries().continueModelSetup();
        });
    });
    queue([](AppModel& m) { m.restoreSignIn(); });
    queue([](AppModel& m) { m.calendar().startCalendar(); });

    runLibraryMaintenance();

    queue([](AppModel& m) { m.calendar().warmPeoplePhotos(); });
    calendar().startCountdown();
    queue([](AppModel& m) {
        QPointer<AppModel> weak(&m);
        m.summaries().refreshAvailability([weak] {
            if (weak)
                weak->summaries().resumePendingSummaries();
        });
    });
}

void AppModel::runLibraryMaintenance()
{
    LibraryServicing& library = store();
    library.repairTakes();
    library.mergeTwins();
    library.repairQuickMeets();
    reloadRecordings();
    const int purged = library.purgePreviewFixtures();
    if (purged > 0)
        Log::write(QStringLiteral("store: removed ") + QString::number(purged) + QStringLiteral(" preview fixture row(s)"));
    if (!library.opened())
        m_notifier->post(QStringLiteral("Mivo couldn't open its library"),
                         QStringLiteral("Nothing was changed or deleted. Quit Mivo and open it again; if this keeps "
                                        "happening, tell support."),
                         std::nullopt, Notifier::Destination::summary, true);
    library.binAllHeld();
    const auto [files, bytes] = library.sweepOrphanedMedia();
    if (files > 0)
        Log::write(QStringLiteral("media: removed ") + QString::number(files) + QStringLiteral(" orphaned file(s), ") +
                   QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat));
}

void AppModel::stop()
{
    calls().stop();
    permissions().stop();
    hotKeys().unregisterAll();
    calendar().stopCalendar();
    calendar().stopCountdown();
    store().save();
    trace(QStringLiteral("model.stopped"));
}

void AppModel::observeDayChange()
{
    const QDateTime now = TimeSource::shared().now();
    const QDateTime midnight = now.date().addDays(1).startOfDay();
    QPointer<AppModel> self(this);
    m_dayToken = TimeSource::shared().schedule(std::max<qint64>(1, now.msecsTo(midnight)), [self] {
        if (!self)
            return;
        self->m_dayToken = 0;
        const QDate today = TimeSource::shared().now().date();
        if (today != self->m_today) {
            self->m_today = today;
            emit self->todayChanged();
        }
        self->observeDayChange();
    });
}

void AppModel::callChanged(const std::optional<DetectedCall>& call)
{
    // The capture code reacts to calls (island, automatic recording); the model only tells its readers.
    Log::write(call ? QStringLiteral("calls: call in ") + call->platform : QStringLiteral("calls: call ended"));
    emit captureChanged();
}

// ---------------------------------------------------------------------------------------------------------------
// Settings

void AppModel::setSettings(const Settings& settings)
{
    const Settings previous = m_settings;
    m_settings = settings;
    applySettingsChange(previous);
}

void AppModel::applySettingsChange(const Settings& previous)
{
    Clock::setUse24Hour(m_settings.use24HourTime);
    if (m_settings == previous)
        return;
    emit settingsChanged();
    if (previous.followSystemAppearance != m_settings.followSystemAppearance || previous.darkMode != m_settings.darkMode)
        emit appearanceChanged();
    if (!m_options.persistSettings)
        return;
    m_settings.save();
    if (m_settings.shortcuts() != previous.shortcuts())
        registerHotKeys();
    if (m_settings.islandVisibleInCapture != previous.islandVisibleInCapture)
        windows().applyIslandCapturable(m_settings.islandVisibleInCapture);
}

// ---------------------------------------------------------------------------------------------------------------
// Shortcuts

void AppModel::registerHotKeys()
{
    auto setFailed = [this](std::set<HotKeyCenter::ID> failed) {
        if (failed == m_failedShortcuts)
            return;
        m_failedShortcuts = std::move(failed);
        emit failedShortcutsChanged();
    };
    if (m_standingDown) {
        hotKeys().unregisterAll();
        setFailed({});
        return;
    }
    const std::vector<KeyCombo> combos = m_settings.shortcuts();
    std::set<HotKeyCenter::ID> failed;
    QPointer<AppModel> self(this);
    for (std::size_t i = 0; i < HotKeyCenter::allIDs.size(); ++i) {
        const HotKeyCenter::ID id = HotKeyCenter::allIDs[i];
        const bool ok = hotKeys().registerHotKey(combos.at(i), id, [self, id] {
            if (self)
                self->runShortcut(id);
        });
        if (!ok)
            failed.insert(id);
    }
    const std::size_t n = failed.size();
    setFailed(std::move(failed));
    if (n > 0)
        setStatus(StatusMessage::error(QString::number(n) + QStringLiteral(" shortcut") +
                                       (n == 1 ? QStringLiteral(" is") : QStringLiteral("s are")) +
                                       QStringLiteral(" taken by another app — see Settings")));
}

void AppModel::runShortcut(HotKeyCenter::ID id)
{
    switch (id) {
    case HotKeyCenter::ID::newMeeting: calendar().createMeeting(MeetingSource::hotkey); break;
    case HotKeyCenter::ID::findTime: calendar().openFindTime(); break;
    case HotKeyCenter::ID::record: toggleRecording(); break;
    case HotKeyCenter::ID::teleprompter: toggleTeleprompter(); break;
    case HotKeyCenter::ID::island: toggleIslandExpanded(); break;
    case HotKeyCenter::ID::openMeeting: openCurrentMeeting(); break;
    case HotKeyCenter::ID::nextPrompt: scrollScript(1); break;
    case HotKeyCenter::ID::previousPrompt: scrollScript(-1); break;
    case HotKeyCenter::ID::whiteboard: toggleWhiteboard(); break;
    case HotKeyCenter::ID::screenshot: takeScreenshot(); break;
    case HotKeyCenter::ID::prompterPlay: togglePrompterRoll(); break;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Appearance and stand-down

void AppModel::watchSystemAppearance() { m_services.appearance->start(); }

void AppModel::setSystemIsDark(bool dark)
{
    if (dark == m_systemIsDark)
        return;
    m_systemIsDark = dark;
    emit appearanceChanged();
}

void AppModel::watchPublicApp()
{
    if (!m_options.ownerBuild) {
        // The public build owns its application id on the session bus: that is what the owner build watches.
        QString error;
        if (!m_services.publicApp->claim(QString::fromLatin1(AppVariant::publicIdentifier), &error))
            Log::write(QStringLiteral("owner: could not claim the public build's bus name (") + error + QLatin1Char(')'));
        return;
    }
    m_services.publicApp->watch(QString::fromLatin1(AppVariant::publicIdentifier));
    updateStandDown();
}

void AppModel::updateStandDown()
{
    if (!m_options.ownerBuild)
        return;
    const bool standDown = m_services.publicApp->present();
    if (standDown == m_standingDown)
        return;
    m_standingDown = standDown;
    emit standingDownChanged();
    registerHotKeys();
    Log::write(standDown ? QStringLiteral("owner: Mivo is open — shortcuts and call detection stand down")
                         : QStringLiteral("owner: Mivo is closed — shortcuts and call detection are back"));
    setStatus(standDown
                  ? StatusMessage::neutral(QStringLiteral("Paused while Mivo is open — it has the shortcuts and call detection"))
                  : StatusMessage::ok(QStringLiteral("Mivo closed — shortcuts and call detection are back")));
}

// ---------------------------------------------------------------------------------------------------------------
// Navigation

void AppModel::setSection(AppSection section)
{
    if (section == m_section)
        return;
    m_section = section;
    emit sectionChanged();
    emit navigationChanged();
}

void AppModel::setSectionName(const QString& raw)
{
    if (auto s = AppSections::fromRaw(raw))
        setSection(*s);
}

void AppModel::setCurrentMeeting(Meeting* meeting)
{
    if (meeting == m_currentMeeting)
        return;
    m_currentMeeting = meeting;
    emit currentMeetingChanged();
    emit navigationChanged();
}

void AppModel::setWorkspaceTab(WorkspaceTab tab)
{
    if (tab == m_workspaceTab)
        return;
    m_workspaceTab = tab;
    emit workspaceTabChanged();
}

void AppModel::setWorkspaceTabName(const QString& raw)
{
    if (auto t = WorkspaceTabs::fromRaw(raw))
        setWorkspaceTab(*t);
}

void AppModel::setSearchOpen(bool open)
{
    if (open == m_searchOpen)
        return;
    m_searchOpen = open;
    emit searchOpenChanged();
}

void AppModel::raiseTranscriptRevision()
{
    ++m_transcriptRevision;
    emit transcriptRevisionChanged();
}

void AppModel::raiseSuccessPulse()
{
    ++m_successPulse;
    emit successPulseChanged();
}

std::vector<AppSection> AppModel::visibleSections() const { return AppSections::visible(m_options.ownerBuild); }

void AppModel::openWorkspace(Meeting* meeting, WorkspaceTab tab)
{
    if (!meeting)
        return;
    store().applyPins(m_settings.pinnedResources, meeting);
    setCurrentMeeting(meeting);
    setWorkspaceTab(tab);
    defaults().setValue(QStringLiteral("workspace.last"), meeting->key());
    windows().showMain();
}

void AppModel::navigateBack()
{
    if (m_currentMeeting)
        setCurrentMeeting(nullptr);
    else if (m_section != AppSection::home)
        setSection(AppSection::home);
}

void AppModel::openSearch(const QString& kind, bool people)
{
    if (!m_settings.hasCompletedOnboarding || m_isReplayingOnboarding)
        return;
    windows().showMain();
    setCurrentMeeting(nullptr);
    setSection(AppSection::home);
    search().kind = kind;
    search().peopleMode = people;
    search().scopeKey.reset();
    search().scopeTitle.reset();
    setSearchOpen(true);
}

void AppModel::openSearch(Meeting* meeting)
{
    if (!meeting || !m_settings.hasCompletedOnboarding || m_isReplayingOnboarding)
        return;
    windows().showMain();
    search().query.clear();
    search().kind = QStringLiteral("all");
    search().peopleMode = false;
    search().scopeKey = meeting->key();
    search().scopeTitle = meeting->title();
    setSearchOpen(true);
    if (!search().ready() && !search().busy())
        refreshSearch(false);
}

void AppModel::refreshSearch(bool download)
{
    std::optional<QString> active;
    if (m_recordingMeeting)
        active = m_recordingMeeting->key();
    const bool duringCall = capture().state().isBusy() || calls().current().has_value();
    search().refresh(active, duringCall, download);
}

// ---------------------------------------------------------------------------------------------------------------
// Google account

void AppModel::setAccount(const std::optional<GoogleAccount>& account)
{
    if (account == m_account)
        return;
    m_account = account;
    emit accountChanged();
}

void AppModel::setIsSigningIn(bool value)
{
    if (value == m_isSigningIn)
        return;
    m_isSigningIn = value;
    emit isSigningInChanged();
}

void AppModel::setHasWarmLink(bool value)
{
    if (value == m_hasWarmLink)
        return;
    m_hasWarmLink = value;
    emit hasWarmLinkChanged();
}

void AppModel::restoreSignIn()
{
    const QString client = google().clientIdentifier();
    if (client.startsWith(QLatin1String("REPLACE_ME")) || !client.endsWith(QLatin1String(".apps.googleusercontent.com"))) {
        setStatus(StatusMessage::error(QStringLiteral("Setup needed")));
        return;
    }
    QPointer<AppModel> self(this);
    google().restore([self](const GoogleAuthResult& result) {
        if (!self)
            return;
        if (!result.account) {
            self->setAccount(std::nullopt);
            self->setStatus(StatusMessage::neutral(QStringLiteral("Sign in to create meetings")));
            return;
        }
        self->setAccount(result.account);
        self->setStatus(StatusMessage::ok(QStringLiteral("Ready")));
        self->prepareWarmLink();
    });
}

void AppModel::prepareWarmLink()
{
    if (WarmLinkCache::peek(defaults())) {
        setHasWarmLink(true);
        return;
    }
    QPointer<AppModel> self(this);
    google().createSpace([self](const std::optional<QString>& link) {
        if (!self)
            return;
        if (link)
            WarmLinkCache::store(self->defaults(), *link);
        self->setHasWarmLink(WarmLinkCache::peek(self->defaults()).has_value());
    });
}

void AppModel::signIn()
{
    if (m_isSigningIn)
        return;
    setIsSigningIn(true);
    queue([](AppModel& m) {
        m.setStatus(StatusMessage::neutral(QStringLiteral("Opening Google sign-in…")));
        QPointer<AppModel> self(&m);
        m.google().signIn([self](const GoogleAuthResult& result) {
            if (!self)
                return;
            if (result.account) {
                self->setAccount(result.account);
                self->setStatus(StatusMessage::ok(QStringLiteral("Ready")));
                self->prepareWarmLink();
            } else if (result.cancelled) {
                self->setStatus(StatusMessage::neutral(QStringLiteral("Sign-in cancelled")));
            } else {
                self->setStatus(StatusMessage::error(friendly(result.error)));
            }
            self->setIsSigningIn(false);
        });
    });
}

void AppModel::signOut()
{
    queue([](AppModel& m) {
        QPointer<AppModel> self(&m);
        m.google().signOut([self] {
            if (!self)
                return;
            self->defaults().remove(QStringLiteral("mivo.warmLink"));
            self->setAccount(std::nullopt);
            self->m_lastMeetingURL.reset();
            self->setHasWarmLink(false);
            self->calendar().refreshCalendar();
            self->setStatus(StatusMessage::neutral(QStringLiteral("Signed out")));
        });
    });
}

QSet<QString> AppModel::grantedScopes() const
{
    const QVariant raw = defaults().value(QStringLiteral("mivo.grantedScopes"));
    const QStringList list = raw.isValid() ? raw.toStringList() : QStringList();
    return QSet<QString>(list.begin(), list.end());
}

QStringList AppModel::missingScopeNames(const QSet<QString>& granted)
{
    QStringList missing;
    for (const auto& scope : checkedScopes)
        if (!granted.contains(scopePrefix + QString::fromLatin1(scope.name)))
            missing.append(QString::fromLatin1(scope.readable));
    std::sort(missing.begin(), missing.end());
    return missing;
}

bool AppModel::hasAllGoogleAccess() const { return isSignedIn() && missingScopeNames(grantedScopes()).isEmpty(); }

QStringList AppModel::missingGoogleAccess() const
{
    return isSignedIn() ? missingScopeNames(grantedScopes()) : QStringList();
}

void AppModel::setSchedulerMessage(const std::optional<StatusMessage>& message)
{
    if (message == m_schedulerMessage)
        return;
    m_schedulerMessage = message;
    emit schedulerMessageChanged();
}

void AppModel::reconnectGoogle()
{
    queue([](AppModel& m) {
        QPointer<AppModel> self(&m);
        m.google().signIn([self](const GoogleAuthResult& result) {
            if (!self)
                return;
            if (!result.account) {
                if (!result.cancelled)
                    self->setSchedulerMessage(StatusMessage::error(friendly(result.error)));
                return;
            }
            self->setAccount(result.account);
            self->google().retryPhotoMisses();
            self->calendar().refreshGoogleCalendar([self] {
                if (!self)
                    return;
                const QStringList missing = missingScopeNames(self->grantedScopes());
                if (!missing.isEmpty())
                    self->setSchedulerMessage(StatusMessage::error(QStringLiteral("Not allowed: ") +
                                                                   missing.join(QStringLiteral(", ")) +
                                                                   QStringLiteral(" — reconnect and tick every box")));
                else
                    self->setSchedulerMessage(StatusMessage::ok(QStringLiteral("Connected — everything is allowed")));
            });
        });
    });
}

void AppModel::setUpdateEmailsState(bool busy, const std::optional<QString>& error)
{
    if (busy == m_updateEmailsBusy && error == m_updateEmailsError)
        return;
    m_updateEmailsBusy = busy;
    m_updateEmailsError = error;
    emit updateEmailsChanged();
}

void AppModel::setUpdateEmails(bool on, const QString& email)
{
    const QString address = (on ? email : m_settings.updateEmailAddress).trimmed().toLower();
    if (m_updateEmailsBusy)
        return;
    if (!UpdateEmails::isValid(address)) {
        setUpdateEmailsState(false, QStringLiteral("Enter a valid email address."));
        return;
    }
    setUpdateEmailsState(true, std::nullopt);
    UpdateEmails::Options options;
    options.endpoint = ProductService::endpoint(defaults(), QStringLiteral("/api/updates"));
    options.previewMode = m_options.previewMode;
    QPointer<AppModel> self(this);
    UpdateEmails::send(*m_network, options, on ? UpdateEmails::Action::subscribe : UpdateEmails::Action::unsubscribe,
                       address, [self, on, address](const QString& failure) {
                           if (!self)
                               return;
                           if (!failure.isEmpty()) {
                               Log::write(QStringLiteral("update emails: request failed"));
                               self->setUpdateEmailsState(false, failure);
                               return;
                           }
                           Settings first = self->m_settings;
                           first.updateEmails = on;
                           self->setSettings(first);
                           Settings second = self->m_settings;
                           second.updateEmailAddress = on ? address : QString();
                           self->setSettings(second);
                           Log::write(QStringLiteral("update emails: ") +
                                      (on ? QStringLiteral("subscribed") : QStringLiteral("unsubscribed")));
                           self->setUpdateEmailsState(false, self->m_updateEmailsError);
                       });
}

void AppModel::openFeedback()
{
    const QString version = m_options.version.isEmpty() ? QStringLiteral("Unknown") : m_options.version;
    const QString body = QStringLiteral("What happened?\n\n\nWhat did you expect?\n\n\nSteps to reproduce (if you know "
                                        "them):\n\n\n---\n") +
                         feedbackFacts(version);
    summaries().openMailComposer(ProductService::supportEmail(defaults()), QStringLiteral("Mivo feedback"), body);
    setStatus(StatusMessage::ok(QStringLiteral("Feedback draft opened")));
}

QString AppModel::feedbackFacts(const QString& version) const
{
    const QString build = m_options.build.isEmpty() ? QStringLiteral("?") : m_options.build;
    QStringList lines;
    lines << QStringLiteral("Mivo ") + version + QStringLiteral(" (") + build + QLatin1Char(')');
    // This build runs on Linux: the system line names the distribution and kernel, the computer line the
    // board's product name and the installed memory.
    lines << QStringLiteral("System: ") + QSysInfo::prettyProductName() + QStringLiteral(", kernel ") +
                 QSysInfo::kernelVersion();
    QString product;
    {
        QFile f(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
        if (f.open(QIODevice::ReadOnly))
            product = QString::fromUtf8(f.readAll()).trimmed();
    }
    if (product.isEmpty())
        product = QSysInfo::currentCpuArchitecture();
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    const qint64 gib = (pages > 0 && pageSize > 0) ? (static_cast<qint64>(pages) * pageSize) >> 30 : 0;
    lines << QStringLiteral("Computer: ") + product + QStringLiteral(", ") + QString::number(gib) + QStringLiteral(" GB");
    const bool whisper = m_options.whisperPrepared && m_options.whisperPrepared();
    lines << QStringLiteral("Transcripts: ") + (whisper ? QStringLiteral("Whisper") : QStringLiteral("Apple"));
    lines << QStringLiteral("Google: ") + (isSignedIn() ? QStringLiteral("signed in") : QStringLiteral("not signed in"));
    return lines.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------------------------------------------
// Capture, calls, updates

bool AppModel::captureAvailable() const { return calls().current().has_value() || capture().state().isBusy(); }

void AppModel::setRecordingMeeting(Meeting* meeting)
{
    if (meeting == m_recordingMeeting)
        return;
    m_recordingMeeting = meeting;
    emit recordingMeetingChanged();
}

void AppModel::setDetectedMeeting(Meeting* meeting)
{
    if (meeting == m_detectedMeeting)
        return;
    m_detectedMeeting = meeting;
    emit detectedMeetingChanged();
}

void AppModel::setCaptureRecovery(const std::optional<CaptureRecovery>& recovery)
{
    if (recovery == m_captureRecovery)
        return;
    m_captureRecovery = recovery;
    emit captureRecoveryChanged();
}

UpdateBusyInputs AppModel::updateBusyInputs() const
{
    return UpdateBusyInputs{capture().state(), calls().current().has_value(), calendar().nextMeeting()};
}

// ---------------------------------------------------------------------------------------------------------------
// Island state

void AppModel::setIslandMeeting(Meeting* meeting)
{
    if (meeting == m_islandMeeting)
        return;
    m_islandMeeting = meeting;
    emit islandChanged();
}

void AppModel::setIslandPanel(IslandPanel panel)
{
    if (panel == m_islandPanel)
        return;
    m_islandPanel = panel;
    emit islandChanged();
}

bool AppModel::meetingHasScript(Meeting* meeting) const { return meeting && meeting->hasScript(); }

void AppModel::armIsland(Meeting* meeting, bool manual)
{
    if (!meeting)
        return;
    store().applyPins(m_settings.pinnedResources, meeting);
    setIslandMeeting(meeting);
    m_islandArmedAt = TimeSource::shared().now();
    if (manual)
        Log::write(QStringLiteral("island: armed by user for ") + meeting->title());
    const bool scripted = meetingHasScript(meeting);
    setIslandPanel(scripted ? IslandPanel::script : IslandPanel::notes);
    m_prompterRolling = m_prompterPaused = m_prompterAtEnd = false;
    m_islandScrollLine = 0;
    emit prompterChanged();
    windows().showIsland();
    if (manual || scripted)
        setIsland(true, false);
}

void AppModel::setIsland(bool expanded, bool pinned)
{
    // Opening without a pin pins while the script panel shows: a script stays up until closed.
    const bool pin = expanded && (pinned || m_islandPanel == IslandPanel::script);
    if (expanded == m_islandExpanded && pin == m_islandPinned)
        return;
    m_islandExpanded = expanded;
    m_islandPinned = pin;
    emit islandChanged();
}

void AppModel::scheduleIslandCollapse(qint64 ms)
{
    if (m_islandCollapseToken)
        TimeSource::shared().cancel(m_islandCollapseToken);
    QPointer<AppModel> self(this);
    m_islandCollapseToken = TimeSource::shared().schedule(ms, [self] {
        if (!self)
            return;
        self->m_islandCollapseToken = 0;
        self->setIsland(false, false);
    });
}

void AppModel::expandAndPin()
{
    if (m_islandCollapseToken) {
        TimeSource::shared().cancel(m_islandCollapseToken);
        m_islandCollapseToken = 0;
    }
    setIsland(true, true);
}

void AppModel::showScriptPanel() { setIslandPanel(IslandPanel::script); }

void AppModel::presentIslandExpanded()
{
    queue([](AppModel& m) {
        if (m.m_islandMeeting)
            m.expandAndPin();
    });
}

int AppModel::showNotice(const QString& symbol, const QString& text, std::optional<double> seconds)
{
    Q_UNUSED(symbol);
    const int id = m_nextNoticeId++;
    m_islandNotice = text;
    emit islandChanged();
    windows().showIsland();
    Log::write(QStringLiteral("notice: ") + text +
               (seconds ? QStringLiteral(" (") + QString::number(*seconds) + QStringLiteral("s)") : QString()));
    if (seconds) {
        QPointer<AppModel> self(this);
        TimeSource::shared().schedule(static_cast<qint64>(*seconds * 1000), [self, text] {
            if (self && self->m_islandNotice == text) {
                self->m_islandNotice.reset();
                emit self->islandChanged();
            }
        });
    }
    return id;
}

// ---------------------------------------------------------------------------------------------------------------
// Shortcut commands

Meeting* AppModel::meetingForIsland()
{
    if (m_currentMeeting)
        return m_currentMeeting;
    if (auto next = calendar().nextMeeting())
        if (Meeting* meeting = store().workspace(*next))
            return meeting;
    const QVariant last = defaults().value(QStringLiteral("workspace.last"));
    if (last.isValid())
        if (Meeting* meeting = store().fetch(last.toString()))
            return meeting;
    return nullptr;
}

void AppModel::toggleRecording()
{
    const CaptureState state = capture().state();
    Log::write(QStringLiteral("record: toggle — state=") + state.description());
    switch (state.kind()) {
    case CaptureState::Kind::recording:
    case CaptureState::Kind::paused: capture().stopRecording(); return;
    case CaptureState::Kind::downloadingModel:
    case CaptureState::Kind::preparing:
    case CaptureState::Kind::stopping:
    case CaptureState::Kind::processing: setStatus(StatusMessage::neutral(statusForBusyCapture(state))); return;
    case CaptureState::Kind::idle:
    case CaptureState::Kind::failed: capture().startRecording(nullptr, false, false); return;
    }
}

void AppModel::toggleTeleprompter()
{
    if (m_islandMeeting) {
        if (meetingHasScript(m_islandMeeting))
            showScriptPanel();
        expandAndPin();
        return;
    }
    Meeting* meeting = meetingForIsland();
    if (!meeting) {
        openCurrentMeeting();
        return;
    }
    armIsland(meeting, true);
}

void AppModel::toggleIslandExpanded()
{
    if (m_islandMeeting) {
        const bool target = m_islandPanel == IslandPanel::script ? true : !m_islandExpanded;
        setIsland(target, target);
        return;
    }
    Meeting* meeting = meetingForIsland();
    if (!meeting) {
        openCurrentMeeting();
        return;
    }
    armIsland(meeting, true);
    if (!meetingHasScript(meeting))
        presentIslandExpanded();
}

void AppModel::openCurrentMeeting()
{
    if (m_recordingMeeting) {
        openWorkspace(m_recordingMeeting, WorkspaceTab::overview);
        return;
    }
    if (auto next = calendar().nextMeeting())
        if (Meeting* meeting = store().workspace(*next)) {
            openWorkspace(meeting, WorkspaceTab::overview);
            return;
        }
    const QVariant last = defaults().value(QStringLiteral("workspace.last"));
    if (last.isValid())
        if (Meeting* meeting = store().fetch(last.toString())) {
            openWorkspace(meeting, WorkspaceTab::overview);
            return;
        }
    windows().showMain();
}

void AppModel::scrollScript(int step)
{
    if (!m_islandMeeting || !meetingHasScript(m_islandMeeting)) {
        toggleTeleprompter();
        return;
    }
    if (m_prompterRolling) {
        m_prompterJump = PrompterJump{PrompterJump::Kind::prompts, static_cast<double>(step), m_prompterJump.nonce + 1};
        emit prompterChanged();
        showScriptPanel();
        if (!m_islandExpanded)
            expandAndPin();
        return;
    }
    const int last = std::max(0, static_cast<int>(m_islandMeeting->prompts().size()) - 1);
    const int line = std::clamp(m_islandScrollLine + step, 0, last);
    if (line != m_islandScrollLine) {
        m_islandScrollLine = line;
        emit islandChanged();
    }
    showScriptPanel();
    if (!m_islandExpanded)
        expandAndPin();
}

void AppModel::togglePrompterRoll()
{
    if (!m_islandMeeting || !meetingHasScript(m_islandMeeting)) {
        toggleTeleprompter();
        return;
    }
    if (m_prompterRolling && m_prompterAtEnd) {
        m_prompterAtEnd = false;
        m_prompterPaused = false;
        ++m_prompterRestartNonce;
    } else if (m_prompterRolling) {
        m_prompterPaused = !m_prompterPaused;
    } else {
        m_prompterRolling = true;
        m_prompterPaused = false;
        m_prompterAtEnd = false;
    }
    emit prompterChanged();
    showScriptPanel();
    if (!m_islandExpanded)
        expandAndPin();
    // No haptic feedback on this platform.
    Log::write(QStringLiteral("prompter: ") + (m_prompterPaused ? QStringLiteral("paused") : QStringLiteral("scrolling")) +
               QStringLiteral(" at ") + paceName(m_settings.prompterPace));
}

void AppModel::toggleWhiteboard()
{
    const bool showing = windows().whiteboardVisible();
    if (!showing)
        if (auto file = media().fileInFront()) {
            media().drawOnFile(*file);
            return;
        }
    Log::write(QStringLiteral("whiteboard: toggle (visible=") + (showing ? QStringLiteral("true") : QStringLiteral("false")) +
               QLatin1Char(')'));
    if (!showing && m_whiteboardMeeting)
        m_whiteboardMeeting = nullptr;
    windows().toggleWhiteboard();
    const bool visible = windows().whiteboardVisible();
    if (visible != m_whiteboardVisible) {
        m_whiteboardVisible = visible;
        emit whiteboardChanged();
    }
}

void AppModel::takeScreenshot()
{
    if (!captureAvailable()) {
        setStatus(StatusMessage::neutral(QStringLiteral("Screenshots work during a call")));
        return;
    }
    Meeting* meeting = m_recordingMeeting ? m_recordingMeeting
                       : m_islandMeeting  ? m_islandMeeting
                       : m_detectedMeeting ? m_detectedMeeting
                                           : m_currentMeeting;
    if (!meeting) {
        setStatus(StatusMessage::neutral(QStringLiteral("Open a meeting to take a screenshot")));
        showNotice(QStringLiteral("camera.viewfinder"), QStringLiteral("Open a meeting first — screenshots are filed under it"), 3.0);
        return;
    }
    if (permissions().mayCaptureScreen()) {
        if (m_takingScreenshot)
            return;
        m_takingScreenshot = true;
        QPointer<AppModel> self(this);
        media().captureScreenshot(meeting, [self](const QString& error) {
            if (!self)
                return;
            if (error.isEmpty()) {
                self->setStatus(StatusMessage::ok(QStringLiteral("Screenshot saved")));
            } else {
                self->setStatus(StatusMessage::error(error));
                self->showNotice(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Screenshot failed"), 3.0);
            }
            self->m_takingScreenshot = false;
        });
        return;
    }
    permissions().requestScreenRecording();
    setStatus(StatusMessage::error(QStringLiteral("Allow Screen Recording, then reopen Mivo")));
}

void AppModel::closeIsland()
{
    m_islandHoverSuppressed = true;
    if (m_islandCollapseToken) {
        TimeSource::shared().cancel(m_islandCollapseToken);
        m_islandCollapseToken = 0;
    }
    setIsland(false, false);
}

// ---------------------------------------------------------------------------------------------------------------
// Library

void AppModel::reloadRecordings()
{
    trace(QStringLiteral("model.reloadRecordings"));
    std::vector<Meeting*> kept;
    for (Meeting* meeting : store().recordedMeetings())
        if (!hiddenMeetingKeys().contains(meeting->key()))
            kept.push_back(meeting);
    std::vector<Resource*> shots = store().screenshots();
    if (kept != m_recordings || shots != m_screenshots) {
        m_recordings = std::move(kept);
        m_screenshots = std::move(shots);
        emit recordingsChanged();
    }
}
