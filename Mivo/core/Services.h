#pragma once
// The interfaces of the application layer's own services: the window coordinator, the hot-key registration, the
// crash and freeze reporting, and the browser tab waiting to open. The services below the features declare
// theirs beside them in services/ (CaptureServicing.h, CalendarServicing.h, ...). Services not built yet stand in
// through ServicesNotBuilt.h.
//
// Thread rule for every interface here: main thread only; every callback runs on the main thread.
#include "core/HotKeyCenter.h"
#include "base/KeyCombo.h"
#include "whiteboard/WhiteboardWindow.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

class ViewerState;

// --- Windows, shortcuts, diagnostics ------------------------------------------------------------------------

class WindowCoordinating {
public:
    virtual ~WindowCoordinating() = default;
    virtual void showMain() = 0;
    virtual void showIsland() = 0;
    virtual void hideIsland() {}
    // Whether the island's window exists and shows.
    [[nodiscard]] virtual bool islandVisible() const { return false; }
    virtual void toggleWhiteboard() = 0;
    [[nodiscard]] virtual bool whiteboardVisible() const = 0;
    // The board laid over the whole screen, and over a file's window (`done` receives the drawing).
    virtual void drawOnScreen() {}
    virtual void drawOnFile(const QString& name, WhiteboardWindow::FileDone done, std::optional<QPointF> near)
    {
        (void)name;
        (void)done;
        (void)near;
    }
    // The board's frame while it shows.
    [[nodiscard]] virtual std::optional<QRectF> whiteboardFrame() const { return std::nullopt; }
    // A picture laid over the screen at `rect` (desktop points) to fly into the notch; false when none shows.
    virtual bool placeNotchFlight(const QImage& picture, const QRectF& rect) { (void)picture; (void)rect; return false; }
    // The placed picture flies into the notch; `arrived` runs exactly once.
    virtual void flyIntoNotch(std::function<void()> arrived) { arrived(); }
    // Whether a placed picture is flying now.
    [[nodiscard]] virtual bool notchFlightShown() const { return false; }
    // The screen with that frame as it shows under the application's own raised windows; null when it cannot be read.
    virtual void captureScreen(const QRectF& screen, std::function<void(const QImage&)> done) { (void)screen; done({}); }
    // Applies whether the island may show in screen captures; false when no island panel exists.
    virtual bool applyIslandCapturable(bool capturable) = 0;
    // The viewer's window over `viewer` (made on first use, then brought forward), its closing, and its full
    // screen.
    virtual void showViewer(ViewerState& viewer) { (void)viewer; }
    virtual void hideViewer() {}
    [[nodiscard]] virtual bool viewerFullScreen() const { return false; }
    virtual void setViewerFullScreen(bool on) { (void)on; }

    // The setup tour's demonstrations: the proposal in a document window of its own (placed invisibly, then
    // shown), the page rectangles it shows as desktop points, and the whiteboard drawn over it.
    struct TourDocument {
        QRectF frame;
        QRectF content;
        QImage picture;
    };
    virtual std::optional<TourDocument> prepareTourDocument(const QString& path, const QString& title)
    {
        (void)path;
        (void)title;
        return std::nullopt;
    }
    // A rectangle of the page in page points from its bottom-left corner, where the window shows it.
    [[nodiscard]] virtual std::optional<QRectF> tourDocumentRect(const QRectF& pageRect) const { (void)pageRect; return std::nullopt; }
    virtual void showTourDocument() {}
    virtual void hideTourDocument(bool animated, double duration) { (void)animated; (void)duration; }
    // The document window's frame while it shows, else where it will show.
    [[nodiscard]] virtual std::optional<QRectF> tourDocumentFrame() const { return std::nullopt; }
    [[nodiscard]] virtual bool tourDocumentShowing() const { return false; }
    virtual void prepareWhiteboardDemo() {}
    virtual void showWhiteboardDemo() {}
    virtual void endWhiteboardDemo(bool animated, double duration, double restoreAfter)
    {
        (void)animated;
        (void)duration;
        (void)restoreAfter;
    }
    [[nodiscard]] virtual bool whiteboardDemoRunning() const { return false; }
    virtual void cancelNotchFlight() {}
};

class HotKeyRegistering {
public:
    virtual ~HotKeyRegistering() = default;
    // Replaces an earlier registration of `id`; answers whether the window system accepted the combination.
    virtual bool registerHotKey(const KeyCombo& combo, HotKeyCenter::ID id, std::function<void()> handler) = 0;
    virtual void unregister(HotKeyCenter::ID id) = 0;
    virtual void unregisterAll() = 0;
};

// Crash and freeze reporting (the freeze watch and the consent flow).
class DiagnosticsServicing {
public:
    virtual ~DiagnosticsServicing() = default;
    virtual void startCrashReports() = 0;
};

// The browser in which a meeting tab waits to open.
class BackgroundTabbing {
public:
    virtual ~BackgroundTabbing() = default;
    std::function<void(const std::optional<QString>&)> onWaitingChange;
};
