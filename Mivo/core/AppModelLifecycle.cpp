/*
 * Builds the application model over the real desktop services and passes the application entry's
 * commands on to it. The constructor takes the standard services, fills in the windows, shortcuts
 * and calendars from the desktop objects held here, and moves the set into the model. Those parts
 * keep plain pointers or references to the desktop objects and the coordinator, so both must
 * outlive the model. Shortcut events travel back from the desktop's centre through a small
 * adapter, and capture changes through the model's signal.
 */
#include "core/AppModelLifecycle.h"

#include "core/AppModel.h"
#include "core/AppWindows.h"
#include "services/DesktopCalendarServices.h"
#include "core/DesktopServices.h"
#include "core/HotKeyCenter.h"
#include "services/SearchUpkeep.h"
#include "services/Updates.h"
#include "core/WindowCoordinator.h"
#include "library/MeetingStore.h"
#include "platform/ActiveWindows.h"
#include "platform/AppearanceWatch.h"
#include "platform/BusNameWatch.h"
#include "platform/Clipboard.h"
#include "platform/DesktopNotifications.h"
#include "platform/KeyPoster.h"

#include <QGuiApplication>

// The desktop's shortcut registrar behind the model's shortcut interface.
class AppModelLifecycle::HotKeys final : public HotKeyRegistering {
public:
    // The centre's two callbacks are taken over here. The adapter's own callbacks are tested at
    // each event, so they may be set after construction or left empty.
    explicit HotKeys(HotKeyCenter& center) : m_center(center)
    {
        m_center.onReachChanged = [this] {
            if (onReachChange)
                onReachChange();
        };
        m_center.onRefused = [this](HotKeyCenter::ID id) {
            if (onRefused)
                onRefused(id);
        };
    }
    ~HotKeys() override
    {
        // The centre outlives this adapter, which goes with the model's services; left in place,
        // these callbacks would run on a destroyed object.
        m_center.onReachChanged = nullptr;
        m_center.onRefused = nullptr;
    }
    [[nodiscard]] ShortcutReach reach() const override { return m_center.reach(); }
    [[nodiscard]] QString desktopTrigger(HotKeyCenter::ID id) const override { return m_center.desktopTrigger(id); }
    bool registerHotKey(const KeyCombo& combo, HotKeyCenter::ID id, std::function<void()> handler) override
    {
        return m_center.registerShortcut(combo, id, std::move(handler));
    }
    void unregister(HotKeyCenter::ID id) override { m_center.unregister(id); }
    void unregisterAll() override { m_center.unregisterAll(); }

private:
    HotKeyCenter& m_center;
};

AppModelLifecycle::AppModelLifecycle()
    : m_desktop(DesktopServices::system()), m_coordinator(std::make_unique<WindowCoordinator>())
{
    // The desktop's one watcher of the front window (a second would listen to the same root window again).
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_coordinator->setActiveWindows(m_desktop->windows.get());
    AppModel::Services services = AppModel::standardServices();
    // The windows are needed to build the model and need the model themselves, so they are made
    // first and given it by setModel afterwards. The plain pointer kept here stays usable after
    // ownership moves into the services.
    auto windows = std::make_unique<AppWindows>(*m_coordinator, m_desktop->clipboard.get());
    m_windows = windows.get();
    services.windows = std::move(windows);
    services.hotKeys = std::make_unique<HotKeys>(*m_desktop->hotKeys);
    // These options are filled by position, so a field added or moved in the struct shifts what
    // each pointer means.
    services.calendar = std::make_unique<DesktopCalendarServices>(DesktopCalendarServices::Options{
        nullptr, nullptr, m_desktop->clipboard.get(), m_desktop->paster.get(), m_desktop->focusKeeper.get(),
        m_desktop->windows.get(), {}, true, m_desktop->bell.get()});
    AppModel::Options options = AppModel::standardOptions();
    options.clipboard = m_desktop->clipboard.get();
    m_model = std::make_unique<AppModel>(std::move(services), options);
    m_windows->setModel(m_model.get());
    m_updates = Updates::makeStandard();
    // The model is also the connection's context, so the connection ends with it. The callback is
    // tested at each signal and may be set later.
    QObject::connect(m_model.get(), &AppModel::captureChanged, m_model.get(), [this] {
        if (onCaptureStateChanged)
            onCaptureStateChanged();
    });
}

AppModelLifecycle::~AppModelLifecycle()
{
    // The updates go first because they were started on inputs from the model; the model follows
    // while the desktop services and coordinator it refers to still stand.
    m_updates.reset();
    m_model.reset();
}

void AppModelLifecycle::start() { m_model->start(); }

void AppModelLifecycle::holdIndexing() { m_model->searchUpkeep().hold(); }

void AppModelLifecycle::releaseIndexing() { m_model->searchUpkeep().release(); }

// Takes effect only if called before the model's library maintenance runs: that then reads just
// the newest 8 rows and leaves the tidying pending.
void AppModelLifecycle::holdLibraryTidying() { m_model->holdLibraryTidying(); }

// If tidying was left pending it runs now, and the given work follows it; otherwise the work is
// run by itself, and an empty function is skipped.
void AppModelLifecycle::releaseLibraryTidying(std::function<void()> then) { m_model->releaseLibraryTidying(std::move(then)); }

void AppModelLifecycle::startUpdates()
{
    // The model is given the service before it starts, and the service starts on inputs the model
    // supplies.
    m_model->setUpdates(m_updates.get());
    m_updates->start(m_model->updateInputs());
}

void AppModelLifecycle::stop()
{
    // Called while the model is still running, before its own stop.
    m_updates->installOnQuit();
    m_model->stop();
}

bool AppModelLifecycle::isCaptureBusy() const { return m_model->capture().state().isBusy(); }
void AppModelLifecycle::flushRecordingForQuit(std::function<void()> done) { m_model->flushRecordingForQuit(std::move(done)); }
void AppModelLifecycle::commitPendingUndos() { m_model->statusLine()->commitAllPending(); }
WindowCoordinator& AppModelLifecycle::windows() { return *m_coordinator; }
bool AppModelLifecycle::captureAvailable() const { return m_model->captureAvailable(); }
void AppModelLifecycle::createMeeting() { m_model->calendar().createMeeting(MeetingSource::panel); }
void AppModelLifecycle::openFindTime() { m_model->calendar().openFindTime(); }
void AppModelLifecycle::openSearch() { m_model->searchHost()->openSearch(QStringLiteral("all"), false); }
void AppModelLifecycle::toggleRecording() { m_model->commands().toggleRecording(); }
void AppModelLifecycle::toggleTeleprompter() { m_model->commands().toggleTeleprompter(); }
void AppModelLifecycle::toggleWhiteboard() { m_model->commands().toggleWhiteboard(); }
void AppModelLifecycle::openCurrentMeeting() { m_model->commands().openCurrentMeeting(); }

void AppModelLifecycle::startCrashReports() { m_model->startCrashReports(); }
