#include "platform/PdfThumbnail.h"

#include "platform/PdfDrawing.h"

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>

namespace PdfThumbnail {

namespace {
std::unique_ptr<Poppler::Document> openedDocument(const QString& path)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked() || document->numPages() < 1)
        return nullptr;
    return document;
}
} // namespace

QSizeF firstPageSize(const QString& path)
{
    const std::unique_ptr<Poppler::Document> document = openedDocument(path);
    const std::unique_ptr<Poppler::Page> page = document ? document->page(0) : nullptr;
    return page ? page->pageSizeF() : QSizeF();
}

QImage firstPage(const QString& path, QSize box)
{
    if (box.isEmpty())
        return {};
    std::unique_ptr<Poppler::Document> document = openedDocument(path);
    if (!document)
        return {};
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page)
        return {};
    const QSizeF points = page->pageSizeF();
    if (points.width() <= 0 || points.height() <= 0)
        return {};
    // Rendered at the resolution that fills the box on its shorter side, so the tile's crop stays sharp.
    const double scale = std::max(box.width() / points.width(), box.height() / points.height());
    QImage image = PdfDrawing::draw(*page, std::min(scale, 300.0 / 72.0));
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace PdfThumbnail
