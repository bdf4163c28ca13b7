#include "searchui/SearchMedia.h"

#include "platform/DocumentReaders.h"
#include "platform/FfmpegFrames.h"
#include "platform/PdfDrawing.h"
#include "search/SearchIndex.h"

#include <QDir>
#include <QRegularExpression>
#include <cmath>
#include <QFileInfo>

namespace SearchMedia {
namespace {

std::unique_ptr<PdfPage> pdfPage(const PdfDocument& document, std::optional<int> page)
{
    return document.page(std::max(page.value_or(1) - 1, 0));
}

// Null also without the document module (its opening logs why, once).
std::unique_ptr<PdfDocument> openPdf(const QString& path)
{
    if (QFileInfo(path).suffix().toLower() != QLatin1String("pdf"))
        return nullptr;
    const DocumentReaders* readers = DocumentModule::readers();
    return readers ? readers->openPdf(path, DocumentReaders::Drawing::smooth) : nullptr;
}

// Where the words of a phrase stand one after another on the page, compared without regard to case: one
// rectangle per line the phrase runs over (the page's own text search finds nothing that breaks onto a new line).
QList<QRectF> phraseOnPage(const PdfPage& page, const QStringList& words)
{
    QList<QRectF> found;
    if (words.isEmpty())
        return found;
    const std::vector<PdfPage::Word> boxes = page.words();
    const auto sameWord = [](const PdfPage::Word& box, const QString& word) {
        return box.text.compare(word, Qt::CaseInsensitive) == 0;
    };
    for (std::size_t i = 0; i + std::size_t(words.size()) <= boxes.size(); ++i) {
        bool match = true;
        for (qsizetype j = 0; j < words.size() && match; ++j)
            match = sameWord(boxes[i + std::size_t(j)], words[j]);
        if (!match)
            continue;
        QRectF line = boxes[i].box;
        for (qsizetype j = 1; j < words.size(); ++j) {
            const QRectF next = boxes[i + std::size_t(j)].box;
            // A word further left, or below the line's middle, starts the next line.
            if (next.left() < line.right() - 0.5 || next.top() > line.center().y()) {
                found.append(line);
                line = next;
            } else {
                line = line.united(next);
            }
        }
        found.append(line);
        i += std::size_t(words.size()) - 1;
    }
    return found;
}

} // namespace

bool allowed(const QString& path, const QStringList& folders)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
    const QString real = info.canonicalFilePath();
    for (const QString& folder : folders) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        if (!root.isEmpty() && real.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

std::optional<QImage> frame(const QString& moviePath, double seconds)
{
    try {
        FfmpegFrames frames(moviePath);
        QImage image = frames.frame(std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0, QSize(1200, 1200)).image;
        if (image.isNull())
            return std::nullopt;
        return image;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QImage> pageImage(const QString& path, std::optional<int> page)
{
    if (std::unique_ptr<PdfDocument> document = openPdf(path)) {
        if (std::unique_ptr<PdfPage> p = pdfPage(*document, page)) {
            // Fitted into 900 × 900 points (a strip shows its top part).
            QImage image = PdfDrawing::draw(*p, PdfDrawing::fitScale(p->size(), QSize(900, 900)), QSize(900, 900));
            if (!image.isNull())
                return image;
        }
    }
    // No desktop thumbnailer serves other documents here; a picture file is its own page.
    return SearchIndex::thumbnail(path);
}

std::optional<MarkedPage> markedPage(const QString& path, const SearchPassage& passage, const QStringList& terms)
{
    if (passage.source.kind == SearchKind::image) {
        const std::optional<QImage> image = SearchIndex::thumbnail(path);
        if (!image)
            return std::nullopt;
        return MarkedPage{*image, {}};
    }
    std::unique_ptr<PdfDocument> document = openPdf(path);
    std::unique_ptr<PdfPage> page = document ? pdfPage(*document, passage.page) : nullptr;
    if (!page) {
        const std::optional<QImage> image = pageImage(path, passage.page);
        if (!image)
            return std::nullopt;
        return MarkedPage{*image, {}};
    }
    const QSizeF box = page->size();
    if (box.width() <= 0 || box.height() <= 0)
        return std::nullopt;
    MarkedPage out;
    // 1600 pixels wide, within the drawing's bound: a long page shows its top part, and the marks are placed on the
    // part drawn (a match below it is left out).
    QRectF drawn;
    out.image = PdfDrawing::draw(*page, 1600 / box.width(), QSize(1600, PdfDrawing::maxSide), &drawn);
    if (out.image.isNull())
        return std::nullopt;
    // The page gives rectangles in points from its top-left corner, one per line a match spans.
    const auto add = [&](const QList<QRectF>& found) {
        for (const QRectF& r : found) {
            if (r.top() >= drawn.bottom() || r.left() >= drawn.right())
                continue;
            out.marks.push_back(QRectF(r.x() / drawn.width(), r.y() / drawn.height(), r.width() / drawn.width(),
                                       r.height() / drawn.height()));
        }
    };
    for (const QString& term : terms)
        add(page->find(term));
    if (out.marks.empty()) {
        QStringList words = passage.text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        const QString phrase = words.mid(0, 6).join(QLatin1Char(' '));
        if (phrase.size() >= 9)
            add(phraseOnPage(*page, words.mid(0, 6)));
    }
    return out;
}

} // namespace SearchMedia
