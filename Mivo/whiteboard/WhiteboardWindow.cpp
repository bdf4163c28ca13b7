/*
 * Owns the single whiteboard window and moves it between two forms, a framed board and a
 * transparent full-screen overlay, around one WhiteboardState. setOverlay is the usual switch: it
 * flips the on-screen flag, exchanges the two drawings, has apply() rebuild the native window,
 * then adds or drops the notice and the Escape grab. Drawing over a file runs on that path and
 * ends in finishFile, which hands the strokes to a receiver and waits for its release. The tour's
 * demonstration bypasses setOverlay and puts the earlier drawing back later, so the public entry
 * points run that pending restore before doing anything else.
 */
#include "whiteboard/WhiteboardWindow.h"

#include "base/LogCategories.h"
#include "island/IslandState.h"
#include "platform/DesktopSession.h"
#include "platform/GlobalKeyGrabber.h"
#include "platform/PanelWindowing.h"
#include "services/StatusLine.h"
#include "ui/ThemeColor.h"
#include "ui/ThemeTokens.h"
#include "ui/ViewEngine.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

namespace {
constexpr auto viewUrl = "qrc:/qt/qml/Mivo/Whiteboard/WhiteboardView.qml";
// The board as a tool window kept above the others; over the screen, frameless as well.
constexpr Qt::WindowFlags windowedFlags = Qt::Tool | Qt::WindowStaysOnTopHint;
constexpr Qt::WindowFlags overlayFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
// The grab id of Escape while the overlay is on, and the key as the shortcuts store it (53 = Escape).
constexpr uint32_t escapeGrab = 0x57B0;
constexpr uint32_t escapeKeyCode = 53;
// Stands in for the screen's frame when Qt reports no screen, so the size calculations still get a
// non-empty rectangle.
const QRectF noScreen(0, 0, 1440, 900);

// The window's key presses go to the controller first; a used one goes no further.
class KeyFilter final : public QObject {
public:
    explicit KeyFilter(WhiteboardWindow* owner) : QObject(owner), m_owner(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && m_owner) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Returning true stops the event before the window passes it to the QML items. Keys
            // that keyPressed declines carry on to the view as usual.
            if (m_owner->keyPressed(key->key(), key->modifiers()))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<WhiteboardWindow> m_owner;
};
} // namespace

// Defined where QQuickWindow is a complete type, which delete needs in order to run its
// destructor.
void WhiteboardWindow::WindowDeleter::operator()(QQuickWindow* w) const { delete w; }

// `options` is moved into m_options first and the other members read from m_options, so m_options
// has to be initialised before them.
WhiteboardWindow::WhiteboardWindow(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_island(m_options.island), m_status(m_options.status),
      m_board(std::make_unique<WhiteboardState>()),
      m_commands(std::make_unique<WhiteboardCommands>(m_options.commands))
{
    if (m_options.keys) {
        QPointer<WhiteboardWindow> self(this);
        m_options.keys->onPressed = [self](uint32_t id) {
            // The handler receives the id of whichever grab fired, so any other id is ignored. The
            // work is put off because done() can release this very grab, which should not happen
            // inside the grabber's own callback. The weak pointer covers a board destroyed before
            // that turn comes.
            if (id != escapeGrab || !self)
                return;
            // Escape while another application is in front: the Done action, on a later turn.
            TimeSource::shared().schedule(0, [self] {
                if (self)
                    self->done();
            });
        };
    }
}

WhiteboardWindow::~WhiteboardWindow()
{
    if (m_options.keys) {
        if (m_escapeGrabbed)
            m_options.keys->release(escapeGrab);
        m_options.keys->onPressed = nullptr;
    }
    // The window goes first because its view was given plain pointers to the board and the
    // commands and may live in the engine owned here. Left to member destruction, the order would
    // depend on how the members are declared.
    m_window.reset();
}

QRectF WhiteboardWindow::compactFrame(const QRectF& v)
{
    // One factor scales both sides, so the board keeps its 760 × 500 proportions and never grows
    // beyond them. An area of 1440 × 900 gives min(1, 1.40, 1.19) = 1, so 760 × 500 at (340, 200).
    // An area of 800 × 600 gives min(1, 0.779, 0.792), so about 592 × 389.
    const double s = std::min({1.0, 0.74 * v.width() / 760, 0.66 * v.height() / 500});
    const QSizeF size(760 * s, 500 * s);
    return {v.center().x() - size.width() / 2, v.center().y() - size.height() / 2, size.width(), size.height()};
}

bool WhiteboardWindow::visible() const { return m_window && m_window->isVisible(); }

std::optional<QRectF> WhiteboardWindow::frame() const
{
    if (!visible())
        return std::nullopt;
    return QRectF(m_window->geometry());
}

QRectF WhiteboardWindow::screenFrame(bool available) const
{
    // Before the window is built there is no screen to ask it for, so the primary one is used.
    // `available` leaves out the space taken by taskbars and docks, which suits the windowed
    // board; the overlay asks for the full frame.
    QScreen* screen = m_window && m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return noScreen;
    return QRectF(available ? screen->availableGeometry() : screen->geometry());
}

// With no panel helper to ask, the overlay counts as possible.
bool WhiteboardWindow::canOverlay() const { return !m_options.panel || m_options.panel->compositing(); }

void WhiteboardWindow::setVisibleFlag(bool shown)
{
    if (m_island)
        m_island->setWhiteboardVisible(shown);
}

void WhiteboardWindow::runPendingRestore()
{
    // Safe to call at any time: without a saved drawing it does nothing. An entry point that gets
    // here before the timer of endDemo empties the saved value, and the timer then finds nothing
    // to do.
    if (!m_restoreAfterDemo)
        return;
    const WhiteboardState::Snapshot saved = std::move(*m_restoreAfterDemo);
    m_restoreAfterDemo.reset();
    // Set directly and not through setOverlay, because the demonstration never exchanged the
    // surfaces; a switch here would bring up the parked drawing. The window was hidden by the end
    // of the demonstration, so apply() resets its form without showing it.
    m_board->setOnScreen(false);
    apply(false);
    m_board->setStrokes(saved.strokes);
    m_board->setImages(saved.images);
}

void WhiteboardWindow::build()
{
    if (m_window)
        return;
    QQmlEngine* engine = m_options.engine;
    if (!engine) {
        m_ownEngine = std::make_unique<QQmlEngine>();
        ViewEngine::prepare(*m_ownEngine);
        engine = m_ownEngine.get();
    }
    auto* window = new QQuickWindow;
    window->setObjectName(QStringLiteral("Whiteboard"));
    window->setTitle(QStringLiteral("Whiteboard"));
    // The board is light whatever the desktop's appearance.
    window->setProperty("appearance", QStringLiteral("light"));
    QSurfaceFormat format = window->format();
    // The alpha channel has to be requested before the native window exists, since the overlay
    // later uses the same window with a transparent background.
    format.setAlphaBufferSize(8);
    window->setFormat(format);
    window->setFlags(windowedFlags);
    window->setColor(Qt::white);
    window->setMinimumSize(QSize(420, 300));
    window->setGeometry(compactFrame(screenFrame(true)).toAlignedRect());
    m_window.reset(window);

    // The view comes from the application's resources, so it is expected to be ready at once. If
    // it is not, the window stays as an empty white board and the warning below carries the
    // reason.
    QQmlComponent component(engine, QUrl(QString::fromLatin1(viewUrl)), QQmlComponent::PreferSynchronous);
    QObject* object = component.isReady()
                          ? component.createWithInitialProperties(
                                {{QStringLiteral("board"), QVariant::fromValue<QObject*>(m_board.get())},
                                 {QStringLiteral("commands"), QVariant::fromValue<QObject*>(m_commands.get())}})
                          : nullptr;
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        // The visual parent makes the item appear in the window; the QObject parent on the next
        // line makes the window delete it. Neither implies the other.
        item->setParentItem(window->contentItem());
        item->setParent(window);
        item->setSize(window->size());
        connect(window, &QWindow::widthChanged, item, [item](int w) { item->setWidth(w); });
        connect(window, &QWindow::heightChanged, item, [item](int h) { item->setHeight(h); });
        // The view's close button and its "Draw on screen".
        connect(item, SIGNAL(closeRequested()), this, SLOT(closeFromView()));
        // Connected by signature because these signals are declared in QML and have no C++ member
        // to point to.
        connect(item, SIGNAL(overlayRequested(bool)), this, SLOT(overlayFromView(bool)));
    } else {
        qCWarning(lcWhiteboard).noquote() << QStringLiteral("the board's view failed to load (%1)").arg(component.errorString().trimmed());
        delete object;
    }
    window->installEventFilter(new KeyFilter(this));
    // The window closed by the window manager: hidden, as the close button would.
    connect(window, &QWindow::visibleChanged, this, [this](bool shown) {
        if (!shown)
            setVisibleFlag(false);
    });
}

// --- Modes -----------------------------------------------------------------------------------------------------

void WhiteboardWindow::apply(bool overlay)
{
    if (!m_window)
        return;
    // Returns early only when the form is right and the window is showing. A hidden window goes
    // through again, which resets its flags and colour.
    if (overlay == m_overlayApplied && m_window->isVisible())
        return;
    m_overlayApplied = overlay;
    QQuickWindow* w = m_window.get();
    const bool wasVisible = w->isVisible();
    if (overlay) {
        // Taken before the geometry changes, so that leaving the overlay can put the windowed
        // board back where it was.
        m_boardFrame = QRectF(w->geometry());
        const QRectF target = screenFrame(false);
        // A window manager takes new decorations only on a fresh map.
        if (wasVisible)
            w->hide();
        // The tour's demonstration is drawn over the tour, passes clicks through and takes no focus from the
        // first map on; on a Wayland desktop it is also kept out of the window manager, which would focus it.
        w->setFlags(m_beforeDemo ? DesktopSession::placedPanelFlags(overlayFlags | Qt::WindowTransparentForInput |
                                                                    Qt::WindowDoesNotAcceptFocus)
                                 : overlayFlags);
        w->setColor(Qt::transparent);
        w->setGeometry(target.toAlignedRect());
        w->show();
        w->raise();
        // The setup tour's demonstration draws over the tour and takes no keys: the tour keeps the keyboard.
        if (!m_beforeDemo)
            w->requestActivate();
        if (m_options.panel)
            m_options.panel->prepare(w->winId());
        emit overlayRaised();
        return;
    }
    if (wasVisible)
        w->hide();
    w->setFlags(windowedFlags);
    w->setColor(Qt::white);
    // Used once and then cleared. Without a stored frame the window keeps its present geometry.
    if (m_boardFrame) {
        w->setGeometry(m_boardFrame->toAlignedRect());
        m_boardFrame.reset();
    }
    // A visible board stays visible as the windowed board, a hidden one stays hidden.
    if (wasVisible) {
        w->show();
        w->requestActivate();
    }
}

void WhiteboardWindow::show()
{
    runPendingRestore();
    build();
    if (!m_window)
        return;
    m_board->setOnScreen(false);
    apply(false);
    // Placed after apply(), which may have restored an older frame: opening the board starts
    // centred at its compact size.
    m_window->setGeometry(compactFrame(screenFrame(true)).toAlignedRect());
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    setVisibleFlag(true);
    QPointer<WhiteboardWindow> self(this);
    // A window manager may ignore an activation request that arrives before the window is mapped,
    // so it is repeated on a later turn.
    TimeSource::shared().schedule(0, [self] {
        if (self && self->m_window)
            self->m_window->requestActivate();
    });
}

void WhiteboardWindow::hide()
{
    runPendingRestore();
    // In file mode the hiding is left to finishFile, because the ink has to stay visible until the
    // receiver has released it.
    if (m_fileMode) {
        finishFile();
        return;
    }
    // Leaving the overlay comes before hiding, since apply(false) shows a visible board again as a
    // window.
    if (m_board->isOnScreen())
        setOverlay(false);
    if (m_window)
        m_window->hide();
    setVisibleFlag(false);
}

void WhiteboardWindow::showOnScreen()
{
    runPendingRestore();
    build();
    setOverlay(true);
    // Read from the window after the switch, because the switch itself may have hidden and
    // remapped it, or refused the overlay and opened the windowed board.
    setVisibleFlag(visible());
}

void WhiteboardWindow::setOverlay(bool on, const QString& label)
{
    // A repeated call must stop here: switchSurface is an exchange, so running it twice would
    // bring the wrong drawing back.
    if (on == m_board->isOnScreen())
        return;
    if (on && !canOverlay()) {
        // Without a compositor the transparent board would hide the screen behind black: it stays windowed.
        qCInfo(lcWhiteboard).noquote() << QStringLiteral("no compositing manager: the board stays in its window");
        if (m_status)
            m_status->setStatus(StatusMessage::error(QStringLiteral("Drawing on the screen needs a compositing window manager")));
        if (!visible())
            show();
        return;
    }
    m_board->setOnScreen(on);
    m_board->switchSurface();
    apply(on);
    if (!on) {
        dropOverlayControls();
        return;
    }
    showOverlayNotice(label);
    // The window's own key filter sees Escape only while the board is active; the grab covers the
    // time when another application has the keyboard.
    grabEscape();
    if (m_window)
        m_window->requestActivate();
}

void WhiteboardWindow::done()
{
    // While a receiver is still capturing, a second Done would take the overlay down under it.
    if (m_finishing)
        return;
    if (m_fileMode) {
        finishFile();
        return;
    }
    setOverlay(false);
    // The screen's ink is parked, not filed: the user is told where it went rather than seeing it vanish.
    if (m_board->isOnScreen() || !m_board->parkedHasContent())
        return;
    const QString kept = QStringLiteral("Drawing kept for next time");
    if (m_island)
        m_island->showNotice(QStringLiteral("scribble.variable"), kept, 4.0);
    else if (m_status)
        m_status->setStatus(StatusMessage::neutral(kept));
}

// --- Drawing over a file --------------------------------------------------------------------------------------

void WhiteboardWindow::drawOnFile(const QString& name, FileDone done, std::optional<QPointF> near)
{
    runPendingRestore();
    build();
    // Checked before m_fileMode is set, so a refused overlay does not leave done() and hide()
    // treating the windowed board as a file drawing.
    if (!canOverlay()) {
        setOverlay(true, QStringLiteral("Drawing on ") + name); // says why and shows the windowed board
        setVisibleFlag(visible());
        return;
    }
    // The overlay covers the screen the window belongs to, so the window moves to the screen under
    // `near` before setOverlay measures it.
    if (near && m_window && !m_board->isOnScreen())
        if (QScreen* screen = QGuiApplication::screenAt(near->toPoint()))
            m_window->setScreen(screen);
    m_fileMode = FileMode{name, std::move(done)};
    setOverlay(true, QStringLiteral("Drawing on ") + name);
    setVisibleFlag(visible());
}

void WhiteboardWindow::dropOverlayControls()
{
    // Can run twice without harm: finishFile calls it before the capture, and setOverlay(false)
    // calls it again on release, when the notice and the grab are already gone.
    if (m_overlayNotice && m_island)
        m_island->dismissNotice(*m_overlayNotice);
    m_overlayNotice.reset();
    if (m_escapeGrabbed && m_options.keys)
        m_options.keys->release(escapeGrab);
    m_escapeGrabbed = false;
}

void WhiteboardWindow::showOverlayNotice(const QString& text)
{
    if (!m_island)
        return;
    const auto link = ThemeTokens::find(QStringLiteral("island.link"));
    const QColor tint = link ? ThemeColor::resolve(*link, ThemeColor::Appearance::Dark) : QColor(Qt::white);
    QPointer<WhiteboardWindow> self(this);
    // The Done button and Escape both end in done(), so the two ways out behave alike. The weak
    // pointer is needed because the island may keep the notice longer than this object lives.
    m_overlayNotice = m_island->showNotice(QStringLiteral("scribble.variable"), text, tint, QStringLiteral("Done"),
                                           [self] {
                                               if (self)
                                                   self->done();
                                           },
                                           std::nullopt);
}

void WhiteboardWindow::grabEscape()
{
    // The flag records whether the grab succeeded. After a failure it stays false, so nothing is
    // released later and the next overlay tries again.
    if (m_options.keys && !m_escapeGrabbed)
        m_escapeGrabbed = m_options.keys->grab(escapeGrab, escapeKeyCode, 0).ok;
}

void WhiteboardWindow::finishFile()
{
    if (!m_fileMode || !m_window)
        return;
    // Taken out before the receiver is called, so a hide() or done() arriving meanwhile does not
    // start a second hand-over.
    FileMode file = std::move(*m_fileMode);
    m_fileMode.reset();
    m_finishing = true;
    const QList<WhiteboardState::Stroke> strokes = m_board->strokes();
    const QSizeF canvas = m_board->canvasSize();
    const QRectF screen = screenFrame(false);
    // The ink stays on screen, no longer taking the pointer, while the receiver captures the screen.
    m_window->setFlag(Qt::WindowTransparentForInput, true);
    dropOverlayControls();

    // Shared by all copies of `release`, so only the first call counts. If the receiver calls
    // release(false) and the timer later calls release(true), the second returns at once and the
    // drawing goes on.
    auto released = std::make_shared<bool>(false);
    QPointer<WhiteboardWindow> self(this);
    const QString name = file.name;
    FileDone again = file.done;
    Release release = [self, released, name, again](bool finished) {
        if (*released)
            return;
        *released = true;
        if (!self)
            return;
        self->m_finishing = false;
        if (self->m_window)
            self->m_window->setFlag(Qt::WindowTransparentForInput, false);
        if (!finished) {
            // Back to drawing over the same file: the same strokes, history, notice and Escape.
            self->m_fileMode = FileMode{name, again};
            self->showOverlayNotice(QStringLiteral("Drawing on ") + name);
            self->grabEscape();
            return;
        }
        // Hidden before setOverlay(false), whose apply() then finds an invisible window and leaves
        // it hidden instead of opening the windowed board.
        if (self->m_window)
            self->m_window->hide();
        self->setVisibleFlag(false);
        // Cleared while it is still the shown surface. After the switch it would be the parked
        // one, and this file's ink would return with the next overlay.
        self->m_board->clear();
        self->setOverlay(false);
    };
    if (file.done)
        file.done(strokes, canvas, screen, release);
    // Ends the wait when the receiver does not answer, or when there is none; otherwise the board
    // would stay click-through with m_finishing set.
    TimeSource::shared().schedule(m_options.releaseAfterMs, [release] { release(true); });
}

// --- Keys -------------------------------------------------------------------------------------------------------

bool WhiteboardWindow::keyPressed(int key, Qt::KeyboardModifiers modifiers)
{
    // False hands the key on to the view. During the demonstration the board must not react to
    // keys at all.
    if (!m_window || !m_window->isVisible() || m_beforeDemo || !m_window->isActive())
        return false;
    // Drops the keypad modifier among others, so digits on the number pad choose tools like those
    // in the main row.
    const Qt::KeyboardModifiers mods =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    WhiteboardState& board = *m_board;
    // Shift is accepted because some layouts, French AZERTY for one, type digits only with it.
    if (mods == Qt::NoModifier || mods == Qt::ShiftModifier) {
        switch (key) {
        case Qt::Key_1: board.select(WhiteboardState::Tool::pen); return true;
        case Qt::Key_2: board.select(WhiteboardState::Tool::marker); return true;
        case Qt::Key_3: board.select(WhiteboardState::Tool::eraser); return true;
        case Qt::Key_4: board.select(WhiteboardState::Tool::laser); return true;
        case Qt::Key_5: board.select(WhiteboardState::Tool::select); return true;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            if (!board.hasSelectedImage())
                return false;
            board.removeSelectedImage();
            return true;
        // Steps through the presets 2.5, 4 and 8: from 4, "[" gives 2.5 and "]" gives 8, and at
        // either end the width stays.
        case Qt::Key_BracketLeft: board.selectWidth(WhiteboardState::steppedWidth(board.width(), -1)); return true;
        case Qt::Key_BracketRight: board.selectWidth(WhiteboardState::steppedWidth(board.width(), 1)); return true;
        case Qt::Key_Escape:
            if (!board.isOnScreen())
                return false;
            done();
            return true;
        default: return false;
        }
    }
    if (mods == Qt::ControlModifier && key == Qt::Key_Z) {
        board.undo();
        return true;
    }
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_Z) {
        board.redo();
        return true;
    }
    // The result of the paste decides whether the key counts as used.
    if (mods == Qt::ControlModifier && key == Qt::Key_V)
        return m_commands->paste(&board);
    return false;
}

// --- The setup tour's demonstration ---------------------------------------------------------------------------

void WhiteboardWindow::prepareSheetDemo()
{
    // Has to come before the snapshot below, which would otherwise record what an earlier
    // demonstration left on the board instead of the user's drawing.
    runPendingRestore();
    build();
    if (m_beforeDemo || m_fileMode || !m_window)
        return;
    ++m_demoGeneration;
    // Set before apply(true), which reads it to choose the click-through flags that take no focus.
    m_beforeDemo = m_board->snapshot();
    m_board->setStrokes({});
    m_board->setImages({});
    m_board->setOnScreen(true);
    // Fully transparent before it is mapped, so the overlay is in place but unseen until
    // showSheetDemo fades it in.
    m_window->setOpacity(0);
    apply(true);
    m_window->setFlag(Qt::WindowTransparentForInput, true);
    m_window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
}

void WhiteboardWindow::showSheetDemo()
{
    if (!m_beforeDemo)
        prepareSheetDemo();
    // Checked again because the preparation declines while a file is being drawn on.
    if (!m_beforeDemo || !m_window)
        return;
    setVisibleFlag(true);
    // No start value is set, so the fade begins at the window's current opacity. The window is the
    // parent, so the animation cannot outlive its target.
    auto* fade = new QPropertyAnimation(m_window.get(), "opacity", m_window.get());
    fade->setDuration(280);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void WhiteboardWindow::endDemo(bool animated, double duration, double restoreAfter)
{
    if (!m_beforeDemo || !m_window)
        return;
    // Copied into the closing step, because m_beforeDemo is cleared right away while the fade may
    // still be running.
    const WhiteboardState::Snapshot saved = *m_beforeDemo;
    m_beforeDemo.reset();
    const quint64 generation = m_demoGeneration;
    QPointer<WhiteboardWindow> self(this);
    auto endStep = [self, saved, generation, restoreAfter] {
        if (!self || self->m_beforeDemo || self->m_demoGeneration != generation || !self->m_window)
            return;
        self->m_window->hide();
        // Restored only once the window is hidden, so the demonstration does not flash back at
        // full strength.
        self->m_window->setOpacity(1);
        self->m_window->setFlag(Qt::WindowTransparentForInput, false);
        self->m_window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        self->setVisibleFlag(false);
        // Stored before either path below, since runPendingRestore works from this value.
        // `restoreAfter` is in seconds: 0.5 waits 500 ms, and zero or less restores at once.
        self->m_restoreAfterDemo = saved;
        if (restoreAfter > 0)
            TimeSource::shared().schedule(qint64(restoreAfter * 1000), [self] {
                if (self)
                    self->runPendingRestore();
            });
        else
            self->runPendingRestore();
    };
    // A hidden window has nothing to fade, so the closing step runs directly, as it does without
    // animation.
    if (animated && m_window->isVisible()) {
        auto* fade = new QPropertyAnimation(m_window.get(), "opacity", m_window.get());
        fade->setDuration(int(duration * 1000));
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, this, endStep);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        endStep();
    }
}
