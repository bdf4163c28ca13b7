// Without the document module (an install that lost it, a module of another version), each feature that reads a PDF
// or a picture's text says so where it is used, and nothing crashes. The module is opened once a process, so each
// case runs in a process of its own that points the program at a file that is not there.
#include "base/MivoError.h"
#include "platform/DocumentReaders.h"
#include "platform/PdfThumbnail.h"
#include "search/SearchIndex.h"
#include "search/TextRecogniser.h"
#include "support/TestFiles.h"

#include "SearchFixtureLibrary.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Exits 0 when `check` holds, else 1 with the reason on standard error (the death test shows it).
template <typename Check>
[[noreturn]] void runWithoutTheModule(Check check)
{
    DocumentModule::useFile(QStringLiteral("/nonexistent/mivo/libmivo-documents.so"));
    QString reason;
    try {
        reason = check();
    } catch (const std::exception& e) {
        reason = QStringLiteral("threw: ") + QString::fromUtf8(e.what());
    }
    if (!reason.isEmpty())
        fprintf(stderr, "%s\n", qPrintable(reason));
    std::exit(reason.isEmpty() ? 0 : 1);
}

QString missingModuleIsReported()
{
    QString error;
    if (DocumentModule::readers(&error))
        return QStringLiteral("the readers opened from a missing file");
    if (!error.contains(QStringLiteral("/nonexistent/mivo/libmivo-documents.so")))
        return QStringLiteral("the reason names no file: ") + error;
    return {};
}

QString thumbnailIsNotDrawn()
{
    QTemporaryDir dir;
    const QString pdf = SearchFixture::writePdf(dir.filePath(QStringLiteral("Roadmap.pdf")));
    if (!PdfThumbnail::firstPage(pdf, QSize(200, 260)).isNull())
        return QStringLiteral("a thumbnail was drawn");
    if (!PdfThumbnail::firstPageSize(pdf).isEmpty())
        return QStringLiteral("a page size was read");
    return {};
}

QString pictureTextIsNotRead()
{
    TextRecogniser recogniser;
    try {
        (void)recogniser.read(SearchFixture::picture(QStringLiteral("SCANNED CONTRACT")));
    } catch (const MivoError& error) {
        return error.message() == QStringLiteral("Text recognition is not installed.")
                   ? QString()
                   : QStringLiteral("the recogniser said: ") + error.message();
    }
    return QStringLiteral("the recogniser read the picture");
}

QString pdfIsSearchedByNameOnly()
{
    QTemporaryDir dir;
    const QString pdf = SearchFixture::writePdf(dir.filePath(QStringLiteral("Roadmap.pdf")));
    SearchIndex index(dir.filePath(QStringLiteral("Search/index-v1.plist")));
    const SearchSource source(QStringLiteral("m:file"), QStringLiteral("m"), QStringLiteral("Review"),
                              QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC), QString(), SearchKind::document,
                              QFileInfo(pdf).fileName(), QString(), QUrl::fromLocalFile(pdf), std::nullopt,
                              QStringLiteral("files"));
    try {
        (void)index.extract(source, false, {});
    } catch (const MivoError& error) {
        return error.message() == QStringLiteral("PDF reading is not installed.")
                   ? QString()
                   : QStringLiteral("the extraction said: ") + error.message();
    }
    return QStringLiteral("the PDF was read");
}

} // namespace

TEST(DocumentModuleMissingDeathTest, EachFeatureSaysItCannotReadAndNothingCrashes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runWithoutTheModule(missingModuleIsReported), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(runWithoutTheModule(thumbnailIsNotDrawn), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(runWithoutTheModule(pictureTextIsNotRead), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(runWithoutTheModule(pdfIsSearchedByNameOnly), testing::ExitedWithCode(0), "");
}
