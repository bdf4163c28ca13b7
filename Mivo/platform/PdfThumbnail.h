#pragma once
#include <QImage>
#include <QSize>
#include <QString>

// The first page of a PDF file as a picture fitted into a box (the document module's pages). Null for a file that is
// no readable, unlocked PDF, and when the document module cannot be opened. The picture may be larger than the box (it fills it) but never past PdfDrawing's bound; a strip
// gives its top part.
//
// Thread rule: any thread; each call opens the document on its own.
namespace PdfThumbnail {
[[nodiscard]] QImage firstPage(const QString& path, QSize box);
// The first page's size in points (1/72 inch); empty for a file that is no readable, unlocked PDF.
[[nodiscard]] QSizeF firstPageSize(const QString& path);
}
