// The large page's pictures: where a PDF's matched words are marked, which files the preview may read at all, and
// the marks drawn the way a highlighter pen works (the paper takes the colour, the ink stays dark).
#include "searchui/MarkedSheet.h"
#include "searchui/SearchMedia.h"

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
