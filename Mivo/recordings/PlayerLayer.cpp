/*
 * Holds the latest frame of a player and draws it as one textured node in the Qt Quick scene
 * graph. A frame signal or a new player leads to pictureChanged, which stores the image and asks
 * for a repaint; updatePaintNode then uploads it. The dirty flag links the two, so a repaint for a
 * resize alone reuses the texture.
 */
#include "recordings/PlayerLayer.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

PlayerLayer::PlayerLayer(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void PlayerLayer::setPlayer(PlayerBackend* player)
{
    if (m_player == player)
        return;
    disconnect(m_frames);
    m_player = player;
    if (player)
        m_frames = connect(player, &PlayerBackend::frameChanged, this, &PlayerLayer::pictureChanged);
    emit playerChanged();
    pictureChanged();
}

void PlayerLayer::pictureChanged()
{
    // Measured while the old picture is still in place, so frames of one size follow each other
    // without a pictureRectChanged.
    const QRectF before = pictureRect();
    m_picture = m_player ? m_player->frame() : QImage();
    m_pictureDirty = true;
    update();
    if (pictureRect() != before)
        emit pictureRectChanged();
}

QRectF PlayerLayer::fitted(const QSizeF& picture, const QRectF& box)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};
    // A 1920×1080 picture in an 800×600 box becomes 800×450, placed 75 below the top.
    const QSizeF size = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.x() + (box.width() - size.width()) / 2, box.y() + (box.height() - size.height()) / 2,
                  size.width(), size.height());
}

QRectF PlayerLayer::pictureRect() const
{
    return fitted(QSizeF(m_picture.size()), boundingRect());
}

void PlayerLayer::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
        emit pictureRectChanged();
    }
}

QSGNode* PlayerLayer::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    const QRectF rect = pictureRect();
    if (m_picture.isNull() || rect.isEmpty() || !window()) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
        node = window()->createImageNode();
        // The node frees its texture when another replaces it, so frames do not pile up in memory.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A new node has no texture yet, even when an earlier node already showed this picture.
        m_pictureDirty = true;
    }
    if (m_pictureDirty) {
        node->setTexture(window()->createTextureFromImage(m_picture));
        m_pictureDirty = false;
    }
    node->setRect(rect);
    node->setSourceRect(QRectF(QPointF(0, 0), QSizeF(m_picture.size())));
    return node;
}
