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

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdlib>
#include <optional>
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

// The sources the refresh of a missing module and the one of a present module both see: a PDF, a picture, a note.
std::vector<SearchSource> readableLater(const QString& folder)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    const QString pdf = folder + QStringLiteral("/Roadmap.pdf");
    const QString picture = folder + QStringLiteral("/Invoice.png");
    if (!QFileInfo::exists(pdf)) {
        SearchFixture::writePdf(pdf);
        SearchFixture::picture(QStringLiteral("INVOICE 4471")).save(picture);
    }
    return {
        SearchSource(QStringLiteral("m:pdf"), QStringLiteral("m"), QStringLiteral("Review"), date, QString(),
                     SearchKind::document, QStringLiteral("Roadmap.pdf"), QString(), QUrl::fromLocalFile(pdf),
                     std::nullopt, QStringLiteral("files")),
        SearchSource(QStringLiteral("m:png"), QStringLiteral("m"), QStringLiteral("Review"), date, QString(),
                     SearchKind::image, QStringLiteral("Invoice.png"), QString(), QUrl::fromLocalFile(picture),
                     std::nullopt, QStringLiteral("files")),
        SearchSource(QStringLiteral("m:notes"), QStringLiteral("m"), QStringLiteral("Review"), date, QString(),
                     SearchKind::note, QStringLiteral("Notes"), QStringLiteral("Budget agreed"), std::nullopt,
                     std::nullopt, QStringLiteral("notes")),
    };
}

QString everyPassage(const SearchIndex& index)
{
    QString all;
    for (const auto& [id, stored] : index.indexed())
        for (const SearchPassage& passage : stored.passages->materialize())
            all += passage.text + QLatin1Char('\n');
    return all;
}

// Set by the test before the death test forks: the folder both refreshes use.
QString laterFolder;

QString refreshWithoutTheModuleStoresNamesOnly()
{
    SearchIndex index(laterFolder + QStringLiteral("/Search/index-v1.plist"));
    const SearchIndexState state = index.prepare(readableLater(laterFolder), false, {}, {});
    if (index.lastCutCount() != 3)
        return QStringLiteral("cut %1 sources, not 3").arg(index.lastCutCount());
    if (state.warningCount != 2)
        return QStringLiteral("%1 warnings, not the PDF's and the picture's").arg(state.warningCount);
    if (everyPassage(index).contains(QStringLiteral("roadmap for the mobile")))
        return QStringLiteral("the PDF's text was read");
    index.persist();
    return {};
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

TEST(DocumentModuleMissingDeathTest, WhatWasStoredWithoutTheModuleIsReadAgainOnceItIsBack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test runs this body again in a new process: the folder reaches it through the environment.
    std::optional<QTemporaryDir> dir;
    laterFolder = qEnvironmentVariable("MIVO_TEST_MODULE_LATER_FOLDER");
    if (laterFolder.isEmpty()) {
        dir.emplace();
        laterFolder = dir->path();
        qputenv("MIVO_TEST_MODULE_LATER_FOLDER", QFile::encodeName(laterFolder));
    }
    (void)readableLater(laterFolder);
    EXPECT_EXIT(runWithoutTheModule(refreshWithoutTheModuleStoresNamesOnly), testing::ExitedWithCode(0), "");

    // This process has the module: the PDF and the picture are read again, the note is kept as stored.
    SearchIndex index(laterFolder + QStringLiteral("/Search/index-v1.plist"));
    const SearchIndexState state = index.prepare(readableLater(laterFolder), false, {}, {});
    EXPECT_EQ(index.lastCutCount(), 2);
    EXPECT_EQ(state.warningCount, 0);
    const QString text = everyPassage(index);
    EXPECT_TRUE(text.contains(QStringLiteral("roadmap for the mobile"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("INVOICE"))) << text.toStdString();
    index.persist();

    // And settled: the next refresh cuts nothing.
    SearchIndex relaunched(laterFolder + QStringLiteral("/Search/index-v1.plist"));
    (void)relaunched.prepare(readableLater(laterFolder), false, {}, {});
    EXPECT_EQ(relaunched.lastCutCount(), 0);
    qunsetenv("MIVO_TEST_MODULE_LATER_FOLDER");
}
