#pragma once
#include "whiteboard/WhiteboardWindow.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

// The desktop windows the whiteboard's drawing is carried through, kept by the application's window coordinator:
// the board's window, the board laid over the screen or over a file's window, the picture's flight into the notch
// and the screen captured under the application's own windows. Rectangles are desktop points (global, y down).
// The coordinator's interface (core/Services.h) is this one, extended by the tour's windows.
//
// Thread rule: main thread only; every callback runs on the main thread.
class WhiteboardWindows {
public:
    // What runs as a picture reaches the notch.
    using Arrival = std::function<void()>;
    virtual ~WhiteboardWindows() = default;

    // The board's window, made on first use: hidden when it shows, else shown.
    virtual void toggleWhiteboard() = 0;
    [[nodiscard]] virtual bool whiteboardVisible() const = 0;
    // The board laid over the whole screen, and over a file's window near `near` (`done` receives the drawing).
    virtual void drawOnScreen() {}
    virtual void drawOnFile(const QString& name, WhiteboardWindow::FileDone done, std::optional<QPointF> near)
    {
        (void)name;
        (void)done;
        (void)near;
    }

    // A picture laid over the screen at `rect` to fly into the notch; false when none shows.
    virtual bool placeNotchFlight(const QImage& picture, const QRectF& rect)
    {
        (void)picture;
        (void)rect;
        return false;
    }
    // The board's window frame while it shows.
    [[nodiscard]] virtual std::optional<QRectF> whiteboardFrame() const { return std::nullopt; }
    // Pours `picture`, resting at `rect` on the notch's screen, into the notch; false, starting nothing, where it
    // cannot (less motion, no see-through windows). Once started, `arrived` runs exactly once, as it ends.
    virtual bool genieIntoNotch(const QImage& picture, const QRectF& rect, Arrival arrived)
    {
        (void)picture;
        (void)rect;
        (void)arrived;
        return false;
    }
    // The placed picture flies into the notch; `arrived` runs exactly once.
    virtual void flyIntoNotch(Arrival arrived) { arrived(); }
    // Whether a placed picture is flying now.
    [[nodiscard]] virtual bool notchFlightShown() const { return false; }
    virtual void cancelNotchFlight() {}

    // The screen with that frame as it shows under the application's own raised windows; `done` gets a null
    // picture when it cannot be read.
    virtual void captureScreen(const QRectF& screen, std::function<void(const QImage&)> done)
    {
        (void)screen;
        done({});
    }
};
