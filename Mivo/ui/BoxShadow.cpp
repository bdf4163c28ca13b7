#include "ui/BoxShadow.h"

#include "ui/Blur.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

BoxShadow::BoxShadow(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::NoButton);
    connect(this, &BoxShadow::changed, this, [this] { update(); });
}

void BoxShadow::setColor(const QColor& c)
{
    if (c == m_color)
        return;
    m_color = c;
    emit changed();
}

void BoxShadow::setRadius(double r)
{
    if (r == m_radius)
        return;
    m_radius = r;
    emit changed();
}

void BoxShadow::setBlur(double b)
{
    if (b == m_blur)
        return;
    m_blur = b;
    emit changed();
}

void BoxShadow::setOffsetX(double x)
{
    if (x == m_offsetX)
        return;
    m_offsetX = x;
    emit changed();
}

void BoxShadow::setOffsetY(double y)
{
    if (y == m_offsetY)
        return;
    m_offsetY = y;
    emit changed();
}

double BoxShadow::extent() const
{
    return std::ceil(m_blur * 1.5 + std::max(std::abs(m_offsetX), std::abs(m_offsetY)) + 1);
}

namespace {

// The shadow drawn and blurred at `pixels`, the shape inside it as `render` places it.
QImage blurred(QSize pixels, QSizeF shape, double extent, double radius, double blur, QPointF offset, const QColor& color,
               double scale)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (pixels.isEmpty())
        return image;
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(extent, extent) + offset, shape), radius, radius);
        p.fillPath(path, color);
    }
    Blur::gaussian(image, blur * 0.5 * scale);
    return image;
}

// `image` widened (columns) or heightened (rows) to `length` pixels by repeating its middle column or row.
QImage stretched(const QImage& image, int length, bool columns)
{
    const int have = columns ? image.width() : image.height();
    if (length <= have)
        return image;
    const int middle = have / 2;
    const int added = length - have;
    QImage out(columns ? QSize(length, image.height()) : QSize(image.width(), length), image.format());
    if (columns) {
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            QRgb* to = reinterpret_cast<QRgb*>(out.scanLine(y));
            std::copy(from, from + middle, to);
            std::fill(to + middle, to + middle + added + 1, from[middle]);
            std::copy(from + middle + 1, from + have, to + middle + added + 1);
        }
    } else {
        const qsizetype bytes = image.bytesPerLine();
        for (int y = 0; y < length; ++y) {
            const int source = y < middle ? y : y <= middle + added ? middle : y - added;
            std::memcpy(out.scanLine(y), image.constScanLine(source), size_t(bytes));
        }
    }
    return out;
}

} // namespace

BoxShadow::Patch BoxShadow::patch(QSizeF shape, double extent, double radius, double blur, QPointF offset,
                                  const QColor& color, double scale)
{
    const QSize pixels(int(std::ceil((shape.width() + 2 * extent) * scale)),
                       int(std::ceil((shape.height() + 2 * extent) * scale)));
    if (pixels.isEmpty()) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return {image, {}};
    }
    // Away from its corners a side's shadow is the same all along it: the shape is blurred at the least size that
    // holds both corners of a side with the blur's reach between them, and the middle column and row (where
    // nothing changes along the side) are repeated to the full size. The blur is the launch's costliest drawing.
    const auto least = [&](double side, int full, double shift) {
        const int reach = int(std::ceil((std::max(radius, 0.0) + 1.5 * blur + std::abs(shift) + 4) * scale));
        const int needed = 2 * reach + 2 * int(std::ceil(extent * scale)) + 1;
        return full > needed + 1 && side > 0 ? needed : full;
    };
    const int width = least(shape.width(), pixels.width(), offset.x());
    const int height = least(shape.height(), pixels.height(), offset.y());
    // Whole pixels come off the shape, so its edges keep their place within a pixel (the same antialiasing).
    const QSizeF small(shape.width() - double(pixels.width() - width) / scale,
                       shape.height() - double(pixels.height() - height) / scale);
    QImage image = blurred(QSize(width, height), small, extent, radius, blur, offset, color, scale);
    return {std::move(image), QMargins(width / 2, height / 2, width - width / 2 - 1, height - height / 2 - 1)};
}

QImage BoxShadow::render(QSizeF shape, double extent, double radius, double blur, QPointF offset, const QColor& color,
                         double scale)
{
    const QSize pixels(int(std::ceil((shape.width() + 2 * extent) * scale)),
                       int(std::ceil((shape.height() + 2 * extent) * scale)));
    const Patch p = patch(shape, extent, radius, blur, offset, color, scale);
    return stretched(stretched(p.image, pixels.width(), true), pixels.height(), false);
}

namespace {

// The shadow's nine pieces over one texture of its patch, which this node owns.
class PatchNode : public QSGNode {
public:
    std::unique_ptr<QSGTexture> texture;
    QMargins border;
    std::array<QSGImageNode*, 9> pieces{};
};

} // namespace

QSGNode* BoxShadow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    const double e = extent();
    const QSizeF shape(width() - 2 * e, height() - 2 * e);
    if (shape.width() <= 0 || shape.height() <= 0 || !window()) {
        delete old;
        return nullptr;
    }
    const double scale = window()->effectiveDevicePixelRatio();
    auto* node = static_cast<PatchNode*>(old);
    if (!node) {
        node = new PatchNode;
        for (QSGImageNode*& piece : node->pieces) {
            piece = window()->createImageNode();
            piece->setOwnsTexture(false);
            node->appendChildNode(piece);
        }
        m_drawn = {};
    }
    // The picture depends on the shape's size only while the shape is too small to be sliced, and then the
    // drawing is small: it is drawn again whenever the shape's size changes, which is cheap for a large shape.
    const Drawn wanted{shape, e, m_radius, m_blur, scale, QPointF(m_offsetX, m_offsetY), m_color};
    if (!(wanted == m_drawn) || !node->texture) {
        Patch p = patch(shape, e, m_radius, m_blur, QPointF(m_offsetX, m_offsetY), m_color, scale);
        node->texture.reset(window()->createTextureFromImage(p.image));
        node->border = p.border;
        m_drawn = wanted;
    }
    // Columns and rows of the patch (pixels) against the item's (logical): the corners at their own size, the
    // middle column and row stretched without filtering, as the whole picture repeats them.
    const QSize ts = node->texture->textureSize();
    const QMargins b = node->border;
    const double xs[] = {0, b.left(), double(ts.width() - b.right()), double(ts.width())};
    const double ys[] = {0, b.top(), double(ts.height() - b.bottom()), double(ts.height())};
    const double xi[] = {0, b.left() / scale, width() - b.right() / scale, width()};
    const double yi[] = {0, b.top() / scale, height() - b.bottom() / scale, height()};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            QSGImageNode* piece = node->pieces[size_t(row * 3 + col)];
            piece->setTexture(node->texture.get());
            piece->setFiltering(col == 1 || row == 1 ? QSGTexture::Nearest : QSGTexture::Linear);
            piece->setSourceRect(QRectF(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1])));
            piece->setRect(QRectF(QPointF(xi[col], yi[row]), QPointF(xi[col + 1], yi[row + 1])));
        }
    return node;
}

void BoxShadow::geometryChange(const QRectF& now, const QRectF& before)
{
    QQuickItem::geometryChange(now, before);
    if (now.size() != before.size())
        update();
}

void BoxShadow::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged)
        update();
}
