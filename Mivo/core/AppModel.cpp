/*
 * Builds the application model from the services and options it is given, wires its parts
 * together, and takes them apart again in a set order. The constructor runs a chain of make and
 * attach steps, several of which use what earlier ones made. Settings changes go through
 * AppSettings, which reports back to applySettingsChange(); that emits the model's signals and
 * then updates the hot keys and the island's window. queue() defers work to a later turn of the
 * event loop.
 */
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
    // Only a change of the shortcuts is checked, so a record that already holds a duplicate does
    // not block changes to other settings.
    if (next.shortcuts() == now.shortcuts())
        return std::nullopt;
    const auto duplicate = HotKeyCenter::firstDuplicate(next.shortcuts());
    return duplicate ? std::optional(HotKeyCenter::duplicateMessage(next.shortcuts(), *duplicate)) : std::nullopt;
}
} // namespace

// Members are initialised in the order the header declares them, not the order written here.
// makeSettings() reads m_options and m_statusLine, so both must stay declared above m_appSettings.
AppModel::AppModel(Services services, Options options, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_options(std::move(options)),
      m_navigation(new Navigation(this)), m_statusLine(new StatusLine(this)),
      m_appSettings(makeSettings()),
      m_island(new IslandState(islandInputs(), this)),
      m_network(std::make_unique<QNetworkAccessManager>()), m_recordings(new RecordingsList(this))
{
    // Q_ASSERT does nothing in builds with QT_NO_DEBUG, where a missing service shows up only at
    // its first use. Diagnostics and trace are left out because they are optional.
    Q_ASSERT(m_services.search && m_services.summaries && m_services.permissions && m_services.calls &&
             m_services.windows && m_services.google && m_services.hotKeys &&
             m_services.calendar && m_services.store && m_services.capture && m_services.media &&
             m_services.notifications && m_services.appearance && m_services.publicApp);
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
    // captureChanged is the notify signal of captureAvailable: each of these three sources makes
    // bindings to that property read it again.
    connect(m_services.capture.get(), &CaptureServicing::stateChanged, this, &AppModel::captureChanged);
    connect(m_services.calls.get(), &CallDetecting::currentChanged, this, &AppModel::captureChanged);
    connect(&m_services.capture->session(), &CaptureSession::captureChanged, this, &AppModel::captureChanged);
    makeAppearance();
    connect(m_statusLine, &StatusLine::hiddenMeetingKeysChanged, this, [] {});
    makeSpeakers();
    makeOwnerAnalytics();
    makePrompter();
    makeFirstRun();
    // The lambdas look up m_callResponder and m_whiteboard when they run, not now: the whiteboard
    // is still null here and is made with the tour, the last step below. None of them may be
    // called before the constructor ends.
    m_commands = std::make_unique<ShortcutCommands>(ShortcutCommands::Inputs{
        .hotKeys = hotKeys(), .capture = capture(), .calendar = calendar(), .store = store(), .media = media(),
        .windows = windows(), .permissions = permissions(), .island = *m_island, .status = *m_statusLine,
        .settings = settings(),
        .standingDown = [this] { return standingDownForPublicApp(); },
        .captureAvailable = [this] { return captureAvailable(); },
        .currentMeeting = [this] { return m_navigation->currentMeeting(); },
        .detectedMeeting = [this] { return m_callResponder->detectedMeeting(); },
        .lastWorkspace = [this] { return m_navigation->lastMeetingKey(); },
        .openWorkspace = [this](Meeting* meeting) { navigation().openMeeting(meeting, WorkspaceTab::Overview); },
        .startRecording = [this] { m_callResponder->startRecording(nullptr, false, false); },
        .stopRecording = [this] { m_callResponder->stopRecording(); },
        .drawOverFileInFront = [this] { return m_whiteboard->drawOverFileInFront(); },
    });
    m_searchHost = new AppSearchHost(*this);
    attachIsland();
    // The files first: the meeting page's movie actions delete through them.
    makeFiles();
    makeWorkspace();
    makeSettingsPage();
    makeTour();
}

// Defined here because the header only forward declares AppSearchHost, and the conversion to
// SearchHost* needs the complete type.
SearchHost* AppModel::searchHost() const { return m_searchHost; }

// The body runs while every member still exists. Left to member destruction, m_tourLayer would go
// after m_commands, which is declared last and so destroyed first. Objects parented to the model,
// such as m_navigation, live longer still: ~QObject deletes them after m_services is gone.
AppModel::~AppModel()
{
    // The tour's layer registers the shortcuts again as it goes: before the commands do.
    m_tourLayer.reset();
    // Zero means no day-change callback is scheduled. The time source is shared and does not go
    // with the model, so a pending callback has to be cancelled.
    if (m_dayToken)
        TimeSource::shared().cancel(m_dayToken);
    // The page reads the services through the model: it lets go of them first (its views may still read it).
    m_workspace->detach();
    m_settingsPage->detach();
}

void AppModel::makeGoogleAccount()
{
    // The account is given raw pointers to services and to m_network. It is declared after both in
    // the header, so it is destroyed before them.
    m_googleAccount = std::make_unique<GoogleAccountState>(GoogleAccountState::Inputs{
        .google = m_services.google.get(), .defaults = &defaults(), .network = m_network.get(),
        .previewMode = m_options.previewMode, .settings = m_appSettings, .calendar = &calendar(), .status = m_statusLine});
    connect(m_googleAccount.get(), &GoogleAccountState::accountChanged, this, &AppModel::accountChanged);
    connect(m_googleAccount.get(), &GoogleAccountState::isSigningInChanged, this, &AppModel::isSigningInChanged);
}

void AppModel::makeOwnerAnalytics()
{
    // Made in every build, and only `enabled` differs, so ownerAnalytics() has an object to return
    // once construction is done. Either preview flag, the model's option or the store's static
    // one, turns preview mode on.
    m_ownerAnalytics = new OwnerAnalytics(
        {.enabled = m_options.ownerBuild, .endpoint = m_options.analyticsEndpoint.value_or(ProductService::analyticsEndpoint(defaults())),
         .secrets = m_options.secrets, .network = m_network.get(), .defaults = &defaults(), .clipboard = m_options.clipboard,
         .previewMode = m_options.previewMode || MeetingStore::previewMode},
        this);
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
    // The QPointer turns null when the model is destroyed, and the queued call is then dropped
    // silently. `fn` receives the model as its argument, so it need not capture `this`.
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
    // This runs in the constructor's initialiser list, before m_appSettings has its value, so
    // nothing here may call settings().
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

// The change comes back through AppSettings::changed into applySettingsChange(), which is where
// the model's own signals are emitted.
void AppModel::setSettings(const Settings& settings) { m_appSettings->set(settings); }

void AppModel::applySettingsChange(const Settings& previous)
{
    // settings() already returns the new record here; `previous` is the only source of the old
    // values.
    emit settingsChanged();
    if (previous.followSystemAppearance != settings().followSystemAppearance || previous.darkMode != settings().darkMode)
        emit appearanceChanged();
    // Developer models still emit the signals above, so their views follow the change; the
    // desktop's shortcuts and the island's window are left alone.
    if (!m_options.persistSettings)
        return;
    if (settings().shortcuts() != previous.shortcuts())
        m_commands->registerHotKeys();
    // Compares the derived answer rather than single fields: a change that leaves it the same,
    // such as switching dark mode alone, should not touch the window.
    if (IslandSharing::capturable(settings()) != IslandSharing::capturable(previous))
        windows().applyIslandCapturable(IslandSharing::capturable(settings()));
}
