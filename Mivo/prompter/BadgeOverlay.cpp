/*
 * Paints the attachment badges of a list as scene graph pictures and turns pointer events over
 * them into a hovered row and a click. Changes to the list, the colours or the font only ask for a
 * repaint; updatePaintNode then compares what its node holds with the item and reuses what still
 * fits. Colours and font are drawn into the pictures, so they go through a counter that makes the
 * node drop them, while a badge that only moved has its picture node placed again. Hit tests read
 * the list directly and need no repaint first.
 */
#include "prompter/BadgeOverlay.h"

#include "ui/SymbolProvider.h"

#include <QCursor>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QSGTransformNode>
#include <cmath>
#include <map>

namespace {

// Sizes are in item units, not device pixels. Tiles 12 wide that start 13 apart leave a gap of 1.
constexpr double tileSide = 12;
constexpr double tileStep = 13;
// A symbol is smaller than its tile and centred in it: (12 - 10.5) / 2 leaves 0.75 on each side.
constexpr double symbolSide = 10.5;
constexpr double reach = 2;

// The badges' nodes, one picture node per tile, and the pictures they share (made once per look and scale). An
// identity transform node rather than a plain one: the software renderer places nodes added later under a
// transform, opacity or clip node it has seen, and would draw them at the window's origin otherwise.
class OverlayNode : public QSGTransformNode {
public:
    // The picture nodes do not own their textures, so the map has to free them.
    ~OverlayNode() override { clearPictures(); }
    void clearPictures()
    {
        for (auto& [key, texture] : pictures)
            delete texture;
        pictures.clear();
    }
    // Keyed by the symbol's name or the "+N" text, so all link tiles share one texture.
    std::map<QString, QSGTexture*> pictures;
    // Node i shows tile i of all badges laid end to end. The nodes are children of this node too,
    // so both places must be kept in step.
    std::vector<QSGImageNode*> tiles;
    // The item's counter starts at 0 and a real scale is above 0, so the first paint finds both
    // different and stores them.
    int look = -1;
    qreal scale = 0;
};

} // namespace

BadgeOverlay::BadgeOverlay(QQuickItem* parent) : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode for the item.
    setFlag(ItemHasContents);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

void BadgeOverlay::setBadges(BadgeList* badges)
{
    if (badges == m_badges)
        return;
    // On the first call the connections are still unset; disconnect then just returns false.
    for (auto& c : m_watch)
        disconnect(c);
    m_badges = badges;
    if (m_badges) {
        auto changed = [this] {
            update();
            // A badge that moved under a still pointer is no longer the one hovered.
            if (m_hovered >= 0 && (!m_badges || m_hovered >= m_badges->rowCount()))
                setHovered(-1);
        };
        m_watch[0] = connect(m_badges, &QAbstractItemModel::dataChanged, this, changed);
        m_watch[1] = connect(m_badges, &QAbstractItemModel::rowsInserted, this, changed);
        m_watch[2] = connect(m_badges, &QAbstractItemModel::rowsRemoved, this, changed);
        m_watch[3] = connect(m_badges, &QAbstractItemModel::modelReset, this, changed);
    }
    // The row belonged to the previous list and means nothing in this one.
    setHovered(-1);
    update();
    emit badgesChanged();
}

void BadgeOverlay::restyle()
{
    // The paint compares this counter, not the colours or the font, so whatever changes the look
    // has to come through here. The setters return early on an equal value because a raise redraws
    // every picture.
    ++m_look;
    update();
    emit lookChanged();
}

void BadgeOverlay::setLinkColor(const QColor& color)
{
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    restyle();
}

void BadgeOverlay::setFileColor(const QColor& color)
{
    if (color == m_fileColor)
        return;
    m_fileColor = color;
    restyle();
}

void BadgeOverlay::setCountColor(const QColor& color)
{
    if (color == m_countColor)
        return;
    m_countColor = color;
    restyle();
}

void BadgeOverlay::setCountFont(const QFont& font)
{
    if (font == m_countFont)
        return;
    m_countFont = font;
    restyle();
}

// Five attachments at x = 100 give tiles at 100, 113 and 126 and a "+2" place at 139; four give a
// "+1" place, three give none. Whatever does not start with "link:" counts as a file.
std::vector<BadgeOverlay::Tile> BadgeOverlay::tiles(const BadgeList::Badge& badge)
{
    std::vector<Tile> out;
    const int n = static_cast<int>(badge.attachments.size());
    for (int i = 0; i < std::min(n, 3); ++i) {
        const bool link = badge.attachments[i].startsWith(QLatin1String("link:"));
        out.push_back({QRectF(badge.x + tileStep * i, badge.y, tileSide, tileSide),
                       link ? QStringLiteral("link") : QStringLiteral("paperclip"), 0});
    }
    if (n > 3)
        out.push_back({QRectF(badge.x + tileStep * 3, badge.y, tileSide, tileSide), QString(), n - 3});
    return out;
}

QRectF BadgeOverlay::badgeRect(int row) const
{
    if (!m_badges || row < 0 || row >= m_badges->rowCount())
        return {};
    const BadgeList::Badge& b = m_badges->badges()[static_cast<size_t>(row)];
    return {b.x, b.y, b.width, tileSide};
}

QStringList BadgeOverlay::attachmentsOf(int row) const
{
    if (!m_badges || row < 0 || row >= m_badges->rowCount())
        return {};
    return m_badges->badges()[static_cast<size_t>(row)].attachments;
}

int BadgeOverlay::badgeAt(const QPointF& point) const
{
    if (!m_badges)
        return -1;
    const auto& all = m_badges->badges();
    // Strips less than 4 points apart overlap once each is grown by 2; the lower row wins there.
    for (size_t i = 0; i < all.size(); ++i) {
        const BadgeList::Badge& b = all[i];
        if (QRectF(b.x - reach, b.y - reach, b.width + 2 * reach, tileSide + 2 * reach).contains(point))
            return static_cast<int>(i);
    }
    return -1;
}

// The one place that changes the hovered row, so the cursor and the signal cannot drift from it.
void BadgeOverlay::setHovered(int row)
{
    if (row == m_hovered)
        return;
    m_hovered = row;
    if (row >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    emit hoveredChanged();
}

void BadgeOverlay::hoverEnterEvent(QHoverEvent* event) { setHovered(badgeAt(event->position())); }
void BadgeOverlay::hoverMoveEvent(QHoverEvent* event) { setHovered(badgeAt(event->position())); }
void BadgeOverlay::hoverLeaveEvent(QHoverEvent*) { setHovered(-1); }

void BadgeOverlay::mousePressEvent(QMouseEvent* event)
{
    // An accepted press makes this item the mouse grabber, so the release arrives here even when
    // the pointer has left the badge.
    m_pressed = badgeAt(event->position());
    // Anywhere but on a badge the press is the text's (a caret, a selection).
    if (m_pressed < 0)
        event->ignore();
}

void BadgeOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    const int row = m_pressed;
    m_pressed = -1;
    // badgeAt gives -1 when the list is gone, so passing this test also means the list exists and
    // holds the row read below.
    if (row < 0 || badgeAt(event->position()) != row)
        return;
    const BadgeList::Badge& b = m_badges->badges()[static_cast<size_t>(row)];
    emit clicked(row, static_cast<int>(std::floor((event->position().x() - b.x) / tileStep)));
}

// The grab can be taken away with no release to follow; a press left standing would belong to a
// click that was given up.
void BadgeOverlay::mouseUngrabEvent() { m_pressed = -1; }

// Qt holds the main thread while this runs, which is why the list and the members can be read here
// without a lock.
QSGNode* BadgeOverlay::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* root = static_cast<OverlayNode*>(old);
    if (!root)
        root = new OverlayNode;
    QQuickWindow* shown = window();
    const qreal scale = shown ? shown->effectiveDevicePixelRatio() : 1.0;
    if (root->look != m_look || root->scale != scale) {
        // New pictures: the nodes showing the old ones go first.
        root->removeAllChildNodes();
        // removeAllChildNodes only detaches the nodes; deleting them is still up to this code.
        qDeleteAll(root->tiles);
        root->tiles.clear();
        root->clearPictures();
        root->look = m_look;
        root->scale = scale;
    }
    auto picture = [&](const Tile& tile) -> QSGTexture* {
        const QString key = tile.symbol.isEmpty() ? QStringLiteral("+%1").arg(tile.more) : tile.symbol;
        if (auto it = root->pictures.find(key); it != root->pictures.end())
            return it->second;
        QImage image;
        if (!tile.symbol.isEmpty()) {
            // Rounded up so the picture is not short of pixels: 10.5 gives 11 at scale 1 and 21 at
            // scale 2.
            const int side = static_cast<int>(std::ceil(symbolSide * scale));
            image = SymbolProvider::draw(tile.symbol, tile.symbol == QLatin1String("link") ? m_linkColor : m_fileColor,
                                         QSize(side, side));
        } else {
            const int side = static_cast<int>(std::ceil(tileSide * scale));
            image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // With the ratio set the painter works in item units, so the same rectangle and font
            // size fit at every scale.
            image.setDevicePixelRatio(scale);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(m_countFont);
            painter.setPen(m_countColor);
            painter.drawText(QRectF(0, 0, tileSide, tileSide), Qt::AlignCenter, QStringLiteral("+%1").arg(tile.more));
        }
        QSGTexture* texture = shown ? shown->createTextureFromImage(image) : nullptr;
        root->pictures[key] = texture;
        return texture;
    };

    std::vector<Tile> all;
    if (m_badges)
        for (const BadgeList::Badge& b : m_badges->badges())
            for (Tile& t : tiles(b))
                all.push_back(std::move(t));
    // Fewer tiles than last time: the surplus nodes go from the end, which keeps node i matched to
    // tile i.
    while (root->tiles.size() > all.size()) {
        QSGImageNode* node = root->tiles.back();
        root->tiles.pop_back();
        root->removeChildNode(node);
        delete node;
    }
    auto place = [&](QSGImageNode* node, const Tile& tile, QSGTexture* texture) {
        QRectF rect = tile.rect;
        if (!tile.symbol.isEmpty()) {
            const double inset = (tileSide - symbolSide) / 2;
            rect.adjust(inset, inset, -inset, -inset);
        }
        // Setting only what differs leaves the node of an unchanged tile alone.
        if (node->texture() != texture)
            node->setTexture(texture);
        if (node->rect() != rect)
            node->setRect(rect);
        // The source rectangle is in the texture's pixels, while the node's own rectangle is in
        // item units.
        const QRectF source(QPointF(0, 0), texture->textureSize());
        if (node->sourceRect() != source)
            node->setSourceRect(source);
    };
    for (size_t i = 0; i < all.size(); ++i) {
        QSGTexture* texture = picture(all[i]);
        // place reads the texture's size, so it cannot be called without one.
        if (!texture)
            return root;
        if (i < root->tiles.size()) {
            place(root->tiles[i], all[i], texture);
            continue;
        }
        // A node joins the tree only once it has its picture: the renderer reads it as soon as it is there.
        QSGImageNode* node = shown->createImageNode();
        // Several nodes show the same texture; one that owned it would delete it under the others.
        node->setOwnsTexture(false);
        node->setFiltering(QSGTexture::Linear);
        place(node, all[i], texture);
        root->appendChildNode(node);
        root->tiles.push_back(node);
    }
    return root;
}
