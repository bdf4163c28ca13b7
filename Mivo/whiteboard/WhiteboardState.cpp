/*
 * Holds the board's content (strokes, pictures, selection), the stroke being drawn, the laser
 * trail and the undo history. A gesture runs `begin`, `extend`, `end`, and the current tool
 * decides what each call does. Changes pass through setters that emit the signals; changes to
 * strokes, pictures or selection also raise the committed revision, while the live stroke, the
 * morph and the laser only ask for a new frame. Edits put the earlier content on the history
 * first. Holding the pen still snaps the stroke to a recognised shape by a timed task, and `tick`
 * has to be called regularly to end the morph and fade the laser.
 */
#include "whiteboard/WhiteboardState.h"

#include "base/LogCategories.h"
#include "whiteboard/ShapeRecognizer.h"
#include "whiteboard/StrokeCanvas.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {
double distance(QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

// Halves away from zero, as the pictures' frames are rounded.
double rounded(double v) { return std::round(v); }

// The signed area sum of a closed polygon; exactly 0 counts as negative.
bool positiveArea(const QList<QPointF>& p)
{
    double sum = 0;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QPointF a = p[i];
        const QPointF b = p[(i + 1) % p.size()];
        // The unit square (0,0), (1,0), (1,1), (0,1) sums to 2; the same corners in reverse give
        // -2. Only the sign matters, to compare directions.
        sum += a.x() * b.y() - a.y() * b.x();
    }
    return sum > 0;
}
} // namespace

const QList<WhiteboardState::PaletteEntry>& WhiteboardState::palette()
{
    static const QList<PaletteEntry> entries{
        {QColor(0x1C, 0x1C, 0x1E), QStringLiteral("Ink")},   {QColor(0x4B, 0x84, 0xF3), QStringLiteral("Blue")},
        {QColor(0xD6, 0x50, 0x4A), QStringLiteral("Red")},   {QColor(0x2E, 0x9E, 0x66), QStringLiteral("Green")},
        {QColor(0xD2, 0x8C, 0x1E), QStringLiteral("Amber")},
    };
    return entries;
}

const QList<WhiteboardState::WidthEntry>& WhiteboardState::widths()
{
    // Kept from thin to thick, because `steppedWidth` moves by position in this list.
    static const QList<WidthEntry> entries{
        {2.5, QStringLiteral("Thin")}, {4, QStringLiteral("Medium")}, {8, QStringLiteral("Thick")}};
    return entries;
}

QList<QColor> WhiteboardState::paletteColors()
{
    QList<QColor> out;
    for (const auto& e : palette())
        out.push_back(e.color);
    return out;
}

QStringList WhiteboardState::paletteNames()
{
    QStringList out;
    for (const auto& e : palette())
        out.push_back(e.name);
    return out;
}

QList<double> WhiteboardState::widthValues()
{
    QList<double> out;
    for (const auto& e : widths())
        out.push_back(e.width);
    return out;
}

QStringList WhiteboardState::widthNames()
{
    QStringList out;
    for (const auto& e : widths())
        out.push_back(e.name);
    return out;
}

double WhiteboardState::steppedWidth(double width, int step)
{
    const QList<double> values = widthValues();
    // An exact comparison, so a width that is not in the list counts as Medium: 5 with a step of 1
    // gives 8. Steps past either end stay on the last entry.
    qsizetype i = values.indexOf(width);
    if (i < 0)
        i = 1;
    return values[std::clamp<qsizetype>(i + step, 0, values.size() - 1)];
}

WhiteboardState::WhiteboardState(QObject* parent) : QObject(parent), m_color(palette().front().color) {}

WhiteboardState::~WhiteboardState() { cancelHold(); }

// --- Fields ----------------------------------------------------------------------------------------------------

void WhiteboardState::afterChange(bool wasEmpty, bool wasAnimating)
{
    // Callers pass the state from before their change, so each signal is sent only when the answer
    // really flipped.
    if (wasEmpty != isEmpty())
        emit contentChanged();
    if (wasAnimating != isAnimating())
        emit animatingChanged();
}

void WhiteboardState::committedChanged()
{
    // Lets a reader tell a change of the committed content from a frame where only the live
    // stroke, the morph or the laser moved.
    ++m_committedRevision;
    emit frameChanged();
}

void WhiteboardState::setStrokes(const QList<Stroke>& strokes)
{
    if (strokes == m_strokes)
        return;
    const bool wasEmpty = isEmpty();
    m_strokes = strokes;
    emit strokesChanged();
    committedChanged();
    afterChange(wasEmpty, isAnimating());
}

void WhiteboardState::setImages(const QList<BoardImage>& images)
{
    if (images == m_images)
        return;
    const bool wasEmpty = isEmpty();
    m_images = images;
    emit imagesChanged();
    committedChanged();
    afterChange(wasEmpty, isAnimating());
}

void WhiteboardState::setSelectedImage(const std::optional<QUuid>& id)
{
    if (id == m_selectedImage)
        return;
    m_selectedImage = id;
    emit selectionChanged();
    // The selection counts as committed content too, so the revision rises although no stroke or
    // picture changed.
    committedChanged();
}

void WhiteboardState::setCanvasSize(const QSizeF& size)
{
    if (size == m_canvasSize)
        return;
    m_canvasSize = size;
    emit canvasSizeChanged();
}

void WhiteboardState::setLive(const std::optional<Stroke>& live)
{
    if (live == m_live)
        return;
    const bool wasEmpty = isEmpty();
    m_live = live;
    emit liveChanged();
    // Leaves the revision alone: a growing stroke does not touch what is already committed.
    emit frameChanged();
    afterChange(wasEmpty, isAnimating());
}

void WhiteboardState::setMorph(const std::optional<Morph>& morph)
{
    // Nothing is compared here, so each call emits, even one that sets none over none.
    const bool wasAnimating = isAnimating();
    m_morph = morph;
    emit morphChanged();
    emit frameChanged();
    afterChange(isEmpty(), wasAnimating);
}

void WhiteboardState::setLaser(const QList<LaserPoint>& laser)
{
    const bool wasAnimating = isAnimating();
    m_laser = laser;
    emit laserChanged();
    emit frameChanged();
    afterChange(isEmpty(), wasAnimating);
}

void WhiteboardState::setOnScreen(bool on)
{
    if (on == m_isOnScreen)
        return;
    m_isOnScreen = on;
    emit onScreenChanged();
}

std::optional<QRectF> WhiteboardState::selectedRect() const { return rectOf(m_images, m_selectedImage); }

std::optional<QRectF> WhiteboardState::rectOf(const QList<BoardImage>& images, const std::optional<QUuid>& id)
{
    if (!id)
        return std::nullopt;
    for (const BoardImage& image : images)
        if (image.id == *id)
            return image.rect;
    return std::nullopt;
}

// --- Tools, colour, thickness -------------------------------------------------------------------------------

void WhiteboardState::select(Tool tool)
{
    if (tool == m_tool)
        return;
    m_tool = tool;
    emit toolChanged();
}

void WhiteboardState::switchToPenFromTools()
{
    // A colour or thickness is of use only to a drawing tool. The marker draws as well, so it is
    // kept.
    if (m_tool == Tool::eraser || m_tool == Tool::laser || m_tool == Tool::select)
        select(Tool::pen);
}

void WhiteboardState::selectColor(const QColor& color)
{
    if (color != m_color) {
        m_color = color;
        emit colorChanged();
    }
    // Runs even when the colour is the current one, so picking it again still leaves the eraser.
    switchToPenFromTools();
}

void WhiteboardState::selectWidth(double width)
{
    if (width != m_width) {
        m_width = width;
        emit widthChanged();
    }
    switchToPenFromTools();
}

// --- Gestures ---------------------------------------------------------------------------------------------------

void WhiteboardState::begin(QPointF p)
{
    if (m_tool != Tool::select)
        setSelectedImage(std::nullopt);
    switch (m_tool) {
    case Tool::pen:
    case Tool::marker: {
        const bool marker = m_tool == Tool::marker;
        // The stroke stays out of `m_strokes` until `end`, so the history knows nothing of it yet.
        setLive(Stroke{QUuid::createUuid(), {p}, m_color, marker ? m_width * markerFactor : m_width, marker, false});
        m_holdAnchor = p;
        armHold();
        break;
    }
    case Tool::eraser:
        // The strokes before the sweep: `end` turns everything erased in one gesture into a single
        // undo step.
        m_eraseBase = m_strokes;
        erase(p);
        break;
    case Tool::laser: {
        QList<LaserPoint> trail = m_laser;
        trail.push_back({p, TimeSource::shared().now()});
        setLaser(trail);
        break;
    }
    case Tool::select: selectBegin(p); break;
    }
}

void WhiteboardState::extend(QPointF p)
{
    switch (m_tool) {
    case Tool::pen:
    case Tool::marker: {
        // Once snapped, the shape is final; further movement must not add points to it.
        if (!m_live || m_live->snapped)
            return;
        // Points closer than 1.5 to the last one are dropped, which keeps jitter out of the
        // stroke.
        if (!m_live->points.isEmpty() && distance(m_live->points.back(), p) < 1.5)
            return;
        Stroke stroke = *m_live;
        stroke.points.push_back(p);
        setLive(stroke);
        // The hold is measured from an anchor, not from the last point, so a trembling hand still
        // counts as still. Points 2 and 3 away leave the timer running; one 5 away moves the
        // anchor and starts the wait again.
        if (!m_holdAnchor || distance(*m_holdAnchor, p) >= 4) {
            m_holdAnchor = p;
            armHold();
        }
        break;
    }
    case Tool::eraser: erase(p); break;
    case Tool::laser: {
        QList<LaserPoint> trail = m_laser;
        trail.push_back({p, TimeSource::shared().now()});
        setLaser(trail);
        trimLaser();
        break;
    }
    case Tool::select: selectMove(p); break;
    }
}

void WhiteboardState::end()
{
    // Must come first, or the stroke could still be snapped after the pen is lifted.
    cancelHold();
    m_holdAnchor.reset();
    if (m_tool == Tool::select) {
        m_imageDrag.reset();
        return;
    }
    if (m_eraseBase) {
        const QList<Stroke> base = *m_eraseBase;
        m_eraseBase.reset();
        // Erasing only removes strokes, so an equal count means the sweep hit nothing and needs no
        // undo step.
        if (base.size() != m_strokes.size()) {
            // The content from before the sweep is pushed by hand, because `remember` would store
            // the strokes as they are now, already erased. `pushHistory` does not touch the redo
            // stack, hence the clearing after it.
            pushHistory({base, m_images});
            if (!m_redoStack.isEmpty()) {
                m_redoStack.clear();
                emit historyChanged();
            }
        }
    }
    if (m_live) {
        // Taken before the stroke joins `m_strokes`, so that undo removes it.
        remember();
        const Stroke committed = *m_live;
        QList<Stroke> strokes = m_strokes;
        strokes.push_back(committed);
        // The stroke moves from live to committed in one step: the board never looks empty in between.
        const bool wasEmpty = isEmpty();
        m_strokes = strokes;
        m_live.reset();
        emit strokesChanged();
        emit liveChanged();
        committedChanged();
        // Lifting the pen ends a running morph at once; the committed stroke already has its final
        // points.
        if (m_morph)
            setMorph(std::nullopt);
        afterChange(wasEmpty, isAnimating());
    }
}

// --- History ----------------------------------------------------------------------------------------------------

void WhiteboardState::pushHistory(Snapshot s)
{
    m_history.push_back(std::move(s));
    // The oldest steps go first once the limit is passed.
    while (m_history.size() > historyLimit)
        m_history.removeFirst();
    emit historyChanged();
}

void WhiteboardState::remember()
{
    m_history.push_back(snapshot());
    while (m_history.size() > historyLimit)
        m_history.removeFirst();
    // A new edit starts from a different content, so the undone steps no longer follow from it.
    m_redoStack.clear();
    emit historyChanged();
}

void WhiteboardState::restore(const Snapshot& s)
{
    setStrokes(s.strokes);
    setImages(s.images);
    // Checked after the pictures are back: the selected one may not exist in the restored content.
    if (m_selectedImage && std::none_of(m_images.begin(), m_images.end(),
                                        [this](const BoardImage& i) { return i.id == *m_selectedImage; }))
        setSelectedImage(std::nullopt);
}

void WhiteboardState::undo()
{
    if (m_history.isEmpty())
        return;
    const Snapshot taken = m_history.takeLast();
    // The present content goes to the other stack before it is replaced, so undo and redo mirror
    // each other.
    m_redoStack.push_back(snapshot());
    emit historyChanged();
    restore(taken);
}

void WhiteboardState::redo()
{
    if (m_redoStack.isEmpty())
        return;
    const Snapshot taken = m_redoStack.takeLast();
    m_history.push_back(snapshot());
    emit historyChanged();
    restore(taken);
}

void WhiteboardState::clear()
{
    // Clearing an empty board must not leave an undo step that does nothing.
    if (m_strokes.isEmpty() && m_images.isEmpty())
        return;
    remember();
    setStrokes({});
    setImages({});
    setSelectedImage(std::nullopt);
}

void WhiteboardState::switchSurface()
{
    setLive(std::nullopt);
    setSelectedImage(std::nullopt);
    // Copied before `restore` overwrites the content, then parked in its turn; a second call
    // brings the first surface back. A stroke still being drawn is dropped, not parked.
    const Snapshot aside = snapshot();
    restore(m_parked);
    m_parked = aside;
    // The steps belong to the surface just left, and undoing one here would put its content on the
    // wrong surface.
    m_history.clear();
    m_redoStack.clear();
    emit historyChanged();
}

// --- Hold to snap --------------------------------------------------------------------------------------------

void WhiteboardState::cancelHold()
{
    if (m_holdTask)
        TimeSource::shared().cancel(m_holdTask);
    // Zero stands for no task waiting.
    m_holdTask = 0;
}

void WhiteboardState::armHold()
{
    cancelHold();
    QPointer<WhiteboardState> self(this);
    m_holdTask = TimeSource::shared().schedule(holdMs, [self] {
        if (!self)
            return;
        // The task has already run, so its number is forgotten before anything can try to cancel
        // it.
        self->m_holdTask = 0;
        self->snapLiveStroke();
    });
}

QList<QPointF> WhiteboardState::aligned(const QList<QPointF>& s, const QList<QPointF>& p)
{
    if (p.isEmpty() || s.size() < 2)
        return s;
    // Closed means that the last point repeats the first, within a distance of 1, and that at
    // least three others make an outline.
    const bool closed = s.size() >= 4 && distance(s.front(), s.back()) < 1;
    if (!closed) {
        const double kept = distance(s.front(), p.front()) + distance(s.back(), p.back());
        const double turned = distance(s.back(), p.front()) + distance(s.front(), p.back());
        // An open shape is turned round when that brings its ends nearer to the drawn ones. For a
        // shape from (0,0) to (10,0) drawn from (10,0) to (0,0), kept is 20 and turned is 0, so it
        // is reversed.
        if (kept > turned) {
            QList<QPointF> reversed(s.rbegin(), s.rend());
            return reversed;
        }
        return s;
    }
    // The repeated closing point is taken off first; left in, the rotation would carry the double
    // into the middle of the outline.
    QList<QPointF> q = s.first(s.size() - 1);
    // The outline has to run the way the hand went, or the morph would twist through itself.
    if (positiveArea(q) != positiveArea(p))
        std::reverse(q.begin(), q.end());
    qsizetype nearest = 0;
    double best = distance(q[0], p.front());
    for (qsizetype i = 1; i < q.size(); ++i) {
        const double dd = distance(q[i], p.front());
        if (dd < best) {
            best = dd;
            nearest = i;
        }
    }
    // Starts the outline at the point nearest to where the pen first touched, then the new first
    // point is repeated to close it again.
    std::rotate(q.begin(), q.begin() + nearest, q.end());
    q.push_back(q.front());
    return q;
}

void WhiteboardState::snapLiveStroke()
{
    if (!m_live || m_live->snapped)
        return;
    const QList<QPointF> drawn = m_live->points;
    const QString text = ShapeRecognizer::describe(drawn);
    const auto shape = ShapeRecognizer::recognize(drawn);
    if (!shape) {
        qCInfo(lcWhiteboard).noquote() << QStringLiteral("no shape — ") + text;
        return;
    }
    const QList<QPointF> to = aligned(ShapeRecognizer::points(*shape, 64), drawn);
    const QList<QPointF> from = ShapeRecognizer::interpolate(drawn, int(to.size()) - 1);
    Stroke stroke = *m_live;
    stroke.points = to;
    // Stops `extend` from adding points and a later hold from snapping again.
    stroke.snapped = true;
    setLive(stroke);
    // The live stroke already holds the final shape; the morph only describes the way there from
    // the drawn points.
    setMorph(Morph{from, to, TimeSource::shared().now()});
    qCInfo(lcWhiteboard).noquote() << QStringLiteral("snapped to ") + ShapeRecognizer::kindName(shape->kind);
}

void WhiteboardState::tick(const QDateTime& now)
{
    // The morph is measured against the time passed in, while `trimLaser` reads the shared clock
    // itself.
    if (m_morph && m_morph->start.msecsTo(now) > morphMs)
        setMorph(std::nullopt);
    if (!m_laser.isEmpty())
        trimLaser();
}

// --- Laser ------------------------------------------------------------------------------------------------------

void WhiteboardState::trimLaser()
{
    const QDateTime cutoff = TimeSource::shared().now().addMSecs(-laserFadeMs);
    QList<LaserPoint> kept;
    for (const LaserPoint& point : m_laser)
        if (point.at >= cutoff)
            kept.push_back(point);
    // Set only when a point has expired, so a trail that is still fresh sends no signals.
    if (kept.size() != m_laser.size())
        setLaser(kept);
}

// --- Eraser -----------------------------------------------------------------------------------------------------

void WhiteboardState::erase(QPointF p)
{
    // From the newest stroke back, as later ones lie on top. One call removes at most one stroke.
    for (qsizetype i = m_strokes.size() - 1; i >= 0; --i) {
        const Stroke& s = m_strokes[i];
        if (s.points.isEmpty())
            continue;
        // Half the stroke's width plus 12, measured from its centre line: a stroke 8 wide is hit
        // within 16.
        const double reach = s.width * 0.5 + 12;
        bool hit = false;
        // A single dot has no segment to measure, and the loop below does not run for it.
        if (s.points.size() == 1)
            hit = distance(p, s.points[0]) <= reach;
        for (qsizetype k = 1; k < s.points.size() && !hit; ++k)
            hit = ShapeRecognizer::segmentDistance(p, s.points[k - 1], s.points[k]) <= reach;
        if (hit) {
            QList<Stroke> strokes = m_strokes;
            strokes.removeAt(i);
            setStrokes(strokes);
            // `s` refers into the list that was just replaced, so nothing may use it after this.
            return;
        }
    }
}

// --- Selection and pictures ----------------------------------------------------------------------------------

QList<QRectF> WhiteboardState::handleAreas(const QRectF& r)
{
    QList<QRectF> out;
    // `selectBegin` turns the position in this list into a `Corner`, so the order here must stay
    // that of the enum.
    for (const QPointF& c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        out.push_back(QRectF(c.x() - handleReach / 2, c.y() - handleReach / 2, handleReach, handleReach));
    return out;
}

namespace {
// The platform's rule for a point on a rectangle's edge: the minimum edges inside, the maximum edges outside.
bool holds(const QRectF& r, QPointF p)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}
} // namespace

void WhiteboardState::selectBegin(QPointF p)
{
    m_imageDragRemembered = false;
    // The handles come before the pictures: they reach outside the selected one, and must win over
    // another picture lying beneath them.
    if (const auto rect = selectedRect()) {
        const QList<QRectF> areas = handleAreas(*rect);
        for (int c = 0; c < 4; ++c)
            if (holds(areas[c], p)) {
                m_imageDrag = ResizeDrag{*m_selectedImage, Corner(c), *rect};
                return;
            }
    }
    // The last picture is the topmost, so it is asked first.
    for (qsizetype i = m_images.size() - 1; i >= 0; --i)
        if (holds(m_images[i].rect, p)) {
            setSelectedImage(m_images[i].id);
            m_imageDrag = MoveDrag{m_images[i].id, p, m_images[i].rect};
            return;
        }
    setSelectedImage(std::nullopt);
    m_imageDrag.reset();
}

void WhiteboardState::selectMove(QPointF p)
{
    if (!m_imageDrag)
        return;
    // The undo step is made on the first movement, not on the press, so a click that only selects
    // leaves none, and a whole drag is one step.
    if (!m_imageDragRemembered) {
        remember();
        m_imageDragRemembered = true;
    }
    const QUuid id = std::visit([](const auto& drag) { return drag.id; }, *m_imageDrag);
    // Read without detaching: the list is shared with the history.
    const auto found = std::find_if(m_images.cbegin(), m_images.cend(), [&](const BoardImage& i) { return i.id == id; });
    // The picture can disappear during the drag, for example by undo; the drag then does nothing.
    if (found == m_images.cend())
        return;
    const qsizetype index = found - m_images.cbegin();
    QRectF next;
    if (const auto* move = std::get_if<MoveDrag>(&*m_imageDrag)) {
        const QRectF& o = move->origin;
        // Computed from the rectangle at the press, not the last one, so errors do not add up.
        // Grabbed at (10,10) in a picture at (0,0), a pointer at (25,30) puts it at (15,20).
        next = QRectF(p.x() + o.left() - move->grab.x(), p.y() + o.top() - move->grab.y(), o.width(), o.height());
    } else {
        const auto& resize = std::get<ResizeDrag>(*m_imageDrag);
        const QRectF& o = resize.origin;
        // The aspect below divides by the height, and the height is later derived by dividing by
        // the aspect.
        if (!(o.width() > 0 && o.height() > 0))
            return;
        // The corner opposite the handle stays where it is.
        QPointF anchor;
        switch (resize.corner) {
        case Corner::topLeft: anchor = o.bottomRight(); break;
        case Corner::topRight: anchor = o.bottomLeft(); break;
        case Corner::bottomLeft: anchor = o.topRight(); break;
        case Corner::bottomRight: anchor = o.topLeft(); break;
        }
        const double aspect = o.width() / o.height();
        double dx = std::abs(p.x() - anchor.x());
        double dy = std::abs(p.y() - anchor.y());
        // The side pulled further in proportion decides, and the other follows. For a 200×100
        // picture with dx 300 and dy 100, 3 is over the aspect of 2, so the width leads and dy
        // becomes 150. A dy of 1 or less is not divided by, as it may be zero.
        const bool widthLeads = dy > 1 ? dx / dy > aspect : dx > aspect;
        if (widthLeads)
            dy = dx / aspect;
        else
            dx = dy * aspect;
        const double w = std::max(dx, 40.0);
        const double h = std::max(dy, 40.0);
        // The rectangle grows from the anchor towards the pointer, so dragging past the anchor
        // carries it to the other side.
        next = QRectF(p.x() < anchor.x() ? anchor.x() - w : anchor.x(), p.y() < anchor.y() ? anchor.y() - h : anchor.y(),
                      w, h);
    }
    QList<BoardImage> images = m_images;
    images[index].rect = next;
    setImages(images);
}

void WhiteboardState::addImage(const QImage& image, std::optional<QPointF> at)
{
    // Measured without the device pixel ratio, so a 400 pixel wide picture with a ratio of 2
    // counts as 200. A null picture has no size and is ignored before any undo step is made.
    const QSizeF own = image.deviceIndependentSize();
    if (!(own.width() > 0 && own.height() > 0))
        return;
    const QSizeF box = m_canvasSize.width() > 0 ? m_canvasSize / 2 : QSizeF(400, 300);
    double w = own.width();
    double h = own.height();
    // Shrinks to fit half the canvas and does not enlarge. On a 1000×800 canvas the box is
    // 500×400, so a 1000×600 picture is scaled by 0.5 to 500×300.
    if (box.width() / w < 1) {
        const double scale = std::min(box.width() / w, box.height() / h);
        w *= scale;
        h *= scale;
    } else if (box.height() / h < 1) {
        const double scale = box.height() / h;
        w *= scale;
        h *= scale;
    }
    w = std::max(w, 40.0);
    h = std::max(h, 40.0);
    remember();
    // The box is half the canvas, so its width and height are also the canvas's centre.
    const QPointF c = at.value_or(QPointF(box.width(), box.height()));
    const QRectF rect(rounded(c.x() - w / 2), rounded(c.y() - h / 2), rounded(w), rounded(h));
    const QUuid id = QUuid::createUuid();
    QList<BoardImage> images = m_images;
    images.push_back({id, image, rect});
    setImages(images);
    // Selected only once it is in the list, and the tool changes with it, so the next drag can
    // move the new picture.
    setSelectedImage(id);
    select(Tool::select);
    qCInfo(lcWhiteboard).noquote() << QStringLiteral("picture added %1×%2").arg(qint64(rect.width())).arg(qint64(rect.height()));
}

void WhiteboardState::removeSelectedImage()
{
    // Also catches a selected id whose picture is gone, so the id read below belongs to a picture
    // in the list.
    if (!selectedRect())
        return;
    remember();
    QList<BoardImage> images = m_images;
    images.erase(std::remove_if(images.begin(), images.end(), [this](const BoardImage& i) { return i.id == *m_selectedImage; }),
                 images.end());
    setImages(images);
    // Cleared last, because the removal above still reads the id.
    setSelectedImage(std::nullopt);
}

QByteArray WhiteboardState::png(const QSizeF& size) const
{
    StrokeCanvas canvas;
    // Only committed content is handed over: neither the stroke being drawn nor the laser trail is
    // passed to the canvas.
    canvas.strokes = m_strokes;
    canvas.images = m_images;
    canvas.now = TimeSource::shared().now();
    return canvas.png(size);
}
