#pragma once
#include "core/AppLifecycle.h"

#include <memory>

class AppModel;
class AppWindows;
class Updates;
struct DesktopServices;

// The application's own model as the application entry sees it: the application model with the desktop's
// real window coordinator and global shortcuts in place of their stand-ins, and the update service.
//
// Thread rule: main thread only.
class AppModelLifecycle final : public AppLifecycle {
public:
    AppModelLifecycle();
    ~AppModelLifecycle() override;

    void start() override;
    void stop() override;
    [[nodiscard]] bool isCaptureBusy() const override;
    void flushRecordingForQuit(std::function<void()> done) override;
    void commitPendingUndos() override;
    WindowCoordinator& windows() override;
    [[nodiscard]] bool captureAvailable() const override;
    void createMeeting() override;
    void openFindTime() override;
    void openSearch() override;
    void toggleRecording() override;
    void toggleTeleprompter() override;
    void toggleWhiteboard() override;
    void openCurrentMeeting() override;
    void startCrashReports() override;
    void startUpdates() override;
    void holdIndexing() override;
    void releaseIndexing() override;
    void holdLibraryTidying() override;
    void releaseLibraryTidying(std::function<void()> then = {}) override;
    [[nodiscard]] Updates* updateService() override { return m_updates.get(); }

    [[nodiscard]] AppModel& model() const { return *m_model; }

private:
    class HotKeys;
    std::unique_ptr<DesktopServices> m_desktop;
    std::unique_ptr<WindowCoordinator> m_coordinator;
    AppWindows* m_windows = nullptr; // owned by the model's services
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<Updates> m_updates;
};
