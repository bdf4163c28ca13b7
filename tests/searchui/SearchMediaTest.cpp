// The large page's pictures: where a PDF's matched words are marked, which files the preview may read at all, and
// the marks drawn the way a highlighter pen works (the paper takes the colour, the ink stays dark).
#include "searchui/MarkedSheet.h"
#include "searchui/SearchMedia.h"

#include "files/ThumbnailCache.h"
#include "platform/PdfDrawing.h"
#include "platform/PdfThumbnail.h"
#include "support/PeakMemory.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Two A4 pages of 72 points to the inch: page 1 holds "Budget" near its top-left corner and a line broken into
// two, page 2 only "budgets" inside a longer line.
QString writePdf(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("proposal.pdf"));
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    painter.setFont(font);
    painter.drawText(QPointF(60, 100), QStringLiteral("Budget"));
    painter.drawText(QPointF(60, 160), QStringLiteral("Start in October. First deadline"));
    painter.drawText(QPointF(60, 190), QStringLiteral("agreed at the kickoff."));
    writer.newPage();
    painter.drawText(QPointF(60, 100), QStringLiteral("Other pages of the budgets ahead"));
    painter.end();
    return path;
}

SearchPassage documentPassage(const QString& path, std::optional<int> page, const QString& text = {})
{
    SearchPassage p;
    p.id = QStringLiteral("m1:pdf#1");
    p.source = SearchSource(QStringLiteral("m1:pdf"), QStringLiteral("m1"), QStringLiteral("Budget review"),
                            QDateTime(QDate(2026, 3, 12), QTime(10, 0)), QString(), SearchKind::document,
                            QStringLiteral("proposal.pdf"), QString(), QUrl::fromLocalFile(path));
    p.page = page;
    p.text = text;
    return p;
}

} // namespace

TEST(SearchMediaTest, APdfPageMarksItsOwnMatchesFromTheTopLeft)
{
    QTemporaryDir dir;
    const QString pdf = writePdf(dir.path());
    const double pageW = 595, pageH = 842; // A4 in points

    const auto first = SearchMedia::markedPage(pdf, documentPassage(pdf, 1), {QStringLiteral("budget")});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->image.width(), 1600);
    ASSERT_EQ(first->marks.size(), 1u);
    const QRectF mark = first->marks[0];
    // The word's baseline is 100 points down and it starts 60 points in: its box lies just above the baseline.
    EXPECT_NEAR(mark.x() * pageW, 60, 3);
    EXPECT_LT(mark.y() * pageH, 100);
    EXPECT_GT((mark.y() + mark.height()) * pageH, 90);
    EXPECT_GT(mark.width() * pageW, 40);

    // On page 2 the term is inside a longer word: only its own letters are marked.
    const auto second = SearchMedia::markedPage(pdf, documentPassage(pdf, 2), {QStringLiteral("budget")});
    ASSERT_TRUE(second);
    ASSERT_EQ(second->marks.size(), 1u);
    EXPECT_LT(second->marks[0].width() * pageW, 80);

    // A term found only elsewhere marks nothing; the passage's first six words are tried as one phrase, which
    // runs over two lines here and gives a mark on each (any case; the punctuation as it stands).
    const QString said = QStringLiteral("start in october. First deadline agreed at the kickoff.");
    const auto phrase = SearchMedia::markedPage(pdf, documentPassage(pdf, 1, said), {QStringLiteral("warehouse")});
    ASSERT_TRUE(phrase);
    ASSERT_EQ(phrase->marks.size(), 2u);
    EXPECT_NEAR(phrase->marks[0].x() * pageW, 60, 3);
    EXPECT_GT(phrase->marks[0].width() * pageW, 200); // "Start in October. First deadline"
    EXPECT_NEAR(phrase->marks[1].x() * pageW, 60, 3);
    EXPECT_LT(phrase->marks[1].width() * pageW, 120); // "agreed", not the rest of its line
    EXPECT_GT(phrase->marks[1].y(), phrase->marks[0].y());
    const auto shortPhrase = SearchMedia::markedPage(pdf, documentPassage(pdf, 1, QStringLiteral("Start in")),
                                                     {QStringLiteral("warehouse")});
    ASSERT_TRUE(shortPhrase);
    EXPECT_TRUE(shortPhrase->marks.empty());

    // No page number is the first page; a page past the end has no picture here (no thumbnailer for PDFs).
    EXPECT_EQ(SearchMedia::markedPage(pdf, documentPassage(pdf, std::nullopt), {QStringLiteral("budget")})->marks.size(), 1u);
    EXPECT_FALSE(SearchMedia::markedPage(pdf, documentPassage(pdf, 9), {QStringLiteral("budget")}));
}

TEST(SearchMediaTest, OnlyFilesInsideTheLibrarysFoldersAreRead)
{
    QTemporaryDir library;
    QTemporaryDir elsewhere;
    const QString inside = QDir(library.path()).filePath(QStringLiteral("Media/a.pdf"));
    QDir().mkpath(QDir(library.path()).filePath(QStringLiteral("Media")));
    QFile(inside).open(QIODevice::WriteOnly);
    const QString outside = QDir(elsewhere.path()).filePath(QStringLiteral("b.pdf"));
    QFile(outside).open(QIODevice::WriteOnly);
    const QString link = QDir(library.path()).filePath(QStringLiteral("Media/link.pdf"));
    ASSERT_TRUE(QFile::link(outside, link));
    const QStringList folders{QDir(library.path()).filePath(QStringLiteral("Media"))};
    struct Case {
        QString path;
        bool allowed;
    };
    for (const Case& c : {Case{inside, true}, Case{outside, false}, Case{link, false},
                          Case{QDir(library.path()).filePath(QStringLiteral("Media/../../b.pdf")), false},
                          Case{QDir(library.path()).filePath(QStringLiteral("Media")), false},
                          Case{QDir(library.path()).filePath(QStringLiteral("Media/missing.pdf")), false}})
        EXPECT_EQ(SearchMedia::allowed(c.path, folders), c.allowed) << c.path.toStdString();
}

TEST(SearchMediaTest, MarksMultiplyWithThePage)
{
    // A white page with a black bar where the word's ink is, and a mark over both.
    QImage page(100, 50, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter(&page).fillRect(QRect(20, 20, 20, 10), Qt::black);
    MarkedSheet sheet;
    sheet.setImage(page);
    const QColor marker(255, 210, 80);
    sheet.setMarkColor(marker);
    sheet.setMarks({QVariantMap{{QStringLiteral("x"), 0.1}, {QStringLiteral("y"), 0.3},
                                {QStringLiteral("width"), 0.6}, {QStringLiteral("height"), 0.4}}});
    EXPECT_EQ(sheet.implicitWidth(), 100);
    // (w × W + 4) × (h × H + 2), centred on the words.
    EXPECT_EQ(MarkedSheet::markRect(QRectF(0.1, 0.3, 0.6, 0.4), QSizeF(100, 50)), QRectF(8, 14, 64, 22));

    const QImage drawn = sheet.picture(QSize(100, 50));
    const QColor ink = drawn.pixelColor(30, 25);
    const QColor paper = drawn.pixelColor(55, 25);
    const QColor bare = drawn.pixelColor(90, 45);
    EXPECT_LE(ink.red(), 2); // the ink stays black under the mark
    EXPECT_EQ(bare, QColor(Qt::white));
    // The paper under the mark: three quarters of the way from white to the marker's colour.
    EXPECT_NEAR(paper.red(), 255, 2);
    EXPECT_NEAR(paper.blue(), 255 - 0.75 * (255 - 80), 3);
    EXPECT_NEAR(paper.green(), 255 - 0.75 * (255 - 210), 3);
}

// A page's size comes from the file: a few hundred bytes may ask for a page of 100 × 250,000 points. Every place that
// draws a page (the tile, the viewer, the preview pane, the large page, the indexer's reading) stays within 4,096
// pixels a side, a strip shows its top part at a readable width, and drawing them all takes little memory.
TEST(SearchMediaTest, PagesOfAnySizeAreDrawnWithinTheBound)
{
    QTemporaryDir dir;
    struct Case {
        int width, height;
        bool strip;
    };
    const Case cases[] = {{100, 250000, true}, {250000, 100, true}, {100, 14400, true}, {595, 842, false}};
    PeakMemory::reset();
    const qint64 before = PeakMemory::resident();
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 × %2").arg(c.width).arg(c.height).toStdString());
        const QString path = TestFiles::onePagePdf(dir.filePath(QStringLiteral("page-%1x%2.pdf").arg(c.width).arg(c.height)),
                                                   c.width, c.height);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_LT(QFileInfo(path).size(), 700);
        const auto within = [](QSize size, QSize box) {
            return !size.isEmpty() && size.width() <= box.width() && size.height() <= box.height();
        };
        const QSize bound(PdfDrawing::maxSide, PdfDrawing::maxSide);
        for (const QSize box : {QSize(400, 300), QSize(3840, 3840)}) {
            const QImage page = PdfThumbnail::firstPage(path, box);
            EXPECT_TRUE(within(page.size(), bound)) << page.width() << "×" << page.height();
            // The top-left corner is drawn: the grey page, not a blank or a picture a pixel wide.
            ASSERT_FALSE(page.isNull());
            EXPECT_GE(std::min(page.width(), page.height()), c.strip ? 50 : 200);
            EXPECT_LT(qGray(page.pixel(1, 1)), 200);
            EXPECT_TRUE(within(ThumbnailCache::make(QStringLiteral("document"), path, box).size(), box));
        }
        const std::optional<QImage> preview = SearchMedia::pageImage(path, 1);
        ASSERT_TRUE(preview);
        EXPECT_TRUE(within(preview->size(), QSize(900, 900))) << preview->width() << "×" << preview->height();
        const auto marked = SearchMedia::markedPage(path, documentPassage(path, 1), {QStringLiteral("top")});
        ASSERT_TRUE(marked);
        EXPECT_TRUE(within(marked->image.size(), QSize(1600, PdfDrawing::maxSide)));
        // The word at the page's top is marked on the part drawn, inside the picture.
        ASSERT_EQ(marked->marks.size(), 1u);
        EXPECT_TRUE(QRectF(0, 0, 1, 1).contains(marked->marks[0])) << marked->marks[0].y();
    }
    // Each picture is at most 64 MB; all of them together stay far below what one unbounded page took (gigabytes).
    EXPECT_LT(PeakMemory::sinceReset() - before, qint64(400) << 20);
}

TEST(SearchMediaTest, TheDrawnPartOfAPageFitsBothSides)
{
    struct Case {
        QSizeF points;
        double scale;
        QSize pixels;
        QSizeF drawn;
    };
    const Case cases[] = {
        {{595, 842}, 1, {595, 842}, {595, 842}},              // small enough: as asked
        {{595, 842}, 10, {2894, 4096}, {595, 842}},           // too large: the whole page, scaled down
        {{100, 250000}, 4, {400, 4096}, {100, 1024}},         // a strip at a readable scale: its top part
        {{100, 250000}, 100, {1024, 4096}, {100, 400}},       // its width at most a quarter of the bound
        {{250000, 100}, 4, {4096, 400}, {1024, 100}},         // a wide strip: its left part
    };
    for (const Case& c : cases) {
        const PdfDrawing::Part part = PdfDrawing::part(c.points, c.scale);
        EXPECT_EQ(part.pixels, c.pixels) << c.points.width() << "×" << c.points.height() << " at " << c.scale;
        EXPECT_NEAR(part.points.width(), c.drawn.width(), 1);
        EXPECT_NEAR(part.points.height(), c.drawn.height(), 1);
    }
    EXPECT_TRUE(PdfDrawing::part({0, 842}, 1).pixels.isEmpty());
    EXPECT_TRUE(PdfDrawing::part({595, 842}, std::nan("")).pixels.isEmpty());
}
