#pragma once
#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

// The desktop windows the tour's demonstrations use, kept by the application's window coordinator: the island's
// window, the proposal in a document window of its own (placed invisibly, then shown), the whiteboard drawn over
// it, the picture's flight into the notch, and the menu-bar item the last stop points at. Rectangles are desktop
// points (global, y down).
//
// Thread rule: main thread only; every callback runs on the main thread.
class TourWindows {
public:
    struct Document {
        QRectF frame;
        QRectF content;
        QImage picture;
    };

    virtual ~TourWindows() = default;
    virtual void showIsland() = 0;

    // None when the document cannot be read.
    virtual std::optional<Document> prepareDocument(const QString& path, const QString& title) = 0;
    // A rectangle of the page in page points from its bottom-left corner, where the window shows it.
    [[nodiscard]] virtual std::optional<QRectF> documentRect(const QRectF& pageRect) const = 0;
    virtual void showDocument() = 0;
    virtual void hideDocument(bool animated, double duration) = 0;
    // The document window's frame while it shows, else where it will show.
    [[nodiscard]] virtual std::optional<QRectF> documentFrame() const = 0;
    [[nodiscard]] virtual bool documentShowing() const = 0;

    virtual void prepareWhiteboardDemo() = 0;
    virtual void showWhiteboardDemo() = 0;
    virtual void endWhiteboardDemo(bool animated, double duration, double restoreAfter) = 0;
    [[nodiscard]] virtual bool whiteboardDemoRunning() const = 0;

    // A picture laid over the screen at `rect` to fly into the notch; false when none shows.
    virtual bool placeNotchFlight(const QImage& picture, const QRectF& rect) = 0;
    // The placed picture flies into the notch; `arrived` runs exactly once.
    virtual void flyIntoNotch(std::function<void()> arrived) = 0;
    virtual void cancelNotchFlight() = 0;

    // The menu-bar item's frame; none while the desktop shows no such item.
    [[nodiscard]] virtual std::optional<QRectF> menuBarIconFrame() const { return std::nullopt; }
};
