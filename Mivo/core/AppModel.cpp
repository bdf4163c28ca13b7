#include "core/AppModel.h"
#include "core/HotKeyCenter.h"
#include "core/IslandSharing.h"
#include "tour/FirstRunLayerWindow.h"
#include "files/Screenshots.h"
#include "core/AppSearchHost.h"

#include "preferences/DisplayLabels.h"
#include "services/ProductService.h"
#include "core/ServicesNotBuilt.h"
#include "library/MeetingStore.h"
#include "platform/AppearanceWatch.h"
#include "platform/BusNameWatch.h"
#include "platform/Clipboard.h"
#include "platform/DesktopNotifications.h"
#include "platform/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QPointer>

namespace {
// One combination for two commands would leave one of them dead: such a change is refused.
std::optional<QString> refusedShortcuts(const Settings& next, const Settings& now)
{
    if (next.shortcuts() == now.shortcuts())
        return std::nullopt;
    const auto duplicate = HotKeyCenter::firstDuplicate(next.shortcuts());
    return duplicate ? std::optional(HotKeyCenter::duplicateMessage(next.shortcuts(), *duplicate)) : std::nullopt;
}
} // namespace

AppModel::AppModel(Services services, Options options, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_options(std::move(options)),
      m_navigation(new Navigation(this)), m_statusLine(new StatusLine(this)),
      m_appSettings(makeSettings()),
      m_island(new IslandState(islandInputs(), this)),
      m_network(std::make_unique<QNetworkAccessManager>()), m_recordings(new RecordingsList(this))
{
    Q_ASSERT(m_services.search && m_services.summaries && m_services.permissions && m_services.calls &&
             m_services.windows && m_services.backgroundTab && m_services.google && m_services.hotKeys &&
             m_services.calendar && m_services.store && m_services.capture && m_services.media &&
             m_services.notifications && m_services.appearance && m_services.publicApp);
    m_systemIsDark = m_options.systemIsDark ? *m_options.systemIsDark : Settings::systemPrefersDark();
    // The clock reads its 12- or 24-hour choice from the stored record unless told; this is that record.
    if (!m_options.settings)
        Clock::setUse24Hour(settings().use24HourTime);
    m_today = TimeSource::shared().now().date();
    if (!m_services.diagnostics)
        m_services.diagnostics = std::make_unique<DiagnosticsNotBuilt>();
    m_notifier = std::make_unique<Notifier>(*m_services.notifications);
    m_navigation->attach({.status = m_statusLine, .library = &store(), .settings = m_appSettings, .defaults = &defaults()});
    connect(m_navigation, &Navigation::mainWindowWanted, this, [this] { windows().showMain(); });
    makeGoogleAccount();
    connect(m_services.capture.get(), &CaptureServicing::stateChanged, this, &AppModel::captureChanged);
    connect(m_services.calls.get(), &CallDetecting::currentChanged, this, &AppModel::captureChanged);
    connect(&m_services.capture->session(), &CaptureSession::captureChanged, this, &AppModel::captureChanged);
    connect(m_services.appearance.get(), &AppearanceWatch::changed, this, [this](bool dark) { setSystemIsDark(dark); });
    connect(m_services.publicApp.get(), &BusNameWatch::changed, this, [this] { updateStandDown(); });
    connect(m_statusLine, &StatusLine::hiddenMeetingKeysChanged, this, [] {});
    makeSpeakers();
    makeOwnerAnalytics();
    makePrompter();
    makeFirstRun();
    m_commands = std::make_unique<ShortcutCommands>(ShortcutCommands::Inputs{
        .hotKeys = hotKeys(), .capture = capture(), .calendar = calendar(), .store = store(), .media = media(),
        .windows = windows(), .permissions = permissions(), .island = *m_island, .status = *m_statusLine,
        .settings = settings(),
        .standingDown = [this] { return m_standingDown; },
        .captureAvailable = [this] { return captureAvailable(); },
        .currentMeeting = [this] { return m_navigation->currentMeeting(); },
        .detectedMeeting = [this] { return m_callResponder->detectedMeeting(); },
        .lastWorkspace = [this] { return m_navigation->lastMeetingKey(); },
        .openWorkspace = [this](Meeting* meeting) { navigation().openMeeting(meeting, WorkspaceTab::Overview); },
        .startRecording = [this] { m_callResponder->startRecording(nullptr, false, false); },
        .stopRecording = [this] { m_callResponder->stopRecording(); },
        .drawOverFileInFront = [this] {
            if (const auto file = notchFileInFront()) {
                drawOnFile(*file);
                return true;
            }
            if (const auto name = media().fileInFront()) {
                media().drawOnFile(*name);
                return true;
            }
            return false;
        },
    });
    m_searchHost = new AppSearchHost(*this);
    attachIsland();
    makeWorkspace();
    makeSettingsPage();
    makeFiles();
    makeTour();
}

SearchHost* AppModel::searchHost() const { return m_searchHost; }

AppModel::~AppModel()
{
    // The tour's layer registers the shortcuts again as it goes: before the commands do.
    m_tourLayer.reset();
    if (m_dayToken)
        TimeSource::shared().cancel(m_dayToken);
    // The page reads the services through the model: it lets go of them first (its views may still read it).
    m_workspace->detach();
    m_settingsPage->detach();
}

void AppModel::makeGoogleAccount()
{
    GoogleAccountState::Inputs in;
    in.google = m_services.google.get();
    in.defaults = &defaults();
    in.network = m_network.get();
    in.previewMode = m_options.previewMode;
    in.settings = [this] { return settings(); };
    in.setSettings = [this](const Settings& settings) { setSettings(settings); };
    in.refreshGoogleCalendar = [this](std::function<void()> done) { calendar().refreshGoogleCalendar(std::move(done)); };
    m_googleAccount = std::make_unique<GoogleAccountState>(std::move(in));
    GoogleAccountState* account = m_googleAccount.get();
    connect(account, &GoogleAccountState::accountChanged, this, &AppModel::accountChanged);
    connect(account, &GoogleAccountState::isSigningInChanged, this, &AppModel::isSigningInChanged);
    connect(account, &GoogleAccountState::statusReported, this, &AppModel::setStatus);
    // A result the launch reported before (shortcuts another program holds) is seen first.
    connect(account, &GoogleAccountState::restoreReported, m_statusLine, &StatusLine::setStatusAfterCurrent);
    connect(account, &GoogleAccountState::schedulerMessageReported, this,
            [this](const StatusMessage& message) { setSchedulerMessage(message); });
    connect(account, &GoogleAccountState::googleMeetingsForgotten, this, [this] {
        calendar().forgetGoogleMeetings();
        calendar().refreshCalendar();
    });
}

void AppModel::makeOwnerAnalytics()
{
    OwnerAnalytics::Options o;
    o.enabled = m_options.ownerBuild;
    // The password travels in the request: the service is only ever asked over HTTPS.
    QUrl endpoint = ProductService::endpoint(defaults(), QStringLiteral("/api/analytics"));
    endpoint.setScheme(QStringLiteral("https"));
    o.endpoint = m_options.analyticsEndpoint.value_or(endpoint);
    o.secrets = m_options.secrets;
    o.network = m_network.get();
    o.defaults = &defaults();
    o.copyText = [this](const QString& text) { return clipboard().setText(text); };
    o.previewMode = [this] { return m_options.previewMode || MeetingStore::previewMode; };
    m_ownerAnalytics = new OwnerAnalytics(std::move(o), this);
}

UserDefaults& AppModel::defaults() const
{
    return m_options.defaults ? *m_options.defaults : UserDefaults::standard();
}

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
// Settings

AppSettings* AppModel::makeSettings()
{
    auto* settings = new AppSettings({.initial = m_options.settings ? *m_options.settings : Settings::load(),
                                      .persist = m_options.persistSettings,
                                      .status = m_statusLine,
                                      .refusal = &refusedShortcuts},
                                     this);
    // The model follows a change before the features made after it (the island first), as it always has: the
    // appearance, the hot keys and the island's sharing are in step when they read again.
    connect(settings, &AppSettings::changed, this, &AppModel::applySettingsChange);
    return settings;
}

void AppModel::setSettings(const Settings& settings) { m_appSettings->set(settings); }

void AppModel::applySettingsChange(const Settings& previous)
{
    emit settingsChanged();
    if (previous.followSystemAppearance != settings().followSystemAppearance || previous.darkMode != settings().darkMode)
        emit appearanceChanged();
    if (!m_options.persistSettings)
        return;
    if (settings().shortcuts() != previous.shortcuts())
        m_commands->registerHotKeys();
    if (IslandSharing::capturable(settings()) != IslandSharing::capturable(previous))
        windows().applyIslandCapturable(IslandSharing::capturable(settings()));
}
