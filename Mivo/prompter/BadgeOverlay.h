#pragma once
#include "prompter/ScriptEditor.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Every attachment badge of one editor drawn by one item laid over its text: for each badge up to three 12-point
// tiles 13 points apart (a link, or a paperclip for a file), then "+N" for the rest, at the places the editor's
// badge list gives (in the item's own coordinates). A long script has hundreds of badges; one item keeps opening
// the page and typing into it free of an item per badge.
//
// The pointer: `hovered` is the badge under it (2 points around the strip count), the pointing hand shows over a
// badge, and a click on a badge reports the tile's column (3 is the "+N" place, as is any column past the last
// tile). Presses elsewhere go on to the text beneath.
//
// Thread rule: main thread only; the scene graph nodes are made on the render thread from what the main thread
// set (the usual `updatePaintNode` rule).
class BadgeOverlay : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(BadgeList* badges READ badges WRITE setBadges NOTIFY badgesChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY lookChanged)
    Q_PROPERTY(QColor fileColor READ fileColor WRITE setFileColor NOTIFY lookChanged)
    Q_PROPERTY(QColor countColor READ countColor WRITE setCountColor NOTIFY lookChanged)
    Q_PROPERTY(QFont countFont READ countFont WRITE setCountFont NOTIFY lookChanged)
    // The row of the badge under the pointer; -1 for none.
    Q_PROPERTY(int hovered READ hovered NOTIFY hoveredChanged)

public:
    explicit BadgeOverlay(QQuickItem* parent = nullptr);

    [[nodiscard]] BadgeList* badges() const { return m_badges; }
    void setBadges(BadgeList* badges);
    [[nodiscard]] QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor& color);
    [[nodiscard]] QColor fileColor() const { return m_fileColor; }
    void setFileColor(const QColor& color);
    [[nodiscard]] QColor countColor() const { return m_countColor; }
    void setCountColor(const QColor& color);
    [[nodiscard]] QFont countFont() const { return m_countFont; }
    void setCountFont(const QFont& font);
    [[nodiscard]] int hovered() const { return m_hovered; }

    // A badge's strip (its width and 12 points high), in the item's coordinates; empty for no such row.
    Q_INVOKABLE [[nodiscard]] QRectF badgeRect(int row) const;
    Q_INVOKABLE [[nodiscard]] QStringList attachmentsOf(int row) const;
    // The row whose strip, grown by 2 points on every side, holds the point; -1 for none.
    Q_INVOKABLE [[nodiscard]] int badgeAt(const QPointF& point) const;

    // The tiles of a badge with `count` attachments: one per attachment up to three, then the "+N" place.
    struct Tile {
        QRectF rect;
        // "link", "paperclip" or "" for the "+N" place.
        QString symbol;
        int more = 0;
    };
    [[nodiscard]] static std::vector<Tile> tiles(const BadgeList::Badge& badge);

signals:
    void badgesChanged();
    void lookChanged();
    void hoveredChanged();
    // A press and release on the same badge: the tile's column (0, 1, 2; 3 and beyond for the "+N" place).
    void clicked(int row, int column);

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    void setHovered(int row);
    void restyle();

    QPointer<BadgeList> m_badges;
    QMetaObject::Connection m_watch[4];
    QColor m_linkColor{0x3B82F6};
    QColor m_fileColor{0xF59E0B};
    QColor m_countColor{Qt::gray};
    QFont m_countFont;
    int m_hovered = -1;
    int m_pressed = -1;
    // Raised when the colours or the font changed: the render thread draws its pictures again.
    int m_look = 0;
};
