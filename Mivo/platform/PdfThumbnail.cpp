/*
 * Opens a PDF and takes its first page, either to report its size or to draw it large enough to
 * cover a box. Drawing goes through PdfDrawing::draw, which bounds the picture, and the result is
 * converted to premultiplied ARGB.
 */
#include "platform/PdfThumbnail.h"

#include "platform/DocumentReaders.h"
#include "platform/PdfDrawing.h"

#include <algorithm>
#include <memory>

namespace PdfThumbnail {

namespace {
// Null also without the document module (DocumentModule::readers logs why, once).
std::unique_ptr<PdfDocument> openedDocument(const QString& path, DocumentReaders::Drawing drawing)
{
    const DocumentReaders* readers = DocumentModule::readers();
    std::unique_ptr<PdfDocument> document = readers ? readers->openPdf(path, drawing) : nullptr;
    // A document without pages counts as unopened, so callers can ask for page 0 without checking.
    if (!document || document->pageCount() < 1)
        return nullptr;
    return document;
}
} // namespace

QSizeF firstPageSize(const QString& path)
{
    const std::unique_ptr<PdfDocument> document = openedDocument(path, DocumentReaders::Drawing::plain);
    const std::unique_ptr<PdfPage> page = document ? document->page(0) : nullptr;
    return page ? page->size() : QSizeF();
}

QImage firstPage(const QString& path, QSize box)
{
    if (box.isEmpty())
        return {};
    const std::unique_ptr<PdfDocument> document = openedDocument(path, DocumentReaders::Drawing::smooth);
    const std::unique_ptr<PdfPage> page = document ? document->page(0) : nullptr;
    if (!page)
        return {};
    const QSizeF points = page->size();
    if (points.width() <= 0 || points.height() <= 0)
        return {};
    // Rendered at the resolution that fills the box on its shorter side, so the tile's crop stays sharp.
    const double scale = std::max(box.width() / points.width(), box.height() / points.height());
    // Capped at 300 dpi, as a point is 1/72 inch. A 595 × 842 page for a 256 × 256 box gets
    // max(0.430, 0.304) = 0.430, a picture of about 256 × 362 pixels.
    QImage image = PdfDrawing::draw(*page, std::min(scale, 300.0 / 72.0));
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace PdfThumbnail
