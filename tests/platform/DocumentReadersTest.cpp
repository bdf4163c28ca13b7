// The document module opened from the build and read through its interfaces, and where a program looks for it.
#include "platform/DocumentReaders.h"
#include "platform/PdfDrawing.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include <QFile>

#include <QDir>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Two pages: a line of text near the top, then a page with a second line 400 points down.
QString writeTwoPages(const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    const std::pair<int, QString> lines[] = {{40, QStringLiteral("Quarterly roadmap review")},
                                             {400, QStringLiteral("Budget for the pilot")}};
    for (const auto& [top, line] : lines) {
        if (top != lines[0].first)
            writer.newPage();
        painter.drawText(QRect(40, top, 500, 40), Qt::AlignLeft, line);
    }
    return path;
}

} // namespace

TEST(DocumentReadersTest, APdfIsReadPageByPageThroughTheModule)
{
    QString error;
    const DocumentReaders* readers = DocumentModule::readers(&error);
    ASSERT_NE(readers, nullptr) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    QTemporaryDir dir;
    const QString path = writeTwoPages(dir.filePath(QStringLiteral("Plan.pdf")));
    const std::unique_ptr<PdfDocument> document = readers->openPdf(path, DocumentReaders::Drawing::smooth);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->pageCount(), 2);
    EXPECT_EQ(document->page(2), nullptr);
    EXPECT_EQ(document->page(-1), nullptr);

    const std::unique_ptr<PdfPage> second = document->page(1);
    ASSERT_NE(second, nullptr);
    const QSizeF points = second->size();
    EXPECT_NEAR(points.width(), 595, 1);
    EXPECT_NEAR(points.height(), 842, 1);
    EXPECT_TRUE(second->text().contains(QStringLiteral("Budget for the pilot")));
    EXPECT_FALSE(second->text().contains(QStringLiteral("roadmap")));
    // Found without regard to case, in points from the page's top-left corner: the line stands 400 points down.
    const QList<QRectF> found = second->find(QStringLiteral("PILOT"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_GT(found[0].top(), 390);
    EXPECT_LT(found[0].bottom(), 450);
    const std::vector<PdfPage::Word> words = second->words();
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0].text, QStringLiteral("Budget"));
    EXPECT_LT(words[0].box.right(), words[1].box.left() + 0.5);

    // A part drawn is the part asked for; the first page has its text near the top, so the top band is not blank.
    const std::unique_ptr<PdfPage> first = document->page(0);
    ASSERT_NE(first, nullptr);
    const QImage top = first->draw(72, QRect(0, 0, 400, 100));
    ASSERT_EQ(top.size(), QSize(400, 100));
    bool inked = false;
    for (int y = 0; y < top.height() && !inked; ++y)
        for (int x = 0; x < top.width() && !inked; ++x)
            inked = qGray(top.pixel(x, y)) < 128;
    EXPECT_TRUE(inked) << "the first line was not drawn";
    const QSize twice = PdfDrawing::draw(*first, 2.0).size();
    EXPECT_NEAR(twice.width(), 1190, 1);
    EXPECT_NEAR(twice.height(), 1684, 1);
}

TEST(DocumentReadersTest, WhatIsNoReadablePdfOpensAsNothing)
{
    const DocumentReaders* readers = DocumentModule::readers();
    ASSERT_NE(readers, nullptr);
    QTemporaryDir dir;
    const QStringList paths{
        dir.filePath(QStringLiteral("missing.pdf")),
        TestFiles::write(dir.filePath(QStringLiteral("damaged.pdf")), "%PDF-1.4 broken"),
        TestFiles::write(dir.filePath(QStringLiteral("empty.pdf")), ""),
        TestFiles::write(dir.filePath(QStringLiteral("notes.pdf")), "plain words, not a PDF"),
    };
    for (const QString& path : paths)
        EXPECT_EQ(readers->openPdf(path, DocumentReaders::Drawing::plain), nullptr) << path.toStdString();
}

// An installed program finds the module in <prefix>/lib/mivo; a program of the build tree, beside itself.
TEST(DocumentReadersTest, TheModuleIsLookedForBesideTheInstalledProgramFirst)
{
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("usr/bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    EXPECT_EQ(DocumentModule::pathFor(bin), bin + QStringLiteral("/libmivo-documents.so"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("usr/lib/mivo"))));
    EXPECT_EQ(DocumentModule::pathFor(bin), bin + QStringLiteral("/libmivo-documents.so"))
        << "an empty lib/mivo folder is no installed module";
    TestFiles::write(dir.filePath(QStringLiteral("usr/lib/mivo/libmivo-documents.so")), "module");
    EXPECT_EQ(DocumentModule::pathFor(bin), dir.filePath(QStringLiteral("usr/lib/mivo/libmivo-documents.so")));
}

TEST(DocumentReadersTest, TheModuleServesOnlyAProgramBuiltFromTheSameInterfaces)
{
    void* handle = dlopen(QFile::encodeName(TestPaths::documentsModule()).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    const auto entry = reinterpret_cast<MivoDocumentReadersFunction>(dlsym(handle, mivoDocumentReadersSymbol));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(QByteArray(DocumentModule::interfaceHash()).size(), 64);
    EXPECT_NE(entry(DocumentModule::interfaceHash()), nullptr);
    QByteArray other(DocumentModule::interfaceHash());
    other[0] = other[0] == '0' ? '1' : '0';
    const char* refused[] = {other.constData(), "", "1", nullptr};
    for (const char* hash : refused)
        EXPECT_EQ(entry(hash), nullptr) << (hash ? hash : "(null)");
}
