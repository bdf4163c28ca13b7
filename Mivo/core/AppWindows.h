#pragma once
#include "core/Services.h"
#include "core/WindowCoordinator.h"

class AppModel;
class Clipboard;

// The window coordinator behind the application model's window interface: every window request of the model and
// of the features it hands the interface to (the whiteboard, the tour, the viewer) goes to the desktop's real
// windows. The coordinator reads the model back through this object for what its windows show (the island, its
// notch and opacity, the call's window, the viewer, the whiteboard's filer and status line) and the clipboard.
//
// Basic usage (AppModelLifecycle.cpp):
//
//     auto windows = std::make_unique<AppWindows>(coordinator, clipboard);
//     AppWindows* view = windows.get();
//     services.windows = std::move(windows);     // owned by the model's services
//     AppModel model(std::move(services), options);
//     view->setModel(&model);                    // before the first window shows
//
// Thread rule: main thread only.
class AppWindows final : public WindowCoordinating, public WindowCoordinator::ModelView {
public:
    // Neither is owned; each outlives the object.
    AppWindows(WindowCoordinator& coordinator, Clipboard* clipboard) : m_coordinator(coordinator), m_clipboard(clipboard) {}
    void setModel(AppModel* model) { m_model = model; }

    // The model's windows.
    void showMain() override { m_coordinator.showMain(); }
    void showIsland() override { m_coordinator.showIsland(*this); }
    void hideIsland() override { m_coordinator.hideIsland(); }
    [[nodiscard]] bool islandVisible() const override { return m_coordinator.islandVisible(); }
    bool applyIslandCapturable(bool capturable) override { return m_coordinator.applyIslandCapturable(capturable); }
    // A frame that never comes (a window the desktop stopped drawing) lets `then` run after half a second.
    void afterMainFrame(std::function<void()> then) override;
    void showViewer(ViewerState& viewer) override { m_coordinator.showViewer(*this, viewer); }
    void hideViewer() override { m_coordinator.hideViewer(); }
    [[nodiscard]] bool viewerFullScreen() const override { return m_coordinator.viewerFullScreen(); }
    void setViewerFullScreen(bool on) override { m_coordinator.setViewerFullScreen(on); }

    // The whiteboard's windows.
    void toggleWhiteboard() override { m_coordinator.toggleWhiteboard(*this); }
    [[nodiscard]] bool whiteboardVisible() const override;
    void drawOnScreen() override { m_coordinator.drawOnScreen(*this); }
    void drawOnFile(const QString& name, WhiteboardWindow::FileDone done, std::optional<QPointF> near) override
    {
        m_coordinator.drawOnFile(*this, name, std::move(done), near);
    }
    bool placeNotchFlight(const QImage& picture, const QRectF& rect) override
    {
        return m_coordinator.placeNotchFlight(picture, rect, 0, *this);
    }
    void flyIntoNotch(Arrival arrived) override { m_coordinator.flyIntoNotch(*this, std::move(arrived)); }
    [[nodiscard]] std::optional<QRectF> whiteboardFrame() const override { return m_coordinator.whiteboardFrame(); }
    bool genieIntoNotch(const QImage& picture, const QRectF& rect, Arrival arrived) override
    {
        return m_coordinator.genieIntoNotch(picture, rect, *this, std::move(arrived));
    }
    [[nodiscard]] bool notchFlightShown() const override;
    void cancelNotchFlight() override { m_coordinator.cancelNotchFlight(); }
    void captureScreen(const QRectF& screen, std::function<void(const QImage&)> done) override
    {
        m_coordinator.captureScreen(screen, std::move(done));
    }
    void takeScreenshot(const QRectF& screen, std::function<void(const QImage&)> done, const QImage& takePicture) override
    {
        m_coordinator.captureScreen(screen, std::move(done), takePicture);
    }

    // The tour's windows.
    std::optional<Document> prepareDocument(const QString& path, const QString& title) override;
    [[nodiscard]] std::optional<QRectF> documentRect(const QRectF& pageRect) const override
    {
        return m_coordinator.tourDocumentRect(pageRect);
    }
    void showDocument() override { m_coordinator.showTourDocument(); }
    bool flyDocumentOut(const QRectF& start, double duration) override
    {
        return m_coordinator.flyTourDocumentOut(*this, start, duration);
    }
    void hideDocument(bool animated, double duration) override { m_coordinator.hideTourDocument(animated, duration); }
    [[nodiscard]] std::optional<QRectF> documentFrame() const override { return m_coordinator.tourDocumentFrame(); }
    [[nodiscard]] bool documentShowing() const override;
    void prepareWhiteboardDemo() override { m_coordinator.prepareWhiteboardDemo(*this); }
    void showWhiteboardDemo() override { m_coordinator.showWhiteboardDemo(*this); }
    void endWhiteboardDemo(bool animated, double duration, double restoreAfter) override;
    [[nodiscard]] bool whiteboardDemoRunning() const override;

    // What the coordinator reads of the model.
    [[nodiscard]] WindowGeometry::Notch notch() const override;
    [[nodiscard]] IslandState* island() const override;
    // The topmost shown window of the detected call's application.
    [[nodiscard]] std::optional<QRectF> meetingWindow() const override;
    [[nodiscard]] bool islandExpanded() const override;
    void clearViewer() override;
    [[nodiscard]] WhiteboardFiler* whiteboardFiler() const override;
    [[nodiscard]] StatusLine* statusLine() const override;
    [[nodiscard]] Clipboard* clipboard() const override { return m_clipboard; }

private:
    WindowCoordinator& m_coordinator;
    Clipboard* m_clipboard;
    AppModel* m_model = nullptr;
};
