#pragma once
// The permissions as the capture and the application model ask for them (the permission watch over the one
// Permissions watcher; a stand-in or a fake otherwise).
//
// Thread rule: main thread only.

class Permissions;

class PermissionsWatching {
public:
    virtual ~PermissionsWatching() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Whether the application may grab the screen now (no prompt).
    [[nodiscard]] virtual bool mayCaptureScreen() const = 0;
    virtual void requestScreenRecording() = 0;
    // The watcher that the set-up surfaces read and call; none for a stand-in.
    [[nodiscard]] virtual Permissions* watcher() { return nullptr; }
    // Reads the states again now (the calendars' access changed); nothing for a stand-in.
    virtual void refresh() {}
    // A recording start was refused the screen although it counts as allowed: only a relaunch helps.
    virtual void screenRecordingStale() {}
};
