#pragma once
#include "base/TimeSource.h"
#include "island/NotchGeometry.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

class IslandState;
class PanelWindowing;
class QQmlEngine;
class QQuickWindow;

// The one always-on-top panel the island is drawn in: a fixed 608 × 420 frameless tool window that takes no
// focus, its top edge on the top edge of the chosen screen and its centre on the notch, on every workspace. The
// island view hangs at its top centre; only the island's live area takes the pointer (an input shape), so clicks
// and hovers elsewhere reach the windows beneath. With a compositing manager the panel is transparent; without one
// it is drawn opaque on the bar colour and only the live area exists on screen (the log says so once).
//
// While shown it polls the pointer every 0.25 s (and on every pointer event of its own), and while the island is
// expanded it holds the grab of Escape, Up and Down; hidden, it does neither. It follows screen changes: a new
// notch rebuilds the panel in place and keeps it shown or hidden.
//
// Basic usage (the window coordinator):
//
//     IslandWindow window({.island = &state, .platform = &x11, .engine = &engine});
//     window.show();       // builds on first use; every call orders it front again
//     window.hide();
//
// Thread rule: main thread only. The poll runs on the shared time source and holds the window weakly.
class IslandWindow : public QObject {
    Q_OBJECT
public:
    struct Options {
        IslandState* island = nullptr;         // not owned; required
        PanelWindowing* platform = nullptr;    // not owned; none: no shapes, grabs or compositor
        QQmlEngine* engine = nullptr;          // not owned; the view's engine (one of its own when none)
        // Where the meeting's window is, to pick its screen; none: the primary screen.
        std::function<std::optional<QRectF>()> meetingWindow;
        // How often the pointer is looked at while shown.
        qint64 pollMs = 250;
    };
    // The colour behind the island without a compositor: the black of the desktop's top bar.
    static constexpr QRgb barColor = 0xFF000000;

    explicit IslandWindow(Options options, QObject* parent = nullptr);
    ~IslandWindow() override;

    void show();
    void hide();
    [[nodiscard]] bool visible() const;
    [[nodiscard]] QQuickWindow* window() const { return m_window.get(); }
    [[nodiscard]] bool polling() const { return m_pollToken != 0; }
    // The live area last given to the window system, in the panel's pixels.
    [[nodiscard]] const QRect& inputRect() const { return m_inputRect; }
    // The screens changed: the notch is measured again and the panel rebuilt when it moved.
    void screensChanged();

private:
    struct WindowDeleter { void operator()(QQuickWindow* w) const; };
    void build(const NotchGeometry& notch);
    void schedulePoll();
    void updateShapes();
    void updateKeys();
    void applyCompositing();
    [[nodiscard]] double pixelRatio() const;
    bool keyPressed(int key);

    Options m_options;
    std::unique_ptr<QQmlEngine> m_ownEngine;
    std::unique_ptr<QQuickWindow, WindowDeleter> m_window;
    TimeSource::Token m_pollToken = 0;
    TimeSource::Token m_shrinkToken = 0;
    QRect m_inputRect;
    std::optional<QRect> m_visibleRect;
    bool m_loggedOpaque = false;
    bool m_screensWatched = false;
};
