#include "core/base/MivoError.h"
#include "search/SearchIndex.h"
#include "search/SearchModelStore.h"
#include "summaries/LlamaModel.h"
#include "support/TestFiles.h"

#include <QCborMap>
#include <QDir>
#include <QCborValue>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

SearchSource note(const QString& key, const QString& text, const QString& title = QStringLiteral("Sync"))
{
    return SearchSource(key + QStringLiteral(":notes"), key, title, QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC),
                        QStringLiteral("Ada ada@example.com"), SearchKind::note, QStringLiteral("Notes"), text,
                        std::nullopt, std::nullopt, QStringLiteral("notes"));
}

SearchSource file(const QString& key, const QString& path, SearchKind kind = SearchKind::document)
{
    return SearchSource(key + QStringLiteral(":file"), key, QStringLiteral("Review"),
                        QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC), QString(), kind,
                        QFileInfo(path).fileName(), QString(), QUrl::fromLocalFile(path), std::nullopt,
                        kind == SearchKind::transcript ? QStringLiteral("recording") : QStringLiteral("files"));
}

class SearchIndexTest : public ::testing::Test {
protected:
    QString cache() const { return dir.filePath(QStringLiteral("Search/index-v1.plist")); }
    std::vector<std::pair<int, int>> reports;
    SearchIndexState prepare(SearchIndex& index, const std::vector<SearchSource>& sources,
                             SearchIndex::StopFlag stop = std::make_shared<std::atomic<bool>>(false))
    {
        reports.clear();
        return index.prepare(sources, false, [this](int done, int total) { reports.emplace_back(done, total); }, stop);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SearchIndexTest, EmptySnapshotWritesAnEmptyFile)
{
    SearchIndex index(cache());
    EXPECT_EQ(prepare(index, {}), (SearchIndexState{0, 0}));
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{0, 0}}));
    QFile saved(cache());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QCborMap top = QCborValue::fromCbor(saved.readAll()).toMap();
    EXPECT_EQ(top.value(QStringLiteral("version")).toInteger(), 1);
    EXPECT_EQ(top.value(QStringLiteral("model")).toString(), SearchModelStore::revision);
    EXPECT_TRUE(top.value(QStringLiteral("sources")).toMap().isEmpty());
    EXPECT_EQ(QFileInfo(cache()).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(QFileInfo(QFileInfo(cache()).absolutePath()).permissions() & 0x0077, 0);
}

TEST_F(SearchIndexTest, RelaunchReusesUnchangedSourcesRecutsChangedOnesAndDropsRemovedOnes)
{
    std::vector<SearchSource> library{note(QStringLiteral("a"), QStringLiteral("budget plan")),
                                      note(QStringLiteral("b"), QStringLiteral("hiring plan")),
                                      note(QStringLiteral("c"), QStringLiteral("travel plan"))};
    {
        SearchIndex index(cache());
        EXPECT_EQ(prepare(index, library), (SearchIndexState{3, 0}));
    }
    // A new launch: a fresh index reads the file.
    SearchIndex index(cache());
    library[1].text = QStringLiteral("hiring freeze");
    library.pop_back();
    EXPECT_EQ(prepare(index, library), (SearchIndexState{2, 0}));
    EXPECT_EQ(index.indexed().count(QStringLiteral("c:notes")), 0u);
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_EQ(index.search(QStringLiteral("freeze"), SearchKind::all, false, {}).size(), 1u);
    EXPECT_TRUE(index.search(QStringLiteral("travel"), SearchKind::all, false, {}).empty());
    EXPECT_EQ(index.search(QStringLiteral("budget"), SearchKind::note, false, {}).size(), 1u);
    EXPECT_TRUE(index.search(QStringLiteral("budget"), SearchKind::transcript, false, {}).empty());
}

TEST_F(SearchIndexTest, ChangedSourcesArePendingUntilCut)
{
    std::vector<SearchSource> library{note(QStringLiteral("a"), QStringLiteral("budget plan")),
                                      note(QStringLiteral("b"), QStringLiteral("hiring plan"), QStringLiteral("Roadmap"))};
    SearchIndex index(cache());
    prepare(index, library);
    library[1].text = QStringLiteral("hiring freeze");
    // While the refresh is at its first report, b is one pending passage found by its meeting title only.
    QStringList seen;
    index.prepare(library, false, [&](int done, int) {
        if (done == 0) {
            for (const SearchHit& hit : index.search(QStringLiteral("roadmap"), SearchKind::all, false, {}))
                seen << hit.passage().id;
            EXPECT_TRUE(index.search(QStringLiteral("freeze"), SearchKind::all, false, {}).empty());
        }
    }, {});
    EXPECT_EQ(seen, QStringList{QStringLiteral("b:notes:pending")});
    EXPECT_EQ(index.search(QStringLiteral("freeze"), SearchKind::all, false, {}).size(), 1u);
}

TEST_F(SearchIndexTest, DamagedOrForeignIndexFilesAreIgnored)
{
    const std::vector<SearchSource> library{note(QStringLiteral("a"), QStringLiteral("budget"))};
    {
        SearchIndex index(cache());
        prepare(index, library);
    }
    QFile saved(cache());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QCborMap good = QCborValue::fromCbor(saved.readAll()).toMap();
    saved.close();

    QCborMap otherVersion = good;
    otherVersion.insert(QStringLiteral("version"), 2);
    QCborMap otherModel = good;
    otherModel.insert(QStringLiteral("model"), QStringLiteral("1111111111111111111111111111111111111111"));
    const std::vector<QByteArray> files{otherVersion.toCborValue().toCbor(), otherModel.toCborValue().toCbor(),
                                        good.toCborValue().toCbor().left(40), QByteArray("not cbor at all")};
    for (const QByteArray& bytes : files) {
        QFile::setPermissions(cache(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ASSERT_FALSE(TestFiles::write(cache(), bytes).isEmpty());
        SearchIndex index(cache());
        // Nothing is taken from the file: the one source is cut again, and the file is rewritten whole.
        int cut = 0;
        index.prepare(library, false, [&](int done, int) { cut += done; }, {});
        EXPECT_EQ(index.passageCount(), 1u);
        QFile rewritten(cache());
        ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
        EXPECT_EQ(QCborValue::fromCbor(rewritten.readAll()).toMap().value(QStringLiteral("version")).toInteger(), 1);
    }
}

TEST_F(SearchIndexTest, UnreadableSourcesGetTheFallbackAndAreTriedAgain)
{
    const QString rtf = TestFiles::write(dir.filePath(QStringLiteral("letter.rtf")), "{\\rtf1 hello}");
    std::vector<SearchSource> library{file(QStringLiteral("a"), rtf),
                                      file(QStringLiteral("b"), dir.filePath(QStringLiteral("gone.pdf")))};
    SearchIndex index(cache());
    EXPECT_EQ(prepare(index, library), (SearchIndexState{2, 2}));
    const auto hits = index.search(QStringLiteral("letter"), SearchKind::all, false, {});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].passage().id, QStringLiteral("a:file:name"));
    EXPECT_EQ(hits[0].passage().text, SearchIndex::unavailableText);
    // Once the file can be read, the next refresh cuts it although its fingerprint did not change.
    TestFiles::write(dir.filePath(QStringLiteral("gone.pdf")), "not a pdf");
    EXPECT_EQ(prepare(index, library).warningCount, 2);
}

TEST_F(SearchIndexTest, CancelledRefreshKeepsWhatItFinished)
{
    std::vector<SearchSource> library;
    for (int i = 0; i < 40; ++i)
        library.push_back(note(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("word %1").arg(i)));
    auto stop = std::make_shared<std::atomic<bool>>(false);
    SearchIndex index(cache());
    EXPECT_THROW(index.prepare(library, false, [&](int done, int) { if (done == 30) stop->store(true); }, stop),
                 LlamaModel::Cancelled);
    EXPECT_EQ(index.indexed().size(), 30u);
    {
        // The file holds the state written after position 24.
        SearchIndex relaunched(cache());
        int cutAgain = 0;
        relaunched.prepare(library, false, [&](int, int) { ++cutAgain; }, {});
        EXPECT_EQ(relaunched.passageCount(), 40u);
        EXPECT_EQ(relaunched.lastCutCount(), 15); // positions 0 to 24 came from the file
    }
    // The same index goes on from memory.
    EXPECT_EQ(prepare(index, library).passageCount, 40);
}

TEST(SearchChunks, OverlapAndCharacters)
{
    EXPECT_TRUE(SearchIndex::chunks(QString(), 1000).empty());
    const QString thousand(1000, QLatin1Char('x'));
    EXPECT_EQ(SearchIndex::chunks(thousand, 1000).size(), 1u);
    QString longer = thousand + QLatin1Char('y');
    const auto two = SearchIndex::chunks(longer, 1000);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].size(), 1000);
    EXPECT_EQ(two[1], longer.mid(880));
    // Characters, not code units: ten emoji with a limit of 4 give chunks of whole emoji.
    QString emoji;
    for (int i = 0; i < 10; ++i)
        emoji += QStringLiteral("👍🏽");
    for (const QString& chunk : SearchIndex::chunks(emoji, 4))
        EXPECT_EQ(chunk.size() % QStringLiteral("👍🏽").size(), 0);
}

TEST_F(SearchIndexTest, TranscriptWindowsTwoPassesWithContext)
{
    QJsonArray lines;
    // Short lines of 99 characters: five fit a 500 window.
    for (int i = 0; i < 12; ++i)
        lines.append(QJsonObject{{QStringLiteral("text"), QString(99, QChar(u'a' + i))},
                                 {QStringLiteral("start"), double(i * 10)},
                                 {QStringLiteral("who"), QStringLiteral("Ada")},
                                 {QStringLiteral("speaker"), QStringLiteral("them")}});
    lines.append(QJsonObject{{QStringLiteral("text"), QStringLiteral("   ")}, {QStringLiteral("start"), 130.0}});
    lines.append(QJsonObject{{QStringLiteral("text"), QString(1200, QLatin1Char('z'))}, {QStringLiteral("start"), 140.0}});
    const QString path = TestFiles::write(dir.filePath(QStringLiteral("t.json")), QJsonDocument(lines).toJson());
    SearchIndex index(cache());
    const auto passages = index.extract(file(QStringLiteral("m"), path, SearchKind::transcript), false, {});
    ASSERT_FALSE(passages.empty());
    for (size_t i = 0; i < passages.size(); ++i)
        EXPECT_EQ(passages[i].id, QStringLiteral("m:file:%1").arg(i));
    // The 500 pass: 5 lines (99 × 5 + 4 = 499), then the last line kept as context.
    EXPECT_EQ(passages[0].text.count(QLatin1Char('\n')), 4);
    EXPECT_TRUE(passages[0].text.startsWith(QStringLiteral("Ada: a")));
    EXPECT_EQ(passages[0].seconds, 0.0);
    EXPECT_TRUE(passages[1].text.startsWith(QStringLiteral("Ada: e")));
    EXPECT_EQ(passages[1].seconds, 40.0);
    EXPECT_TRUE(passages[0].source.text.isEmpty());
    // The long line is chunked with its start and no speaker prefix.
    int longChunks = 0;
    for (const SearchPassage& passage : passages)
        longChunks += passage.seconds == 140.0 ? 1 : 0;
    EXPECT_GE(longChunks, 3); // 1200 chars: three chunks of 500, one of 1000 and a tail
}

TEST_F(SearchIndexTest, ExtractionMessages)
{
    struct Case {
        QString path;
        SearchKind kind;
        const char* message;
    };
    const QString big = dir.filePath(QStringLiteral("big.txt"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(5'000'001);
    }
    const QString hugeTranscript = dir.filePath(QStringLiteral("huge.json"));
    {
        QFile f(hugeTranscript);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(100'000'000); // sparse: nothing is written
    }
    const std::vector<Case> cases{
        {hugeTranscript, SearchKind::transcript, "Transcript is too large."},
        {dir.filePath(QStringLiteral("missing.txt")), SearchKind::document, "Source file is missing."},
        {TestFiles::write(dir.filePath(QStringLiteral("a.docx")), "x"), SearchKind::document,
         "This file can only be searched by name."},
        {big, SearchKind::document, "This file can only be searched by name."},
        {TestFiles::write(dir.filePath(QStringLiteral("damaged.pdf")), "%PDF-1.4 broken"), SearchKind::document,
         "PDF is locked or exceeds 500 pages."},
        {TestFiles::write(dir.filePath(QStringLiteral("bad.png")), "not a picture"), SearchKind::image,
         "Unreadable image."},
        {TestFiles::write(dir.filePath(QStringLiteral("empty.mov")), "not a movie"), SearchKind::video,
         "Video is unavailable."},
    };
    SearchIndex index(cache());
    for (const Case& c : cases) {
        try {
            index.extract(file(QStringLiteral("m"), c.path, c.kind), false, {});
            ADD_FAILURE() << c.message;
        } catch (const MivoError& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
    // Upper-case text extensions are read as text.
    const QString upper = TestFiles::write(dir.filePath(QStringLiteral("NOTES.TXT")), "plain words");
    const auto passages = index.extract(file(QStringLiteral("m"), upper), false, {});
    ASSERT_EQ(passages.size(), 1u);
    EXPECT_EQ(passages[0].id, QStringLiteral("m:file:0:0"));
    // A source without a file and without text or title gives nothing.
    SearchSource empty = note(QStringLiteral("e"), QString());
    empty.title.clear();
    EXPECT_TRUE(index.extract(empty, false, {}).empty());
}

TEST_F(SearchIndexTest, AFullDiskFailsTheRefreshAndLeavesThePreviousFileReadable)
{
    std::vector<SearchSource> library;
    for (int i = 0; i < 3; ++i)
        library.push_back(note(QStringLiteral("m%1").arg(i), QStringLiteral("budget %1").arg(i)));
    {
        SearchIndex first(cache());
        prepare(first, library);
    }
    const qint64 saved = QFileInfo(cache()).size();
    ASSERT_GT(saved, 0);

    // A new source to cut first (its periodic write happens while cutting) and more to cut after it. A file-size
    // limit binds root as well: the rewrite of the same index fits, anything larger fails as on a full disk.
    std::vector<SearchSource> grown{note(QStringLiteral("big"), QString(40000, QLatin1Char('w')))};
    grown.insert(grown.end(), library.begin(), library.end());
    for (int i = 0; i < 14; ++i)
        grown.push_back(note(QStringLiteral("n%1").arg(i), QStringLiteral("plan %1").arg(i)));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit full = before;
    full.rlim_cur = rlim_t(saved + 64);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    std::optional<QString> failure;
    {
        SearchIndex relaunched(cache());
        try {
            prepare(relaunched, grown);
        } catch (const MivoError& error) {
            failure = error.message();
        }
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(QStringLiteral("The search index could not be saved"))) << failure->toStdString();

    // The previous file is whole: a relaunch reuses its three sources, and nothing was left beside it.
    EXPECT_EQ(QDir(QFileInfo(cache()).absolutePath())
                  .entryList({QStringLiteral("index-v1.plist*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("index-v1.plist")});
    SearchIndex after(cache());
    EXPECT_EQ(prepare(after, library).passageCount, 3);
    EXPECT_EQ(after.lastCutCount(), 0);
}

TEST_F(SearchIndexTest, AnIndexFileThatCannotBeWrittenFailsTheRefresh)
{
    // The folder of the file is a regular file: nothing can be created below it, not even by root.
    const QString blocker = TestFiles::write(dir.filePath(QStringLiteral("blocker")), "x");
    SearchIndex index(blocker + QStringLiteral("/Search/index-v1.plist"));
    try {
        prepare(index, {note(QStringLiteral("a"), QStringLiteral("budget"))});
        ADD_FAILURE();
    } catch (const MivoError& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("The folder "))) << error.message().toStdString();
    }
}
