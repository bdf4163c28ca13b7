#pragma once
#include "core/WindowGeometry.h"
#include "whiteboard/WhiteboardWindow.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class ActiveWindows;
class Clipboard;
class GlobalKeyGrabber;
class IslandState;
class IslandWindow;
class NotchFlight;
class NotchGenie;
class PanelWindowing;
class QQmlEngine;
class QQuickWindow;
class QWindow;
class StatusLine;
class WhiteboardFiler;

// Owns every window of the application other than the main window, and is the one place that brings the main
// window forward. Windows are made on first use and kept (island, whiteboard, flight panel) or dropped when
// closed (viewer, tour document). The island is its own window (IslandWindow, Mivo/island/), the viewer an
// ordinary window over its state (files/ViewerWindow.qml); the flight is frameless, always on top and never takes
// the keyboard focus, and the first run's layer is a clear window over the main one.
//
// Hiding a window from screen captures has no equivalent on this desktop (platform/WindowSharing.h), so the
// island's capture visibility is applied to no window here: the island and its flights show in screen sharing.
//
// Thread rule: main thread only.
class WindowCoordinator : public QObject {
    Q_OBJECT
public:
    // What the coordinator reads of the application model.
    class ModelView {
    public:
        virtual ~ModelView() = default;
        [[nodiscard]] virtual WindowGeometry::Notch notch() const = 0;
        [[nodiscard]] virtual bool islandExpanded() const = 0;
        // The viewer window closed: the model's viewer state becomes nothing.
        virtual void clearViewer() = 0;
        [[nodiscard]] virtual bool reduceMotion() const { return false; }
        // The island's state, which its window draws; none: the island cannot show.
        [[nodiscard]] virtual IslandState* island() const { return nullptr; }
        // Where the meeting's window is.
        [[nodiscard]] virtual std::optional<QRectF> meetingWindow() const { return std::nullopt; }
        // The filer the whiteboard is saved through, the status line of its reports and refusals, and the
        // clipboard its copy and paste use. The board reads these and the island once, when it is made.
        [[nodiscard]] virtual WhiteboardFiler* whiteboardFiler() const { return nullptr; }
        [[nodiscard]] virtual StatusLine* statusLine() const { return nullptr; }
        [[nodiscard]] virtual Clipboard* clipboard() const { return nullptr; }
    };

    // `engine` (not owned) loads the placeholder windows; without one the coordinator makes its own.
    explicit WindowCoordinator(QQmlEngine* engine = nullptr, QObject* parent = nullptr);
    ~WindowCoordinator() override;
    void setEngine(QQmlEngine* engine) { m_engine = engine; }
    // What the island's window asks of the window system (not owned); the X11 form on the process's X connection
    // when none is given and the toolkit runs on X11, none otherwise.
    void setPanelWindowing(PanelWindowing* windowing) { m_panelWindowing = windowing; }

    // Main window. Shown, raised and asked to take the focus; the desktop may refuse (sway, by design, never focuses
    // a window hidden behind a full-screen one, and by default only marks an asking window as urgent). A request
    // still unanswered after `activationGraceMs` is logged and the window is marked as wanting attention, the
    // desktop's own way to point the user at it: nothing claims it came forward.
    void showMain();
    static constexpr int activationGraceMs = 1500;
    // Where the window manager's front window is read and asked for (not owned); the X11 form on the process's X
    // connection when none is given and the toolkit runs on X11, none otherwise.
    void setActiveWindows(ActiveWindows* windows) { m_activeWindows = windows; }
    [[nodiscard]] QWindow* mainWindow() const;
    // Opens a new main window; set by the main window's view when it is first shown.
    std::function<void()> openMainWindow;
    // Where the menu-bar item is; the item replaces this when it is created.
    std::function<std::optional<QRectF>()> statusItemFrame = [] { return std::optional<QRectF>(); };

    // Island, viewer, whiteboard, first-run layer.
    // Makes the island's window on first use, then shows it every time.
    void showIsland(ModelView& model);
    void hideIsland();
    [[nodiscard]] bool islandVisible() const;
    // Keeps the island's windows out of other programs' captures (or lets them in); whether the desktop did so.
    // Always false here: no window can be kept out of a capture, so nothing is asked of the window system.
    bool applyIslandCapturable(bool capturable) const;
    // The viewer's window (files/ViewerWindow.qml over `state`, a ViewerState), made on first use and dropped
    // when closed; showing it again brings it forward. A view that does not load shows no window (logged) and
    // clears the model's viewer.
    void showViewer(ModelView& model, QObject& state);
    void hideViewer();
    [[nodiscard]] bool viewerFullScreen() const;
    void setViewerFullScreen(bool on);
    // The whiteboard (Mivo/whiteboard/WhiteboardWindow.h), made on first use and kept: hidden when it shows,
    // else shown.
    void toggleWhiteboard(ModelView& model);
    void drawOnScreen(ModelView& model);
    void drawOnFile(ModelView& model, const QString& name, WhiteboardWindow::FileDone done,
                    std::optional<QPointF> near = std::nullopt);
    // The setup tour's whiteboard demonstration: built invisibly (opacity 0), then faded in.
    void prepareWhiteboardDemo(ModelView& model);
    void showWhiteboardDemo(ModelView& model);
    [[nodiscard]] std::optional<QRectF> whiteboardFrame() const;
    [[nodiscard]] WhiteboardWindow* whiteboard() const { return m_whiteboard.get(); }
    // The screen with that frame under this application's raised windows (hidden for the moment of the grab). On
    // a Wayland desktop whose portal offers no Screenshot, `takePicture` (the running take's newest picture) is the
    // still when there is one: the X server's grab would show none of the Wayland windows.
    void captureScreen(const QRectF& screen, std::function<void(const QImage&)> done, const QImage& takePicture = {});
    // The bus name of the desktop's Screenshot portal, asked again at the next screenshot (tests serve a portal of
    // their own under another name); empty: the desktop's.
    void setScreenshotPortal(const QString& service)
    {
        m_screenshotPortal = service;
        m_portalScreenshots.reset();
    }
    void showFirstRunLayer(ModelView& model, QWindow* over);
    // The layer's host view hides and drops the layer when it leaves its window.
    void dropFirstRunLayer();

    // Notch flight and genie.
    bool placeNotchFlight(const QImage& image, const QRectF& rect, double radius, ModelView& model);
    // The placed picture flies into the notch (Mivo/island/NotchFlight.h), or the genie pours it when it can.
    // `arrived` runs exactly once: 0.06 s before the picture arrives, or at once when nothing is there to fly. A
    // cancelled flight's pending steps do nothing.
    void flyIntoNotch(ModelView& model, std::function<void()> arrived);
    void cancelNotchFlight();
    // Pours the picture resting at `rect` into the notch (Mivo/island/NotchGenie.h); false, starting nothing, with
    // reduced motion, without a compositing manager, for a rectangle of a point or less or an empty picture.
    bool genieIntoNotch(const QImage& image, const QRectF& rect, ModelView& model, std::function<void()> arrived);

    // Setup tour document.
    [[nodiscard]] std::optional<QRectF> tourDocumentPlannedFrame() const;
    struct PreparedDocument {
        QRectF frame;
        QRectF content;
        QImage picture; // null: no page picture (no PDF renderer in this build)
    };
    // Places the document window invisibly at the planned frame, with the PDF's first page (poppler) fitted
    // inside a margin of 16 points; none for a file that is no readable PDF.
    std::optional<PreparedDocument> prepareTourDocument(const QString& path, const QString& title);
    // A rectangle of the shown page, in page points from its bottom-left corner, in desktop points.
    [[nodiscard]] std::optional<QRectF> tourDocumentRect(const QRectF& pageRect) const;
    void showTourDocument();
    // The prepared page flies from `start` (desktop points) to the window's page over `duration` seconds, drawn by
    // the notch-flight window with 3-point corners; landed, the window shows and the picture fades away over
    // 0.16 s (unless the document was hidden or replaced, or another flight came first). False, placing nothing,
    // with reduced motion, without a prepared page or for a start rectangle that cannot fly.
    bool flyTourDocumentOut(ModelView& model, const QRectF& start, double duration);
    void hideTourDocument(bool animated, double duration);
    // The window's frame while it shows, else the planned one.
    [[nodiscard]] std::optional<QRectF> tourDocumentFrame() const;

    // For tests and the views.
    [[nodiscard]] QQuickWindow* islandWindow() const;
    [[nodiscard]] IslandWindow* island() const { return m_island.get(); }
    [[nodiscard]] QQuickWindow* viewerWindow() const { return m_viewer.get(); }
    [[nodiscard]] QQuickWindow* whiteboardWindow() const;
    [[nodiscard]] QQuickWindow* flightWindow() const { return m_flight.get(); }
    [[nodiscard]] NotchGenie* genie() const { return m_genie.get(); }
    [[nodiscard]] QQuickWindow* tourDocumentWindow() const { return m_tourDocument.get(); }
    [[nodiscard]] QQuickWindow* firstRunLayerWindow() const { return m_firstRunLayer.get(); }
    [[nodiscard]] quint64 flightCounter() const { return m_flightCounter; }
    [[nodiscard]] std::optional<QRectF> placedPictureRect() const { return m_placedRect; }
    [[nodiscard]] QRectF flightPictureRect() const { return m_flightPicture; }

private:
    void checkActivation(QWindow* window);
    ActiveWindows* activeWindows();
    struct WindowDeleter { void operator()(QQuickWindow* w) const; };
    using Window = std::unique_ptr<QQuickWindow, WindowDeleter>;
    Window makeWindow(const QString& label, Qt::WindowFlags flags, const QRectF& frame, bool clear = false);
    Window makeWindowFrom(const QUrl& view, const QVariantMap& properties, const QString& label, Qt::WindowFlags flags,
                          const QRectF& frame);
    QQmlEngine* engine();
    WhiteboardWindow& board(ModelView& model);
    void setFlightPicture(const QRectF& panelRect);

    QQmlEngine* m_engine = nullptr;
    std::unique_ptr<QQmlEngine> m_ownEngine;
    // Before the island's window, which releases its grabs through it when it goes.
    std::unique_ptr<PanelWindowing> m_ownPanelWindowing;
    PanelWindowing* m_panelWindowing = nullptr;
    std::unique_ptr<IslandWindow> m_island;
    Window m_viewer;
    Window m_firstRunLayer;
    // Whether screenshots go through the desktop's Screenshot portal (a Wayland desktop that offers it); asked at
    // the first screenshot.
    std::optional<bool> m_portalScreenshots;
    QString m_screenshotPortal;
    std::unique_ptr<GlobalKeyGrabber> m_whiteboardKeys;
    std::unique_ptr<WhiteboardWindow> m_whiteboard;
    std::unique_ptr<NotchFlight> m_flightRun;
    Window m_flight;
    std::unique_ptr<NotchGenie> m_genie;
    Window m_tourDocument;
    // The shown page: its rectangle in desktop points and its size in page points.
    QRectF m_tourPageRect;
    QSizeF m_tourPageSize;
    QImage m_tourPagePicture; // the page the flight out of the island carries
    quint64 m_flightCounter = 0;
    double m_flightAspect = 1;
    QImage m_placedImage;
    std::optional<QRectF> m_placedRect;
    QRectF m_flightPicture;
    std::unique_ptr<ActiveWindows> m_ownActiveWindows;
    ActiveWindows* m_activeWindows = nullptr;
    // Counts the main window's activation requests; only the latest one's check counts.
    quint64 m_activationRound = 0;
};
