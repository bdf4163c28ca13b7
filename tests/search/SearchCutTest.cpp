// Refreshes that read text from pictures and scanned pages: the recognition model loaded once for the index
// however many refreshes and threads read pictures, and a refresh whose write fails ending within the long source
// in hand.
#include "SearchFixtureLibrary.h"
#include "search/SearchIndex.h"
#include "base/MivoError.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

SearchSource picture(const QString& key, const QString& path)
{
    return SearchSource(key + QStringLiteral(":picture"), key, QStringLiteral("Review"),
                        QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC), QString(), SearchKind::image,
                        QFileInfo(path).fileName(), QString(), QUrl::fromLocalFile(path), std::nullopt,
                        QStringLiteral("files"));
}

// Pictures that each show one word of `words`, written again over the last ones (a changed file).
std::vector<SearchSource> pictures(const QTemporaryDir& dir, const QStringList& words)
{
    std::vector<SearchSource> sources;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("picture%1.png").arg(i));
        EXPECT_TRUE(SearchFixture::picture(words[i].toUpper()).save(path));
        sources.push_back(picture(QStringLiteral("m%1").arg(i), path));
    }
    return sources;
}

SearchSource document(const QString& key, const QString& path)
{
    SearchSource source = picture(key, path);
    source.id = key + QStringLiteral(":file");
    source.kind = SearchKind::document;
    return source;
}

SearchSource note(const QString& key, const QString& text)
{
    return SearchSource(key + QStringLiteral(":notes"), key, QStringLiteral("Sync"),
                        QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC), QString(), SearchKind::note,
                        QStringLiteral("Notes"), text, std::nullopt, std::nullopt, QStringLiteral("notes"));
}

// A scanned document of lines of words on every page.
QString scan(const QString& path, int pages)
{
    return SearchFixture::writeScan(path, pages, [](int p) {
        QString text;
        for (int line = 0; line < 8; ++line)
            text += QStringLiteral("Clause %1.%2 of the vendor contract renews each year\n").arg(p + 1).arg(line + 1);
        return SearchFixture::picture(text, QSize(1000, 1360), 1360 / 24);
    });
}

qsizetype loads(const LogCapture& log) { return log.messages().filter(QStringLiteral("text recognition loaded")).size(); }

size_t found(SearchIndex& index, const QString& word)
{
    return index.search(word, SearchKind::image, false, {}).size();
}

} // namespace

TEST(SearchCut, LaterRefreshesOfPicturesReuseARecognitionEngineOfTheFirst)
{
    QTemporaryDir dir;
    LogCapture log;
    SearchIndex index(dir.filePath(QStringLiteral("Search/index-v1.plist")));
    // Enough pictures that both threads of the cut read some.
    const QStringList first{QStringLiteral("invoice"), QStringLiteral("budget"), QStringLiteral("vendor"),
                            QStringLiteral("pilot"), QStringLiteral("launch"), QStringLiteral("roadmap")};
    index.prepare(pictures(dir, first), false, {}, {});
    const qsizetype engines = loads(log);
    EXPECT_GE(engines, 1);
    EXPECT_LE(engines, 2) << "one engine for each thread at most";
    EXPECT_EQ(found(index, QStringLiteral("invoice")), 1u);

    // Every picture changed: all cut again, on threads the first refresh did not have.
    const QStringList second{QStringLiteral("contract"), QStringLiteral("hiring"), QStringLiteral("offsite"),
                             QStringLiteral("pricing"), QStringLiteral("travel"), QStringLiteral("mobile")};
    const SearchIndexState state = index.prepare(pictures(dir, second), false, {}, {});
    EXPECT_EQ(state.warningCount, 0);
    EXPECT_EQ(index.lastCutCount(), 6);
    // The engine kept from the first serves one of the threads; only the other's, if it reads pictures, is loaded.
    EXPECT_LE(loads(log), engines + 1) << "a later refresh loaded the model for every thread again";
    EXPECT_EQ(found(index, QStringLiteral("offsite")), 1u);
    EXPECT_EQ(found(index, QStringLiteral("invoice")), 0u);
}

TEST(SearchCut, AWriteErrorEndsTheRefreshWithinTheLongSourceInHandAndKeepsThePreviousFile)
{
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("Search/index-v1.plist"));
    std::vector<SearchSource> library;
    for (int i = 0; i < 3; ++i)
        library.push_back(note(QStringLiteral("m%1").arg(i), QStringLiteral("budget %1").arg(i)));
    {
        SearchIndex first(cache);
        first.prepare(library, false, {}, {});
    }
    const qint64 saved = QFileInfo(cache).size();
    ASSERT_GT(saved, 0);

    // The time of a scanned page here and now (the engine loaded first), against which "promptly" is judged.
    SearchIndex relaunched(cache);
    const SearchSource twoPages = document(QStringLiteral("two"), scan(dir.filePath(QStringLiteral("two.pdf")), 2));
    ASSERT_EQ(relaunched.extract(twoPages, false, {}).size(), 2u);
    QElapsedTimer timer;
    timer.start();
    relaunched.extract(twoPages, false, {});
    const double page = double(timer.elapsed()) / 2;

    // A small note, a picture and a long scan to cut. The first source taken is written at once (and fails), while
    // the scan is in hand on one thread or the other.
    constexpr int pages = 30;
    ASSERT_TRUE(SearchFixture::picture(QStringLiteral("INVOICE")).save(dir.filePath(QStringLiteral("slide.png"))));
    std::vector<SearchSource> grown{note(QStringLiteral("new"), QStringLiteral("plan")),
                                    picture(QStringLiteral("slide"), dir.filePath(QStringLiteral("slide.png"))),
                                    document(QStringLiteral("long"), scan(dir.filePath(QStringLiteral("long.pdf")), pages))};
    grown.insert(grown.end(), library.begin(), library.end());
    std::optional<QString> failure;
    double took = 0;
    {
        const SearchFixture::FileSizeLimit full(saved + 64); // anything past the saved file fails
        ASSERT_TRUE(full.set());
        timer.restart();
        try {
            relaunched.prepare(grown, false, {}, {});
        } catch (const MivoError& error) {
            failure = error.message();
        } catch (const std::exception& other) {
            failure = QString::fromUtf8(other.what());
        }
        took = double(timer.elapsed());
    }
    ASSERT_TRUE(failure) << "the refresh did not fail";
    EXPECT_TRUE(failure->startsWith(QStringLiteral("The search index could not be saved"))) << failure->toStdString();
    // The refresh ends a few steps after the error, not after the scan's thirty pages.
    EXPECT_LT(took, 10 * page) << "the refresh took " << took << " ms; a page " << page << " ms";

    // Nothing lost: the previous file is whole and alone, and a relaunch reuses its sources.
    EXPECT_EQ(QDir(QFileInfo(cache).absolutePath()).entryList({QStringLiteral("index-v1.plist*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("index-v1.plist")});
    SearchIndex after(cache);
    EXPECT_EQ(after.prepare(library, false, {}, {}).passageCount, 3);
    EXPECT_EQ(after.lastCutCount(), 0);
}
