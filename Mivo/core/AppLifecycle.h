#pragma once
#include <QCoreApplication>
#include <QString>
#include <functional>
#include <memory>

class Updates;
class WindowCoordinator;

// What the application entry needs of the application model: start and stop, the capture's busy state for
// quitting and the menus, the flush of a running take before quit, the pending undo offers, the window
// coordinator and the menu commands. The application model implements it (AppModelLifecycle).
//
// A capture counts as busy in every capture state but idle and failed.
//
// Thread rule: main thread only; `done` and the change callback run on the main thread.
class AppLifecycle {
public:
    virtual ~AppLifecycle() = default;

    virtual void start() = 0;
    // Stops call detection, the permissions watch, the shortcuts and the loops, then saves the store.
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isCaptureBusy() const = 0;
    // Only while recording or paused: stops the capture and files the take; in every other state `done` runs
    // at once. `done` runs exactly once and the flush never fails.
    virtual void flushRecordingForQuit(std::function<void()> done) = 0;
    // Carries out every pending undo offer for good (removed files go to the Trash, ...).
    virtual void commitPendingUndos() = 0;
    virtual WindowCoordinator& windows() = 0;

    // The record command is enabled while a call is detected or a capture is busy.
    [[nodiscard]] virtual bool captureAvailable() const = 0;
    virtual void createMeeting() = 0;
    virtual void openFindTime() = 0;
    virtual void openSearch() = 0;
    virtual void toggleRecording() = 0;
    virtual void toggleTeleprompter() = 0;
    virtual void toggleWhiteboard() = 0;
    virtual void openCurrentMeeting() = 0;
    virtual void startCrashReports() = 0;
    // Hands the model its update service and starts it (in the owner build the service only remembers the model).
    virtual void startUpdates() = 0;
    // The search index's refreshes wait from hold until release (the launch holds them until the window's first
    // frame); nothing where there is no index.
    virtual void holdIndexing() {}
    virtual void releaseIndexing() {}
    // The library's launch tidying (repairs, twin merge, held files, media sweep) waits from hold until release
    // the same way; without a hold the model's start runs it. With `then` the steps each take a turn of the
    // event loop of their own (with a large library each holds the interface thread a while, and input that came
    // meanwhile is handled between them) and `then` runs in the turn after the last; without, all at once.
    virtual void holdLibraryTidying() {}
    virtual void releaseLibraryTidying(std::function<void()> then = {})
    {
        if (then)
            QMetaObject::invokeMethod(qApp, std::move(then), Qt::QueuedConnection);
    }
    // The update service the menu's update item reads and follows; nullptr where there is none.
    [[nodiscard]] virtual Updates* updateService() { return nullptr; }

    // Set by the menus: called whenever isCaptureBusy() or captureAvailable() may have changed.
    std::function<void()> onCaptureStateChanged;
};
