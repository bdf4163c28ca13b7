#pragma once
#include "whiteboard/StrokeCanvas.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// One finished stroke as the coverage it leaves in device pixels: rows of spans of coverage bytes inside `bounds`,
// with the long empty runs between them left out. Built once per stroke (by rasterising it alone, opaque, over
// nothing, so a byte is exactly the coverage the painter gives that pixel) and laid down again by `blend`: a pen
// stroke is its colour over what lies below, a marker its colour at 32 % multiplied with it, as the painter draws
// them; the two agree to a rounding step of the 8-bit channels.
//
// Thread rule: a value; `of` is pure and may run on any thread.
struct StrokeMask {
    struct Span {
        quint16 dy = 0; // row below bounds.top()
        quint16 dx = 0; // first pixel right of bounds.left()
        quint16 length = 0;
        quint32 offset = 0; // into coverage
    };
    QRect bounds;
    std::vector<Span> spans; // by row, then left to right
    std::vector<uchar> coverage;

    // The device pixels a stroke may touch at `scale` pixels a point: its samples' box widened by the round caps
    // and the painter's antialiasing.
    [[nodiscard]] static QRect reach(const WhiteboardState::Stroke& stroke, qreal scale);
    // The mask of `stroke` inside `limit` (the layer's pixels: a stroke running far off the board costs nothing
    // there).
    [[nodiscard]] static StrokeMask of(const WhiteboardState::Stroke& stroke, qreal scale, const QRect& limit);
    // The layer's square tiles the spans reach, one bit each, row by row over the tiles from `tileOrigin` (in
    // tiles) `tileColumns` across: a change of the stroke touches only these, and a tile it misses needs nothing of
    // it. A tile may be marked for a few zero bytes inside a span, never left out where the stroke shows.
    static constexpr int tile = 32; // device pixels a side
    QPoint tileOrigin;
    int tileColumns = 0, tileRows = 0;
    std::vector<quint64> tileBits;

    [[nodiscard]] bool touches(int column, int row) const;
    [[nodiscard]] qsizetype bytes() const
    {
        return qsizetype(spans.size() * sizeof(Span) + coverage.size() + tileBits.size() * sizeof(quint64));
    }
    // Lays `stroke` (the one the mask was built from) on `target`, premultiplied ARGB in device pixels, inside
    // `clip` only.
    void blend(QImage& target, const QRect& clip, const WhiteboardState::Stroke& stroke) const;
    // Lowers `through` inside `clip` by what `stroke` hides of whatever lies under it: per pixel of a layer
    // `width` pixels wide, three 16-bit fractions (blue, green, red, then one unused) of the colour below, in
    // alpha-minus-colour terms, that still shows (see BoardLayer's laid-aside strokes).
    void dim(quint16* through, int width, const QRect& clip, const WhiteboardState::Stroke& stroke) const;
    // `blend` into a picture of 16-bit channels (blue, green, red, alpha, premultiplied, in 1/65535) `width`
    // pixels wide, so that a stack of strokes rounds once when it is laid over what lies below, not once a stroke.
    void blendWide(quint16* over, int width, const QRect& clip, const WhiteboardState::Stroke& stroke) const;
};

// The finished strokes of a board laid aside for a picture's drag, over the whole layer: `over`, the strokes over
// nothing (in 16 bits, as the painter's own rounding of each stroke is matched only to a step otherwise), and
// `through`, for each colour channel the share of what lies under them that still shows. A stroke over a pixel x (a
// pen over it, a marker multiplied with it) maps x's alpha by source-over and x's alpha minus colour u to k + t·u, so
// a whole stack of strokes does too, and laying it over any pictures is one step per pixel.
//
// Thread rule: a value; `of` is pure and may run on any thread (the view builds it on its mask worker).
struct StrokesAside {
    QList<WhiteboardState::Stroke> strokes; // what it was laid from
    qreal scale = 0;
    QSize pixels;
    std::unique_ptr<quint16[]> over;    // four a pixel (blue, green, red, alpha), row by row, in 1/65535
    std::unique_ptr<quint16[]> through; // four a pixel (blue, green, red, unused), the same

    // Lays `strokes` at `scale` over `pixels`, with `masks` by board position (a null one is built here). Looks at
    // `stop` (when given) between strokes, and gives up, with nothing laid, once it is set.
    [[nodiscard]] static StrokesAside of(const QList<WhiteboardState::Stroke>& strokes,
                                         const std::vector<std::shared_ptr<const StrokeMask>>& masks, qreal scale,
                                         QSize pixels, const std::atomic_bool* stop = nullptr);
    // Lays `strokes` again inside `rects` only (where they changed since), over what is laid there.
    void repair(const QList<QRect>& rects, const QList<WhiteboardState::Stroke>& strokes,
                const std::vector<std::shared_ptr<const StrokeMask>>& masks);
    [[nodiscard]] qsizetype bytes() const { return 2 * qsizetype(pixels.width()) * pixels.height() * 4 * 2; }
};

// Which finished strokes cross a rectangle of the layer, without looking at the others: the layer's pixels cut
// in square cells, each listing by board position the strokes whose reach crosses it, in board order. `sync` keeps
// it in step with the board: strokes added on top or taken off the top, or one stroke taken out or put back
// anywhere (an erase and its undo), cost their own cells and a renumbering; any other change builds it again.
//
// Thread rule: a part of one BoardLayer, on its thread.
class StrokeGrid {
public:
    static constexpr int cell = 64; // device pixels a side
    // Empty, for layers of `pixels` at `scale`: the next `sync` builds it.
    void reset(QSize pixels, qreal scale);
    void sync(const QList<WhiteboardState::Stroke>& strokes);
    [[nodiscard]] qsizetype bytes() const;
    // The board positions of the strokes whose reach crosses `rect`, ascending, into `out`.
    void crossing(const QRect& rect, std::vector<qint32>& out);
    // The board positions, ascending, of the strokes whose reach crosses the cell at `column`, `row` (after `sync`),
    // and the reach of one of them.
    [[nodiscard]] const std::vector<qint32>& inCell(int column, int row) const
    {
        return m_cells[size_t(row) * size_t(m_columns) + size_t(column)];
    }
    [[nodiscard]] const QRect& reachOf(qint32 position) const { return m_reach[size_t(position)]; }
    [[nodiscard]] int columns() const { return m_columns; }
    [[nodiscard]] int rows() const { return m_rows; }

private:
    void build();
    void enter(qint32 position);
    template<typename F> void eachCell(const QRect& rect, F&& f);

    QSize m_pixels;
    qreal m_scale = 0;
    int m_columns = 0, m_rows = 0;
    bool m_built = false;
    QList<WhiteboardState::Stroke> m_strokes; // what the cells describe
    std::vector<QRect> m_reach;               // by board position, cut to the layer
    std::vector<std::vector<qint32>> m_cells; // row by row
    std::vector<quint32> m_seen;              // by board position: the last query that took it
    quint32 m_query = 0;
};

// The finished part of a board (pictures, the selected one's frame, finished strokes) kept as one picture in
// device pixels, and brought up to date by what changed rather than drawn again: strokes added on top are drawn
// onto it, keeping the pixels they covered, so taking them off again (the usual undo) puts those pixels back;
// anything else (an undo, the eraser, a picture moved, the selection) clears only the rectangles the
// change touches and lays back, inside them, the pictures and the masks of the strokes that cross them, in board
// order. A few strokes changed touch only the tiles their masks show in, and a tile laid from its top stroke down
// stops at the stroke under which opaque ink covers every pixel. While only pictures change with a picture selected (a picture dragged), the strokes laid aside (built
// elsewhere and handed in by `adoptAside`) let each move lay the pictures and compose the strokes over them without
// laying any stroke; until they arrive, a move is patched as any other change.
// A new size or scale draws it whole, as the export does.
//
// Thread rule: one thread at a time (the board view paints it on the scene graph's thread while the main thread
// waits); `adopt` and `adoptAside` on that same discipline.
class BoardLayer {
public:
    enum class Change { none, redrawn, appended, patched, restored };

    // Brings the layer to what `canvas` commits at `pixels`, `scale` device pixels a point; gives the device
    // rectangle that changed (empty when nothing did).
    QRect update(const StrokeCanvas& canvas, QSize pixels, qreal scale);
    [[nodiscard]] const QImage& image() const { return m_image; }
    [[nodiscard]] Change lastChange() const { return m_lastChange; }
    // Strokes crossed by the last patch (what it cost).
    [[nodiscard]] qsizetype lastPatchedStrokes() const { return m_lastPatched; }

    // The strokes on the layer without a mask yet, for building elsewhere; `adopt` takes masks back (for this
    // scale and the same strokes only; others are dropped).
    [[nodiscard]] QList<WhiteboardState::Stroke> unmasked() const;
    [[nodiscard]] qreal scale() const { return m_scale; }
    void adopt(const QList<WhiteboardState::Stroke>& strokes, std::vector<StrokeMask> masks, qreal scale, QSize pixels);
    [[nodiscard]] qsizetype maskBytes() const;
    [[nodiscard]] qsizetype maskCount() const { return m_masks.size(); }
    // What the stroke grid holds, and the strokes laid aside for a picture's drag (none after a stroke change).
    [[nodiscard]] qsizetype gridBytes() const { return m_grid.bytes(); }
    [[nodiscard]] qsizetype asideBytes() const;
    // What laying the strokes aside needs, while the board holds a picture and no build is out: all of them when
    // none are laid aside, or the strokes laid aside themselves (`stale`) with the rectangles where the strokes
    // changed since (`repair`), which the layer gives up until the build comes back. `adoptAside` takes the result
    // back, or nothing (a build stopped): strokes changed in the meantime only leave it out of date where they
    // changed; a new size or scale, many strokes at once or no picture left drop it.
    struct AsideBuild {
        QList<WhiteboardState::Stroke> strokes;
        std::vector<std::shared_ptr<const StrokeMask>> masks;
        qreal scale = 0;
        QSize pixels;
        std::optional<StrokesAside> stale;
        QList<QRect> repair;
        // The strokes laid aside, whole or repaired; looks at `stop` as StrokesAside::of does.
        [[nodiscard]] StrokesAside lay(const std::atomic_bool* stop = nullptr) &&;
    };
    [[nodiscard]] std::optional<AsideBuild> takeAsideBuild();
    void adoptAside(std::optional<StrokesAside> aside);
    // Whether the build out cannot be taken back any more (the worker may stop it).
    [[nodiscard]] bool asideBuildLost() const { return m_asideOut && m_asideLost; }
    // Whether the strokes laid aside are up to date everywhere (a picture's move then lays no stroke).
    [[nodiscard]] bool asideCurrent() const { return m_aside && m_asideStale.isEmpty(); }

private:
    struct Kept {
        WhiteboardState::Stroke stroke;
        std::shared_ptr<const StrokeMask> mask; // shared with a worker laying the strokes aside
    };
    void redraw(const StrokeCanvas& canvas, QSize pixels, qreal scale);
    void patch(const StrokeCanvas& canvas, QList<QRect> dirty);
    // Lays one tile (`area`, inside one tile) from `crossing`, the strokes whose masks reach it, ascending.
    void patchTile(const StrokeCanvas& canvas, const QRect& area, const std::vector<qint32>& crossing);
    const StrokeMask& maskAt(const StrokeCanvas& canvas, qint32 position);
    void tilesOf(const WhiteboardState::Stroke& stroke, QList<QRect>& dirty);
    void patchPictures(const StrokeCanvas& canvas, const QList<QRect>& dirty);
    void layPictures(const StrokeCanvas& canvas, const QRect& rect);
    void compose(const QRect& rect);
    const StrokeMask& maskFor(const WhiteboardState::Stroke& stroke);
    void remember(const StrokeCanvas& canvas);
    void prune();
    void forgetUnders();

    QImage m_image;
    qreal m_scale = 0;
    QList<WhiteboardState::Stroke> m_strokes;
    QList<WhiteboardState::BoardImage> m_images;
    QList<qint64> m_imageKeys; // the pictures' own pixels, which BoardImage's == leaves out
    std::optional<QUuid> m_selected;
    QHash<QUuid, Kept> m_masks;
    StrokeGrid m_grid;
    // The strokes laid aside, out of date inside `m_asideStale` (where strokes changed since); while a build is out
    // (`m_asideOut`) the rectangles gather for the result, unless `m_asideLost` says it cannot be taken back.
    std::optional<StrokesAside> m_aside;
    QList<QRect> m_asideStale;
    bool m_asideOut = false;
    bool m_asideLost = false;
    void asideChanged(const QList<QRect>& rects);
    void dropAside();
    std::vector<qint32> m_crossing;                                      // scratch for patch
    std::array<std::vector<qint32>, StrokeGrid::cell / StrokeMask::tile> m_tileCrossing; // the same, a tile each
    // Scratch for patch, by board position: the strokes' masks as first asked for, and whether it laid the stroke.
    std::vector<const StrokeMask*> m_maskAt;
    std::vector<bool> m_laid;
    // The pixels under the strokes added last, newest at the back: `below` strokes lay under each. Valid only
    // while nothing but strokes added and taken off the top changed the layer.
    struct Under {
        qsizetype below = 0;
        QRect rect;
        QImage pixels;
    };
    std::vector<Under> m_unders;
    qsizetype m_underBytes = 0;
    Change m_lastChange = Change::none;
    qsizetype m_lastPatched = 0;
};
