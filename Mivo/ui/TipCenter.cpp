#include "ui/TipCenter.h"

#include "base/KeyCombo.h"
#include "base/TimeSource.h"
#include "ui/Theme.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <cmath>

namespace {

QFont tipFont() { return ThemeTokens::makeFont(11.5, QFont::Medium); }
QFont shortcutFont() { return ThemeTokens::makeFont(10.5, QFont::DemiBold); }
qint64 nowMs() { return TimeSource::shared().now().toMSecsSinceEpoch(); }

// The shared tool-tip window: frameless, above other windows, never focused, clicks pass through it.
class WindowTipPanel final : public TipPanel {
public:
    ~WindowTipPanel() override { delete m_window; }

    void present(const QRectF& frame, TipState* state, QQuickItem* anchor) override
    {
        if (!m_window && !build(state, anchor))
            return;
        m_window->setGeometry(frame.toAlignedRect());
        if (!m_window->isVisible())
            m_window->show();
    }

    void orderOut() override
    {
        if (m_window)
            m_window->hide();
    }

private:
    bool build(TipState* state, QQuickItem* anchor)
    {
        QQmlEngine* engine = anchor ? qmlEngine(anchor) : nullptr;
        if (!engine)
            return false;
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Ui/TipBubble.qml")));
        QObject* object = component.createWithInitialProperties({{QStringLiteral("tip"), QVariant::fromValue(state)}});
        auto* bubble = qobject_cast<QQuickItem*>(object);
        if (!bubble) {
            delete object;
            return false;
        }
        m_window = new QQuickWindow;
        m_window->setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput | Qt::WindowStaysOnTopHint);
        m_window->setColor(Qt::transparent);
        m_window->setProperty("appearance", QStringLiteral("dark"));
        bubble->setParentItem(m_window->contentItem());
        bubble->setParent(m_window);
        QObject::connect(m_window->contentItem(), &QQuickItem::widthChanged, bubble,
                         [bubble, w = m_window] { bubble->setSize(w->contentItem()->size()); });
        QObject::connect(m_window->contentItem(), &QQuickItem::heightChanged, bubble,
                         [bubble, w = m_window] { bubble->setSize(w->contentItem()->size()); });
        return true;
    }

    QQuickWindow* m_window = nullptr;
};

} // namespace

// ---- TipState

TipState::TipState(QObject* parent)
    : QObject(parent)
{
}

void TipState::setContent(const QString& text, const QString& given)
{
    // The chip shows the shortcut as this desktop writes it, whatever glyphs the caller used.
    const QString shortcut = KeyCombo::desktopText(given);
    if (text == m_text && shortcut == m_shortcut)
        return;
    m_text = text;
    m_shortcut = shortcut;
    emit textChanged();
}

void TipState::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

void TipState::setBelow(bool below)
{
    if (below == m_below)
        return;
    m_below = below;
    emit belowChanged();
}

double TipState::naturalWidth() const
{
    return QFontMetricsF(tipFont()).horizontalAdvance(m_text);
}

double TipState::textWidth() const
{
    return std::min(std::ceil(naturalWidth()) + 1.0, 240.0);
}

QSizeF TipState::bubbleSize() const
{
    return bubbleSizeFor(m_text, m_shortcut);
}

QSizeF TipState::bubbleSizeFor(const QString& text, const QString& given)
{
    const QString shortcut = KeyCombo::desktopText(given);
    const QFontMetricsF metrics(tipFont());
    const double natural = metrics.horizontalAdvance(text);
    double width = std::min(std::ceil(natural) + 1.0, 240.0) + 16.0;
    if (!shortcut.isEmpty())
        width += std::ceil(QFontMetricsF(shortcutFont()).horizontalAdvance(shortcut)) + 6.0 + 10.0;
    width = std::ceil(width);
    const double line = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
    const int lines = natural > 240.0 ? 2 : 1;
    return {width, std::max(lines * line + 10.0, 26.0)};
}

// ---- TipAnchor

TipAnchor::TipAnchor(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

TipAnchor::~TipAnchor()
{
    if (TipCenter* center = TipCenter::existing(); center && center->current() == this)
        center->exited(this);
}

void TipAnchor::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit contentChanged();
    if (TipCenter* center = TipCenter::existing())
        center->contentChanged(this);
}

void TipAnchor::setShortcut(const QString& shortcut)
{
    if (shortcut == m_shortcut)
        return;
    m_shortcut = shortcut;
    emit contentChanged();
    if (TipCenter* center = TipCenter::existing())
        center->contentChanged(this);
}

void TipAnchor::pointerEntered() { TipCenter::shared()->entered(this); }
void TipAnchor::pointerExited() { TipCenter::shared()->exited(this); }

void TipAnchor::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if ((change == ItemSceneChange && !data.window) || (change == ItemVisibleHasChanged && !data.boolValue))
        if (TipCenter* center = TipCenter::existing())
            center->exited(this);
}

TipGeometry TipAnchor::geometry() const
{
    TipGeometry g;
    QQuickWindow* w = window();
    if (!w || !w->isVisible())
        return g;
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return g;
    const QPointF topLeft = mapToGlobal(QPointF(0, 0));
    g.anchor = QRectF(topLeft, size());
    g.screen = screen->geometry();
    g.visible = screen->availableGeometry();
    g.reachable = contains(mapFromGlobal(QCursor::pos(screen)));
    return g;
}

// ---- TipCenter

namespace {
QPointer<TipCenter>& instanceSlot()
{
    static QPointer<TipCenter> instance;
    return instance;
}
} // namespace

TipCenter* TipCenter::shared()
{
    if (!instanceSlot())
        instanceSlot() = new TipCenter(QCoreApplication::instance());
    return instanceSlot();
}

TipCenter* TipCenter::existing()
{
    return instanceSlot();
}

TipCenter::TipCenter(QObject* parent)
    : QObject(parent)
    , m_state(new TipState(this))
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

void TipCenter::setPanelForTesting(std::unique_ptr<TipPanel> panel)
{
    m_panel = std::move(panel);
    m_panelVisible = false;
}

TipPanel& TipCenter::panel()
{
    if (!m_panel)
        m_panel = std::make_unique<WindowTipPanel>();
    return *m_panel;
}

bool TipCenter::eventFilter(QObject* watched, QEvent* event)
{
    // Only window-level events, so each click or key press is seen once.
    if (qobject_cast<QWindow*>(watched)) {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress) {
            const auto* mouse = type == QEvent::MouseButtonPress ? static_cast<QMouseEvent*>(event) : nullptr;
            if (!mouse || mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton)
                dismissAll();
        }
    }
    return QObject::eventFilter(watched, event);
}

void TipCenter::cancelPending()
{
    if (m_pending)
        TimeSource::shared().cancel(m_pending);
    m_pending = 0;
}

void TipCenter::cancelRemoval()
{
    if (m_hideTask)
        TimeSource::shared().cancel(m_hideTask);
    m_hideTask = 0;
}

void TipCenter::entered(TipAnchor* anchor)
{
    if (!anchor || anchor->text().isEmpty())
        return;
    m_current = anchor;
    cancelPending();
    const bool warm = m_state->shown() || nowMs() - m_lastShownAtMs < warmPeriodMs;
    QPointer<TipAnchor> weak(anchor);
    QPointer<TipCenter> self(this);
    m_pending = TimeSource::shared().schedule(warm ? warmDelayMs : coldDelayMs, [self, weak] {
        if (!self)
            return;
        self->m_pending = 0;
        if (!weak || self->m_current != weak)
            return;
        self->show(weak);
    });
}

void TipCenter::exited(TipAnchor* anchor)
{
    if (!anchor || m_current != anchor)
        return;
    m_current = nullptr;
    cancelPending();
    hide();
}

void TipCenter::contentChanged(TipAnchor* anchor)
{
    if (!anchor || m_current != anchor || !m_state->shown())
        return;
    if (anchor->text().isEmpty())
        hide();
    else
        show(anchor);
}

TipCenter::Placement TipCenter::place(const QRectF& a, QSizeF bubble, const QRectF& screen, const QRectF& visible)
{
    const double w = bubble.width();
    const double h = bubble.height();
    const bool fitsBelow = a.bottom() + 4 + h + 10 <= visible.bottom();
    const bool nearTop = a.top() <= screen.top() + 40;
    Placement p;
    p.below = fitsBelow || nearTop;
    const double y = p.below ? a.bottom() + 4 - 10 : a.top() - 4 - (h + 20) + 10;
    double x = a.center().x() - (w + 20) / 2;
    x = std::max(x, screen.left() + 4);
    x = std::min(x, screen.left() + screen.width() - (w + 20) - 4);
    p.panel = QRectF(x, y, w + 20, h + 20);
    return p;
}

void TipCenter::show(TipAnchor* anchor)
{
    if (!anchor)
        return;
    const TipGeometry g = anchor->geometry();
    if (!g.reachable)
        return;
    cancelRemoval();
    m_state->setContent(anchor->text(), anchor->shortcut());
    const Placement p = place(g.anchor, m_state->bubbleSize(), g.screen, g.visible);
    m_state->setBelow(p.below);
    panel().present(p.panel, m_state, anchor);
    m_panelVisible = true;
    m_state->setShown(true);
    m_lastShownAtMs = nowMs();
}

void TipCenter::hide()
{
    if (!m_state->shown())
        return;
    m_lastShownAtMs = nowMs();
    m_state->setShown(false);
    cancelRemoval();
    QPointer<TipCenter> self(this);
    m_hideTask = TimeSource::shared().schedule(removalDelayMs, [self] {
        if (!self)
            return;
        self->m_hideTask = 0;
        if (self->m_state->shown())
            return;
        self->panel().orderOut();
        self->m_panelVisible = false;
    });
}

void TipCenter::dismissAll()
{
    cancelPending();
    m_current = nullptr;
    hide();
}
