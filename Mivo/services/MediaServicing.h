#pragma once
// Screenshots and drawing on a file, as the application drives them (DesktopMedia; a stand-in or a fake
// otherwise).
//
// Thread rule: main thread only; every callback runs on the main thread.
#include <QString>
#include <functional>
#include <optional>

class Meeting;

// Screenshots filed under a meeting, and drawing on a file opened from the island.
class MediaServicing {
public:
    virtual ~MediaServicing() = default;
    // Takes a still and files it; `done` with the friendly error text, empty on success.
    virtual void captureScreenshot(Meeting* meeting, std::function<void(const QString& error)> done) = 0;
    // The capture itself, given by the application model once the library and the windows exist (the standard
    // service runs it; the stand-in ignores it).
    using Capture = std::function<void(Meeting*, std::function<void(const QString& error)>)>;
    virtual void setCapture(Capture capture) { (void)capture; }
    // The file last opened from the island while its application is frontmost (< 4 h ago), else none.
    [[nodiscard]] virtual std::optional<QString> fileInFront() const = 0;
    virtual void drawOnFile(const QString& name) = 0;
};
