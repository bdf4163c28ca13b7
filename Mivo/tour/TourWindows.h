#pragma once
#include "whiteboard/WhiteboardWindows.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <optional>

// The desktop windows the tour's demonstrations use, kept by the application's window coordinator: the island's
// window, the proposal in a document window of its own (placed invisibly, then shown), the whiteboard drawn over
// it, and the menu-bar item the last stop points at; the picture's flight into the notch is the whiteboard's
// windows'. Rectangles are desktop points (global, y down). The coordinator's interface (core/Services.h) is this
// one; the defaults show nothing, as where no such window can be made.
//
// Thread rule: main thread only; every callback runs on the main thread.
class TourWindows : public WhiteboardWindows {
public:
    struct Document {
        QRectF frame;
        QRectF content;
        QImage picture;
    };

    virtual void showIsland() = 0;

    // None when the document cannot be read.
    virtual std::optional<Document> prepareDocument(const QString& path, const QString& title)
    {
        (void)path;
        (void)title;
        return std::nullopt;
    }
    // A rectangle of the page in page points from its bottom-left corner, where the window shows it.
    [[nodiscard]] virtual std::optional<QRectF> documentRect(const QRectF& pageRect) const
    {
        (void)pageRect;
        return std::nullopt;
    }
    virtual void showDocument() {}
    // The prepared document's page flies out of the island: its picture starts at `start` (desktop points: the
    // proposal's row in the island's files panel) and flies to the window's page over `duration` seconds; where it
    // lands the window shows at full opacity and the picture fades away over 0.16 s. A document hidden or replaced
    // meanwhile is not shown. False, with nothing placed, under reduced motion or when nothing can fly: the caller
    // shows the document at once.
    virtual bool flyDocumentOut(const QRectF& start, double duration)
    {
        (void)start;
        (void)duration;
        return false;
    }
    virtual void hideDocument(bool animated, double duration)
    {
        (void)animated;
        (void)duration;
    }
    // The document window's frame while it shows, else where it will show.
    [[nodiscard]] virtual std::optional<QRectF> documentFrame() const { return std::nullopt; }
    [[nodiscard]] virtual bool documentShowing() const { return false; }

    virtual void prepareWhiteboardDemo() {}
    virtual void showWhiteboardDemo() {}
    virtual void endWhiteboardDemo(bool animated, double duration, double restoreAfter)
    {
        (void)animated;
        (void)duration;
        (void)restoreAfter;
    }
    [[nodiscard]] virtual bool whiteboardDemoRunning() const { return false; }

    // The menu-bar item's frame; none while the desktop shows no such item.
    [[nodiscard]] virtual std::optional<QRectF> menuBarIconFrame() const { return std::nullopt; }
};
