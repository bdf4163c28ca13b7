#include "core/AppModelLifecycle.h"

#include "core/AppModel.h"
#include "services/DesktopCalendarServices.h"
#include "core/DesktopServices.h"
#include "core/HotKeyCenter.h"
#include "core/Updates.h"
#include "core/WindowCoordinator.h"
#include <QQuickWindow>
#include "library/MeetingStore.h"
#include "platform/ActiveWindows.h"
#include "platform/AppearanceWatch.h"
#include "platform/BusNameWatch.h"
#include "platform/Clipboard.h"
#include "platform/DesktopNotifications.h"
#include "platform/DesktopWindows.h"
#include "platform/X11Session.h"
#include "platform/KeyPoster.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

// The window coordinator behind the model's window interface; it reads the model back for the island.
class AppModelLifecycle::Windows final : public WindowCoordinating, public WindowCoordinator::ModelView {
public:
    explicit Windows(WindowCoordinator& coordinator) : m_coordinator(coordinator) {}
    void setModel(AppModel* model) { m_model = model; }

    void showMain() override { m_coordinator.showMain(); }
    void showIsland() override { m_coordinator.showIsland(*this); }
    void hideIsland() override { m_coordinator.hideIsland(); }
    [[nodiscard]] bool islandVisible() const override { return m_coordinator.islandVisible(); }
    void toggleWhiteboard() override { m_coordinator.toggleWhiteboard(*this); }
    [[nodiscard]] bool whiteboardVisible() const override
    {
        return m_coordinator.whiteboardWindow() && m_coordinator.whiteboardWindow()->isVisible();
    }
    void drawOnScreen() override { m_coordinator.drawOnScreen(*this); }
    void drawOnFile(const QString& name, WhiteboardWindow::FileDone done, std::optional<QPointF> near) override
    {
        m_coordinator.drawOnFile(*this, name, std::move(done), near);
    }
    [[nodiscard]] std::optional<QRectF> whiteboardFrame() const override { return m_coordinator.whiteboardFrame(); }
    bool placeNotchFlight(const QImage& picture, const QRectF& rect) override
    {
        return m_coordinator.placeNotchFlight(picture, rect, 0, *this);
    }
    void flyIntoNotch(std::function<void()> arrived) override { m_coordinator.flyIntoNotch(*this, std::move(arrived)); }
    [[nodiscard]] bool notchFlightShown() const override
    {
        return m_coordinator.flightWindow() && m_coordinator.flightWindow()->isVisible();
    }
    void captureScreen(const QRectF& screen, std::function<void(const QImage&)> done) override
    {
        m_coordinator.captureScreen(screen, std::move(done));
    }
    bool saveWhiteboard(const QByteArray& png) override { return m_model && m_model->saveWhiteboard(png); }
    [[nodiscard]] StatusLine* statusLine() const override { return m_model ? m_model->statusLine() : nullptr; }
    [[nodiscard]] Clipboard* clipboard() const override { return m_clipboard; }
    void setClipboard(Clipboard* clipboard) { m_clipboard = clipboard; }
    // Windows cannot be hidden from an X11 screen capture.
    bool applyIslandCapturable(bool) override { return false; }

    [[nodiscard]] WindowGeometry::Notch notch() const override
    {
        return m_model ? m_model->island().notch() : NotchGeometry::current();
    }
    [[nodiscard]] IslandState* island() const override { return m_model ? &m_model->island() : nullptr; }
    [[nodiscard]] double islandOpacity() const override { return m_model ? m_model->settings().islandOpacity : 1.0; }
    // The topmost shown window of the detected call's application.
    [[nodiscard]] std::optional<QRectF> meetingWindow() const override
    {
        const auto pid = m_model ? m_model->calls().currentProcess() : std::nullopt;
        X11Session* session = X11Session::shared();
        if (!pid || !session)
            return std::nullopt;
        X11DesktopWindows windows(session);
        std::optional<QRectF> found;
        for (const DesktopWindow& w : windows.list())
            if (w.pid == *pid && w.normal && w.viewable)
                found = QRectF(w.geometry);
        return found;
    }
    [[nodiscard]] bool islandExpanded() const override { return m_model && m_model->island().expanded(); }
    void clearViewer() override
    {
        if (m_model && m_model->viewer())
            m_model->viewer()->windowClosed();
    }
    void showViewer(ViewerState& viewer) override { m_coordinator.showViewer(*this, &viewer); }
    std::optional<TourDocument> prepareTourDocument(const QString& path, const QString& title) override
    {
        const auto doc = m_coordinator.prepareTourDocument(path, title);
        if (!doc)
            return std::nullopt;
        return TourDocument{doc->frame, doc->content, doc->picture};
    }
    [[nodiscard]] std::optional<QRectF> tourDocumentRect(const QRectF& pageRect) const override
    {
        return m_coordinator.tourDocumentRect(pageRect);
    }
    void showTourDocument() override { m_coordinator.showTourDocument(); }
    void hideTourDocument(bool animated, double duration) override { m_coordinator.hideTourDocument(animated, duration); }
    [[nodiscard]] std::optional<QRectF> tourDocumentFrame() const override { return m_coordinator.tourDocumentFrame(); }
    [[nodiscard]] bool tourDocumentShowing() const override
    {
        return m_coordinator.tourDocumentWindow() && m_coordinator.tourDocumentWindow()->isVisible();
    }
    void prepareWhiteboardDemo() override { m_coordinator.prepareWhiteboardDemo(*this); }
    void showWhiteboardDemo() override { m_coordinator.showWhiteboardDemo(*this); }
    void endWhiteboardDemo(bool animated, double duration, double restoreAfter) override
    {
        if (WhiteboardWindow* board = m_coordinator.whiteboard())
            board->endDemo(animated, duration, restoreAfter);
    }
    [[nodiscard]] bool whiteboardDemoRunning() const override
    {
        return m_coordinator.whiteboard() && m_coordinator.whiteboard()->demoPrepared();
    }
    void cancelNotchFlight() override { m_coordinator.cancelNotchFlight(); }
    void hideViewer() override { m_coordinator.hideViewer(); }
    [[nodiscard]] bool viewerFullScreen() const override { return m_coordinator.viewerFullScreen(); }
    void setViewerFullScreen(bool on) override { m_coordinator.setViewerFullScreen(on); }

private:
    WindowCoordinator& m_coordinator;
    AppModel* m_model = nullptr;
    Clipboard* m_clipboard = nullptr;
};

// The X11 shortcut registrar behind the model's shortcut interface.
class AppModelLifecycle::HotKeys final : public HotKeyRegistering {
public:
    explicit HotKeys(HotKeyCenter& center) : m_center(center) {}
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
    AppModel::Services services = AppModel::standardServices();
    auto windows = std::make_unique<Windows>(*m_coordinator);
    m_windows = windows.get();
    m_windows->setClipboard(m_desktop->clipboard.get());
    services.windows = std::move(windows);
    services.hotKeys = std::make_unique<HotKeys>(*m_desktop->hotKeys);
    services.calendar = std::make_unique<DesktopCalendarServices>(DesktopCalendarServices::Options{
        nullptr, nullptr, m_desktop->clipboard.get(), m_desktop->paster.get(), m_desktop->focusKeeper.get(),
        m_desktop->windows.get(), {}, true});
    AppModel::Options options = AppModel::standardOptions();
    options.clipboard = m_desktop->clipboard.get();
    m_model = std::make_unique<AppModel>(std::move(services), options);
    m_windows->setModel(m_model.get());
    m_updates = Updates::makeStandard();
    QObject::connect(m_model.get(), &AppModel::captureChanged, m_model.get(), [this] {
        if (onCaptureStateChanged)
            onCaptureStateChanged();
    });
}

AppModelLifecycle::~AppModelLifecycle()
{
    m_updates.reset();
    m_model.reset();
}

void AppModelLifecycle::start() { m_model->start(); }

void AppModelLifecycle::startUpdates()
{
    m_model->setUpdates(m_updates.get());
    m_updates->start(m_model->updateInputs());
}

void AppModelLifecycle::stop()
{
    m_updates->installOnQuit();
    m_model->stop();
}

bool AppModelLifecycle::isCaptureBusy() const { return m_model->capture().state().isBusy(); }
void AppModelLifecycle::flushRecordingForQuit(std::function<void()> done) { m_model->flushRecordingForQuit(std::move(done)); }
void AppModelLifecycle::commitPendingUndos() { m_model->commitAllPendingUndos(); }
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
