/*
 * Checks how a file turns into a small picture and how a card shows it: making a thumbnail,
 * keeping thumbnails by id within a byte budget, choosing a card's glyph and meta line, and
 * drawing the tile. The inputs are generated in a temporary directory, so their sizes and colours
 * are known and single pixels can be asserted. Thumbnail making and the card values are plain
 * calls; the cache answers through callbacks, so its test turns the event loop until the answer
 * arrives. The tile test goes furthest: it loads a FileCard in QML, waits for its picture, grabs
 * the window and reads colours at scene positions.
 */
#include "files/FilesTabModel.h"
#include "files/ThumbnailCache.h"
#include "library/Models.h"
#include "support/QuickPointer.h"
#include "support/SoftwareScene.h"
#include "support/SpinUntil.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Returns the path it was given so that the call can stand inside an initialiser. A failed save is
// recorded with EXPECT because gtest's ASSERT macros need a function that returns void.
QString picture(const QString& path, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    // A QImage built from a size has uninitialised pixels, so the fill is what makes the content
    // defined.
    image.fill(color);
    EXPECT_TRUE(image.save(path));
    return path;
}

// A PNG whose header claims 60,000 × 60,000 pixels (14 GB decoded) in a few bytes.
QString bomb(const QString& path)
{
    // A real 1 × 1 PNG supplies the signature and chunk layout, so that only the dimensions have
    // to be overwritten.
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::black);
    QByteArray png;
    {
        QFile f(path);
        tiny.save(path);
    }
    png = TestFiles::read(path);
    const quint32 side = 60000;
    // In a PNG the width is at bytes 16 to 19 and the height at 20 to 23, both big-endian. 60,000
    // is 0x0000EA60, so the four rounds write 00, 00, EA and 60 to each field.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char((side >> (24 - 8 * i)) & 0xFF);
        png[20 + i] = char((side >> (24 - 8 * i)) & 0xFF);
    }
    TestFiles::write(path, png);
    return path;
}

} // namespace

TEST(ThumbnailCache, MakesPicturesPdfPagesAndNothingForLinksOrBombs)
{
    QTemporaryDir dir;
    const QString wide = picture(dir.filePath(QStringLiteral("wide.png")), {2000, 1000}, Qt::red);
    const QImage thumb = ThumbnailCache::make(QStringLiteral("image"), wide);
    // The long side is brought down to 320 and the proportions stay: 2000 × 1000 divided by 6.25
    // is 320 × 160.
    EXPECT_EQ(thumb.size(), QSize(320, 160));
    EXPECT_EQ(QColor(thumb.pixel(10, 10)), QColor(Qt::red));

    const QString pdf = dir.filePath(QStringLiteral("deck.pdf"));
    {
        // The block ends the painter first and then the writer, since locals are destroyed in
        // reverse order. That finishes the PDF on disk before it is read below.
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::blue);
    }
    const QImage page = ThumbnailCache::make(QStringLiteral("document"), pdf);
    // A null image has width and height 0 and would pass the size limit below, so it has to stop
    // the test here.
    ASSERT_FALSE(page.isNull());
    EXPECT_LE(std::max(page.width(), page.height()), 320);
    EXPECT_EQ(QColor(page.pixel(page.width() / 2, page.height() / 2)).blue(), 255);

    // This is the same file that gave a thumbnail above, so the null image can only come from the
    // kind.
    EXPECT_TRUE(ThumbnailCache::make(QStringLiteral("link"), wide).isNull());
    EXPECT_TRUE(ThumbnailCache::make(QStringLiteral("image"), bomb(dir.filePath(QStringLiteral("bomb.png")))).isNull());
    // Being a document is not enough to get a page picture: the PDF above has one, this .docx does
    // not.
    EXPECT_TRUE(ThumbnailCache::make(QStringLiteral("document"), TestFiles::write(dir.filePath(QStringLiteral("notes.docx")), "PK")).isNull());
    EXPECT_TRUE(ThumbnailCache::make(QStringLiteral("image"), dir.filePath(QStringLiteral("gone.png"))).isNull());
}

TEST(ThumbnailCache, KeepsOnePictureAnIdAndStaysInItsBudget)
{
    QTemporaryDir dir;
    // Room for two 320 × 320 pictures.
    ThumbnailCache cache(2 * 320 * 320 * 4 + 16);
    QObject context;
    std::vector<QUuid> ids;
    for (int i = 0; i < 3; ++i) {
        const QUuid id = QUuid::createUuid();
        ids.push_back(id);
        // A square source gives the largest thumbnail, 320 × 320, which is the size the budget is
        // reckoned in.
        const QString path = picture(dir.filePath(QStringLiteral("%1.png").arg(i)), {800, 800}, Qt::green);
        // Both callbacks capture this local by reference, so the count starts afresh for each id.
        int answers = 0;
        cache.request({id, QStringLiteral("image"), path}, &context, [&](const QImage& image) {
            EXPECT_FALSE(image.isNull());
            ++answers;
        });
        ASSERT_TRUE(spinUntil([&] { return answers == 1; }, 10000)) << "answers is " << testing::PrintToString(answers);
        // A stored picture is answered at once, with no file access (the file is gone).
        QFile::remove(path);
        cache.request({id, QStringLiteral("image"), path}, &context, [&](const QImage& image) {
            EXPECT_FALSE(image.isNull());
            ++answers;
        });
        // No event loop turn lies between the second request and this check, so the callback has
        // to run inside the call itself.
        EXPECT_EQ(answers, 2);
    }
    // Each thumbnail takes 320 × 320 × 4 = 409,600 bytes and the budget is 819,216. Two fit, with
    // 819,200 bytes; a third would bring the sum to 1,228,800, so one has to go.
    EXPECT_EQ(cache.count(), 2);
    EXPECT_LE(cache.bytes(), 2 * 320 * 320 * 4 + 16);
    // The first id is both the earliest stored and the one longest unasked for, so it is the one
    // given up for the newest.
    EXPECT_TRUE(cache.cached(ids[0]).isNull());
    EXPECT_FALSE(cache.cached(ids[2]).isNull());
}

TEST(FileCardValues, GlyphsAndMetaLines)
{
    // For documents the extension picks the glyph, and an empty one falls back to the plain text
    // document. PPTX and KEY share the glyph for slides.
    const struct {
        QString kind, extension, glyph;
    } glyphs[] = {{QStringLiteral("image"), QStringLiteral("PNG"), QStringLiteral("photo")},
                  {QStringLiteral("video"), QString(), QStringLiteral("film")},
                  {QStringLiteral("link"), QString(), QStringLiteral("link")},
                  {QStringLiteral("document"), QStringLiteral("PDF"), QStringLiteral("doc.richtext")},
                  {QStringLiteral("document"), QStringLiteral("PPTX"), QStringLiteral("rectangle.on.rectangle")},
                  {QStringLiteral("document"), QStringLiteral("KEY"), QStringLiteral("rectangle.on.rectangle")},
                  {QStringLiteral("document"), QString(), QStringLiteral("doc.text")}};
    for (const auto& g : glyphs)
        EXPECT_EQ(FilesTabModel::glyph(g.kind, g.extension), g.glyph) << g.kind.toStdString() << g.extension.toStdString();

    // A size of 0 adds nothing to the line, so only the extension is left. The next resource has
    // no extension either, and its line is empty.
    Resource pdf(Resource::Kind::document, QStringLiteral("Brief.pdf"), QStringLiteral("X.pdf"), 0);
    EXPECT_EQ(FilesTabModel::meta(pdf), QStringLiteral("PDF"));
    Resource bare(Resource::Kind::document, QStringLiteral("README"), QStringLiteral("X"), 0);
    EXPECT_EQ(FilesTabModel::meta(bare), QString());
    Resource sized(Resource::Kind::document, QStringLiteral("deck.key"), QStringLiteral("Y.key"), 2'400'000);
    // Only the extension and the separator are pinned; the wording of the size after them is left
    // open.
    EXPECT_TRUE(FilesTabModel::meta(sized).startsWith(QStringLiteral("KEY \u00B7 "))) << FilesTabModel::meta(sized).toStdString();
    Resource link(Resource::Kind::link, QStringLiteral("Plan"), QStringLiteral("https://docs.example.com/plan"), 0);
    EXPECT_EQ(FilesTabModel::meta(link), QStringLiteral("docs.example.com"));
    // "notes" parses as a relative address without a host, so the line falls back to a general
    // word.
    Resource hostless(Resource::Kind::link, QStringLiteral("Odd"), QStringLiteral("notes"), 0);
    EXPECT_EQ(FilesTabModel::meta(hostless), QStringLiteral("Link"));
}

// A document's tile shows its whole page: a portrait page with a red band along its top keeps the band in the
// square tile (filling the square would cut it off), while a picture still fills the tile to its edges.
TEST(FileCardTile, ADocumentsPageShowsWholeAPictureFillsTheTile)
{
    ASSERT_TRUE(softwareScene);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("deck.pdf"));
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::blue);
        // Painted after the blue so that it lies on top, one twentieth of the painted height.
        painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 20), Qt::red);
    }
    const QString wide = picture(dir.filePath(QStringLiteral("wide.png")), {2000, 1000}, Qt::green);
    struct Case {
        QString kind, path;
        bool fills;
    };
    for (const Case& c : {Case{QStringLiteral("document"), pdf, false}, Case{QStringLiteral("image"), wide, true}}) {
        QuickView quick;
        // A new id for each case keeps a picture stored under one id from answering for the other.
        const QVariantMap card{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {QStringLiteral("kind"), c.kind},
                               {QStringLiteral("source"), QUrl::fromLocalFile(c.path)},
                               {QStringLiteral("title"), QStringLiteral("deck")},
                               {QStringLiteral("glyph"), QStringLiteral("doc.richtext")},
                               {QStringLiteral("meta"), QStringLiteral("PDF")}};
        ASSERT_TRUE(quick.show("import QtQuick\nimport Mivo.Files\nFileCard { width: 200 }", {{QStringLiteral("card"), card}},
                               QSize(240, 320)))
            << quick.error.toStdString();
        auto* shown = quick.find<QQuickItem>("filePicture");
        ASSERT_NE(shown, nullptr);
        // The picture arrives asynchronously, and a grab taken before this status could miss it.
        ASSERT_TRUE(spinUntil([&] { return shown->property("status").toInt() == 2; }, 20000)) << c.kind.toStdString();
        QCoreApplication::processEvents();
        const QImage grabbed = quick.view.grabWindow();
        auto* tile = quick.find<QQuickItem>("fileTile");
        ASSERT_NE(tile, nullptr);
        // The tile sits inside the card, so its box is mapped to scene coordinates, which `at`
        // expects.
        const QRectF box = tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()));
        // The grab is in device pixels and the view in logical ones. A 240 wide view grabbed at
        // 480 gives a scale of 2, and scene x 100 then reads pixel 200.
        const qreal scale = grabbed.width() / qreal(quick.view.width());
        const auto at = [&](qreal x, qreal y) { return QColor(grabbed.pixel(int(x * scale), int(y * scale))); };
        if (c.fills) {
            // The source is twice as wide as high, so fitting it whole would leave strips above
            // and below. The same green near the top edge as in the centre shows that it fills the
            // tile.
            EXPECT_EQ(at(box.center().x(), box.top() + 2).green(), at(box.center().x(), box.center().y()).green())
                << "a picture reaches the tile's top edge";
            EXPECT_GT(at(box.left() + 4, box.center().y()).green(), 200) << "and its side";
        } else {
            // The page is fitted: its first rows (the red band) lie near the top of the tile.
            bool red = false;
            // The scan takes in the top 15% of the tile because a page margin may come before the
            // band. White has blue 255 and the page's blue has red 0, so neither passes for the
            // band.
            for (qreal y = box.top(); y < box.top() + box.height() * 0.15; y += 1)
                red = red || (at(box.center().x(), y).red() > 200 && at(box.center().x(), y).blue() < 80);
            EXPECT_TRUE(red) << "the top of the page is not cut off";
        }
    }
}
