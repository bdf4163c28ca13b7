#pragma once
// The video surface: the picture of one player, fitted inside the item with its proportions kept (the room
// left over stays clear, so the black behind it shows as bars). A new picture replaces the old one at once,
// without animation, also when the item changes size.
//
// Thread rule: main thread; the scene graph's render thread only reads the node built in updatePaintNode.
#include "platform/PlayerBackend.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class PlayerLayer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlayerBackend* player READ player WRITE setPlayer NOTIFY playerChanged)
    // The rectangle the picture takes, in the item's coordinates (empty before the first picture).
    Q_PROPERTY(QRectF pictureRect READ pictureRect NOTIFY pictureRectChanged)

public:
    explicit PlayerLayer(QQuickItem* parent = nullptr);

    [[nodiscard]] PlayerBackend* player() const { return m_player; }
    // An unchanged player is never set again.
    void setPlayer(PlayerBackend* player);
    [[nodiscard]] QRectF pictureRect() const;
    // The rectangle a picture of `picture` size takes inside `box`, proportions kept, centred.
    [[nodiscard]] static QRectF fitted(const QSizeF& picture, const QRectF& box);

signals:
    void playerChanged();
    void pictureRectChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void pictureChanged();
    QPointer<PlayerBackend> m_player;
    QMetaObject::Connection m_frames;
    QImage m_picture;
    bool m_pictureDirty = false;
};
