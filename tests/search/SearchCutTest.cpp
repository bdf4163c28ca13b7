// Refreshes that read text from pictures and scanned pages: the recognition model loaded once for the index
// however many refreshes and threads read pictures.
#include "SearchFixtureLibrary.h"
#include "search/SearchIndex.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <QDir>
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

qsizetype loads(const LogCapture& log) { return log.messages().filter(QStringLiteral("text recognition loaded")).size(); }

size_t found(SearchIndex& index, const QString& word)
{
    return index.search(word, SearchKind::image, false, {}).size();
}

} // namespace

TEST(SearchCut, LaterRefreshesOfPicturesReuseTheRecognitionEnginesOfTheFirst)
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

    // Every picture changed: all cut again, on threads the first refresh did not have, by the same engines.
    const QStringList second{QStringLiteral("contract"), QStringLiteral("hiring"), QStringLiteral("offsite"),
                             QStringLiteral("pricing"), QStringLiteral("travel"), QStringLiteral("mobile")};
    const SearchIndexState state = index.prepare(pictures(dir, second), false, {}, {});
    EXPECT_EQ(state.warningCount, 0);
    EXPECT_EQ(index.lastCutCount(), 6);
    EXPECT_EQ(loads(log), engines) << "a later refresh loaded the model again";
    EXPECT_EQ(found(index, QStringLiteral("offsite")), 1u);
    EXPECT_EQ(found(index, QStringLiteral("invoice")), 0u);
}
