#include "core/WindowCoordinator.h"

#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "island/IslandState.h"
#include "island/IslandWindow.h"
#include "island/NotchFlight.h"
#include "island/NotchGenie.h"
#include "platform/ActiveWindows.h"
#include "platform/DesktopSession.h"
#include "platform/GlobalKeyGrabber.h"
#include "platform/PanelWindowing.h"
#include "platform/PdfThumbnail.h"
#include "platform/PortalScreenshot.h"
#include "platform/ScreenStill.h"
#include "platform/WindowSharing.h"
#include "platform/X11Session.h"
#include "ui/ViewEngine.h"
#include "whiteboard/WhiteboardWindow.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

namespace {

// X11's panel windowing on the shared session, made the first time it is asked for (none off X11).
PanelWindowing* ensureWindowing(std::unique_ptr<PanelWindowing>& own, PanelWindowing*& current)
{
    if (!current && QGuiApplication::platformName() == QLatin1String("xcb")) {
        own = std::make_unique<X11PanelWindowing>(X11Session::shared());
        current = own.get();
    }
    return current;
}
constexpr auto placeholderUrl = "qrc:/qt/qml/Mivo/Core/CoordinatorPlaceholder.qml";

// Frameless, above other windows and never taking the keyboard focus: the non-activating panels.
constexpr Qt::WindowFlags panelFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                       Qt::WindowDoesNotAcceptFocus;

QRectF primaryScreenFrame()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QRectF(screen->geometry()) : QRectF(0, 0, 1440, 900);
}

QRectF centred(const QSizeF& size, const QRectF& area)
{
    return {area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(), size.height()};
}

bool isPanel(const QWindow* w)
{
    const Qt::WindowType type = w->type();
    return type == Qt::Tool || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen ||
           type == Qt::Drawer;
}
} // namespace

void WindowCoordinator::WindowDeleter::operator()(QQuickWindow* w) const
{
    if (w)
        w->deleteLater();
}

WindowCoordinator::WindowCoordinator(QQmlEngine* engine, QObject* parent) : QObject(parent), m_engine(engine) {}

WindowCoordinator::~WindowCoordinator() = default;

QQmlEngine* WindowCoordinator::engine()
{
    if (m_engine)
        return m_engine;
    if (!m_ownEngine) {
        m_ownEngine = std::make_unique<QQmlEngine>();
        ViewEngine::prepare(*m_ownEngine);
    }
    return m_ownEngine.get();
}

WindowCoordinator::Window WindowCoordinator::makeWindow(const QString& label, Qt::WindowFlags flags,
                                                        const QRectF& frame, bool clear)
{
    return makeWindowFrom(QUrl(QString::fromLatin1(placeholderUrl)),
                          {{QStringLiteral("label"), label}, {QStringLiteral("clear"), clear}}, label, flags, frame);
}

WindowCoordinator::Window WindowCoordinator::makeWindowFrom(const QUrl& view, const QVariantMap& properties,
                                                            const QString& label, Qt::WindowFlags flags, const QRectF& frame)
{
    QQmlComponent component(engine(), view);
    QObject* object = component.createWithInitialProperties(properties);
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        qCWarning(lcWindows).noquote() << QStringLiteral("placeholder view failed to load (%1); using a bare window")
                                              .arg(component.errorString().trimmed());
        delete object;
        window = new QQuickWindow;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    window->setObjectName(label);
    window->setTitle(label);
    window->setFlags(flags);
    window->setGeometry(frame.toAlignedRect());
    return Window(window);
}

// Main window ---------------------------------------------------------------------------------------------

QWindow* WindowCoordinator::mainWindow() const
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    std::vector<WindowGeometry::WindowFacts> facts;
    facts.reserve(windows.size());
    for (const QWindow* w : windows)
        facts.push_back({isPanel(w), !w->flags().testFlag(Qt::WindowTransparentForInput), w->objectName(), w->title()});
    const auto index = WindowGeometry::mainWindowIndex(facts);
    return index ? windows.at(qsizetype(*index)) : nullptr;
}

void WindowCoordinator::showMain()
{
    if (QWindow* w = mainWindow()) {
        if (w->windowStates().testFlag(Qt::WindowMinimized))
            w->showNormal();
        else
            w->show();
        w->raise();
        w->requestActivate();
        // Also as a request on the user's behalf (every call here answers the user's own action): window
        // managers that hold back an application's own request honour that one.
        if (ActiveWindows* front = activeWindows())
            front->activate(uint32_t(w->winId()));
        checkActivation(w);
        return;
    }
    if (openMainWindow) {
        openMainWindow();
        return;
    }
    // No main window and no way to make one: bring whatever windows there are to the front.
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (w->isVisible())
            w->raise();
    }
}

ActiveWindows* WindowCoordinator::activeWindows()
{
    if (!m_activeWindows && !m_ownActiveWindows && QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_ownActiveWindows = std::make_unique<X11ActiveWindows>(X11Session::shared());
        m_activeWindows = m_ownActiveWindows.get();
    }
    return m_activeWindows;
}

void WindowCoordinator::checkActivation(QWindow* window)
{
    // The desktop answers in its own time (real time, whatever the application's clock): a window it has not
    // activated by then stays where it is, and the attention mark lasts until the user brings it forward.
    const quint64 round = ++m_activationRound;
    QTimer::singleShot(activationGraceMs, this, [this, round, w = QPointer<QWindow>(window)] {
        if (!w || round != m_activationRound || !w->isVisible())
            return;
        // The toolkit's own focus is the X server's, which a compositor in front of XWayland does not follow:
        // the window manager's front window tells, where one publishes it.
        const std::optional<bool> front = m_activeWindows ? m_activeWindows->isFront(uint32_t(w->winId())) : std::nullopt;
        if (front.value_or(w->isActive()))
            return;
        qCInfo(lcWindows).noquote()
            << QStringLiteral("the desktop kept another window in front of the main window; it is marked as wanting attention");
        w->alert(0);
    });
}

// Island, viewer, whiteboard, first-run layer --------------------------------------------------------------

void WindowCoordinator::showIsland(ModelView& model)
{
    if (!m_island) {
        IslandState* state = model.island();
        if (!state)
            return;
        if (!m_panelWindowing && QGuiApplication::platformName() == QLatin1String("xcb")) {
            m_ownPanelWindowing = std::make_unique<X11PanelWindowing>(X11Session::shared());
            m_panelWindowing = m_ownPanelWindowing.get();
        }
        ModelView* view = &model;
        m_island = std::make_unique<IslandWindow>(IslandWindow::Options{
            .island = state,
            .platform = m_panelWindowing,
            .engine = engine(),
            .meetingWindow = [view] { return view->meetingWindow(); },
        });
    }
    m_island->show(); // every call shows it again
}

void WindowCoordinator::hideIsland()
{
    if (m_island)
        m_island->hide();
}

bool WindowCoordinator::islandVisible() const { return m_island && m_island->visible(); }

bool WindowCoordinator::applyIslandCapturable(bool capturable) const
{
    (void)capturable;
    return WindowSharing::canHideFromCaptures();
}

QQuickWindow* WindowCoordinator::islandWindow() const { return m_island ? m_island->window() : nullptr; }

void WindowCoordinator::showViewer(ModelView& model, QObject& state)
{
    if (m_viewer) {
        m_viewer->show();
        m_viewer->raise();
        m_viewer->requestActivate();
        return;
    }
    const QRectF frame = centred({1100, 720}, primaryScreenFrame());
    QQmlComponent component(engine(), QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Files/ViewerWindow.qml")));
    QObject* object = component.createWithInitialProperties({{QStringLiteral("viewer"), QVariant::fromValue(&state)}});
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        // No window that only names itself: the viewer's state is let go, as when its window closes.
        qCWarning(lcWindows).noquote() << QStringLiteral("viewer view failed to load (%1)").arg(component.errorString().trimmed());
        delete object;
        model.clearViewer();
        return;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    window->setObjectName(QStringLiteral("Viewer"));
    window->setGeometry(frame.toAlignedRect());
    m_viewer = Window(window);
    m_viewer->setColor(Qt::black);
    QPointer<WindowCoordinator> self(this);
    ModelView* view = &model;
    // The close watcher: the window going away clears both the member and the model's viewer state.
    connect(m_viewer.get(), &QQuickWindow::visibleChanged, this, [self, view](bool visible) {
        if (visible || !self || !self->m_viewer)
            return;
        self->m_viewer.reset();
        view->clearViewer();
    });
    m_viewer->show();
    m_viewer->raise();
    m_viewer->requestActivate();
}

bool WindowCoordinator::viewerFullScreen() const { return m_viewer && m_viewer->windowStates().testFlag(Qt::WindowFullScreen); }

void WindowCoordinator::setViewerFullScreen(bool on)
{
    if (!m_viewer)
        return;
    if (on)
        m_viewer->showFullScreen();
    else
        m_viewer->showNormal();
}

void WindowCoordinator::hideViewer()
{
    if (!m_viewer)
        return;
    if (m_viewer->windowStates().testFlag(Qt::WindowFullScreen))
        m_viewer->showNormal();
    m_viewer->close(); // runs the close watcher
    m_viewer.reset();
}

WhiteboardWindow& WindowCoordinator::board(ModelView& model)
{
    if (m_whiteboard)
        return *m_whiteboard;
    if (!m_panelWindowing && QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_ownPanelWindowing = std::make_unique<X11PanelWindowing>(X11Session::shared());
        m_panelWindowing = m_ownPanelWindowing.get();
    }
    if (X11Session* session = X11Session::shared(); session && QGuiApplication::platformName() == QLatin1String("xcb"))
        m_whiteboardKeys = std::make_unique<X11KeyGrabber>(session);
    m_whiteboard = std::make_unique<WhiteboardWindow>(WhiteboardWindow::Options{
        .engine = engine(),
        .commands = {.clipboard = model.clipboard(), .status = model.statusLine(), .filer = model.whiteboardFiler()},
        .panel = m_panelWindowing,
        .keys = m_whiteboardKeys.get(),
        .island = model.island(),
        .status = model.statusLine(),
    });
    // The island and the flight stand above the board.
    connect(m_whiteboard.get(), &WhiteboardWindow::overlayRaised, this, [this] {
        if (QQuickWindow* island = islandWindow(); island && island->isVisible())
            island->raise();
        if (m_flight && m_flight->isVisible())
            m_flight->raise();
    });
    return *m_whiteboard;
}

void WindowCoordinator::toggleWhiteboard(ModelView& model)
{
    WhiteboardWindow& whiteboard = board(model);
    if (whiteboard.visible())
        whiteboard.hide();
    else
        whiteboard.show();
}

void WindowCoordinator::drawOnScreen(ModelView& model) { board(model).showOnScreen(); }

void WindowCoordinator::drawOnFile(ModelView& model, const QString& name, WhiteboardWindow::FileDone done,
                                   std::optional<QPointF> near)
{
    board(model).drawOnFile(name, std::move(done), near);
}

void WindowCoordinator::prepareWhiteboardDemo(ModelView& model) { board(model).prepareSheetDemo(); }

void WindowCoordinator::showWhiteboardDemo(ModelView& model) { board(model).showSheetDemo(); }

std::optional<QRectF> WindowCoordinator::whiteboardFrame() const
{
    return m_whiteboard ? m_whiteboard->frame() : std::nullopt;
}

QQuickWindow* WindowCoordinator::whiteboardWindow() const { return m_whiteboard ? m_whiteboard->window() : nullptr; }

void WindowCoordinator::captureScreen(const QRectF& screen, std::function<void(const QImage&)> done, const QImage& takePicture)
{
    // A Wayland desktop shows its windows to the Screenshot portal only: an X11 grab under XWayland would show
    // none of them (the call among them). Whether it offers one is asked at the first screenshot, without waiting
    // (a portal the bus starts on demand takes its time).
    const QString portalService = m_screenshotPortal.isEmpty() ? PortalRequest::desktopService : m_screenshotPortal;
    if (!m_portalScreenshots && DesktopSession::isWayland()) {
        PortalScreenshot::askOffered(
            this,
            [this, screen, done = std::move(done), takePicture](bool offers) mutable {
                m_portalScreenshots = offers;
                if (!offers)
                    qCInfo(lcMedia).noquote() << QStringLiteral("this Wayland desktop's portal offers no Screenshot — screenshots come "
                                                                "from the take's picture, else from the X server");
                captureScreen(screen, std::move(done), takePicture);
            },
            portalService);
        return;
    }
    if (!m_portalScreenshots.value_or(false) && DesktopSession::isWayland() && !takePicture.isNull()) {
        qCInfo(lcMedia).noquote() << QStringLiteral("screenshot from the take's own picture of the screen");
        done(takePicture);
        return;
    }
    // X11 cannot leave a client's windows out of a grab: every shown window of ours goes away for the moment of
    // it, long enough for the screen to be drawn without them. With a compositor they only turn transparent (no
    // unmapping, so focus and places stay); without one transparency does nothing and they are hidden. The
    // change is sent at once: nothing of ours draws during the wait, and Qt would hold the opacity until it did.
    const PanelWindowing* windowing = ensureWindowing(m_ownPanelWindowing, m_panelWindowing);
    const bool composited = windowing && windowing->compositing();
    std::vector<QPointer<QWindow>> shown;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->opacity() > 0) {
            shown.emplace_back(w);
            if (composited)
                w->setOpacity(0);
            else
                w->setVisible(false);
        }
    X11Session::flushToolkit();
    const auto reveal = [shown, composited] {
        for (const QPointer<QWindow>& w : shown)
            if (w) {
                if (composited)
                    w->setOpacity(1);
                else
                    w->setVisible(true);
            }
        X11Session::flushToolkit();
    };
    const bool portal = m_portalScreenshots.value_or(false);
    QPointer<WindowCoordinator> self(this);
    TimeSource::shared().schedule(shown.empty() ? 0 : 150, [self, screen, portal, portalService, reveal, done = std::move(done)] {
        if (portal && self) {
            PortalScreenshot::take(self, [self, screen, reveal, done](const PortalScreenshot::Result& result) {
                reveal();
                if (!result.error.isEmpty())
                    qCInfo(lcMedia).noquote() << QStringLiteral("screenshot through the desktop's portal: ") + result.error;
                QRect desktop;
                for (QScreen* s : QGuiApplication::screens())
                    desktop |= s->geometry();
                done(PortalScreenshot::cropToScreen(result.image, desktop, screen.toAlignedRect()));
            }, portalService);
            return;
        }
        QImage still;
        if (self && X11Session::shared()) {
            X11ScreenStill grabber(X11Session::shared());
            still = grabber.grab(screen.toAlignedRect());
        }
        reveal();
        done(still);
    });
}

void WindowCoordinator::showFirstRunLayer(ModelView&, QWindow* over)
{
    const QRectF frame = over ? QRectF(over->geometry()) : primaryScreenFrame();
    if (!m_firstRunLayer)
        m_firstRunLayer = makeWindow(QStringLiteral("First run"), DesktopSession::placedPanelFlags(panelFlags), frame, true);
    m_firstRunLayer->setTransientParent(over);
    m_firstRunLayer->setGeometry(frame.toAlignedRect());
    m_firstRunLayer->show();
}

void WindowCoordinator::dropFirstRunLayer()
{
    if (m_firstRunLayer)
        m_firstRunLayer->hide();
    m_firstRunLayer.reset();
}

// Notch flight ---------------------------------------------------------------------------------------------

void WindowCoordinator::setFlightPicture(const QRectF& panelRect) { m_flightPicture = panelRect; }

bool WindowCoordinator::placeNotchFlight(const QImage& image, const QRectF& rect, double radius, ModelView& model)
{
    if (image.isNull() || !WindowGeometry::usableFlightRect(rect))
        return false;
    const WindowGeometry::Notch notch = model.notch();
    if (!m_flight) {
        m_flightRun = std::make_unique<NotchFlight>();
        m_flight = makeWindowFrom(QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Island/NotchFlightView.qml")),
                                  {{QStringLiteral("flight"), QVariant::fromValue<QObject*>(m_flightRun.get())}},
                                  QStringLiteral("Notch flight"),
                                  DesktopSession::placedPanelFlags(panelFlags | Qt::WindowTransparentForInput),
                                  notch.screenFrame);
        m_flight->setColor(Qt::transparent);
        connect(m_flightRun.get(), &NotchFlight::hideWanted, this, [this] {
            if (m_flight)
                m_flight->hide();
        });
    }
    ++m_flightCounter;
    m_flightAspect = WindowGeometry::flightAspect(rect.size());
    if (QRectF(m_flight->geometry()) != notch.screenFrame)
        m_flight->setGeometry(notch.screenFrame.toAlignedRect());
    const QRectF placed = WindowGeometry::toPanel(rect, notch.screenFrame);
    setFlightPicture(placed);
    m_flightRun->place(image, placed, radius);
    m_flight->show();
    m_placedImage = image;
    m_placedRect = rect;
    return true;
}

void WindowCoordinator::flyIntoNotch(ModelView& model, std::function<void()> arrived)
{
    if (!m_flight || !m_flight->isVisible()) {
        arrived();
        return;
    }
    if (m_placedRect && genieIntoNotch(m_placedImage, *m_placedRect, model, arrived)) {
        ++m_flightCounter;
        m_flightRun->bump();
        m_flight->hide();
        m_placedRect.reset();
        m_placedImage = {};
        return;
    }
    // The picture's resting place is the target from now on; the flight draws the way there, arrives 0.06 s
    // before its end and hides the panel at the end, unless a newer flight or a cancellation came first.
    const QRectF target = WindowGeometry::flightTarget(model.notch(), m_flightAspect, model.islandExpanded());
    setFlightPicture(target);
    const quint64 flight = m_flightCounter;
    QPointer<WindowCoordinator> self(this);
    m_flightRun->flyIn(target, NotchFlight::arriveEarly, [self, flight, arrived = std::move(arrived)] {
        if (self && self->m_flightCounter == flight)
            arrived();
    });
}

void WindowCoordinator::cancelNotchFlight()
{
    ++m_flightCounter;
    if (m_flightRun)
        m_flightRun->bump();
    if (m_flight)
        m_flight->hide();
    // A running genie ends at once; its completion still runs.
    if (m_genie)
        m_genie->end();
}

bool WindowCoordinator::genieIntoNotch(const QImage& image, const QRectF& rect, ModelView& model, std::function<void()> arrived)
{
    if (model.reduceMotion())
        return false;
    if (!m_genie) {
        PanelWindowing* windowing = ensureWindowing(m_ownPanelWindowing, m_panelWindowing);
        m_genie = std::make_unique<NotchGenie>(NotchGenie::Options{
            .engine = engine(),
            // Without a compositing manager (or without X11's windowing to ask) the window cannot be
            // see-through: the flight flies instead.
            .compositing = [windowing] { return windowing && windowing->compositing(); },
        });
    }
    return m_genie->start(image, rect, model.notch(), std::move(arrived));
}

// Setup tour document --------------------------------------------------------------------------------------

std::optional<QRectF> WindowCoordinator::tourDocumentPlannedFrame() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return WindowGeometry::tourDocumentPlannedFrame(QRectF(screen->availableGeometry()));
}

std::optional<WindowCoordinator::PreparedDocument> WindowCoordinator::prepareTourDocument(const QString& path,
                                                                                          const QString& title)
{
    if (m_tourDocument) {
        m_tourDocument->hide();
        m_tourDocument.reset();
    }
    if (!QFile::exists(path))
        return std::nullopt;
    const auto frame = tourDocumentPlannedFrame();
    if (!frame)
        return std::nullopt;
    // The page fitted into the window inside a margin of 16 points.
    const QSizeF room = frame->size() - QSizeF(32, 32);
    const QImage page = PdfThumbnail::firstPage(path, (room * 2).toSize());
    const QSizeF pagePoints = PdfThumbnail::firstPageSize(path);
    if (page.isNull() || pagePoints.isEmpty() || room.width() <= 1 || room.height() <= 1) {
        qCInfo(lcWindows).noquote() << QStringLiteral("tour document \"%1\" could not be read").arg(title);
        return std::nullopt;
    }
    const QSizeF shown = QSizeF(page.size()).scaled(room, Qt::KeepAspectRatio);
    const QRectF content((frame->width() - shown.width()) / 2, (frame->height() - shown.height()) / 2, shown.width(), shown.height());
    QQmlComponent component(engine(), QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Core/TourDocumentWindow.qml")));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG");
    QObject* object = component.createWithInitialProperties(
        {{QStringLiteral("page"), QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()))},
         {QStringLiteral("content"), content}});
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        qCWarning(lcWindows).noquote() << QStringLiteral("tour document view failed to load (%1)").arg(component.errorString().trimmed());
        delete object;
        return std::nullopt;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    window->setTitle(title);
    window->setObjectName(QStringLiteral("Tour document"));
    // Shown by the tour, which keeps the keyboard: the window takes no focus, and sits exactly where the tour put it.
    window->setFlags(DesktopSession::placedPanelFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus));
    window->setGeometry(frame->toAlignedRect());
    m_tourDocument.reset(window);
    m_tourDocument->setOpacity(0); // in place, invisible until the tour raises it
    m_tourDocument->show();
    const QRectF placed(m_tourDocument->geometry());
    m_tourPageRect = content.translated(placed.topLeft());
    // The page's own size in points, which the page regions are given in.
    m_tourPageSize = pagePoints;
    m_tourPagePicture = page;
    return PreparedDocument{placed, m_tourPageRect, page};
}

std::optional<QRectF> WindowCoordinator::tourDocumentRect(const QRectF& pageRect) const
{
    if (!m_tourDocument || m_tourPageSize.width() <= 0)
        return std::nullopt;
    const double s = m_tourPageRect.width() / m_tourPageSize.width();
    return QRectF(m_tourPageRect.x() + pageRect.x() * s,
                  m_tourPageRect.y() + (m_tourPageSize.height() - pageRect.y() - pageRect.height()) * s,
                  pageRect.width() * s, pageRect.height() * s);
}

bool WindowCoordinator::flyTourDocumentOut(ModelView& model, const QRectF& start, double duration)
{
    if (model.reduceMotion() || !m_tourDocument || m_tourPagePicture.isNull() || m_tourPageRect.height() <= 1)
        return false;
    if (!placeNotchFlight(m_tourPagePicture, start, 3, model))
        return false;
    const QRectF target = WindowGeometry::toPanel(m_tourPageRect, model.notch().screenFrame);
    setFlightPicture(target);
    const quint64 flight = m_flightCounter;
    QPointer<WindowCoordinator> self(this);
    QPointer<QQuickWindow> document(m_tourDocument.get());
    m_flightRun->flyOut(target, duration, [self, flight, document] {
        if (!self || self->m_flightCounter != flight || !document || self->m_tourDocument.get() != document)
            return;
        self->showTourDocument();
        self->m_flightRun->fadeAway(0.16);
    });
    return true;
}

void WindowCoordinator::showTourDocument()
{
    if (m_tourDocument)
        m_tourDocument->setOpacity(1);
}

std::optional<QRectF> WindowCoordinator::tourDocumentFrame() const
{
    if (m_tourDocument && m_tourDocument->isVisible())
        return QRectF(m_tourDocument->geometry());
    return tourDocumentPlannedFrame();
}

void WindowCoordinator::hideTourDocument(bool animated, double duration)
{
    if (!m_tourDocument)
        return;
    QQuickWindow* window = m_tourDocument.release();
    if (!animated || window->opacity() <= 0) {
        window->hide();
        window->deleteLater();
        return;
    }
    auto* fade = new QPropertyAnimation(window, "opacity", window);
    fade->setDuration(int(duration * 1000));
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, window, [window] {
        window->hide();
        window->deleteLater();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
