/*
 * Shows a picture being drawn into the notch, in a click-through window that is built on the first
 * run and kept for later ones. `start` hands the picture, its rectangle and the mouth to the QML
 * view and starts the clock. Each tick of `frame` turns the elapsed time into the view's `t`,
 * until `end` stops the ticker, calls the completion and hides the window shortly after.
 * `m_running` and the run number `m_run` keep one run's late hiding from touching another run's
 * window.
 */
#include "island/NotchGenie.h"

#include "base/LogCategories.h"

#include <QPainter>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

GenieCanvas::GenieCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void GenieCanvas::setT(double t)
{
    if (t == m_t)
        return;
    m_t = t;
    emit changed();
    update();
}

void GenieCanvas::setPage(const QImage& page)
{
    // `paint` gives the renderer a frame in this same format, so the conversion is done once per
    // picture and not at every repaint.
    m_page = page.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    emit changed();
    update();
}

void GenieCanvas::setPageRect(const QRectF& rect)
{
    if (rect == m_pageRect)
        return;
    m_pageRect = rect;
    emit changed();
    update();
}

void GenieCanvas::setMouth(const QPointF& mouth)
{
    if (mouth == m_mouth)
        return;
    m_mouth = mouth;
    emit changed();
    update();
}

void GenieCanvas::setMouthWidth(double width)
{
    if (width == m_mouthWidth)
        return;
    m_mouthWidth = width;
    emit changed();
    update();
}

void GenieCanvas::paint(QPainter* painter)
{
    if (m_page.isNull() || width() < 1 || height() < 1)
        return;
    // Only the band the page can cover is drawn: from its top (or the mouth) down to its bottom.
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The frame is made in device pixels to stay sharp: an item of 1440 × 900 points at scale 1.5
    // gets 2160 × 1350 pixels.
    QImage frame(QSize(qRound(width() * scale), qRound(height() * scale)), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    GenieRenderer::draw(frame, m_t, m_page, m_pageRect, m_mouth, m_mouthWidth, QSizeF(width(), height()), scale);
    // With the ratio set, the painter maps those pixels back onto the item's points; without it
    // the frame would be drawn 1.5 times too large in that example.
    frame.setDevicePixelRatio(scale);
    painter->drawImage(QPointF(0, 0), frame);
}

GeniePicture::GeniePicture(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void GeniePicture::setPicture(const QImage& picture)
{
    m_picture = picture;
    emit pictureChanged();
    update();
}

void GeniePicture::paint(QPainter* painter)
{
    // Stretches the picture to the item, so its aspect holds only when the item has the same one.
    if (!m_picture.isNull())
        painter->drawImage(QRectF(0, 0, width(), height()), m_picture);
}

// Defined here because the header only forward-declares `QQuickWindow`, and deleting needs the
// complete type.
void NotchGenie::WindowDeleter::operator()(QQuickWindow* w) const { delete w; }

NotchGenie::NotchGenie(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    m_ticker.setInterval(16);
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &NotchGenie::frame);
}

NotchGenie::~NotchGenie()
{
    m_ticker.stop();
    // A run cut off by destruction drops its completion without calling it.
    m_completion = nullptr;
}

// A failed load leaves `m_window` empty, so the next `start` tries again.
bool NotchGenie::build()
{
    if (m_window)
        return true;
    if (!m_options.engine)
        return false;
    QQmlComponent component(m_options.engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Island/GenieView.qml")));
    QObject* object = component.create();
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        qCWarning(lcGenie).noquote() << QStringLiteral("unavailable — ") + component.errorString().trimmed();
        delete object;
        return false;
    }
    m_window.reset(new QQuickWindow);
    m_window->setObjectName(QStringLiteral("Notch genie"));
    m_window->setTitle(QStringLiteral("Notch genie"));
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                       Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint);
    m_window->setColor(Qt::transparent);
    // The object parent makes the window own the view; the item parent on the next line puts it in
    // the scene, where `start` and `frame` find it as the first child.
    item->setParent(m_window.get());
    item->setParentItem(m_window->contentItem());
    connect(m_window->contentItem(), &QQuickItem::widthChanged, item, [this, item] { item->setWidth(m_window->width()); });
    connect(m_window->contentItem(), &QQuickItem::heightChanged, item, [this, item] { item->setHeight(m_window->height()); });
    return true;
}

bool NotchGenie::start(const QImage& picture, const QRectF& rect, const NotchGeometry& notch, std::function<void()> arrived)
{
    if (m_options.compositing && !m_options.compositing())
        return false;
    if (rect.width() <= 1 || rect.height() <= 1)
        return false;
    // A refusal above leaves the running flight alone. From here on the old run is over, even if
    // the new picture proves empty.
    if (m_running)
        end();
    if (picture.isNull() || !build())
        return false;
    const QRectF& screen = notch.screenFrame;
    QQuickItem* view = m_window->contentItem()->childItems().value(0);
    if (!view)
        return false;
    // The view's convention: y up from the screen's bottom edge.
    const QRectF page(rect.left() - screen.left(), screen.bottom() - rect.bottom(), rect.width(), rect.height());
    if (auto* source = view->findChild<GeniePicture*>(QStringLiteral("geniePicture")))
        source->setPicture(picture);
    if (auto* canvas = view->findChild<GenieCanvas*>(QStringLiteral("genieCanvas")))
        canvas->setPage(picture);
    view->setProperty("pageRect", page);
    // On a 1440 × 900 screen at the origin, a notch 28 high puts the mouth at (720, 886), and one
    // 180 wide makes it 108 wide.
    view->setProperty("mouth", QPointF(notch.centerX - screen.left(), screen.height() - notch.height / 2));
    view->setProperty("mouthWidth", 0.6 * notch.width);
    // Back to the beginning before the window shows, or the previous run's last frame could appear
    // first.
    view->setProperty("t", 0.0);
    if (QRectF(m_window->geometry()) != screen)
        m_window->setGeometry(screen.toAlignedRect());
    view->setSize(screen.size());
    m_duration = GenieRenderer::runSeconds();
    m_completion = std::move(arrived);
    m_running = true;
    ++m_run;
    // Started before the window shows, so the time that takes counts towards the run.
    m_clock.start();
    m_window->show();
    m_window->raise();
    m_ticker.start();
    qCInfo(lcGenie).noquote() << QStringLiteral("into the notch over %1 s").arg(m_duration, 0, 'f', 2);
    return true;
}

void NotchGenie::frame()
{
    if (!m_running || !m_window)
        return;
    // The clamp makes a late tick land exactly on 1: 0.72 s into a run of 0.7 s still draws the
    // final frame before ending.
    const double p = std::clamp(static_cast<double>(m_clock.nsecsElapsed()) / 1e9 / m_duration, 0.0, 1.0);
    if (QQuickItem* view = m_window->contentItem()->childItems().value(0))
        view->setProperty("t", GenieRenderer::eased(p));
    if (p >= 1)
        end();
}

void NotchGenie::end()
{
    if (!m_running)
        return;
    // Cleared before the completion is called, so that the completion may start a new run and a
    // nested `end` returns at the check above.
    m_running = false;
    m_ticker.stop();
    if (auto done = std::exchange(m_completion, nullptr))
        done();
    // The last frame stays up one display frame; a run started meanwhile keeps the window.
    QPointer<NotchGenie> self(this);
    // Read after the completion. A run that starts later and has already ended changes the number,
    // which leaves the hiding to that run's own timer.
    const int run = m_run;
    QTimer::singleShot(16, this, [self, run] {
        if (self && !self->m_running && self->m_run == run && self->m_window)
            self->m_window->hide();
    });
}
