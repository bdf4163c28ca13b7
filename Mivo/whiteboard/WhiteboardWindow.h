#pragma once
#include "base/TimeSource.h"
#include "whiteboard/WhiteboardCommands.h"
#include "whiteboard/WhiteboardState.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class GlobalKeyGrabber;
class IslandState;
class PanelWindowing;
class QQmlEngine;
class QQuickWindow;
class StatusLine;

// The whiteboard's one window and the board shown in it, in one of two modes:
//   windowed  a tool window kept above others, 760 × 500 at most (74 % × 66 % of the screen's free area), light;
//   overlay   the same window frameless, transparent and covering a whole screen above other windows, on every
//             workspace, so the user draws over whatever the screen shows (needs a compositing manager; without
//             one the board says so and stays windowed).
// The overlay serves drawing on the screen, drawing over a file opened from the island (the receiver captures,
// composes and files the drawing) and the setup tour's demonstration. The windowed board and the overlay each
// keep their own drawing; switching empties the undo history.
//
// Keys while the window is the active one (no demonstration): 1–5 the tools, [ and ] the thickness, Backspace or
// Delete removes the selected picture, Ctrl+Z undo, Shift+Ctrl+Z redo, Ctrl+V a pasted picture, Escape ends the
// overlay. While the overlay is on, Escape alone is also grabbed from the whole desktop (no other key is read),
// and an island notice with a "Done" button ends it.
//
// Basic usage (the window coordinator):
//
//     WhiteboardWindow board({.engine = &engine, .commands = {...}, .island = &island, .status = &statusLine});
//     board.show();                                  // builds on first use, then keeps the window
//     board.drawOnFile("Proposal", [](strokes, canvas, screen, release) { ...; release(); });
//
// Thread rule: main thread only. Delayed steps (the next-turn activation, the file release, the demonstration's
// end and restore) run on the shared time source and hold the controller weakly.
class WhiteboardWindow : public QObject {
    Q_OBJECT
public:
    // Called by the receiver once it no longer needs the ink on screen: true hides the overlay and empties its
    // surface; false gives the drawing back to the user (it could not be filed), strokes and undo history intact.
    using Release = std::function<void(bool finished)>;
    // The strokes, the canvas size, the covered screen's frame (virtual-desktop points, y down) and the release.
    using FileDone = std::function<void(const QList<WhiteboardState::Stroke>& strokes, QSizeF canvas, QRectF screen,
                                        Release release)>;
    struct Options {
        QQmlEngine* engine = nullptr;           // not owned; one of its own when none
        WhiteboardCommands::Options commands;   // copy, save and pictures
        PanelWindowing* panel = nullptr;        // not owned: every workspace, kept above; the compositor
        GlobalKeyGrabber* keys = nullptr;       // not owned: Escape while the overlay is on
        // Not owned; watched, so either may go first. The island shows the overlay's persistent notice with its
        // "Done" button and is told whether the window shows (its `whiteboardVisible`); the status line says
        // when the overlay is refused without a compositor.
        IslandState* island = nullptr;
        StatusLine* status = nullptr;
        // How long a file drawing waits for its receiver's release.
        qint64 releaseAfterMs = 4000;
    };

    explicit WhiteboardWindow(Options options, QObject* parent = nullptr);
    ~WhiteboardWindow() override;

    // The windowed frame for a screen's free area: 760 × 500 scaled by min(1, 0.74 W / 760, 0.66 H / 500), centred.
    [[nodiscard]] static QRectF compactFrame(const QRectF& visible);

    void show();
    // Ends a file drawing, leaves the overlay, or hides the board.
    void hide();
    void showOnScreen();
    // Over the screen that holds `near` (the file's window) when given, else the board's own screen.
    void drawOnFile(const QString& name, FileDone done, std::optional<QPointF> near = std::nullopt);
    void setOverlay(bool on, const QString& label = QStringLiteral("Drawing on screen"));
    // The setup tour's demonstration: an invisible overlay that ignores the pointer, faded in, faded out, and the
    // board put back as it was (at once or after `restoreAfterMs`, or by the next operation).
    void prepareSheetDemo();
    void showSheetDemo();
    void endDemo(bool animated, double duration, double restoreAfter);

    [[nodiscard]] bool visible() const;
    [[nodiscard]] std::optional<QRectF> frame() const;
    [[nodiscard]] QQuickWindow* window() const { return m_window.get(); }
    [[nodiscard]] WhiteboardState& board() const { return *m_board; }
    [[nodiscard]] WhiteboardCommands& commands() const { return *m_commands; }
    [[nodiscard]] bool overlayApplied() const { return m_overlayApplied; }
    [[nodiscard]] bool finishing() const { return m_finishing; }
    [[nodiscard]] bool drawingOnFile() const { return m_fileMode.has_value(); }
    [[nodiscard]] bool demoPrepared() const { return m_beforeDemo.has_value(); }
    [[nodiscard]] std::optional<QUuid> overlayNotice() const { return m_overlayNotice; }
    // Drawing over the screen needs a compositor where the board has a panel's windowing (X11).
    [[nodiscard]] bool canOverlay() const;

    // A key press as the window receives it; true when used (tests drive it with real events too).
    bool keyPressed(int key, Qt::KeyboardModifiers modifiers);
    // The Done action: the notice's button and Escape anywhere.
    void done();

signals:
    // The overlay came up over the screen: the application's windows that stand above the board (the island) are
    // raised again. Emitted while the overlay is being shown, before the call that showed it returns.
    void overlayRaised();

private slots:
    void closeFromView() { hide(); }
    void overlayFromView(bool on) { setOverlay(on, QStringLiteral("Drawing on screen")); }

private:
    struct WindowDeleter { void operator()(QQuickWindow* w) const; };
    void build();
    void apply(bool overlay);
    void finishFile();
    void runPendingRestore();
    void setVisibleFlag(bool visible);
    [[nodiscard]] QRectF screenFrame(bool available) const;
    void grabEscape();
    // The overlay's notice dismissed and its Escape released.
    void dropOverlayControls();
    // The overlay's notice on the island, whose "Done" ends the overlay.
    void showOverlayNotice(const QString& text);

    Options m_options;
    QPointer<IslandState> m_island;
    QPointer<StatusLine> m_status;
    std::unique_ptr<QQmlEngine> m_ownEngine;
    std::unique_ptr<WhiteboardState> m_board;
    std::unique_ptr<WhiteboardCommands> m_commands;
    std::unique_ptr<QQuickWindow, WindowDeleter> m_window;
    std::optional<QRectF> m_boardFrame;
    struct FileMode {
        QString name;
        FileDone done;
    };
    std::optional<FileMode> m_fileMode;
    bool m_finishing = false;
    std::optional<WhiteboardState::Snapshot> m_beforeDemo;
    // The board as it was before the demonstration, put back by the next operation or after its delay.
    std::optional<WhiteboardState::Snapshot> m_restoreAfterDemo;
    std::optional<QUuid> m_overlayNotice;
    bool m_escapeGrabbed = false;
    bool m_overlayApplied = false;
    quint64 m_demoGeneration = 0;
};
