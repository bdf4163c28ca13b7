#pragma once
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>

class PdfPage;

// PDF pages drawn into pictures of bounded size (the document module's pages). A page's size comes from the file, so a few hundred bytes
// can ask for a page of 100 × 250,000 points: every page any view or the indexer draws goes through here, where both
// sides of the picture stay within `maxSide` pixels (at most 16 Mpx, 64 MB). A page too long for that at a readable
// scale (a strip) is drawn as its top (or left) part, clipped; the part drawn is reported in points so marks placed on
// the page can be mapped onto the picture.
//
// Thread rule: any thread; a page is used by one thread at a time.
namespace PdfDrawing {

inline constexpr int maxSide = 4096;

// The part of a page of `points` drawn at `scale` pixels a point within `limit` pixels (each side also within
// maxSide): the scale is lowered until the whole page fits, or for a strip until its shorter side fills at most a
// quarter of its limit; what still runs past the limit is cut.
struct Part {
    double scale = 0;
    QRectF points; // the drawn part of the page, from its top-left corner, in points
    QSize pixels;
};
[[nodiscard]] Part part(QSizeF points, double scale, QSize limit = QSize(maxSide, maxSide));

// The scale that fits a page into `box`, raised for a strip (a page far longer than the box's shape) so that its
// shorter side fills a quarter of the box rather than a fraction of a pixel; `part` then clips the rest.
[[nodiscard]] double fitScale(QSizeF points, QSize box);

// The page drawn at `scale` within `limit` (see `part`); null for a page without a size or a failed drawing. `drawn`
// receives the part drawn, in points.
[[nodiscard]] QImage draw(const PdfPage& page, double scale, QSize limit = QSize(maxSide, maxSide),
                          QRectF* drawn = nullptr);

} // namespace PdfDrawing
