#pragma once
// The pictures of the search preview: a still of a recording at a moment (FFmpeg: the first frame shown at or
// after it, upright, at most 1200 pixels), the picture of a file's page (a PDF page from poppler fitted into 900
// points; a picture file at most 1600 pixels; other documents have none here), and a page with the query's words
// marked (a PDF page rendered 1600 points wide with the rectangles of the matched terms, or of the passage's
// first six words when no term is on the page, as fractions of the page from its top-left corner).
//
// Only local files inside the library's folders are read: the preview never opens a path a search hit names
// elsewhere.
//
// Thread rule: pure functions of their arguments and the files; any thread (each call opens its own document).
#include "search/SearchRecords.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace SearchMedia {

// Whether a file may be shown: an existing regular file whose real path lies inside one of the folders.
[[nodiscard]] bool allowed(const QString& path, const QStringList& folders);
[[nodiscard]] std::optional<QImage> frame(const QString& moviePath, double seconds);
// A page counted from 1; none, 0 or less is the first page.
[[nodiscard]] std::optional<QImage> pageImage(const QString& path, std::optional<int> page);

struct MarkedPage {
    QImage image;
    std::vector<QRectF> marks; // fractions of the page: x, y of the top-left corner, width, height, all in 0…1
};
// The page of a document or picture hit with its marks; none when nothing can be shown.
[[nodiscard]] std::optional<MarkedPage> markedPage(const QString& path, const SearchPassage& passage,
                                                   const QStringList& terms);

} // namespace SearchMedia
