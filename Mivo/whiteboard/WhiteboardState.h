#pragma once
#include "base/TimeSource.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <variant>

// The one model behind a whiteboard: the finished strokes and pictures, the stroke being drawn, the tool, colour
// and thickness, the undo history (60 steps), the laser trail, the snap animation, and the content of the surface
// that is not shown (the windowed board and the overlay each keep their own drawing).
//
// A pointer gesture is three calls, `begin`, any number of `extend`, `end`; what they do depends on the tool:
//   pen, marker  a live stroke; holding still 0.45 s snaps it to a recognised shape, which then morphs in 0.22 s
//   eraser       removes whole strokes within reach (width / 2 + 12 points); one undo step per gesture
//   laser        a trail of timed points that fades out in 0.9 s; never a drawing
//   select       selects a picture, moves it, or resizes it by a corner handle (21-point hit squares)
//
// Basic usage:
//
//     WhiteboardState board;
//     board.begin({10, 10}); board.extend({80, 12}); board.end();   // one pen stroke, one undo step
//     board.select(WhiteboardState::Tool::eraser);
//     board.undo();
//     QByteArray png = board.png({600, 400});                     // 1200 × 800 pixels over white
//
// Every position is in canvas points: origin at the top left of the drawing area, y growing downward.
// Times come from the shared time source (hold timer, laser stamps, morph start).
//
// Thread rule: main thread only. The hold timer runs on the shared time source and holds the board weakly.
class WhiteboardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Tool tool READ tool WRITE select NOTIFY toolChanged)
    Q_PROPERTY(QColor color READ color WRITE selectColor NOTIFY colorChanged)
    Q_PROPERTY(double width READ width WRITE selectWidth NOTIFY widthChanged)
    Q_PROPERTY(bool isOnScreen READ isOnScreen WRITE setOnScreen NOTIFY onScreenChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY contentChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY historyChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY historyChanged)
    Q_PROPERTY(bool isAnimating READ isAnimating NOTIFY animatingChanged)
    Q_PROPERTY(QSizeF canvasSize READ canvasSize WRITE setCanvasSize NOTIFY canvasSizeChanged)
    Q_PROPERTY(bool hasSelectedImage READ hasSelectedImage NOTIFY selectionChanged)
    // The palette and the thickness presets for the toolbar, in display order (tools by number: pen 0 … select 4).
    Q_PROPERTY(QList<QColor> paletteColors READ paletteColors CONSTANT)
    Q_PROPERTY(QStringList paletteNames READ paletteNames CONSTANT)
    Q_PROPERTY(QList<double> widthValues READ widthValues CONSTANT)
    Q_PROPERTY(QStringList widthNames READ widthNames CONSTANT)

public:
    enum class Tool { pen, marker, eraser, laser, select };
    Q_ENUM(Tool)
    enum class Corner { topLeft, topRight, bottomLeft, bottomRight };

    struct Stroke {
        QUuid id;
        QList<QPointF> points;
        QColor color;
        // Drawn line width; a marker stroke is stored 3.2 times the chosen thickness.
        double width = 4;
        bool marker = false;
        // The points are a recognised shape: drawn as straight segments.
        bool snapped = false;
        bool operator==(const Stroke&) const = default;
    };
    struct BoardImage {
        QUuid id;
        QImage image;
        QRectF rect;
        // The picture itself is not compared.
        bool operator==(const BoardImage& o) const { return id == o.id && rect == o.rect; }
    };
    // The unit of undo and redo and of the parked surface. Lists are implicitly shared, and so are a stroke's
    // points, so 60 snapshots of a large board cost little more than the board.
    struct Snapshot {
        QList<Stroke> strokes;
        QList<BoardImage> images;
    };
    struct LaserPoint {
        QPointF point;
        QDateTime at;
    };
    struct Morph {
        QList<QPointF> from;
        QList<QPointF> to;
        QDateTime start;
    };
    struct MoveDrag {
        QUuid id;
        QPointF grab;
        QRectF origin;
    };
    struct ResizeDrag {
        QUuid id;
        Corner corner;
        QRectF origin;
    };
    using ImageDrag = std::variant<MoveDrag, ResizeDrag>;

    struct PaletteEntry {
        QColor color;
        QString name;
    };
    struct WidthEntry {
        double width;
        QString name;
    };
    // Ink, Blue, Red, Green, Amber (the light values of the theme's tokens: the board is always light).
    [[nodiscard]] static const QList<PaletteEntry>& palette();
    // Thin 2.5, Medium 4, Thick 8.
    [[nodiscard]] static const QList<WidthEntry>& widths();
    [[nodiscard]] static QList<QColor> paletteColors();
    [[nodiscard]] static QStringList paletteNames();
    [[nodiscard]] static QList<double> widthValues();
    [[nodiscard]] static QStringList widthNames();
    // The thickness "[" (thinner) or "]" (thicker) gives from `width`: the next preset, kept within the three; a
    // width that is no preset counts as the middle one.
    [[nodiscard]] static double steppedWidth(double width, int step);

    static constexpr int historyLimit = 60;
    static constexpr qint64 holdMs = 450;
    static constexpr qint64 morphMs = 220;
    static constexpr qint64 laserFadeMs = 900;
    static constexpr double markerFactor = 3.2;
    static constexpr double handleReach = 21;

    explicit WhiteboardState(QObject* parent = nullptr);
    ~WhiteboardState() override;

    // One pointer gesture.
    Q_INVOKABLE void begin(QPointF p);
    Q_INVOKABLE void extend(QPointF p);
    Q_INVOKABLE void end();

    void select(Tool tool);
    // Also switch an eraser, laser or select tool back to the pen.
    Q_INVOKABLE void selectColor(const QColor& color);
    Q_INVOKABLE void selectWidth(double width);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE void clear();
    // Exchanges the shown content with the parked one; empties the history (undo never crosses a switch).
    void switchSurface();
    // The surface not shown holds strokes or pictures (after drawing on the screen: what comes back next time).
    [[nodiscard]] bool parkedHasContent() const { return !m_parked.strokes.isEmpty() || !m_parked.images.isEmpty(); }

    // Puts a picture on the board (fitted into half the canvas, at least 40 points a side), centred on `at` or
    // on the canvas; it becomes selected and the tool becomes select.
    void addImage(const QImage& image, std::optional<QPointF> at = std::nullopt);
    Q_INVOKABLE void removeSelectedImage();

    // Once per animation frame: ends a finished morph and trims the laser trail.
    void tick(const QDateTime& now);
    // The committed board as PNG, `size` points at two pixels a point over opaque white; empty when encoding fails.
    [[nodiscard]] QByteArray png(const QSizeF& size) const;

    // Fields.
    [[nodiscard]] const QList<Stroke>& strokes() const { return m_strokes; }
    void setStrokes(const QList<Stroke>& strokes);
    [[nodiscard]] const QList<BoardImage>& images() const { return m_images; }
    void setImages(const QList<BoardImage>& images);
    [[nodiscard]] const std::optional<QUuid>& selectedImage() const { return m_selectedImage; }
    void setSelectedImage(const std::optional<QUuid>& id);
    [[nodiscard]] bool hasSelectedImage() const { return m_selectedImage.has_value(); }
    [[nodiscard]] QSizeF canvasSize() const { return m_canvasSize; }
    void setCanvasSize(const QSizeF& size);
    [[nodiscard]] const std::optional<Stroke>& live() const { return m_live; }
    [[nodiscard]] Tool tool() const { return m_tool; }
    [[nodiscard]] QColor color() const { return m_color; }
    [[nodiscard]] double width() const { return m_width; }
    [[nodiscard]] bool isOnScreen() const { return m_isOnScreen; }
    void setOnScreen(bool on);
    [[nodiscard]] const QList<LaserPoint>& laser() const { return m_laser; }
    [[nodiscard]] const std::optional<Morph>& morph() const { return m_morph; }
    [[nodiscard]] const QList<Snapshot>& history() const { return m_history; }
    [[nodiscard]] const QList<Snapshot>& redoStack() const { return m_redoStack; }
    [[nodiscard]] bool canUndo() const { return !m_history.isEmpty(); }
    [[nodiscard]] bool canRedo() const { return !m_redoStack.isEmpty(); }
    [[nodiscard]] bool isEmpty() const { return m_strokes.isEmpty() && m_images.isEmpty() && !m_live; }
    [[nodiscard]] bool isAnimating() const { return m_morph.has_value() || !m_laser.isEmpty(); }
    [[nodiscard]] Snapshot snapshot() const { return {m_strokes, m_images}; }
    // A rising number for every change of what a frame shows below the live stroke (pictures, selection,
    // strokes): a renderer may keep that layer until it changes.
    [[nodiscard]] quint64 committedRevision() const { return m_committedRevision; }
    // The selected picture's frame, when a picture is selected and on the board.
    [[nodiscard]] std::optional<QRectF> selectedRect() const;
    // The frame of the picture `id` among `images`, when it is there.
    [[nodiscard]] static std::optional<QRectF> rectOf(const QList<BoardImage>& images, const std::optional<QUuid>& id);

    // The four corner hit squares (21 points, centred on the corners) of a rectangle, in Corner order.
    [[nodiscard]] static QList<QRectF> handleAreas(const QRectF& rect);
    // Where `aligned` starts a closed shape and which way it runs: the shape's points ordered like the stroke's.
    [[nodiscard]] static QList<QPointF> aligned(const QList<QPointF>& shape, const QList<QPointF>& stroke);

signals:
    void strokesChanged();
    void imagesChanged();
    void selectionChanged();
    void liveChanged();
    void toolChanged();
    void colorChanged();
    void widthChanged();
    void onScreenChanged();
    void canvasSizeChanged();
    void laserChanged();
    void morphChanged();
    void historyChanged();
    void contentChanged();
    void animatingChanged();
    // Anything a frame draws changed.
    void frameChanged();

private:
    void remember();
    void restore(const Snapshot& s);
    void pushHistory(Snapshot s);
    void setLive(const std::optional<Stroke>& live);
    void setMorph(const std::optional<Morph>& morph);
    void setLaser(const QList<LaserPoint>& laser);
    void armHold();
    void cancelHold();
    void snapLiveStroke();
    void erase(QPointF p);
    void selectBegin(QPointF p);
    void selectMove(QPointF p);
    void trimLaser();
    void switchToPenFromTools();
    void committedChanged();
    // Notifies the derived flags after a change.
    void afterChange(bool wasEmpty, bool wasAnimating);

    QList<Stroke> m_strokes;
    QList<BoardImage> m_images;
    std::optional<QUuid> m_selectedImage;
    QSizeF m_canvasSize{0, 0};
    std::optional<Stroke> m_live;
    Tool m_tool = Tool::pen;
    QColor m_color;
    double m_width = 4;
    bool m_isOnScreen = false;
    QList<LaserPoint> m_laser;
    std::optional<Morph> m_morph;
    QList<Snapshot> m_history;
    QList<Snapshot> m_redoStack;
    Snapshot m_parked;
    TimeSource::Token m_holdTask = 0;
    std::optional<QPointF> m_holdAnchor;
    std::optional<QList<Stroke>> m_eraseBase;
    std::optional<ImageDrag> m_imageDrag;
    bool m_imageDragRemembered = false;
    quint64 m_committedRevision = 0;
};
