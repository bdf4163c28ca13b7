#include "whiteboard/BoardLayer.h"

#include "whiteboard/ShapeRecognizer.h"

#include <QPainter>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// x · y / 255 rounded, exact for every pair of bytes.
inline uint mul255(uint x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// Gaps shorter than this stay inside one span: a span costs more than a few zero bytes.
constexpr int joinGap = 8;
// Rows of the scratch picture a mask is rasterised through at a time (a long stroke over a large screen would
// otherwise ask for a screen-sized scratch).
constexpr qsizetype scratchBytes = 4 << 20;
// The pixels kept under the strokes added last: at most this many strokes and bytes.
constexpr size_t undersKept = 64;
constexpr qsizetype underBytesKept = 32 << 20;
// Up to this many strokes changed, a patch lays only the tiles their masks show in, not their whole reach.
constexpr qsizetype preciseChanges = 16;

QRect toDevice(const QRectF& r, qreal scale, const QRect& limit)
{
    const int left = int(std::floor(r.left() * scale)) - 1;
    const int top = int(std::floor(r.top() * scale)) - 1;
    const int right = int(std::ceil(r.right() * scale)) + 1;
    const int bottom = int(std::ceil(r.bottom() * scale)) + 1;
    return QRect(left, top, right - left, bottom - top) & limit;
}

QList<qint64> pixelKeys(const QList<WhiteboardState::BoardImage>& images)
{
    QList<qint64> keys;
    keys.reserve(images.size());
    for (const auto& image : images)
        keys.push_back(image.image.cacheKey());
    return keys;
}

// Overlapping rectangles become their union, so no pixel is cleared and laid twice.
QList<QRect> merged(QList<QRect> rects, const QRect& whole)
{
    rects.removeIf([](const QRect& r) { return r.isEmpty(); });
    if (rects.size() > 256) {
        QRect all;
        for (const QRect& r : rects)
            all |= r;
        return {all};
    }
    for (bool again = true; again;) {
        again = false;
        for (qsizetype i = 0; i < rects.size() && !again; ++i)
            for (qsizetype j = i + 1; j < rects.size(); ++j)
                if (rects[i].intersects(rects[j])) {
                    rects[i] |= rects[j];
                    rects.removeAt(j);
                    again = true;
                    break;
                }
    }
    qint64 area = 0;
    for (const QRect& r : rects)
        area += qint64(r.width()) * r.height();
    // Past half the board one pass over the whole is cheaper than many.
    if (area * 2 > qint64(whole.width()) * whole.height())
        return {whole};
    return rects;
}
// One run of a mask laid on `out`: the source colour `source` (premultiplied) at each pixel's coverage, over what is
// there (a pen) or multiplied with it (a marker). The result is exact to the byte for valid premultiplied pixels,
// the same in the scalar and the vector forms: coverage 0 leaves a pixel as it was, and an opaque pen's full
// coverage lays its colour.
inline QRgb blendPixel(QRgb d, uint c, uint sa, uint sr, uint sg, uint sb, bool marker)
{
    const uint a = mul255(sa * c), r = mul255(sr * c), g = mul255(sg * c), b = mul255(sb * c);
    const uint da = qAlpha(d), dr = qRed(d), dg = qGreen(d), db = qBlue(d);
    const uint ia = 255 - a;
    if (!marker)
        return qRgba(int(r + mul255(dr * ia)), int(g + mul255(dg * ia)), int(b + mul255(db * ia)), int(a + mul255(da * ia)));
    // Multiply: S·D + S·(1 − Da) + D·(1 − Sa), per premultiplied channel; for alpha that is Sa + Da − Sa·Da.
    const uint ida = 255 - da;
    return qRgba(int(mul255(r * dr + r * ida + dr * ia)), int(mul255(g * dg + g * ida + dg * ia)),
                 int(mul255(b * db + b * ida + db * ia)), int(a + da - mul255(a * da)));
}

#if defined(__SSE2__)
// mul255 in each 16-bit lane; the sums stay under 2^16 for products of bytes.
inline __m128i mul255x8(__m128i x)
{
    const __m128i t = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

inline __m128i alphas(__m128i x) // each pixel's alpha lane in all four of its lanes
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// Two pixels in 16-bit lanes at coverage `c` (replicated over each pixel's lanes). The marker's sum
// S·D + S·(255 − Da) + D·(255 − Sa) stays within 255·255 while S and D are premultiplied, so 16 bits hold it.
inline __m128i blendTwo(__m128i d, __m128i c, __m128i source, bool marker)
{
    const __m128i full = _mm_set1_epi16(255);
    const __m128i s = mul255x8(_mm_mullo_epi16(source, c));
    const __m128i ia = _mm_sub_epi16(full, alphas(s));
    if (!marker)
        return _mm_add_epi16(s, mul255x8(_mm_mullo_epi16(d, ia)));
    const __m128i ida = _mm_sub_epi16(full, alphas(d));
    return mul255x8(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s, d), _mm_mullo_epi16(s, ida)), _mm_mullo_epi16(d, ia)));
}
#endif

void blendRun(QRgb* out, const uchar* cover, int n, QRgb source, bool marker)
{
    const uint sa = qAlpha(source), sr = qRed(source), sg = qGreen(source), sb = qBlue(source);
    const bool opaque = sa == 255 && !marker;
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i s16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(source)), zero);
    for (; i + 4 <= n; i += 4) {
        quint32 four;
        std::memcpy(&four, cover + i, 4);
        if (four == 0)
            continue;
        auto* at = reinterpret_cast<__m128i*>(out + i);
        if (four == 0xffffffffu && opaque) { // the inside of an opaque pen stroke
            _mm_storeu_si128(at, _mm_set1_epi32(int(source)));
            continue;
        }
        __m128i c = _mm_cvtsi32_si128(int(four));
        c = _mm_unpacklo_epi8(c, c);
        c = _mm_unpacklo_epi16(c, c); // each coverage byte over its pixel's four bytes
        const __m128i d = _mm_loadu_si128(at);
        const __m128i low = blendTwo(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(c, zero), s16, marker);
        const __m128i high = blendTwo(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(c, zero), s16, marker);
        _mm_storeu_si128(at, _mm_packus_epi16(low, high));
    }
#endif
    for (; i < n; ++i) {
        if (cover[i] == 0)
            continue;
        out[i] = cover[i] == 255 && opaque ? source : blendPixel(out[i], cover[i], sa, sr, sg, sb, marker);
    }
}
} // namespace

QRect StrokeMask::reach(const WhiteboardState::Stroke& stroke, qreal scale)
{
    if (stroke.points.isEmpty())
        return {};
    // The curves stay inside their samples' hull; round caps and joins reach half the width, a one-point dot
    // half the width and a half, the antialiasing a pixel more (toDevice's).
    const double m = (stroke.width + 1) / 2;
    return toDevice(ShapeRecognizer::bounds(stroke.points).adjusted(-m, -m, m, m), scale,
                    QRect(QPoint(-(1 << 24), -(1 << 24)), QPoint(1 << 24, 1 << 24)));
}

StrokeMask StrokeMask::of(const WhiteboardState::Stroke& stroke, qreal scale, const QRect& limit)
{
    StrokeMask mask;
    mask.bounds = reach(stroke, scale) & limit;
    if (mask.bounds.isEmpty() || mask.bounds.width() > 0xffff || mask.bounds.height() > 0xffff)
        return mask.bounds = {}, mask;
    WhiteboardState::Stroke opaque = stroke;
    opaque.marker = false;
    opaque.color = QColor(0, 0, 0);
    const int width = mask.bounds.width();
    const int band = int(std::clamp<qsizetype>(scratchBytes / (qsizetype(width) * 4), 16, mask.bounds.height()));
    QImage scratch(width, band, QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(scale);
    for (int top = 0; top < mask.bounds.height(); top += band) {
        scratch.fill(Qt::transparent);
        {
            QPainter painter(&scratch);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(-(mask.bounds.left()) / scale, -(mask.bounds.top() + top) / scale);
            StrokeCanvas::drawStroke(painter, opaque);
        }
        const int rows = std::min(band, mask.bounds.height() - top);
        for (int y = 0; y < rows; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
            int x = 0;
            while (x < width) {
                while (x < width && qAlpha(line[x]) == 0)
                    ++x;
                if (x == width)
                    break;
                // A span runs to its last covered pixel, over gaps shorter than joinGap.
                const int start = x;
                int last = x;
                for (int gap = 0; x < width && gap < joinGap; ++x) {
                    if (qAlpha(line[x]) != 0) {
                        last = x;
                        gap = 0;
                    } else {
                        ++gap;
                    }
                }
                x = last + 1;
                mask.spans.push_back({quint16(top + y), quint16(start), quint16(last + 1 - start), quint32(mask.coverage.size())});
                for (int i = start; i <= last; ++i)
                    mask.coverage.push_back(uchar(qAlpha(line[i])));
            }
        }
    }
    const auto tileOf = [](int pixel) { return pixel >= 0 ? pixel / tile : -((tile - 1 - pixel) / tile); };
    mask.tileOrigin = QPoint(tileOf(mask.bounds.left()), tileOf(mask.bounds.top()));
    mask.tileColumns = tileOf(mask.bounds.right()) - mask.tileOrigin.x() + 1;
    mask.tileRows = tileOf(mask.bounds.bottom()) - mask.tileOrigin.y() + 1;
    mask.tileBits.assign((size_t(mask.tileColumns) * size_t(mask.tileRows) + 63) / 64, 0);
    for (const Span& span : mask.spans) {
        const size_t row = size_t(tileOf(mask.bounds.top() + span.dy) - mask.tileOrigin.y());
        const int left = mask.bounds.left() + span.dx;
        for (int column = tileOf(left); column <= tileOf(left + span.length - 1); ++column) {
            const size_t bit = row * size_t(mask.tileColumns) + size_t(column - mask.tileOrigin.x());
            mask.tileBits[bit / 64] |= quint64(1) << (bit % 64);
        }
    }
    return mask;
}

bool StrokeMask::touches(int column, int row) const
{
    const int c = column - tileOrigin.x(), r = row - tileOrigin.y();
    if (c < 0 || r < 0 || c >= tileColumns || r >= tileRows)
        return false;
    const size_t bit = size_t(r) * size_t(tileColumns) + size_t(c);
    return (tileBits[bit / 64] >> (bit % 64)) & 1;
}

namespace {
// Each run of `mask`'s coverage inside `area` (already cut to the mask and the target): run(y, x, cover, n).
template<typename Run> void eachRun(const StrokeMask& mask, const QRect& area, Run&& run)
{
    const int firstRow = area.top() - mask.bounds.top();
    const int lastRow = area.bottom() - mask.bounds.top();
    auto span = std::lower_bound(mask.spans.begin(), mask.spans.end(), firstRow,
                                 [](const StrokeMask::Span& s, int row) { return s.dy < row; });
    for (; span != mask.spans.end() && span->dy <= lastRow; ++span) {
        const int left = mask.bounds.left() + span->dx;
        const int from = std::max(left, area.left());
        const int to = std::min(left + span->length, area.right() + 1);
        if (from < to)
            run(mask.bounds.top() + span->dy, from, mask.coverage.data() + span->offset + (from - left), to - from);
    }
}

// The colour as the painter takes it: a marker at its opacity, premultiplied.
QRgb sourceOf(const WhiteboardState::Stroke& stroke)
{
    QColor color = stroke.color;
    if (stroke.marker)
        color.setAlphaF(float(StrokeCanvas::markerOpacity));
    return qPremultiply(color.rgba());
}
} // namespace

void StrokeMask::blend(QImage& target, const QRect& clip, const WhiteboardState::Stroke& stroke) const
{
    const QRect area = bounds & clip & target.rect();
    if (area.isEmpty() || spans.empty())
        return;
    const QRgb source = sourceOf(stroke);
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    eachRun(*this, area, [&](int y, int x, const uchar* cover, int n) {
        blendRun(reinterpret_cast<QRgb*>(bits + stride * y) + x, cover, n, source, stroke.marker);
    });
}

void StrokeMask::dim(quint16* through, int width, const QRect& clip, const WhiteboardState::Stroke& stroke) const
{
    const QRect area = bounds & clip;
    if (area.isEmpty() || spans.empty())
        return;
    const QRgb source = sourceOf(stroke);
    const uint sa = qAlpha(source), sc[3] = {uint(qBlue(source)), uint(qGreen(source)), uint(qRed(source))};
    const bool marker = stroke.marker;
    eachRun(*this, area, [&](int y, int x, const uchar* cover, int n) {
        quint16* t = through + (qsizetype(y) * width + x) * 4;
        int i = 0;
#if defined(__SSE2__)
        // t − t·hide/255 in 16-bit lanes, hide scaled by 257 to a 16-bit fraction: off by at most one 65535th a
        // stroke, and exact where the stroke hides nothing.
        const __m128i zero = _mm_setzero_si128();
        const __m128i s16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(source)), zero);
        const __m128i scale257 = _mm_set1_epi16(257);
        for (; i + 2 <= n; i += 2, t += 8) {
            quint16 two;
            std::memcpy(&two, cover + i, 2);
            if (two == 0)
                continue;
            __m128i c = _mm_cvtsi32_si128(two);
            c = _mm_unpacklo_epi8(c, c);
            c = _mm_unpacklo_epi8(_mm_unpacklo_epi16(c, c), zero); // each pixel's coverage over its four lanes
            const __m128i shown = mul255x8(_mm_mullo_epi16(s16, c));
            const __m128i hide = marker ? _mm_sub_epi16(alphas(shown), shown) : alphas(shown);
            auto* at = reinterpret_cast<__m128i*>(t);
            const __m128i now = _mm_loadu_si128(at);
            _mm_storeu_si128(at, _mm_sub_epi16(now, _mm_mulhi_epu16(now, _mm_mullo_epi16(hide, scale257))));
        }
#endif
        for (; i < n; ++i, t += 4) {
            const uint c = cover[i];
            if (c == 0)
                continue;
            // A pen lets 1 − alpha of what is below show; a marker, multiplied, 1 − (alpha − colour) per channel.
            const uint a = mul255(sa * c);
            for (int k = 0; k < 3; ++k) {
                const uint hide = marker ? a - mul255(sc[k] * c) : a;
                t[k] = quint16(t[k] - ((uint(t[k]) * hide * 257) >> 16));
            }
        }
    });
}

void StrokeMask::blendWide(quint16* over, int width, const QRect& clip, const WhiteboardState::Stroke& stroke) const
{
    const QRect area = bounds & clip;
    if (area.isEmpty() || spans.empty())
        return;
    const QRgb source = sourceOf(stroke);
    const uint s8[4] = {uint(qBlue(source)), uint(qGreen(source)), uint(qRed(source)), uint(qAlpha(source))};
    const bool marker = stroke.marker;
    const bool opaque = s8[3] == 255 && !marker;
    const quint16 full[4] = {quint16(s8[0] * 257), quint16(s8[1] * 257), quint16(s8[2] * 257), quint16(65535)};
    // x / 65535 rounded to nearest, for x up to a few times 65535².
    const auto down = [](quint64 x) { return uint((x + 32767) / 65535); };
    // The same for x up to 65535², in 32 bits.
    const auto down32 = [](uint x) {
        x += 32768;
        return (x + (x >> 16)) >> 16;
    };
    eachRun(*this, area, [&](int y, int x, const uchar* cover, int n) {
        quint16* o = over + (qsizetype(y) * width + x) * 4;
        for (int i = 0; i < n; ++i, o += 4) {
            const uint c = cover[i];
            if (c == 0)
                continue;
            if (c == 255 && opaque) { // the inside of an opaque pen stroke
                std::memcpy(o, full, sizeof full);
                continue;
            }
            // The source at this coverage in 16 bits: byte · coverage / 255² of 65535, so full coverage of a full
            // byte is exactly 65535.
            uint s[4];
            for (int k = 0; k < 4; ++k)
                s[k] = (s8[k] * c * 257 + 127) / 255;
            const uint sa = s[3], oa = o[3];
            if (!marker) {
                for (int k = 0; k < 4; ++k)
                    o[k] = quint16(s[k] + down32(uint(o[k]) * (65535 - sa)));
                continue;
            }
            // Multiply, as in blendPixel: S·O + S·(1 − Oa) + O·(1 − Sa); alpha Sa + Oa − Sa·Oa.
            for (int k = 0; k < 3; ++k)
                o[k] = quint16(std::min(
                    down(quint64(s[k]) * o[k] + quint64(s[k]) * (65535 - oa) + quint64(o[k]) * (65535 - sa)), 65535u));
            o[3] = quint16(sa + oa - down(quint64(sa) * oa));
        }
    });
}

void StrokeGrid::reset(QSize pixels, qreal scale)
{
    m_pixels = pixels;
    m_scale = scale;
    m_columns = (pixels.width() + cell - 1) / cell;
    m_rows = (pixels.height() + cell - 1) / cell;
    m_built = false;
    m_strokes.clear();
    m_reach.clear();
    m_cells.clear();
    m_seen.clear();
}

template<typename F> void StrokeGrid::eachCell(const QRect& rect, F&& f)
{
    if (rect.isEmpty())
        return;
    const int left = std::max(rect.left(), 0) / cell, right = std::min(rect.right() / cell, m_columns - 1);
    const int top = std::max(rect.top(), 0) / cell, bottom = std::min(rect.bottom() / cell, m_rows - 1);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            f(m_cells[size_t(y) * size_t(m_columns) + size_t(x)]);
}

void StrokeGrid::enter(qint32 position)
{
    // Positions enter in ascending order, so each cell stays sorted.
    eachCell(m_reach[size_t(position)], [&](std::vector<qint32>& list) { list.push_back(position); });
}

void StrokeGrid::build()
{
    m_cells.assign(size_t(m_columns) * size_t(m_rows), {});
    m_reach.clear();
    m_reach.reserve(size_t(m_strokes.size()));
    const QRect whole(QPoint(0, 0), m_pixels);
    for (const auto& stroke : std::as_const(m_strokes))
        m_reach.push_back(StrokeMask::reach(stroke, m_scale) & whole);
    for (qint32 i = 0; i < qint32(m_reach.size()); ++i)
        enter(i);
    m_built = true;
}

void StrokeGrid::sync(const QList<WhiteboardState::Stroke>& strokes)
{
    const QRect whole(QPoint(0, 0), m_pixels);
    if (!m_built || m_pixels.isEmpty()) {
        m_strokes = strokes;
        if (!m_pixels.isEmpty())
            build();
        return;
    }
    const qsizetype had = m_strokes.size(), has = strokes.size();
    qsizetype same = 0; // the common start
    const qsizetype shorter = std::min(had, has);
    while (same < shorter && m_strokes[same] == strokes[same])
        ++same;
    if (same == had && same == has)
        return;
    const auto tailsMatch = [&](qsizetype oldFrom, qsizetype newFrom) {
        for (qsizetype i = oldFrom, j = newFrom; i < had; ++i, ++j)
            if (!(m_strokes[i] == strokes[j]))
                return false;
        return true;
    };
    if (same == had) {
        // Added on top.
        for (qsizetype i = had; i < has; ++i) {
            m_reach.push_back(StrokeMask::reach(strokes[i], m_scale) & whole);
            enter(qint32(i));
        }
    } else if (same == has) {
        // Taken off the top: the highest positions sit at the end of each cell.
        for (qsizetype i = had - 1; i >= has; --i)
            eachCell(m_reach[size_t(i)], [&](std::vector<qint32>& list) {
                while (!list.empty() && list.back() >= has)
                    list.pop_back();
            });
        m_reach.resize(size_t(has));
    } else if (has == had - 1 && tailsMatch(same + 1, same)) {
        // One taken out: it leaves its cells, those above it move down one.
        const qint32 gone = qint32(same);
        eachCell(m_reach[size_t(gone)], [&](std::vector<qint32>& list) { list.erase(std::find(list.begin(), list.end(), gone)); });
        for (auto& list : m_cells)
            for (qint32& position : list)
                position -= position > gone;
        m_reach.erase(m_reach.begin() + same);
    } else if (has == had + 1 && tailsMatch(same, same + 1)) {
        // One put in: those from its place move up one, it enters its cells in order.
        const qint32 put = qint32(same);
        for (auto& list : m_cells)
            for (qint32& position : list)
                position += position >= put;
        m_reach.insert(m_reach.begin() + same, StrokeMask::reach(strokes[same], m_scale) & whole);
        eachCell(m_reach[size_t(put)], [&](std::vector<qint32>& list) { list.insert(std::lower_bound(list.begin(), list.end(), put), put); });
    } else {
        m_strokes = strokes;
        build();
        return;
    }
    m_strokes = strokes;
}

void StrokeGrid::crossing(const QRect& rect, std::vector<qint32>& out)
{
    out.clear();
    if (++m_query == 0) { // the stamps wrapped: none may look taken
        std::fill(m_seen.begin(), m_seen.end(), 0);
        m_query = 1;
    }
    m_seen.resize(m_reach.size(), 0);
    eachCell(rect, [&](const std::vector<qint32>& list) {
        for (const qint32 position : list) {
            quint32& seen = m_seen[size_t(position)];
            if (seen != m_query && m_reach[size_t(position)].intersects(rect))
                out.push_back(position);
            seen = m_query;
        }
    });
    std::sort(out.begin(), out.end());
}

qsizetype StrokeGrid::bytes() const
{
    qsizetype bytes = qsizetype(m_reach.capacity() * sizeof(QRect) + m_seen.capacity() * sizeof(quint32));
    for (const auto& list : m_cells)
        bytes += qsizetype(sizeof(list) + list.capacity() * sizeof(qint32));
    return bytes;
}

QRect BoardLayer::update(const StrokeCanvas& canvas, QSize pixels, qreal scale)
{
    m_lastPatched = 0;
    if (pixels.isEmpty()) {
        m_image = {};
        m_masks.clear();
        dropAside();
        forgetUnders();
        m_lastChange = Change::none;
        return {};
    }
    if (m_image.size() != pixels || m_scale != scale) {
        redraw(canvas, pixels, scale);
        return m_image.rect();
    }
    const QList<qint64> keys = pixelKeys(canvas.images);
    const bool picturesSame = canvas.images == m_images && keys == m_imageKeys && canvas.selected == m_selected;
    const bool strokesSame = canvas.strokes == m_strokes;
    if (picturesSame && strokesSame) {
        m_lastChange = Change::none;
        return {};
    }
    const QRect whole = m_image.rect();
    const qsizetype kept = m_strokes.size();
    const auto startsWith = [](const QList<WhiteboardState::Stroke>& list, const QList<WhiteboardState::Stroke>& start) {
        return list.size() >= start.size() && std::equal(start.begin(), start.end(), list.begin());
    };
    if (picturesSame && canvas.strokes.size() > kept && startsWith(canvas.strokes, m_strokes)) {
        // Strokes added on top (a stroke committed): drawn onto the layer as the whole board draws them, a few at a
        // time keeping the pixels under each.
        const bool few = canvas.strokes.size() - kept <= 16;
        if (!few) {
            forgetUnders();
            dropAside();
        }
        QRect changed;
        for (qsizetype i = kept; i < canvas.strokes.size(); ++i) {
            const QRect under = StrokeMask::reach(canvas.strokes[i], scale) & whole;
            if (few) {
                m_unders.push_back({i, under, under.isEmpty() ? QImage() : m_image.copy(under)});
                m_underBytes += m_unders.back().pixels.sizeInBytes();
            }
            QPainter painter(&m_image);
            painter.setRenderHint(QPainter::Antialiasing);
            StrokeCanvas::drawStroke(painter, canvas.strokes[i]);
            changed |= under;
        }
        while (m_unders.size() > undersKept || (m_underBytes > underBytesKept && !m_unders.empty())) {
            m_underBytes -= m_unders.front().pixels.sizeInBytes();
            m_unders.erase(m_unders.begin());
        }
        // A few new strokes get their masks now, so that undoing them finds them ready; laid on top of the strokes
        // laid aside they leave them as up to date as they were (out on a worker, they are laid there later).
        if (few)
            for (qsizetype i = kept; i < canvas.strokes.size(); ++i) {
                const StrokeMask& mask = maskFor(canvas.strokes[i]);
                if (m_aside) {
                    mask.blendWide(m_aside->over.get(), whole.width(), whole, canvas.strokes[i]);
                    mask.dim(m_aside->through.get(), whole.width(), whole, canvas.strokes[i]);
                } else if (m_asideOut) {
                    asideChanged({mask.bounds});
                }
            }
        remember(canvas);
        m_lastChange = Change::appended;
        return changed;
    }

    if (picturesSame && canvas.strokes.size() < kept && startsWith(m_strokes, canvas.strokes)) {
        // Strokes taken off the top that were added last: the pixels under them go back, newest first.
        const size_t taken = size_t(kept - canvas.strokes.size());
        bool ours = m_unders.size() >= taken;
        for (size_t k = 0; ours && k < taken; ++k)
            ours = m_unders[m_unders.size() - 1 - k].below == kept - 1 - qsizetype(k);
        if (ours) {
            QRect changed;
            for (size_t k = 0; k < taken; ++k) {
                const Under& under = m_unders.back();
                asideChanged({under.rect});
                const qsizetype bytes = qsizetype(under.rect.width()) * 4;
                for (int y = 0; y < under.rect.height(); ++y)
                    std::memcpy(m_image.scanLine(under.rect.top() + y) + qsizetype(under.rect.left()) * 4,
                                under.pixels.constScanLine(y), size_t(bytes));
                changed |= under.rect;
                m_underBytes -= under.pixels.sizeInBytes();
                m_unders.pop_back();
            }
            remember(canvas);
            m_lastChange = Change::restored;
            return changed;
        }
    }
    forgetUnders();

    QList<QRect> dirty;
    if (!picturesSame) {
        QHash<QUuid, qsizetype> before;
        for (qsizetype i = 0; i < m_images.size(); ++i)
            before.insert(m_images[i].id, i);
        std::vector<bool> matched(size_t(m_images.size()), false);
        qsizetype last = -1;
        bool reordered = false;
        for (qsizetype i = 0; i < canvas.images.size(); ++i) {
            const qsizetype j = before.value(canvas.images[i].id, -1);
            if (j >= 0 && m_images[j] == canvas.images[i] && m_imageKeys[j] == keys[i]) {
                matched[size_t(j)] = true;
                reordered = reordered || j < last;
                last = j;
            } else {
                dirty.push_back(toDevice(canvas.images[i].rect, scale, whole));
            }
        }
        for (qsizetype j = 0; j < m_images.size(); ++j)
            if (!matched[size_t(j)] || reordered)
                dirty.push_back(toDevice(m_images[j].rect, scale, whole));
        // The selection's frame and handles reach 4.5 points and half a pen beyond the picture.
        for (const auto& frame : {WhiteboardState::rectOf(m_images, m_selected), WhiteboardState::rectOf(canvas.images, canvas.selected)})
            if (frame)
                dirty.push_back(toDevice(frame->adjusted(-6, -6, 6, 6), scale, whole));
    }
    // The strokes between the common start and the common end of the old and new lists changed; the rest kept
    // their order.
    const qsizetype has = canvas.strokes.size(), shorter = std::min(kept, has);
    qsizetype head = 0, tail = 0;
    if (!strokesSame) {
        while (head < shorter && m_strokes[head] == canvas.strokes[head])
            ++head;
        while (tail < shorter - head && m_strokes[kept - 1 - tail] == canvas.strokes[has - 1 - tail])
            ++tail;
    }
    qsizetype picturesDirty = dirty.size(); // the rest are the strokes' changes
    if (!strokesSame && (kept - head - tail) + (has - head - tail) <= preciseChanges) {
        // A few strokes (an erase, its undo, an undo of the last strokes): only the tiles they show in.
        for (qsizetype j = head; j < kept - tail; ++j)
            tilesOf(m_strokes[j], dirty);
        for (qsizetype i = head; i < has - tail; ++i)
            tilesOf(canvas.strokes[i], dirty);
    } else if (!strokesSame) {
        if (canvas.strokes.size() < kept && startsWith(m_strokes, canvas.strokes)) {
            // Strokes taken off the top (the usual undo).
            for (qsizetype j = canvas.strokes.size(); j < kept; ++j)
                dirty.push_back(StrokeMask::reach(m_strokes[j], scale) & whole);
        } else {
            QHash<QUuid, qsizetype> before;
            before.reserve(kept);
            for (qsizetype i = 0; i < kept; ++i)
                before.insert(m_strokes[i].id, i);
            std::vector<bool> matched(size_t(kept), false);
            qsizetype last = -1;
            bool reordered = false;
            for (const auto& stroke : canvas.strokes) {
                const qsizetype j = before.value(stroke.id, -1);
                if (j >= 0 && !matched[size_t(j)] && m_strokes[j] == stroke) {
                    matched[size_t(j)] = true;
                    reordered = reordered || j < last;
                    last = j;
                } else {
                    dirty.push_back(StrokeMask::reach(stroke, scale) & whole);
                }
            }
            for (qsizetype j = 0; j < kept; ++j)
                if (!matched[size_t(j)])
                    dirty.push_back(StrokeMask::reach(m_strokes[j], scale) & whole);
            // Strokes kept in another order overlap differently: everything is laid again.
            if (reordered) {
                dirty = {whole};
                picturesDirty = 0;
            }
        }
    }
    asideChanged(dirty.mid(picturesDirty));
    dirty = merged(dirty, whole);
    if (dirty.size() == 1 && dirty.front() == whole) {
        // The whole board again, mostly strokes without masks (the other surface's, a clear undone after its masks
        // were let go): drawing it is cheaper than making their masks first, and the worker makes them after.
        qsizetype missing = 0;
        for (const auto& stroke : canvas.strokes) {
            const auto found = m_masks.constFind(stroke.id);
            missing += found == m_masks.cend() || !(found->stroke == stroke);
        }
        if (missing * 4 > canvas.strokes.size()) {
            redraw(canvas, pixels, scale);
            return whole;
        }
    }
    // A change of pictures only composes the strokes laid aside again, and lays the strokes themselves only where
    // those are out of date (each such part laid whole: clearing and laying twice gives the same pixels).
    if (strokesSame && m_aside) {
        patchPictures(canvas, dirty);
        QList<QRect> laid;
        for (const QRect& rect : std::as_const(dirty))
            for (const QRect& stale : std::as_const(m_asideStale))
                if (const QRect part = rect & stale; !part.isEmpty())
                    laid.push_back(part);
        patch(canvas, laid);
    } else {
        patch(canvas, dirty);
    }
    remember(canvas);
    m_lastChange = Change::patched;
    QRect changed;
    for (const QRect& r : dirty)
        changed |= r;
    return changed;
}

void BoardLayer::forgetUnders()
{
    m_unders.clear();
    m_underBytes = 0;
}

void BoardLayer::redraw(const StrokeCanvas& canvas, QSize pixels, qreal scale)
{
    forgetUnders();
    dropAside();
    if (pixels != m_image.size() || scale != m_scale) {
        m_masks.clear(); // masks are cut to the layer's pixels
        m_grid.reset(pixels, scale);
    }
    m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(scale);
    m_image.fill(Qt::transparent);
    m_scale = scale;
    {
        QPainter painter(&m_image);
        canvas.drawCommitted(painter);
    }
    remember(canvas);
    m_lastChange = Change::redrawn;
}

void BoardLayer::layPictures(const StrokeCanvas& canvas, const QRect& rect)
{
    // Clear the rectangle's pixels, then lay the pictures and the selection's frame through the painter, clipped.
    const qsizetype stride = m_image.bytesPerLine();
    uchar* bits = m_image.bits();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        std::memset(bits + stride * y + qsizetype(rect.left()) * 4, 0, size_t(rect.width()) * 4);
    bool reached = false;
    for (const auto& image : canvas.images)
        reached = reached || toDevice(image.rect, m_scale, m_image.rect()).intersects(rect);
    if (const auto frame = WhiteboardState::rectOf(canvas.images, canvas.selected))
        reached = reached || toDevice(frame->adjusted(-6, -6, 6, 6), m_scale, m_image.rect()).intersects(rect);
    if (!reached)
        return;
    QPainter painter(&m_image);
    // A hair inside the pixel edges, so the painter's clip is exactly these pixels at any scale.
    painter.setClipRect(QRectF(QPointF(rect.left() + 0.001, rect.top() + 0.001) / m_scale,
                               QPointF(rect.right() + 1 - 0.001, rect.bottom() + 1 - 0.001) / m_scale));
    StrokeCanvas pictured;
    pictured.images = canvas.images;
    pictured.selected = canvas.selected;
    pictured.drawPictures(painter);
}

void BoardLayer::patch(const StrokeCanvas& canvas, QList<QRect> dirty)
{
    if (dirty.isEmpty())
        return;
    m_grid.sync(canvas.strokes);
    m_maskAt.assign(size_t(canvas.strokes.size()), nullptr);
    m_laid.assign(size_t(canvas.strokes.size()), false);
    constexpr int tile = StrokeMask::tile;
    static_assert(StrokeGrid::cell % tile == 0, "a tile lies in one cell of the grid");
    for (const QRect& rect : dirty) {
        // The pictures, then what shows there in board order: the strokes' masks. A row of tiles (what a few
        // strokes changed) goes tile by tile, skipping what lies under a covered tile; a larger rectangle (a
        // picture's) in one pass over the strokes that cross it, as a stroke crossing many of its tiles would
        // otherwise be looked up in each.
        layPictures(canvas, rect);
        if (rect.top() / tile == rect.bottom() / tile) {
            // Each cell of the grid is read once for the tiles of the row inside it.
            constexpr int perCell = StrokeGrid::cell / tile;
            const int row = rect.top() / tile;
            for (int cell = rect.left() / StrokeGrid::cell; cell <= rect.right() / StrokeGrid::cell; ++cell) {
                const int first = std::max(cell * perCell, rect.left() / tile);
                const int last = std::min(cell * perCell + perCell - 1, rect.right() / tile);
                const QRect inCell = QRect(QPoint(first * tile, rect.top()), QPoint(last * tile + tile - 1, rect.bottom())) & rect;
                for (int column = first; column <= last; ++column)
                    m_tileCrossing[size_t(column - first)].clear();
                for (const qint32 position : m_grid.inCell(cell, rect.top() / StrokeGrid::cell)) {
                    if (!m_grid.reachOf(position).intersects(inCell))
                        continue;
                    const StrokeMask& mask = maskAt(canvas, position);
                    for (int column = first; column <= last; ++column)
                        if (mask.touches(column, row))
                            m_tileCrossing[size_t(column - first)].push_back(position);
                }
                for (int column = first; column <= last; ++column)
                    patchTile(canvas, QRect(column * tile, rect.top(), tile, rect.height()) & rect,
                              m_tileCrossing[size_t(column - first)]);
            }
            continue;
        }
        m_grid.crossing(rect, m_crossing);
        for (const qint32 position : m_crossing) {
            maskAt(canvas, position).blend(m_image, rect, canvas.strokes[position]);
            if (!m_laid[size_t(position)]) {
                m_laid[size_t(position)] = true;
                ++m_lastPatched;
            }
        }
    }
}

const StrokeMask& BoardLayer::maskAt(const StrokeCanvas& canvas, qint32 position)
{
    const StrokeMask*& mask = m_maskAt[size_t(position)];
    if (!mask)
        mask = &maskFor(canvas.strokes[position]);
    return *mask;
}

void BoardLayer::patchTile(const StrokeCanvas& canvas, const QRect& area, const std::vector<qint32>& crossing)
{
    // From the top down, the pixels an opaque pen covers fully are its colour whatever lies below: once every pixel
    // of the tile is covered so, the strokes under the one that closed it (and the pictures) cannot show.
    constexpr int tile = StrokeMask::tile;
    static_assert(tile <= 32, "a row of a tile is one 32-bit word");
    quint32 open[tile];
    const quint32 wholeRow = area.width() == 32 ? ~quint32(0) : (quint32(1) << area.width()) - 1;
    std::fill_n(open, area.height(), wholeRow);
    int openRows = area.height();
    size_t from = 0;
    for (size_t k = crossing.size(); k-- > 0 && openRows > 0;) {
        const auto& stroke = canvas.strokes[crossing[k]];
        if (stroke.marker || stroke.color.alpha() != 255)
            continue;
        const StrokeMask& mask = maskAt(canvas, crossing[k]);
        eachRun(mask, area & mask.bounds, [&](int y, int x, const uchar* cover, int n) {
            quint32& bits = open[y - area.top()];
            if (bits == 0)
                return;
            quint32 full = 0;
            for (int i = 0; i < n; ++i)
                full |= quint32(cover[i] == 255) << i;
            bits &= ~(full << (x - area.left()));
            openRows -= bits == 0;
        });
        if (openRows == 0)
            from = k;
    }
    for (size_t k = from; k < crossing.size(); ++k) {
        const qint32 position = crossing[k];
        maskAt(canvas, position).blend(m_image, area, canvas.strokes[position]);
        if (!m_laid[size_t(position)]) {
            m_laid[size_t(position)] = true;
            ++m_lastPatched;
        }
    }
}

void BoardLayer::tilesOf(const WhiteboardState::Stroke& stroke, QList<QRect>& dirty)
{
    // Each row's runs of tiles the mask shows in, as one rectangle a run, cut to the mask's pixels.
    const StrokeMask& mask = maskFor(stroke);
    constexpr int tile = StrokeMask::tile;
    for (int r = 0; r < mask.tileRows; ++r)
        for (int c = 0; c < mask.tileColumns; ++c) {
            const int row = mask.tileOrigin.y() + r, first = mask.tileOrigin.x() + c;
            if (!mask.touches(first, row))
                continue;
            while (c + 1 < mask.tileColumns && mask.touches(mask.tileOrigin.x() + c + 1, row))
                ++c;
            const int last = mask.tileOrigin.x() + c;
            dirty.push_back(QRect(QPoint(first * tile, row * tile), QPoint(last * tile + tile - 1, row * tile + tile - 1)) & mask.bounds);
        }
}

void BoardLayer::patchPictures(const StrokeCanvas& canvas, const QList<QRect>& dirty)
{
    for (const QRect& rect : dirty) {
        layPictures(canvas, rect);
        compose(rect);
    }
}

StrokesAside StrokesAside::of(const QList<WhiteboardState::Stroke>& strokes,
                              const std::vector<std::shared_ptr<const StrokeMask>>& masks, qreal scale, QSize pixels,
                              const std::atomic_bool* stop)
{
    StrokesAside aside;
    aside.strokes = strokes;
    aside.scale = scale;
    aside.pixels = pixels;
    const size_t values = size_t(pixels.width()) * size_t(pixels.height()) * 4;
    // Nothing laid yet: no colour, and all of what lies below shows.
    aside.over.reset(new quint16[values]());
    aside.through.reset(new quint16[values]);
    std::fill_n(aside.through.get(), values, quint16(0xffff));
    const QRect whole(QPoint(0, 0), pixels);
    for (qsizetype i = 0; i < strokes.size(); ++i) {
        if (stop && stop->load(std::memory_order_relaxed))
            return {};
        const auto& stroke = strokes[i];
        const std::shared_ptr<const StrokeMask> given = size_t(i) < masks.size() ? masks[size_t(i)] : nullptr;
        const StrokeMask built = given ? StrokeMask() : StrokeMask::of(stroke, scale, whole);
        const StrokeMask& mask = given ? *given : built;
        mask.blendWide(aside.over.get(), pixels.width(), whole, stroke);
        mask.dim(aside.through.get(), pixels.width(), whole, stroke);
    }
    return aside;
}

void StrokesAside::repair(const QList<QRect>& rects, const QList<WhiteboardState::Stroke>& laid,
                          const std::vector<std::shared_ptr<const StrokeMask>>& masks)
{
    const QRect whole(QPoint(0, 0), pixels);
    const int width = pixels.width();
    QList<QRect> cut;
    QRect all;
    for (const QRect& rect : rects)
        if (const QRect r = rect & whole; !r.isEmpty()) {
            cut.push_back(r);
            all |= r;
        }
    if (cut.isEmpty() || !over)
        return;
    // Nothing laid there yet, then every stroke that reaches a rectangle, in board order.
    for (const QRect& r : std::as_const(cut))
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const qsizetype at = (qsizetype(y) * width + r.left()) * 4, values = qsizetype(r.width()) * 4;
            std::fill_n(over.get() + at, values, quint16(0));
            std::fill_n(through.get() + at, values, quint16(0xffff));
        }
    for (qsizetype i = 0; i < laid.size(); ++i) {
        const auto& stroke = laid[i];
        const QRect reach = StrokeMask::reach(stroke, scale);
        if (!reach.intersects(all) || std::none_of(cut.cbegin(), cut.cend(), [&](const QRect& r) { return r.intersects(reach); }))
            continue;
        const std::shared_ptr<const StrokeMask> given = size_t(i) < masks.size() ? masks[size_t(i)] : nullptr;
        const StrokeMask built = given ? StrokeMask() : StrokeMask::of(stroke, scale, whole);
        const StrokeMask& mask = given ? *given : built;
        for (const QRect& r : std::as_const(cut)) {
            mask.blendWide(over.get(), width, r, stroke);
            mask.dim(through.get(), width, r, stroke);
        }
    }
    strokes = laid;
}

StrokesAside BoardLayer::AsideBuild::lay(const std::atomic_bool* stop) &&
{
    if (!stale)
        return StrokesAside::of(strokes, masks, scale, pixels, stop);
    StrokesAside aside = std::move(*stale);
    aside.repair(repair, strokes, masks);
    return aside;
}

std::optional<BoardLayer::AsideBuild> BoardLayer::takeAsideBuild()
{
    if (m_asideOut || m_image.isNull() || m_images.isEmpty() || asideCurrent())
        return std::nullopt;
    AsideBuild build{m_strokes, {}, m_scale, m_image.size(), std::nullopt, {}};
    build.masks.reserve(size_t(m_strokes.size()));
    for (const auto& stroke : std::as_const(m_strokes)) {
        const auto found = m_masks.constFind(stroke.id);
        build.masks.push_back(found != m_masks.cend() && found->stroke == stroke ? found->mask : nullptr);
    }
    if (m_aside) {
        build.stale = std::move(m_aside);
        m_aside.reset();
        build.repair = merged(std::exchange(m_asideStale, {}), m_image.rect());
    }
    m_asideStale.clear();
    m_asideOut = true;
    m_asideLost = false;
    return build;
}

void BoardLayer::adoptAside(std::optional<StrokesAside> aside)
{
    if (!m_asideOut)
        return; // none asked for
    const bool lost = m_asideLost;
    m_asideOut = m_asideLost = false;
    if (lost || !aside || !aside->over || aside->scale != m_scale || aside->pixels != m_image.size()) {
        dropAside();
        return;
    }
    // Strokes changed since the build went out leave it out of date where they changed (m_asideStale).
    m_aside.emplace(std::move(*aside));
}

void BoardLayer::asideChanged(const QList<QRect>& rects)
{
    if (!m_aside && !m_asideOut)
        return;
    m_asideStale += rects;
    m_asideStale.removeIf([](const QRect& r) { return r.isEmpty(); });
    if (m_asideStale.size() > 64)
        m_asideStale = merged(m_asideStale, m_image.rect());
}

void BoardLayer::dropAside()
{
    m_aside.reset();
    m_asideStale.clear();
    m_asideLost = m_asideOut;
}

void BoardLayer::compose(const QRect& rect)
{
    // Per pixel below, d (the pictures, in bytes) and the strokes laid aside, s and t (in 1/65535): alpha is s's over
    // d's, and each channel's alpha minus colour is s's plus t times d's. Counted in 1/(255·65535) and rounded once.
    const int width = m_image.width();
    constexpr int lift = 255 * 65535; // keeps the sum above zero, so the division rounds to nearest there too
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        const quint16* over = m_aside->over.get() + qsizetype(y) * width * 4;
        const quint16* through = m_aside->through.get() + qsizetype(y) * width * 4;
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb d = out[x];
            const quint16* s = over + qsizetype(x) * 4;
            const quint16* t = through + qsizetype(x) * 4;
            const int da = qAlpha(d);
            const int below = da * (65535 - int(s[3]));
            const int a = (int(s[3]) * 255 + below + 32767) / 65535;
            const auto channel = [&](int dc, int k) {
                const int c = (int(s[k]) * 255 + below - int(t[k]) * (da - dc) + 32767 + lift) / 65535 - 255;
                return std::clamp(c, 0, a);
            };
            out[x] = qRgba(channel(qRed(d), 2), channel(qGreen(d), 1), channel(qBlue(d), 0), a);
        }
    }
}

qsizetype BoardLayer::asideBytes() const
{
    return m_aside ? m_aside->bytes() : 0;
}

const StrokeMask& BoardLayer::maskFor(const WhiteboardState::Stroke& stroke)
{
    auto found = m_masks.find(stroke.id);
    if (found != m_masks.end() && found->stroke == stroke)
        return *found->mask;
    const auto mask = std::make_shared<const StrokeMask>(StrokeMask::of(stroke, m_scale, m_image.rect()));
    return *m_masks.insert(stroke.id, Kept{stroke, mask})->mask;
}

void BoardLayer::remember(const StrokeCanvas& canvas)
{
    if (canvas.images.isEmpty())
        dropAside(); // nothing for them to be laid over
    m_strokes = canvas.strokes;
    m_images = canvas.images;
    m_imageKeys = pixelKeys(canvas.images);
    m_selected = canvas.selected;
    prune();
}

void BoardLayer::prune()
{
    // Strokes taken off the board keep their masks for a while (an undo brings them back); past a margin only the
    // board's own stay.
    if (m_masks.size() <= m_strokes.size() + 1024)
        return;
    QSet<QUuid> onBoard;
    onBoard.reserve(m_strokes.size());
    for (const auto& stroke : m_strokes)
        onBoard.insert(stroke.id);
    m_masks.removeIf([&](const auto& entry) { return !onBoard.contains(entry.key()); });
}

QList<WhiteboardState::Stroke> BoardLayer::unmasked() const
{
    QList<WhiteboardState::Stroke> out;
    if (m_image.isNull())
        return out;
    for (const auto& stroke : m_strokes) {
        const auto found = m_masks.constFind(stroke.id);
        if (found == m_masks.cend() || !(found->stroke == stroke))
            out.push_back(stroke);
    }
    return out;
}

void BoardLayer::adopt(const QList<WhiteboardState::Stroke>& strokes, std::vector<StrokeMask> masks, qreal scale, QSize pixels)
{
    if (scale != m_scale || pixels != m_image.size() || size_t(strokes.size()) != masks.size())
        return;
    for (qsizetype i = 0; i < strokes.size(); ++i) {
        const auto found = m_masks.constFind(strokes[i].id);
        if (found == m_masks.cend() || !(found->stroke == strokes[i]))
            m_masks.insert(strokes[i].id, Kept{strokes[i], std::make_shared<const StrokeMask>(std::move(masks[size_t(i)]))});
    }
    prune();
}

qsizetype BoardLayer::maskBytes() const
{
    qsizetype bytes = 0;
    for (const auto& kept : m_masks)
        bytes += kept.mask->bytes();
    return bytes;
}
