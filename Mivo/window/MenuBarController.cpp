/*
 * Drives the status-notifier item and the quick panel window opened from it. A WindowModel change
 * leads to refresh(), which pushes label, tooltip and attention mark to the item. Activating the
 * item leads to toggle(), which either closes the visible panel or builds a new one from QML and
 * places it beside the click. The panel is handed this controller: reportHeight() refits it to its
 * content, and run() closes it before carrying out an action. The anchor and the content height
 * are kept between these calls, and start() has to be called for the item to be published.
 */
#include "window/MenuBarController.h"

#include "core/AppModel.h"
#include "core/WindowCoordinator.h"
#include "base/AppVariant.h"
#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "platform/CompositorWatch.h"
#include "platform/StatusNotifierItem.h"
#include "ui/ViewEngine.h"
#include "window/CalendarFeed.h"
#include "window/HomeStatus.h"
#include "window/WindowModel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace {
QImage productIcon()
{
    QIcon icon(QStringLiteral(":/qt/qml/Mivo/Window/mivo.svg"));
    return icon.pixmap(64, 64).toImage();
}

QString frameText(const QRect& r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
} // namespace

MenuBarController::MenuBarController(AppModel& model, std::function<void()> quit, CalendarFeed* feed, QObject* parent)
    : QObject(parent), m_model(model), m_quit(std::move(quit)), m_windowModel(new WindowModel(this))
{
    m_windowModel->setAppModel(&model, feed);
    StatusNotifierItem::Options options;
    options.id = AppVariant::bundleIdentifier();
    options.title = AppVariant::name();
    options.iconName = QStringLiteral("mivo");
    options.icon = productIcon();
    m_item = std::make_unique<StatusNotifierItem>(options);
    // The activation may come without a position; toggle() then uses the cursor's.
    m_item->onActivate = [this](std::optional<QPoint> at) { toggle(at); };
    connect(m_windowModel, &WindowModel::changed, this, &MenuBarController::refresh);
    m_compositor = CompositorWatch::standard();
    connect(m_compositor.get(), &CompositorWatch::changed, this, &MenuBarController::compositingChanged);
    refresh();
}

MenuBarController::~MenuBarController()
{
    // Closing in the destructor's body matters: m_windowModel is a QObject child, deleted later by
    // the base destructor, so it can still receive panelClosed().
    close();
}

bool MenuBarController::trayShown() const { return m_item->hostRegistered(); }

bool MenuBarController::start()
{
    const bool published = m_item->publish();
    // The scheduled callback can outlive the controller, so it holds a guarded pointer and does
    // nothing once that is null.
    QPointer<MenuBarController> self(this);
    TimeSource::shared().schedule(2000, [self] {
        if (!self)
            return;
        QScreen* screen = QGuiApplication::primaryScreen();
        // The host state is read when the callback runs, not when start() returns. The window and
        // length parts are fixed text.
        qCInfo(lcWindows).noquote() << QStringLiteral("menubar: item visible=%1 window=nil screen=%2 length=-1.0 host=%3")
                                           .arg(self->m_item->hostRegistered() ? QStringLiteral("true") : QStringLiteral("false"),
                                                screen ? frameText(screen->geometry()) : QStringLiteral("nil"),
                                                self->m_item->serviceName());
    });
    return published;
}

QString MenuBarController::label() const
{
    const CalendarFeed* feed = m_windowModel->feed();
    return (feed ? feed->countdown(m_windowModel->now()) : std::nullopt).value_or(QString());
}

QString MenuBarController::toolTip() const
{
    const QString name = AppVariant::name();
    // A busy capture takes precedence over the countdown, which is then left out of the tooltip.
    if (m_model.capture().state().isBusy())
        return name + QStringLiteral(" \u00B7 recording");
    const QString countdown = label();
    return countdown.isEmpty() ? name : name + QStringLiteral(" \u00B7 next meeting ") + countdown;
}

void MenuBarController::refresh()
{
    m_item->setLabel(label());
    m_item->setToolTip(toolTip());
    m_item->setAttention(m_model.capture().state().isBusy() && m_model.settings().menuBarRecordingDot);
}

QQmlEngine* MenuBarController::engine()
{
    // Made on first use and kept, so later panels reuse the one prepared engine.
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        ViewEngine::prepare(*m_engine);
    }
    return m_engine.get();
}

bool MenuBarController::panelOpen() const { return m_panel && m_panel->isVisible(); }

bool MenuBarController::compositing() const { return m_compositor->compositing(); }

QRect MenuBarController::place(const QRect& item, const QRect& screen, double contentHeight)
{
    // Without a valid screen the item's own rectangle serves as the bounds.
    const QRect v = screen.isValid() ? screen : item;
    // Centred on the item, then held 8 pixels inside both sides. The right limit is applied last
    // and wins if the screen is too narrow for both. The + 1 is there because QRect::right() is
    // the last pixel inside, one less than x plus width.
    const int x = std::min(v.right() + 1 - panelWidth - 8, std::max(v.left() + 8, item.x() + item.width() / 2 - panelWidth / 2));
    const int height = int(std::lround(std::min<double>(v.height() - 12, contentHeight)));
    // The panel opens away from the nearer edge, with a gap of 6. On a 1080-high screen starting
    // at 0, a one-pixel item at y 10 puts a 400-high panel at 10 + 1 + 6 = 17; an item at y 1070
    // puts it at 1070 - 6 - 400 = 664.
    const bool below = item.center().y() <= v.center().y();
    int y = below ? item.bottom() + 1 + 6 : item.top() - 6 - height;
    // A tall panel gives up the gap to stay on screen: content of 2000 is cut to 1068, and the
    // wanted y of 17 is pulled back to 12, so the panel ends at 1080.
    y = std::clamp(y, v.top(), std::max(v.top(), v.bottom() + 1 - height));
    return {x, y, panelWidth, height};
}

void MenuBarController::toggle(std::optional<QPoint> at)
{
    if (panelOpen()) {
        close();
        return;
    }
    // A panel that exists but is hidden does not count as open; it is released here before m_panel
    // is overwritten.
    close();
    const QPoint point = at.value_or(QCursor::pos());
    // Remembered so that reportHeight() can place the panel again around the same point.
    m_anchor = QRect(point, QSize(1, 1));
    QQmlComponent component(engine(), QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Window/QuickPanelWindow.qml")));
    QObject* object = component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(m_windowModel)},
         {QStringLiteral("controller"), QVariant::fromValue<QObject*>(this)},
         {QStringLiteral("appearance"), m_model.usesDarkAppearance() ? QStringLiteral("dark") : QStringLiteral("light")}});
    auto* window = qobject_cast<QQuickWindow*>(object);
    // The object is null when the QML fails to load, or may be something other than a window;
    // deleting null does nothing, so one path covers both.
    if (!window) {
        qCWarning(lcWindows).noquote() << QStringLiteral("menubar: the quick panel could not be made: %1").arg(component.errorString());
        delete object;
        return;
    }
    m_panel = window;
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // A height reported during creation, while m_panel was still unset, was only stored; this
    // placement picks it up.
    window->setGeometry(place(m_anchor, screen ? screen->availableGeometry() : QRect(), m_contentHeight));
    m_windowModel->panelOpened();
    window->show();
    window->requestActivate();
}

void MenuBarController::close()
{
    // Repeated calls do nothing, so panelOpened() and panelClosed() stay paired.
    if (!m_panel)
        return;
    m_windowModel->panelClosed();
    QQuickWindow* window = m_panel;
    // Cleared before hiding, so that a close() set off by the hide returns at once.
    m_panel = nullptr;
    window->hide();
    // Deletion waits for the event loop because run() may have been called from the panel's own
    // QML, which must not vanish under its running handler.
    window->deleteLater();
}

void MenuBarController::reportHeight(double height)
{
    // Heights up to 1 are ignored, as are changes up to half a pixel: after 400, 400.4 is dropped
    // and 401 is taken.
    if (height <= 1 || std::abs(height - m_contentHeight) <= 0.5)
        return;
    m_contentHeight = height;
    if (!m_panel)
        return;
    QScreen* screen = m_panel->screen();
    const QRect frame = place(m_anchor, screen ? screen->availableGeometry() : QRect(), m_contentHeight);
    // A new height can still give the same frame, for instance when both old and new exceed the
    // screen's limit.
    if (frame != m_panel->geometry())
        m_panel->setGeometry(frame);
}

void MenuBarController::run(const QString& action, const QString& argument)
{
    // The panel goes first whatever the action, including quitting.
    close();
    if (action == QStringLiteral("quit")) {
        if (m_quit)
            m_quit();
    } else if (action == QStringLiteral("openMeeting")) {
        m_windowModel->openCalendarMeeting(argument);
        m_model.windows().showMain();
    } else if (action == QStringLiteral("join")) {
        m_windowModel->join(argument);
    } else if (action == QStringLiteral("notch")) {
        m_windowModel->armIsland(argument);
    } else if (action == QStringLiteral("seeAllResults")) {
        m_windowModel->seeAllResults(argument);
    } else if (action == QStringLiteral("openSearchHit")) {
        m_windowModel->openSearchHit(argument);
    } else if (action == QStringLiteral("openRecording")) {
        m_windowModel->openRecording(argument);
        m_model.windows().showMain();
    } else {
        // Other action names go to the model as they are, without the argument.
        m_windowModel->run(action);
    }
}
