#include "island/IslandWindow.h"

#include "base/LogCategories.h"
#include "island/IslandState.h"
#include "platform/DesktopSession.h"
#include "platform/PanelWindowing.h"
#include "ui/ViewEngine.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

namespace {
constexpr auto viewUrl = "qrc:/qt/qml/Mivo/Island/IslandView.qml";
// Frameless, above other windows and never taking the keyboard focus.
constexpr Qt::WindowFlags panelFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                       Qt::WindowDoesNotAcceptFocus;

// Under XWayland the compositor manages X11 windows as it likes: a Wayland desktop's window manager may centre a
// floating window wherever it asked to be and give it the keyboard focus when it maps, whatever its hints say,
// which would take the focus from the call in front at every take. Outside the window manager the panel sits
// where it asks, above every managed window, and the focus stays with the call; clicks still reach it.
Qt::WindowFlags panelFlagsHere()
{
    return DesktopSession::placedPanelFlags(panelFlags);
}
// A shrinking visible shape waits for the folding island to be drawn inside it.
constexpr qint64 shrinkDelayMs = 450;

// Watches the panel's own pointer events: each one looks at the pointer at once.
class PointerEvents final : public QObject {
public:
    PointerEvents(IslandState* island, QObject* parent) : QObject(parent), m_island(island) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::HoverMove:
        case QEvent::Enter:
        case QEvent::Leave:
            if (m_island)
                m_island->checkPointer();
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<IslandState> m_island;
};
} // namespace

void IslandWindow::WindowDeleter::operator()(QQuickWindow* w) const
{
    // At once, while the view's engine still exists (the window owns the view's items).
    delete w;
}

IslandWindow::IslandWindow(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    Q_ASSERT(m_options.island);
    if (m_options.platform) {
        QPointer<IslandWindow> self(this);
        m_options.platform->onKey = [self](PanelWindowing::Key key) { return self && self->keyPressed(int(key)); };
        m_options.platform->onCompositingChanged = [self](bool) {
            if (!self)
                return;
            self->applyCompositing();
            self->updateShapes();
        };
    }
    connect(m_options.island, &IslandState::islandChanged, this, [this] {
        updateShapes();
        updateKeys();
    });
    // The view reads the island to its last frame: it goes with it.
    connect(m_options.island, &QObject::destroyed, this, [this] { m_window.reset(); });
}

IslandWindow::~IslandWindow()
{
    if (m_pollToken)
        TimeSource::shared().cancel(m_pollToken);
    if (m_shrinkToken)
        TimeSource::shared().cancel(m_shrinkToken);
    if (m_options.platform) {
        m_options.platform->releaseKeys();
        m_options.platform->onKey = nullptr;
        m_options.platform->onCompositingChanged = nullptr;
    }
}

bool IslandWindow::visible() const { return m_window && m_window->isVisible(); }

double IslandWindow::pixelRatio() const { return m_window ? m_window->devicePixelRatio() : 1.0; }

void IslandWindow::build(const NotchGeometry& notch)
{
    m_window.reset();
    m_visibleRect.reset();
    m_inputRect = {};
    m_options.island->setNotch(notch);
    QQmlEngine* engine = m_options.engine;
    if (!engine) {
        if (!m_ownEngine) {
            m_ownEngine = std::make_unique<QQmlEngine>();
            ViewEngine::prepare(*m_ownEngine);
        }
        engine = m_ownEngine.get();
    }
    auto* window = new QQuickWindow;
    window->setObjectName(QStringLiteral("Island"));
    window->setTitle(QStringLiteral("Island"));
    QSurfaceFormat format = window->format();
    format.setAlphaBufferSize(8);
    window->setFormat(format);
    window->setFlags(panelFlagsHere());
    window->setColor(Qt::transparent);
    window->setGeometry(notch.panelFrame().toAlignedRect());
    m_window.reset(window);

    QQmlComponent component(engine, QUrl(QString::fromLatin1(viewUrl)), QQmlComponent::PreferSynchronous);
    // A component that did not load must not be asked to create anything (Qt 6.4 crashes on it).
    QObject* object = component.isReady() ? component.createWithInitialProperties(
                                                {{QStringLiteral("island"), QVariant::fromValue<QObject*>(m_options.island)}})
                                          : nullptr;
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        item->setParentItem(window->contentItem());
        item->setParent(window);
        item->setSize(QSizeF(NotchGeometry::panelWidth, NotchGeometry::panelHeight));
    } else {
        qCWarning(lcIsland).noquote() << QStringLiteral("the island's view failed to load (%1)").arg(component.errorString().trimmed());
        delete object;
    }
    window->installEventFilter(new PointerEvents(m_options.island, window));
    applyCompositing();
}

void IslandWindow::show()
{
    const auto meetingWindow = m_options.meetingWindow ? m_options.meetingWindow() : std::nullopt;
    if (!m_window) {
        build(NotchGeometry::current(meetingWindow));
    } else if (!m_window->isVisible()) {
        // A hidden island comes back on the screen of the meeting now in front.
        const NotchGeometry notch = NotchGeometry::current(meetingWindow);
        if (notch != m_options.island->notch())
            build(notch);
    }
    if (!m_screensWatched) {
        m_screensWatched = true;
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        auto follow = [this](QScreen* screen) {
            connect(screen, &QScreen::geometryChanged, this, &IslandWindow::screensChanged);
        };
        if (app) {
            for (QScreen* s : QGuiApplication::screens())
                follow(s);
            connect(app, &QGuiApplication::screenAdded, this, [this, follow](QScreen* s) {
                follow(s);
                screensChanged();
            });
            connect(app, &QGuiApplication::screenRemoved, this, &IslandWindow::screensChanged);
            connect(app, &QGuiApplication::primaryScreenChanged, this, &IslandWindow::screensChanged);
        }
    }
    // The panel's alpha is the island's setting, applied at each show.
    m_window->setOpacity(m_options.island->windowOpacity());
    m_window->show();
    m_window->raise();
    if (m_options.platform)
        m_options.platform->prepare(m_window->winId());
    updateShapes();
    if (!m_pollToken) {
        m_options.island->checkPointer();
        schedulePoll();
    }
    updateKeys();
}

void IslandWindow::hide()
{
    if (m_pollToken)
        TimeSource::shared().cancel(m_pollToken);
    m_pollToken = 0;
    if (m_window)
        m_window->hide();
    updateKeys();
}

void IslandWindow::schedulePoll()
{
    QPointer<IslandWindow> self(this);
    m_pollToken = TimeSource::shared().schedule(m_options.pollMs, [self] {
        if (!self)
            return;
        self->m_pollToken = 0;
        self->m_options.island->checkPointer();
        if (self->visible())
            self->schedulePoll();
    });
}

void IslandWindow::screensChanged()
{
    if (!m_window)
        return;
    const QScreen* screen = m_window->screen();
    if (!screen || !QGuiApplication::screens().contains(const_cast<QScreen*>(screen)))
        screen = QGuiApplication::primaryScreen();
    const NotchGeometry notch = screen ? NotchGeometry::forScreen(QRectF(screen->geometry())) : NotchGeometry::current();
    if (notch == m_options.island->notch())
        return;
    const bool wasVisible = visible();
    if (m_pollToken)
        TimeSource::shared().cancel(m_pollToken);
    m_pollToken = 0;
    build(notch);
    if (wasVisible)
        show();
    else
        updateKeys();
}

void IslandWindow::applyCompositing()
{
    if (!m_window)
        return;
    const bool compositing = !m_options.platform || m_options.platform->compositing();
    m_window->setColor(compositing ? QColor(Qt::transparent) : QColor::fromRgba(barColor));
    if (!compositing && !m_loggedOpaque) {
        m_loggedOpaque = true;
        qCInfo(lcIsland).noquote() << QStringLiteral("no compositing manager runs: the island is drawn opaque on the bar colour");
    }
}

void IslandWindow::updateShapes()
{
    if (!m_window || !m_options.platform || !m_window->handle())
        return;
    const double ratio = pixelRatio();
    const QRectF live = m_options.island->liveRect();
    const QRect rect = QRectF(live.x() * ratio, live.y() * ratio, live.width() * ratio, live.height() * ratio).toAlignedRect();
    const quintptr id = m_window->winId();
    const bool changed = rect != m_inputRect;
    if (changed) {
        m_inputRect = rect;
        m_options.platform->setInputRegion(id, rect);
    }
    if (m_options.platform->compositing()) {
        if (m_visibleRect) {
            m_visibleRect.reset();
            m_options.platform->setVisibleRegion(id, std::nullopt);
        }
        return;
    }
    // Without a compositor only the live area exists: it grows at once and shrinks once the fold is drawn.
    if (!m_visibleRect || !m_visibleRect->contains(rect)) {
        m_visibleRect = m_visibleRect ? m_visibleRect->united(rect) : rect;
        m_options.platform->setVisibleRegion(id, m_visibleRect);
    }
    if (*m_visibleRect == rect || (!changed && m_shrinkToken))
        return;
    if (m_shrinkToken)
        TimeSource::shared().cancel(m_shrinkToken);
    QPointer<IslandWindow> self(this);
    m_shrinkToken = TimeSource::shared().schedule(shrinkDelayMs, [self] {
        if (!self)
            return;
        self->m_shrinkToken = 0;
        if (!self->m_window || !self->m_options.platform || self->m_options.platform->compositing())
            return;
        self->m_visibleRect = self->m_inputRect;
        self->m_options.platform->setVisibleRegion(self->m_window->winId(), self->m_visibleRect);
    });
}

void IslandWindow::updateKeys()
{
    if (!m_options.platform)
        return;
    const bool wanted = visible() && m_options.island->expanded();
    if (wanted && !m_options.platform->keysGrabbed())
        m_options.platform->grabKeys();
    else if (!wanted && m_options.platform->keysGrabbed())
        m_options.platform->releaseKeys();
}

bool IslandWindow::keyPressed(int key)
{
    IslandState& island = *m_options.island;
    switch (PanelWindowing::Key(key)) {
    case PanelWindowing::Key::down: return island.handleArrow(IslandState::downKey);
    case PanelWindowing::Key::up: return island.handleArrow(IslandState::upKey);
    case PanelWindowing::Key::escape:
        // The panel never takes the keyboard focus, so it is never the key window.
        return island.handleArrow(IslandState::escapeKey) || island.escapePressed(false);
    }
    return false;
}
