#include "base/MivoError.h"
#include "search/SearchIndex.h"
#include "search/SearchIndexFile.h"
#include "search/SearchModelStore.h"
#include "summaries/LlamaModel.h"
#include "support/LogCapture.h"
#include "support/PeakMemory.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <set>
#include <tuple>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

namespace {

// An index file of the earlier format (one CBOR record of every source), as an earlier build wrote it.
const QString fixtureFile = TestPaths::source(QStringLiteral("tests/search/fixtures/index-v1.plist"));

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
    const auto saved = SearchIndex::read(cache());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->empty());
    const QByteArray bytes = TestFiles::read(cache());
    EXPECT_TRUE(bytes.startsWith("MIVOSRCH"));
    EXPECT_TRUE(bytes.contains(SearchModelStore::revision.toLatin1()));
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
    // Progress counts the sources cut, not the ones reused.
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    EXPECT_EQ(index.search(QStringLiteral("freeze"), SearchKind::all, false, {}).size(), 1u);
    EXPECT_TRUE(index.search(QStringLiteral("travel"), SearchKind::all, false, {}).empty());
    EXPECT_EQ(index.search(QStringLiteral("budget"), SearchKind::note, false, {}).size(), 1u);
    EXPECT_TRUE(index.search(QStringLiteral("budget"), SearchKind::transcript, false, {}).empty());
}

TEST_F(SearchIndexTest, AnAppendToAWiderFileLeavesItOwnerOnly)
{
    std::vector<SearchSource> library{note(QStringLiteral("a"), QStringLiteral("budget plan")),
                                      note(QStringLiteral("b"), QStringLiteral("hiring plan"))};
    {
        SearchIndex index(cache());
        prepare(index, library);
    }
    // A file left readable by others (a copy, a restored backup): the next refresh appends to it in place.
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                           | QFileDevice::WriteUser;
    ASSERT_TRUE(QFile::setPermissions(cache(), owner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(cache()).constData(), &before), 0);
    library[1].text = QStringLiteral("hiring freeze");
    SearchIndex index(cache());
    prepare(index, library);
    EXPECT_EQ(index.lastCutCount(), 1);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(cache()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "appended, not written anew";
    EXPECT_GT(after.st_size, before.st_size);
    EXPECT_EQ(QFileInfo(cache()).permissions() & 0x7777, owner);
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
    const QByteArray good = TestFiles::read(cache());
    ASSERT_TRUE(good.startsWith("MIVOSRCH"));
    // The format version follows the magic; the model's revision follows its length.
    QByteArray otherVersion = good;
    otherVersion[8] = char(otherVersion[8] + 1);
    QByteArray earlierVersion = good;
    earlierVersion[8] = char(1);
    QByteArray previousVersion = good;
    previousVersion[8] = char(SearchIndex::formatVersion - 2); // the one before is converted: see below
    QByteArray otherModel = good;
    const qsizetype revisionAt = good.indexOf(SearchModelStore::revision.toLatin1());
    ASSERT_GT(revisionAt, 0);
    otherModel.replace(revisionAt, 40, QByteArray(40, '1'));
    const std::vector<QByteArray> files{otherVersion, earlierVersion, previousVersion, otherModel, good.left(40),
                                        QByteArray("not an index at all"), TestFiles::read(fixtureFile)};
    for (const QByteArray& bytes : files) {
        QFile::setPermissions(cache(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ASSERT_FALSE(TestFiles::write(cache(), bytes).isEmpty());
        SearchIndex index(cache());
        // Nothing is taken from the file: the one source is cut again, and the file is rewritten whole.
        int cut = 0;
        index.prepare(library, false, [&](int done, int) { cut += done; }, {});
        EXPECT_EQ(index.passageCount(), 1u);
        EXPECT_EQ(index.lastCutCount(), 1);
        const auto rewritten = SearchIndex::read(cache());
        ASSERT_TRUE(rewritten);
        EXPECT_EQ(rewritten->size(), 1u);
    }
}

TEST_F(SearchIndexTest, UnreadableSourcesGetTheFallbackAndAreCutAgainWhenTheirFileChanges)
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
    // A relaunch while the file is still missing reads nothing again: the warning stands with its fingerprint.
    {
        SearchIndex relaunched(cache());
        EXPECT_EQ(prepare(relaunched, library), (SearchIndexState{2, 2}));
        EXPECT_EQ(relaunched.lastCutCount(), 0);
        EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{0, 0}}));
    }
    // Once the file is there, its fingerprint changed and the next refresh cuts it.
    TestFiles::write(dir.filePath(QStringLiteral("gone.pdf")), "not a pdf");
    EXPECT_EQ(prepare(index, library).warningCount, 2);
    EXPECT_EQ(index.lastCutCount(), 1);
}

TEST_F(SearchIndexTest, AQueryWithAWordNoPassageHoldsMatchesNothingAndReadsNoList)
{
    const std::vector<SearchSource> library{note(QStringLiteral("a"), QStringLiteral("the hiring plan before the launch")),
                                            note(QStringLiteral("b"), QStringLiteral("hiring plan and budget review")),
                                            note(QStringLiteral("c"), QStringLiteral("travel budget"))};
    SearchIndex index(cache());
    prepare(index, library);
    // Known words still match as before, all of them or 80 % of their weight.
    EXPECT_EQ(index.search(QStringLiteral("hiring plan launch"), SearchKind::all, false, {}).size(), 1u);
    EXPECT_EQ(index.search(QStringLiteral("hiring plan"), SearchKind::all, false, {}).size(), 2u);
    // A word that no passage holds leaves too little weight for any passage: no candidates at all.
    for (const char* query : {"what did we decide on the hiring plan", "hiring zqxjv", "hiring plan budget zqxjv"}) {
        EXPECT_TRUE(index.search(QString::fromLatin1(query), SearchKind::all, false, {}).empty()) << query;
        EXPECT_TRUE(index.keywordCandidates(QString::fromLatin1(query), SearchKind::all, false).candidates.empty()) << query;
    }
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

// The process's word table numbers words as they come and keeps their texts: many words (the table grows many
// times over), words given their text only later, texts outside ASCII and of one unit, and hashes never seen.
TEST(SearchWords, IdsStayTheSameAsTheTableGrowsAndEveryWordKeepsItsText)
{
    const QString tag = QStringLiteral("wt%1x").arg(QDateTime::currentMSecsSinceEpoch()); // words no other test makes
    std::vector<QString> texts;
    for (int i = 0; i < 20000; ++i)
        texts.push_back(tag + QString::number(i));
    texts.push_back(tag + QStringLiteral("straße"));
    texts.push_back(tag + QStringLiteral("日本語"));
    texts.push_back(QStringLiteral("\U0001F600") + tag);
    std::vector<size_t> hashes;
    for (const QString& text : texts)
        hashes.push_back(qHash(text));
    // The first half without their texts, then all of them with theirs (the first half gets its texts late).
    const std::vector<size_t> firstHalf(hashes.begin(), hashes.begin() + qsizetype(hashes.size() / 2));
    const std::vector<SearchWords::Id> early = SearchWords::intern(firstHalf);
    for (const SearchWords::Id id : early)
        EXPECT_TRUE(SearchWords::text(id).isEmpty());
    const std::vector<SearchWords::Id> ids = SearchWords::intern(hashes, [&](size_t i) { return texts[i]; });
    ASSERT_EQ(ids.size(), texts.size());
    EXPECT_EQ(std::vector<SearchWords::Id>(ids.begin(), ids.begin() + qsizetype(early.size())), early);
    EXPECT_EQ(std::set<SearchWords::Id>(ids.begin(), ids.end()).size(), ids.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(SearchWords::find(hashes[i]), ids[i]) << i;
        ASSERT_EQ(SearchWords::text(ids[i]), texts[i]) << i;
    }
    // Interned again (with other texts offered): the same ids, the first texts kept.
    EXPECT_EQ(SearchWords::intern(hashes, [](size_t) { return QStringLiteral("other"); }), ids);
    EXPECT_EQ(SearchWords::text(ids.back()), texts.back());
    EXPECT_EQ(SearchWords::find(qHash(tag + QStringLiteral("never"))), SearchWords::none);
    EXPECT_TRUE(SearchWords::text(SearchWords::none).isEmpty());
}

// A block's column behaves as the vector it stands for: growth keeps the values, appends and erases at the end,
// copies are deep, a moved-from column is empty, and an empty one holds no memory.
TEST(PassageColumn, KeepsItsValuesThroughGrowthCopiesAndMoves)
{
    PassageColumn<std::array<uint64_t, 2>> bits;
    EXPECT_TRUE(bits.empty());
    EXPECT_EQ(bits.data(), nullptr);
    EXPECT_EQ(bits.capacity(), 0u);
    for (uint64_t i = 0; i < 1000; ++i)
        bits.push_back({i, ~i});
    ASSERT_EQ(bits.size(), 1000u);
    for (uint64_t i = 0; i < 1000; ++i)
        ASSERT_EQ(bits[i], (std::array<uint64_t, 2>{i, ~i})) << i;
    bits.push_back(bits[3]); // a value of the column itself, as it grows
    EXPECT_EQ(bits.back(), (std::array<uint64_t, 2>{3, ~uint64_t(3)}));

    PassageColumn<uint32_t> starts;
    starts.assign(1, 0);
    const std::vector<uint32_t> more{5, 7, 7, 9};
    starts.insert(starts.end(), more.begin(), more.end());
    EXPECT_EQ(starts.toStdVector(), (std::vector<uint32_t>{0, 5, 7, 7, 9}));
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    EXPECT_EQ(starts.toStdVector(), (std::vector<uint32_t>{0, 5, 7, 9}));
    starts.resize(6);
    EXPECT_EQ(starts.toStdVector(), (std::vector<uint32_t>{0, 5, 7, 9, 0, 0}));
    starts.resize(2);
    EXPECT_EQ(starts.toStdVector(), (std::vector<uint32_t>{0, 5}));
    starts.shrink_to_fit();
    starts.insert(starts.end(), starts.begin(), starts.end()); // its own values, as it grows
    EXPECT_EQ(starts.toStdVector(), (std::vector<uint32_t>{0, 5, 0, 5}));
    starts.resize(2);

    PassageColumn<uint32_t> copy = starts;
    copy[0] = 42;
    EXPECT_EQ(starts[0], 0u);
    PassageColumn<uint32_t> moved = std::move(copy);
    EXPECT_TRUE(copy.empty()); // NOLINT: a moved-from column is empty
    EXPECT_EQ(moved.toStdVector(), (std::vector<uint32_t>{42, 5}));
    moved = {};
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.data(), nullptr); // emptied by `= {}`, it holds no memory
    starts.clear();
    starts.shrink_to_fit();
    EXPECT_EQ(starts.data(), nullptr);
    EXPECT_EQ(sizeof(PassageColumn<double>), sizeof(void*));
}

// A narrow column reads back every value it was given, 16-bit ones and those past 16 bits (the whole column is then
// held wide), including the edges and a negative length kept as its bit pattern.
TEST(NarrowColumn, ReadsBackEveryValueNarrowOrWide)
{
    const struct {
        const char* name;
        std::vector<uint32_t> values;
        bool narrow;
    } cases[] = {
        {"empty", {}, true},
        {"small", {0, 1, 2, 40000}, true},
        {"the 16-bit edge", {UINT16_MAX, 0, UINT16_MAX}, true},
        {"one past it", {3, uint32_t(UINT16_MAX) + 1, 5}, false},
        {"the 32-bit edge", {UINT32_MAX, 7}, false},
    };
    for (const auto& c : cases) {
        const NarrowColumn column(c.values);
        EXPECT_EQ(column.toStdVector(), c.values) << c.name;
        EXPECT_EQ(column.size(), c.values.size()) << c.name;
        EXPECT_EQ(column.narrow(), c.narrow) << c.name;
        EXPECT_EQ(column.bytes(), c.values.size() * (c.narrow ? 2 : 4)) << c.name;
        if (!c.values.empty()) {
            EXPECT_EQ(column.front(), c.values.front()) << c.name;
            EXPECT_EQ(column.back(), c.values.back()) << c.name;
        }
        EXPECT_EQ(column, NarrowColumn(c.values)) << c.name;
    }
    // Made again of other values: nothing of the first ones is left.
    NarrowColumn column{1, 2, 70000};
    column = std::vector<uint32_t>{9};
    EXPECT_TRUE(column.narrow());
    EXPECT_EQ(column.toStdVector(), std::vector<uint32_t>{9});
    EXPECT_FALSE(NarrowColumn({1, 2}) == NarrowColumn({1, 2, 3}));
    EXPECT_FALSE(NarrowColumn({1, 70000}) == NarrowColumn({1, 70001}));
    const std::vector<int32_t> lengths{-1, 12};
    NarrowColumn signedValues;
    signedValues.assign(lengths.begin(), lengths.end());
    EXPECT_EQ(int32_t(signedValues[0]), -1);
    EXPECT_EQ(int32_t(signedValues[1]), 12);
}

// A fingerprint keeps its text whatever it is: 64 lower-case hex digits as their bytes, anything else as it came.
TEST(SourceFingerprint, KeepsItsTextAndComparesByIt)
{
    const QString digits = SearchSource(QStringLiteral("m:notes"), QStringLiteral("m"), QStringLiteral("Sync"),
                                        QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), {}, SearchKind::note,
                                        QStringLiteral("Notes"), QStringLiteral("text"))
                               .fingerprint();
    QString upper = digits;
    upper[0] = QLatin1Char('A');
    const QString texts[] = {digits,
                             QString(64, QLatin1Char('0')),
                             QString(64, QLatin1Char('f')),
                             upper,                         // not lower-case: kept as text
                             digits.left(63),               // one digit short
                             digits + QLatin1Char('0'),     // one digit over
                             QString(64, QLatin1Char('g')), // not hex
                             QStringLiteral("f"),
                             QString()};
    for (const QString& text : texts) {
        const SourceFingerprint fingerprint(text);
        EXPECT_EQ(fingerprint.text(), text) << text.toStdString();
        for (const QString& other : texts)
            EXPECT_EQ(fingerprint == SourceFingerprint(other), text == other) << text.toStdString() << " " << other.toStdString();
    }
    QString changed = digits;
    changed[63] = changed[63] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_FALSE(SourceFingerprint(digits) == SourceFingerprint(changed));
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

// Chunks split only between characters, whichever way the text's characters are found (code units for most
// texts, the general rules for the others): each chunk starts and ends where the general rules put a boundary,
// and holds `limit` characters unless it ends the text. Every piece of a case's text is numbered, so a chunk is
// found at one place only.
TEST(SearchChunks, ChunksEndBetweenCharactersInEveryKindOfText)
{
    const struct {
        const char* name;
        QString piece;
    } cases[] = {
        {"ASCII", QStringLiteral("The vendor contract is due on Friday %1. ")},
        {"CR LF pairs stay one character", QStringLiteral("line %1\r\nnext\r\n\r\nthree\rfour\n")},
        {"Latin-1 and controls", QStringLiteral("Größe %1\tÜberblick\u0001naïve café ")},
        {"combining marks", QStringLiteral("re\u0301sume\u0301 %1 cafe\u0301 ")},
        {"letters beyond 16 bits", QStringLiteral("𝒜lpha %1 𠀋𠀌 👍🏽 ok ")},
    };
    for (const auto& c : cases) {
        QString text;
        for (int i = 0; i < 9; ++i)
            text += c.piece.arg(i);
        text += QStringLiteral("\r"); // a CR at the very end
        std::vector<qsizetype> at{0};
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype next = finder.toNextBoundary(); next >= 0; next = finder.toNextBoundary()) {
            if (next > 0)
                at.push_back(next);
        }
        for (const int limit : {7, 16, 40}) {
            const std::vector<QString> chunks = SearchIndex::chunks(text, limit);
            ASSERT_FALSE(chunks.empty()) << c.name;
            qsizetype from = 0;
            for (size_t k = 0; k < chunks.size(); ++k) {
                const qsizetype offset = text.indexOf(chunks[k], from);
                const auto first = std::find(at.begin(), at.end(), offset);
                const auto last = std::find(at.begin(), at.end(), offset + chunks[k].size());
                ASSERT_TRUE(offset >= 0 && first != at.end() && last != at.end()) << c.name << " limit " << limit << " chunk " << k;
                EXPECT_EQ(last - first, k + 1 < chunks.size() ? limit : last - first) << c.name << " limit " << limit;
                from = offset + 1;
            }
            EXPECT_TRUE(text.endsWith(chunks.back())) << c.name << " limit " << limit;
        }
    }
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

namespace {

// What the checked-in index file of the earlier format holds. It was written by the writer of an earlier build from
// exactly these values; its transcript and document point at files that do not exist, so their fingerprints hold
// anywhere.
struct StoredFixture {
    SearchSource transcript, document, notes;
    std::map<QString, std::vector<SearchPassage>> passages;
};

StoredFixture storedFixture()
{
    StoredFixture f;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    const QString people = QStringLiteral("Zoë Ångström zoe@example.com, Grace Hopper");
    f.transcript = SearchSource(QStringLiteral("m1:transcript"), QStringLiteral("m1"), QStringLiteral("Überblick Q3 👍🏽"),
                                date, people, SearchKind::transcript, QStringLiteral("Transcript"), QString(),
                                QUrl::fromLocalFile(QStringLiteral("/nonexistent/Mivo fixture/Überblick 1.json")),
                                std::nullopt, QStringLiteral("recording"));
    for (int i = 0; i < 3; ++i) {
        SearchPassage p;
        p.id = QStringLiteral("m1:transcript:%1").arg(i);
        p.source = f.transcript;
        p.text = QStringLiteral("Zoë: Wir prüfen das Budget für Q3 – naïve café %1 😀\nGrace: The vendor contract, line %1.")
                     .arg(i);
        p.seconds = i == 1 ? 40.0 : 12.5 * (i + 1);
        p.vector = {0.5f, -0.25f, 1.0f / 3.0f, float(i)};
        f.passages[f.transcript.id].push_back(p);
    }
    f.document = SearchSource(QStringLiteral("m1:file:2F1A3C4D-0000-4000-8000-00000000ABCD"), QStringLiteral("m1"),
                              QStringLiteral("Überblick Q3 👍🏽"), date, people, SearchKind::document,
                              QStringLiteral("Plan.pdf"), QString(),
                              QUrl::fromLocalFile(QStringLiteral("/nonexistent/Mivo fixture/Plan.pdf")),
                              QUuid(QStringLiteral("{2f1a3c4d-0000-4000-8000-00000000abcd}")), QStringLiteral("files"));
    SearchPassage page;
    page.id = f.document.id + QStringLiteral(":3:0");
    page.source = f.document;
    page.text = QStringLiteral("Page three: retainer pricing");
    page.page = 3;
    page.visual = true;
    page.imageVector = {0.125f, 0.75f};
    f.passages[f.document.id] = {page};
    f.notes = SearchSource(QStringLiteral("m2:notes"), QStringLiteral("m2"), QStringLiteral("Hiring"),
                           QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC), QString(), SearchKind::note,
                           QStringLiteral("Notes"), QStringLiteral("Two backend engineers\nbefore October"),
                           std::nullopt, std::nullopt, QStringLiteral("notes"));
    f.passages[f.notes.id] = {SearchIndex::fallbackPassage(f.notes)};
    return f;
}

// Transcript sources of generated hour-long meetings in several languages, for indexes of some size.
std::vector<SearchSource> transcripts(const QTemporaryDir& dir, int meetings)
{
    const QStringList lines{QStringLiteral("We looked at the retainer pricing for the spring campaign."),
                            QStringLiteral("Können wir das Angebot bis Freitag schicken? Größe: 3×4 m²"),
                            QStringLiteral("The DNS record goes live tomorrow, ticket AB-12 😀"),
                            QStringLiteral("Ο προϋπολογισμός για το πιλοτικό είναι έτοιμος."),
                            QStringLiteral("naïve café, coöperate — re\u0301sume\u0301 of Q3"),
                            QStringLiteral("古い𠀋𠀌の件 and 𝒜lpha𝒷eta")}; // letters beyond 16 bits
    // Every other meeting is plain ASCII throughout (title, people, speakers, lines): its documents take the
    // ranking's ASCII paths.
    const QStringList plainLines{QStringLiteral("We looked at the retainer pricing for the spring campaign."),
                                 QStringLiteral("Retainer pricing for the pilot is ready, says the vendor."),
                                 QStringLiteral("The DNS record goes live tomorrow, ticket AB-12."),
                                 QStringLiteral("Cafe notes: the spring campaign pricing looked fine.")};
    std::vector<SearchSource> sources;
    for (int m = 0; m < meetings; ++m) {
        const bool plain = m % 2 == 1;
        const QStringList& said = plain ? plainLines : lines;
        QJsonArray talk;
        for (int i = 0; i < 120; ++i)
            talk.append(QJsonObject{{QStringLiteral("text"), said[(i * 7 + m) % said.size()] + QStringLiteral(" m%1x%2").arg(m).arg(i)},
                                    {QStringLiteral("start"), i * 4.5},
                                    {QStringLiteral("who"), i % 2 ? (plain ? QStringLiteral("Grace") : QStringLiteral("Zoë")) : QStringLiteral("Ada")},
                                    {QStringLiteral("speaker"), i % 2 ? QStringLiteral("them") : QStringLiteral("me")}});
        const QString path = TestFiles::write(dir.filePath(QStringLiteral("media/%1.json").arg(m)),
                                              QJsonDocument(talk).toJson(QJsonDocument::Compact));
        const QString key = QStringLiteral("meeting-%1").arg(m);
        sources.push_back(SearchSource(key + QStringLiteral(":transcript"), key,
                                       (plain ? QStringLiteral("Sync %1 - overview") : QStringLiteral("Sync %1 – Überblick")).arg(m),
                                       QDateTime::fromMSecsSinceEpoch(1700000000000 + m * 86400000LL, Qt::UTC),
                                       plain ? QStringLiteral("Ada Lovelace, Grace Hopper") : QStringLiteral("Ada Lovelace, Zoë Ångström"),
                                       SearchKind::transcript,
                                       QStringLiteral("Transcript"), QString(), QUrl::fromLocalFile(path), std::nullopt,
                                       QStringLiteral("recording")));
        sources.push_back(note(key, lines[m % lines.size()] + QStringLiteral(" The THE the notes of ") + key));
    }
    return sources;
}

// The ids of a block's document words and content words as ranking's own tokenizer gives them.
std::pair<std::vector<SearchWords::Id>, std::vector<SearchWords::Id>> tokenizerWords(const SearchPassage& passage)
{
    const auto ids = [](const std::vector<QString>& words, bool skipStopWords) {
        std::vector<SearchWords::Id> out;
        for (const QString& word : words) {
            if (!skipStopWords || !SearchIndex::isStopWord(word))
                out.push_back(SearchWords::find(qHash(word)));
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    };
    const QString document = passage.source.meetingTitle + QLatin1Char(' ') + passage.source.people + QLatin1Char(' ')
                             + passage.source.title + QLatin1Char(' ') + passage.text;
    const bool timed = passage.source.kind == SearchKind::transcript && passage.seconds;
    return {ids(SearchIndex::tokens(document), false),
            timed ? ids(SearchIndex::tokens(passage.text), true) : std::vector<SearchWords::Id>()};
}

} // namespace

TEST_F(SearchIndexTest, EveryFieldSurvivesTheFileAndAnEarlierFormatIsCutAgain)
{
    // The values of the earlier build's file, written by this one and read back: every field of every passage
    // (vectors of any length, pages, seconds, picture flags, the fallback), the fingerprints and the warnings.
    const StoredFixture fixture = storedFixture();
    std::map<QString, SearchIndex::IndexedSearchSource> sources;
    for (const SearchSource& source : {fixture.transcript, fixture.document, fixture.notes})
        sources[source.id] = {source.fingerprint(), PassageBlock::make(fixture.passages.at(source.id)),
                              source.id == fixture.notes.id};
    SearchIndex::write(cache(), sources);
    const auto stored = SearchIndex::read(cache());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 3u);
    for (const SearchSource& source : {fixture.transcript, fixture.document, fixture.notes}) {
        const auto& entry = stored->at(source.id);
        EXPECT_TRUE(entry.passages->cold());
        EXPECT_EQ(entry.passages->materialize(), fixture.passages.at(source.id)) << source.id.toStdString();
        EXPECT_EQ(entry.fingerprint, source.fingerprint()) << source.id.toStdString();
        EXPECT_EQ(entry.warning, source.id == fixture.notes.id);
    }
    // What a file of read blocks writes again reads the same.
    const QString again = dir.filePath(QStringLiteral("again/index-v1.plist"));
    SearchIndex::write(again, *stored);
    const auto reread = SearchIndex::read(again);
    ASSERT_TRUE(reread);
    for (const auto& [id, entry] : *stored)
        EXPECT_EQ(reread->at(id).passages->materialize(), entry.passages->materialize()) << id.toStdString();

    // The earlier build's file reads as stale: a launch over it cuts every source again and replaces it.
    EXPECT_FALSE(SearchIndex::read(fixtureFile));
    QFile::remove(cache());
    ASSERT_TRUE(QFile::copy(fixtureFile, cache()));
    SearchIndex index(cache());
    EXPECT_EQ(prepare(index, {fixture.transcript, fixture.document, fixture.notes}), (SearchIndexState{3, 2}));
    EXPECT_EQ(index.lastCutCount(), 3);
    EXPECT_EQ(index.search(QStringLiteral("backend"), SearchKind::note, false, {}).size(), 1u);
    const auto replaced = SearchIndex::read(cache());
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->size(), 3u);
}

TEST_F(SearchIndexTest, AnAddressLeftInTheFileComesWithEveryPassageThroughRelaunchesWritesAndDamage)
{
    // A read file's sources of one address each (a transcript, a document) keep the address in the file: every
    // hit and every passage read comes with it, after a relaunch, an append beside it, a whole new file of the read
    // blocks; bytes of a source changed since the file was read give its fallback, never another source.
    const StoredFixture fixture = storedFixture();
    const std::vector<SearchSource> library{fixture.transcript, fixture.document, fixture.notes};
    std::map<QString, SearchIndex::IndexedSearchSource> written;
    for (const SearchSource& source : library)
        written[source.id] = {source.fingerprint(), PassageBlock::make(fixture.passages.at(source.id)), false};
    SearchIndex::write(cache(), written);
    const auto urlOf = [](const SearchHit& hit) { return hit.passage().source.url; };
    const SearchSource later = note(QStringLiteral("m3"), QStringLiteral("The retainer renewal, in writing"));
    for (const bool added : {false, true}) {
        // A relaunch over the file (nothing cut), then one that appends a new source beside the read ones.
        std::vector<SearchSource> sources = library;
        if (added)
            sources.push_back(later);
        SearchIndex index(cache());
        prepare(index, sources);
        EXPECT_EQ(index.lastCutCount(), added ? 1 : 0);
        for (const SearchSource& source : {fixture.transcript, fixture.document}) {
            EXPECT_TRUE(index.indexed().at(source.id).passages->cold());
            const auto hits = index.search(source.id == fixture.document.id ? QStringLiteral("retainer pricing")
                                                                            : QStringLiteral("vendor contract"),
                                           source.kind, false, {});
            ASSERT_FALSE(hits.empty()) << source.id.toStdString() << " " << added;
            for (const SearchHit& hit : hits)
                EXPECT_EQ(urlOf(hit), source.url) << source.id.toStdString() << " " << added;
        }
    }
    const auto stored = SearchIndex::read(cache());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 4u);
    for (const SearchSource& source : library)
        EXPECT_EQ(stored->at(source.id).passages->materialize(), fixture.passages.at(source.id)) << source.id.toStdString();
    const QString again = dir.filePath(QStringLiteral("again/index-v1.plist"));
    SearchIndex::write(again, *stored);
    const auto reread = SearchIndex::read(again);
    ASSERT_TRUE(reread);
    for (const SearchSource& source : library)
        EXPECT_EQ(reread->at(source.id).passages->materialize(), fixture.passages.at(source.id)) << source.id.toStdString();

    // The document's id inside its stored source changed after the file was read (the entry's own id, ahead of
    // it, is not): its passage reads as its fallback; the transcript's still come with their address.
    const QByteArray id = fixture.document.id.toUtf8();
    const QByteArray inSource = QByteArray("\x62id\x78", 4) + char(id.size()) + id;
    const QByteArray bytes = TestFiles::read(again);
    const qsizetype at = bytes.indexOf(inSource);
    ASSERT_GT(at, 0);
    ASSERT_EQ(bytes.indexOf(inSource, at + 1), -1);
    {
        QFile file(again);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(at + inSource.size() - 1));
        ASSERT_EQ(file.write("e", 1), 1); // its last letter
    }
    // (The transcript's passages first: an address just read is taken again for the same block, so the
    // document's would be.)
    EXPECT_EQ(reread->at(fixture.transcript.id).passages->materialize(), fixture.passages.at(fixture.transcript.id));
    const PassageBlock& document = *reread->at(fixture.document.id).passages;
    EXPECT_EQ(document.passage(0), nullptr);
    EXPECT_EQ(*document.readPassage(0), SearchIndex::fallbackPassage(document.sourceAt(0)));
    EXPECT_EQ(document.sourceAt(0).meetingKey, fixture.document.meetingKey);
    EXPECT_EQ(reread->at(fixture.transcript.id).passages->materialize(), fixture.passages.at(fixture.transcript.id));
}

TEST_F(SearchIndexTest, ALargeIndexLoadsTheSamePassagesAndWordsAsItsCut)
{
    const std::vector<SearchSource> library = transcripts(dir, 40);
    std::map<QString, SearchIndex::IndexedSearchSource> cut;
    SearchIndex index(cache());
    prepare(index, library);
    cut = index.indexed();
    const auto loaded = SearchIndex::read(cache());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), cut.size());
    size_t passages = 0;
    std::vector<PassageBlockRef> warm; // the read passages made into blocks again, in the index's order
    for (const auto& [id, entry] : cut) {
        const PassageBlock& made = *entry.passages;
        const PassageBlock& read = *loaded->at(id).passages;
        EXPECT_TRUE(made.cold()) << "written blocks read their passages from the file";
        EXPECT_TRUE(read.cold());
        const std::vector<SearchPassage> texts = read.materialize();
        ASSERT_EQ(texts, made.materialize()) << id.toStdString();
        EXPECT_EQ(loaded->at(id).fingerprint, entry.fingerprint);
        EXPECT_EQ(read.flags, made.flags);
        EXPECT_EQ(read.lengths, made.lengths);
        EXPECT_EQ(read.times, made.times);
        EXPECT_EQ(read.idRank, made.idRank);
        // A block made of the passages again holds the words of ranking's tokenizer, for ASCII and folded text.
        warm.push_back(PassageBlock::make(texts));
        const PassageBlock& again = *warm.back();
        EXPECT_EQ(again.flags, read.flags);
        EXPECT_EQ(again.lengths, read.lengths);
        for (size_t i = 0; i < again.size(); ++i) {
            const auto [document, content] = tokenizerWords(texts[i]);
            EXPECT_EQ(std::vector<SearchWords::Id>(again.wordsOf(i), again.wordsOf(i) + again.wordCount(i)), document)
                << texts[i].text.toStdString();
            EXPECT_EQ(std::vector<SearchWords::Id>(again.contentWordsOf(i), again.contentWordsOf(i) + again.contentWordCount(i)),
                      content)
                << texts[i].text.toStdString();
        }
        passages += read.size();
    }
    EXPECT_GT(passages, 400u);
    // Every passage of a source shares its source's texts with the one before it.
    const std::vector<SearchPassage> block = loaded->at(QStringLiteral("meeting-0:transcript")).passages->materialize();
    ASSERT_GT(block.size(), 1u);
    EXPECT_EQ(block[0].source.people.constData(), block[1].source.people.constData());

    // Ranking over the file's postings and records gives what ranking over the passages in memory gives: the same
    // hits, scores and order (near-duplicate windows dropped alike), for every kind.
    std::vector<PassageBlockRef> ordered;
    for (const PassageBlockRef& block : index.published()) {
        for (const auto& [id, entry] : cut) {
            if (entry.passages == block)
                ordered.push_back(warm[size_t(std::distance(cut.begin(), cut.find(id)))]);
        }
    }
    ASSERT_EQ(ordered.size(), cut.size());
    const QStringList queries{QStringLiteral("retainer pricing"), QStringLiteral("m3x7"), QStringLiteral("cafe"),
                              QStringLiteral("Überblick"), QStringLiteral("the"), QStringLiteral("AB-12 ticket live"),
                              QStringLiteral("προϋπολογισμός"), QStringLiteral("𝒜lpha𝒷eta"), QStringLiteral("zoë notes"),
                              QStringLiteral("absent words"), QStringLiteral("spring campaign retainer pricing looked"),
                              QStringLiteral("Pricing for the"), QStringLiteral("overview ada"), QStringLiteral("ticket ab")};
    for (const QString& query : queries) {
        for (const SearchKind kind : {SearchKind::all, SearchKind::transcript, SearchKind::note}) {
            const std::vector<SearchHit> memory = SearchIndex::rank(query, SearchIndex::candidates(ordered, kind), {});
            const std::vector<SearchHit> file = index.search(query, kind, false, {});
            ASSERT_EQ(file.size(), memory.size()) << query.toStdString();
            for (size_t k = 0; k < file.size(); ++k) {
                EXPECT_EQ(file[k].passage(), memory[k].passage()) << query.toStdString() << " " << k;
                EXPECT_EQ(file[k].score, memory[k].score) << query.toStdString() << " " << k;
            }
        }
    }
}

TEST_F(SearchIndexTest, APostingListReadsOnlyWhenItsBytesDecodeToItsCountOfRisingSerials)
{
    // A list's bytes as the file holds them (gaps of seven bits a byte), read with the count the word claims:
    // more or fewer serials than claimed, a serial past the run's end, or a claim beyond what the bytes can
    // hold read as nothing, and a claim of a gigabyte of serials is given no room.
    struct Case {
        const char* name;
        QByteArray bytes;
        uint32_t count;
        std::vector<uint32_t> serials; // empty: the list does not read
    };
    const std::vector<Case> cases{
        {"one-byte gaps", QByteArray("\x00\x02\x03", 3), 3, {10, 12, 15}},
        {"a two-byte gap", QByteArray("\x01\x81\x01", 3), 2, {11, 140}},
        {"fewer serials than claimed", QByteArray("\x00\x02\x03", 3), 4, {}},
        {"more serials than claimed", QByteArray("\x00\x02\x03", 3), 2, {}},
        {"a repeated serial", QByteArray("\x00\x02\x00", 3), 3, {}},
        {"a serial past the run", QByteArray("\x00\xff\x01", 3), 2, {}},
        {"a gap cut short", QByteArray("\x00\x81", 2), 2, {}},
        {"a count of 2^30", QByteArray("\x00\x02\x03", 3), 1u << 30, {}},
    };
    const QString path = dir.filePath(QStringLiteral("postings.bin"));
    for (const Case& c : cases) {
        ASSERT_FALSE(TestFiles::write(path, QByteArray(7, 'x') + c.bytes).isEmpty()) << c.name;
        PostingRun run;
        run.store = PassageStore::open(path);
        ASSERT_TRUE(run.store) << c.name;
        run.begin = 10;
        run.end = 200;
        const PostingRun::Word word{SearchWords::Id(1), c.count, 7, uint32_t(c.bytes.size()),
                                    uint32_t(crc32(0, reinterpret_cast<const Bytef*>(c.bytes.constData()), uInt(c.bytes.size())))};
        // Read whole, and only below a serial: the list reads or not as a whole either way (its serials past
        // `below` are checked, not kept), so the rows of a search and the whole ranking take the same lists.
        for (const uint32_t below : {run.end, 12u}) {
            SCOPED_TRACE(below);
            std::vector<uint32_t> serials{1}; // what the caller held before stays in front
            PeakMemory::reset();
            const qint64 before = PeakMemory::resident();
            const bool read = run.serials(word, serials, below);
            EXPECT_LT(PeakMemory::sinceReset() - before, 64ll << 20) << c.name;
            EXPECT_EQ(read, !c.serials.empty()) << c.name;
            ASSERT_FALSE(serials.empty()) << c.name;
            EXPECT_EQ(serials.front(), 1u) << c.name;
            std::vector<uint32_t> kept;
            std::copy_if(c.serials.begin(), c.serials.end(), std::back_inserter(kept), [&](uint32_t s) { return s < below; });
            if (read)
                EXPECT_EQ(std::vector<uint32_t>(serials.begin() + 1, serials.end()), kept) << c.name;
        }
    }
}

TEST_F(SearchIndexTest, ThePhraseIsFoundInTheFilesRecordsAtEveryPlaceAndInEveryCase)
{
    // Texts read from the file are searched a register's width at a time: the phrase (or a near miss that shares
    // its first and last letters) at every place of a text, through a register's end, in capitals or not, and
    // ending the text.
    const QStringList forms{QStringLiteral("budget plan"), QStringLiteral("Budget Plan"), QStringLiteral("BUDGET PLAN"),
                            QStringLiteral("budget, plan"), QStringLiteral("budgetplan"), QStringLiteral("budget  plan"),
                            QStringLiteral("budgeT PLAn")};
    std::vector<SearchSource> library;
    for (int offset = 0; offset < 36; ++offset) {
        const QString form = forms[offset % forms.size()];
        const QString lead = offset == 0 ? QString() : QString(offset, QLatin1Char('q')) + QLatin1Char(' ');
        const QString tail = offset % 3 == 0 ? QString() : QStringLiteral(" and more words after it budget plan?");
        // Both words beside the tested form, so every note is a keyword hit and only the phrase tells them apart.
        library.push_back(note(QStringLiteral("m%1").arg(offset), lead + form + tail + QStringLiteral(" (plan, budget)")));
    }
    SearchIndex index(cache());
    prepare(index, library);
    const std::vector<SearchHit> hits = index.search(QStringLiteral("Budget plan"), SearchKind::all, false, {});
    ASSERT_EQ(hits.size(), library.size());
    size_t phrases = 0;
    for (const SearchHit& hit : hits) {
        const SearchPassage& p = hit.passage();
        const QString document = p.source.meetingTitle + QLatin1Char(' ') + p.source.people + QLatin1Char(' ')
                                 + p.source.title + QLatin1Char(' ') + p.text;
        const bool phrase = SearchIndex::fold(document).contains(QStringLiteral("budget plan"));
        phrases += phrase ? 1 : 0;
        EXPECT_NEAR(hit.score, 0.65 + 0.06 + (phrase ? 0.04 : 0), 1e-9) << qPrintable(p.text);
    }
    EXPECT_GT(phrases, 10u);
    EXPECT_LT(phrases, library.size());
}

namespace {

// The segments of an index file as its layout has them: place, kind, head and tail sizes.
struct Segment {
    qsizetype at;
    quint32 kind;
    qsizetype head;
    qsizetype tail;
    [[nodiscard]] qsizetype headAt() const { return at + 24; }
    [[nodiscard]] qsizetype end() const { return at + 24 + head + tail + 4; }
};

template <typename T>
T valueAt(const QByteArray& bytes, qsizetype at)
{
    T value{};
    std::memcpy(&value, bytes.constData() + at, sizeof(T));
    return value;
}

template <typename T>
void setAt(QByteArray& bytes, qsizetype at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

// The committed length the file's newer commit record names.
qsizetype committed(const QByteArray& bytes)
{
    const quint64 a = valueAt<quint64>(bytes, 64);
    const quint64 b = valueAt<quint64>(bytes, 128);
    return qsizetype(valueAt<quint64>(bytes, (a > b ? 64 : 128) + 8));
}

std::vector<Segment> segmentsOf(const QByteArray& bytes)
{
    std::vector<Segment> out;
    const qsizetype end = committed(bytes);
    for (qsizetype at = 4096; at < end;) {
        const Segment s{at, valueAt<quint32>(bytes, at + 4), qsizetype(valueAt<quint64>(bytes, at + 8)),
                        qsizetype(valueAt<quint64>(bytes, at + 16))};
        out.push_back(s);
        at = s.end();
    }
    return out;
}

// The segment's check (of its head) made again, as if its bytes had been written so.
void recheck(QByteArray& bytes, const Segment& s)
{
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + s.headAt()), uInt(s.head));
    setAt<quint32>(bytes, s.end() - 4, quint32(crc));
}

// Both commit records made to name `length` (their checks made again).
void commitAs(QByteArray& bytes, quint64 length)
{
    for (const qsizetype at : {qsizetype(64), qsizetype(128)}) {
        if (valueAt<quint64>(bytes, at) == 0)
            continue;
        setAt<quint64>(bytes, at + 8, length);
        setAt<quint32>(bytes, at + 16, quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + at), 16)));
    }
}

} // namespace

TEST_F(SearchIndexTest, ATruncatedOrDamagedFileReadsAsNothing)
{
    {
        SearchIndex index(cache());
        prepare(index, transcripts(dir, 6));
    }
    const QByteArray whole = TestFiles::read(cache());
    ASSERT_GT(whole.size(), 20000);
    ASSERT_TRUE(SearchIndex::read(cache()));
    const QString damaged = dir.filePath(QStringLiteral("damaged.plist"));
    // Cut anywhere: at the start, inside the header, a segment, a record, a list of postings, one byte short.
    std::vector<qsizetype> lengths{0, 1, 7, 33, 4095, 4096, 4100, whole.size() / 2, whole.size() - 1};
    for (qsizetype at = 101; at < whole.size(); at += 997)
        lengths.push_back(at);
    for (const qsizetype length : lengths) {
        ASSERT_FALSE(TestFiles::write(damaged, whole.left(length)).isEmpty());
        EXPECT_FALSE(SearchIndex::read(damaged)) << length;
    }
    // A byte changed in the head of each segment, its magic, its kind, its check; a commit record that claims
    // more than the file holds; one whose own check fails.
    const std::vector<Segment> segments = segmentsOf(whole);
    ASSERT_GE(segments.size(), 2u);
    std::vector<std::pair<std::string, QByteArray>> cases;
    for (const Segment& s : segments) {
        for (const qsizetype at : {s.headAt() + s.head / 2, s.at, s.at + 4, s.end() - 2}) {
            QByteArray bytes = whole;
            bytes[at] = char(bytes[at] ^ 0x20);
            cases.emplace_back("byte " + std::to_string(at), bytes);
        }
    }
    QByteArray claims = whole;
    commitAs(claims, quint64(whole.size()) + 1);
    cases.emplace_back("a commit beyond the end", claims);
    QByteArray badCommit = whole;
    for (const qsizetype at : {qsizetype(64 + 3), qsizetype(128 + 3)})
        badCommit[at] = char(badCommit[at] ^ 1);
    cases.emplace_back("commit records whose checks fail", badCommit);
    for (const auto& [name, bytes] : cases) {
        ASSERT_FALSE(TestFiles::write(damaged, bytes).isEmpty());
        EXPECT_FALSE(SearchIndex::read(damaged)) << name;
    }
    // Bytes after the committed length are a write that was cut off: never read.
    ASSERT_FALSE(TestFiles::write(damaged, whole + QByteArray(5000, '\x5a')).isEmpty());
    const auto torn = SearchIndex::read(damaged);
    ASSERT_TRUE(torn);
    EXPECT_EQ(torn->size(), 12u);
}

TEST_F(SearchIndexTest, OpeningReadsNoTailAndADamagedRecordOrListIsCaughtWhenRead)
{
    const std::vector<SearchSource> library = transcripts(dir, 6);
    {
        SearchIndex index(cache());
        prepare(index, library);
    }
    const QByteArray whole = TestFiles::read(cache());
    const std::vector<Segment> segments = segmentsOf(whole);
    const QString damaged = dir.filePath(QStringLiteral("damaged.plist"));
    // What a file reads as: its passages that no longer read, and its lists of postings that no longer read (of
    // all of each); nothing when it does not open.
    struct Damage {
        size_t passages = 0, badPassages = 0, lists = 0, badLists = 0;
    };
    const auto damageOf = [&](const QByteArray& bytes) -> std::optional<Damage> {
        if (TestFiles::write(damaged, bytes).isEmpty())
            return std::nullopt;
        const auto stored = SearchIndex::read(damaged);
        if (!stored)
            return std::nullopt;
        Damage damage;
        std::set<const PostingRun*> runs;
        for (const auto& [id, entry] : *stored) {
            const PassageBlock& block = *entry.passages;
            for (size_t i = 0; i < block.size(); ++i) {
                ++damage.passages;
                damage.badPassages += block.passage(i) ? 0 : 1;
            }
            if (!block.run || !runs.insert(block.run.get()).second)
                continue;
            for (const PostingRun::Word& word : block.run->words) {
                std::vector<uint32_t> serials;
                ++damage.lists;
                damage.badLists += block.run->serials(word, serials) ? 0 : 1;
            }
        }
        return damage;
    };
    const auto clean = damageOf(whole);
    ASSERT_TRUE(clean);
    EXPECT_GT(clean->passages, 12u);
    EXPECT_EQ(clean->badPassages, 0u);
    EXPECT_EQ(clean->badLists, 0u);
    // Every tail's bytes overwritten (with 0xff, which no list of serials ends with): the file still opens
    // (opening reads the heads alone), and every record and list is caught as damaged when it is read; a search
    // finds nothing rather than made-up passages.
    QByteArray overwritten = whole;
    for (const Segment& s : segments)
        std::fill(overwritten.begin() + s.headAt() + s.head, overwritten.begin() + s.headAt() + s.head + s.tail, '\xff');
    const auto blank = damageOf(overwritten);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->badPassages, clean->passages);
    EXPECT_EQ(blank->badLists, clean->lists);
    {
        QFile::setPermissions(damaged, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        SearchIndex index(damaged);
        ASSERT_NO_THROW(index.prepare(library, false, {}, {}));
        EXPECT_EQ(index.lastCutCount(), 0) << "the damaged file's sources are taken as they are";
        for (const QString& query : {QStringLiteral("retainer pricing"), QStringLiteral("the"), QStringLiteral("ticket ab")})
            EXPECT_TRUE(index.search(query, SearchKind::all, false, {}).empty()) << query.toStdString();
    }
    // One byte changed in the middle of a tail: the file opens, and one record (a sources tail) or one list (a
    // postings tail) reads as damaged, the rest as before.
    for (const Segment& s : segments) {
        if (s.tail == 0)
            continue;
        QByteArray bytes = whole;
        const qsizetype at = s.headAt() + s.head + s.tail / 2;
        bytes[at] = char(bytes[at] ^ 0x20);
        const auto one = damageOf(bytes);
        ASSERT_TRUE(one) << at;
        EXPECT_EQ(one->badPassages, s.kind == 1 ? 1u : 0u) << at;
        EXPECT_EQ(one->badLists, s.kind == 2 ? 1u : 0u) << at;
    }
}

TEST_F(SearchIndexTest, SourcesCutTogetherKeepEachTheirOwnPassagesAndFailuresTheirFallback)
{
    // Sources are cut on two threads: each must end up with its own passages, and a failure with its own source.
    std::vector<SearchSource> library = transcripts(dir, 8);
    for (const int at : {1, 6, 11})
        library.insert(library.begin() + at, file(QStringLiteral("gone%1").arg(at), dir.filePath(QStringLiteral("gone%1.pdf").arg(at))));
    SearchIndex index(cache());
    const SearchIndexState state = prepare(index, library);
    EXPECT_EQ(state.warningCount, 3);
    const auto indexed = index.indexed();
    ASSERT_EQ(indexed.size(), library.size());
    SearchIndex alone(dir.filePath(QStringLiteral("alone/index-v1.plist")));
    for (const SearchSource& source : library) {
        const auto& entry = indexed.at(source.id);
        const bool missing = source.id.startsWith(QStringLiteral("gone"));
        EXPECT_EQ(entry.warning, missing) << source.id.toStdString();
        EXPECT_EQ(entry.fingerprint, source.fingerprint()) << source.id.toStdString();
        const std::vector<SearchPassage> stored = entry.passages->materialize();
        if (missing) {
            EXPECT_EQ(stored, std::vector<SearchPassage>{SearchIndex::fallbackPassage(source)}) << source.id.toStdString();
        } else {
            EXPECT_EQ(stored, alone.extract(source, false, {})) << source.id.toStdString();
        }
    }
}

TEST_F(SearchIndexTest, WindowHashesReadTogetherAreEachWindowsOwnAndAFileCutShortReadsNone)
{
    const std::vector<SearchSource> library = transcripts(dir, 3);
    {
        SearchIndex index(cache());
        prepare(index, library);
    }
    const QString copy = dir.filePath(QStringLiteral("copy.plist"));
    ASSERT_TRUE(QFile::copy(cache(), copy));
    const auto stored = SearchIndex::read(copy);
    ASSERT_TRUE(stored);
    const auto timedOf = [](const PassageBlock& block) {
        std::vector<uint32_t> timed;
        for (size_t i = 0; i < block.size(); ++i) {
            if (block.flags[i] & PassageBlock::timedTranscript)
                timed.push_back(uint32_t(i));
        }
        return timed;
    };
    // Which windows of a block are asked for together: neighbours share a read, far ones do not.
    struct Pick {
        const char* name;
        size_t step; // every step-th window
        bool ends;   // the first and the last only
    };
    const Pick picks[] = {{"every window", 1, false}, {"every third", 3, false}, {"the first and the last", 1, true}};
    size_t blocks = 0;
    for (const auto& [id, entry] : *stored) {
        const PassageBlock& block = *entry.passages;
        const std::vector<uint32_t> timed = timedOf(block);
        if (timed.size() < 3)
            continue;
        ++blocks;
        for (const Pick& pick : picks) {
            std::vector<uint32_t> indices;
            for (size_t k = 0; k < timed.size(); k += pick.step) {
                if (!pick.ends || k == 0 || k + 1 == timed.size())
                    indices.push_back(timed[k]);
            }
            std::vector<uint64_t> together{7}; // appended after what is there
            std::vector<size_t> ends;
            std::vector<uint8_t> read;
            PassageRecords::contentHashes(block, indices, together, ends, read);
            ASSERT_EQ(ends.size(), indices.size()) << pick.name;
            size_t begin = 1;
            for (size_t k = 0; k < indices.size(); ++k) {
                std::vector<uint64_t> alone;
                ASSERT_TRUE(PassageRecords::contentHashes(block, indices[k], alone)) << pick.name;
                EXPECT_TRUE(read[k]) << pick.name << " " << k;
                EXPECT_EQ(std::vector<uint64_t>(together.begin() + qsizetype(begin), together.begin() + qsizetype(ends[k])), alone)
                    << pick.name << " " << k;
                EXPECT_EQ(alone.size(), block.contentWordCount(indices[k])) << pick.name << " " << k;
                begin = ends[k];
            }
        }
    }
    EXPECT_GE(blocks, 3u);
    // The file cut short under the open index: no window's hashes read, and nothing is appended for them.
    {
        QFile file(copy);
        ASSERT_TRUE(file.resize(4096));
    }
    for (const auto& [id, entry] : *stored) {
        const PassageBlock& block = *entry.passages;
        const std::vector<uint32_t> indices = timedOf(block);
        std::vector<uint64_t> out;
        std::vector<size_t> ends;
        std::vector<uint8_t> read;
        PassageRecords::contentHashes(block, indices, out, ends, read);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(std::count(read.begin(), read.end(), uint8_t(1)), 0);
    }
}

// The writer keeps the content hashes a block made while it scanned each window's words, so they must be the
// hashes the near-duplicate test makes from the window's text, for every kind of text a transcript holds.
TEST_F(SearchIndexTest, TheWindowHashesAFileKeepsAreThoseOfEachWindowsText)
{
    const QString texts[] = {
        QStringLiteral("The THE the Budget budget: we and they said it"), // case, repeats and stop words
        QStringLiteral("the and of to"),                                   // stop words only
        QStringLiteral("Größe ÜBERBLICK über Zoë naïve re\u0301sume\u0301"), // folding beyond ASCII
        QStringLiteral("古い𠀋𠀌の件 and 𝒜lpha𝒷eta 😀 AB-12"),               // letters beyond 16 bits
        QStringLiteral("Ada: pricing\nGrace: PRICING, pricing; pricing."),
        QStringLiteral("…—!"), // no word at all
    };
    std::vector<SearchPassage> passages;
    const SearchSource source = file(QStringLiteral("m"), dir.filePath(QStringLiteral("none.json")), SearchKind::transcript);
    for (size_t i = 0; i < std::size(texts); ++i) {
        SearchPassage passage;
        passage.id = source.id + QLatin1Char(':') + QString::number(i);
        passage.source = source;
        passage.text = texts[i];
        passage.seconds = double(i) * 30;
        passages.push_back(passage);
    }
    SearchPassage untimed = passages.front();
    untimed.id += QStringLiteral("u");
    untimed.seconds.reset();
    passages.push_back(untimed);
    const auto own = [](const QString& text) {
        std::vector<uint64_t> hashes;
        SearchWords::contentHashes(text, hashes);
        return hashes;
    };
    const PassageBlockRef warm = PassageBlock::make(passages);
    ASSERT_EQ(warm->contentHashStart.size(), passages.size() + 1);
    for (size_t i = 0; i < passages.size(); ++i) {
        const std::vector<uint64_t> kept(warm->contentHashes.begin() + warm->contentHashStart[i],
                                         warm->contentHashes.begin() + warm->contentHashStart[i + 1]);
        EXPECT_EQ(kept, passages[i].seconds ? own(passages[i].text) : std::vector<uint64_t>()) << i;
    }
    SearchIndexFile indexFile(cache());
    const SearchIndexFile::Written written
        = indexFile.rewrite({{source.id, SearchIndex::IndexedSearchSource{QStringLiteral("f"), warm, false}}});
    ASSERT_EQ(written.size(), 1u);
    const PassageBlock& cold = *written.front().second;
    ASSERT_TRUE(cold.cold());
    for (size_t i = 0; i < passages.size(); ++i) {
        std::vector<uint64_t> read;
        ASSERT_TRUE(PassageRecords::contentHashes(cold, i, read)) << i;
        EXPECT_EQ(read, passages[i].seconds ? own(passages[i].text) : std::vector<uint64_t>()) << i;
        EXPECT_EQ(cold.contentWordCount(i), read.size()) << i;
    }

    // The same through a whole cut of transcripts and its periodic writes.
    {
        SearchIndex index(dir.filePath(QStringLiteral("Cut/index-v1.plist")));
        prepare(index, transcripts(dir, 4));
    }
    const auto stored = SearchIndex::read(dir.filePath(QStringLiteral("Cut/index-v1.plist")));
    ASSERT_TRUE(stored);
    size_t windows = 0;
    for (const auto& [id, entry] : *stored) {
        const PassageBlock& block = *entry.passages;
        const std::vector<SearchPassage> all = block.materialize();
        ASSERT_EQ(all.size(), block.size());
        for (size_t i = 0; i < block.size(); ++i) {
            if (!(block.flags[i] & PassageBlock::timedTranscript))
                continue;
            ++windows;
            std::vector<uint64_t> read;
            ASSERT_TRUE(PassageRecords::contentHashes(block, i, read));
            EXPECT_EQ(read, own(all[i].text)) << id.toStdString() << " " << i;
        }
    }
    EXPECT_GE(windows, 20u);
}

TEST_F(SearchIndexTest, LengthClaimsBeyondTheFileEndReadAsNothingWithoutTheirRoom)
{
    {
        SearchIndex index(cache());
        prepare(index, {note(QStringLiteral("a"), QStringLiteral("budget")), note(QStringLiteral("b"), QStringLiteral("plan"))});
    }
    const QByteArray whole = TestFiles::read(cache());
    const std::vector<Segment> segments = segmentsOf(whole);
    ASSERT_FALSE(segments.empty());
    const Segment first = segments.front();
    ASSERT_EQ(first.kind, 1u) << "the sources come first";
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const auto headClaim = [&](quint64 size) {
        QByteArray bytes = whole;
        setAt<quint64>(bytes, first.at + 8, size);
        return bytes;
    };
    // Inside the head, with the check made again: the first entry's id, and its passage count.
    const qsizetype idAt = first.headAt() + 4;
    const auto checked = [&](qsizetype at, quint32 claim) {
        QByteArray bytes = whole;
        setAt<quint32>(bytes, at, claim);
        recheck(bytes, first);
        return bytes;
    };
    const qsizetype fingerprintAt = idAt + 4 + qsizetype(valueAt<quint32>(whole, idAt)) + 1;
    const qsizetype countAt = fingerprintAt + 4 + qsizetype(valueAt<quint32>(whole, fingerprintAt)) + 1;
    ASSERT_EQ(valueAt<quint32>(whole, countAt), 1u) << "one passage";
    const Case cases[] = {
        {"a head claiming 1 GiB", headClaim(1ull << 30)},
        {"a head claiming 2^62 bytes", headClaim(1ull << 62)},
        {"a head claiming one byte past the end", headClaim(quint64(whole.size() - first.headAt()) + 1)},
        {"an id claiming 1 GiB", checked(idAt, 1u << 30)},
        {"a passage count claiming 2^32 - 1", checked(countAt, ~0u)},
        {"a passage count claiming 2^26", checked(countAt, 1u << 26)},
    };
    const QString damaged = dir.filePath(QStringLiteral("damaged.plist"));
    for (const Case& c : cases) {
        ASSERT_FALSE(TestFiles::write(damaged, c.bytes).isEmpty()) << c.name;
        PeakMemory::reset();
        const qint64 before = PeakMemory::resident();
        EXPECT_FALSE(SearchIndex::read(damaged)) << c.name;
        // The read holds about what the file holds; a claim given its room would take the gigabyte it names.
        EXPECT_LT(PeakMemory::sinceReset() - before, 64ll << 20) << c.name;
    }
}

TEST_F(SearchIndexTest, ADamagedIndexFileIsLoggedOnceAndReplacedAtTheNextRefresh)
{
    const std::vector<SearchSource> library{note(QStringLiteral("a"), QStringLiteral("budget"))};
    {
        SearchIndex index(cache());
        prepare(index, library);
    }
    QByteArray bytes = TestFiles::read(cache());
    const std::vector<Segment> segments = segmentsOf(bytes);
    ASSERT_FALSE(segments.empty());
    bytes[segments.front().headAt() + 2] = char(bytes[segments.front().headAt() + 2] ^ 0x40);
    ASSERT_FALSE(TestFiles::write(cache(), bytes).isEmpty());
    LogCapture log;
    {
        SearchIndex index(cache());
        EXPECT_EQ(prepare(index, library), (SearchIndexState{1, 0}));
        EXPECT_EQ(index.search(QStringLiteral("budget"), SearchKind::all, false, {}).size(), 1u);
    }
    ASSERT_TRUE(SearchIndex::read(cache())) << "the refresh wrote the file anew";
    {
        SearchIndex index(cache());
        prepare(index, library);
    }
    EXPECT_EQ(log.messages().filter(QStringLiteral("index file does not read")).size(), 1) << log.messages().join('\n').toStdString();
}

TEST_F(SearchIndexTest, ARefreshAppendsWhatItCutAndAWriteCutOffMidwayKeepsTheStateBeforeIt)
{
    std::vector<SearchSource> library;
    for (int i = 0; i < 30; ++i)
        library.push_back(note(QStringLiteral("m%1").arg(i), QStringLiteral("budget plan %1").arg(i)));
    {
        SearchIndex index(cache());
        prepare(index, library);
    }
    const QByteArray first = TestFiles::read(cache());
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(cache()).constData(), &before), 0);
    library[7].text = QStringLiteral("hiring freeze");
    library.pop_back();
    {
        SearchIndex relaunched(cache());
        EXPECT_EQ(prepare(relaunched, library).passageCount, 29);
        EXPECT_EQ(relaunched.lastCutCount(), 1);
    }
    // The same file, grown: what it held is kept byte for byte after the header, the change was appended.
    const QByteArray second = TestFiles::read(cache());
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(cache()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    ASSERT_GT(second.size(), first.size());
    EXPECT_EQ(second.mid(4096, first.size() - 4096), first.mid(4096));
    // How many passages of the file at `path` hold a text; -1 when the file does not read.
    const auto found = [](const QString& path, const QString& word) {
        const auto stored = SearchIndex::read(path);
        if (!stored)
            return -1;
        int hits = 0;
        for (const auto& [id, entry] : *stored) {
            for (const SearchPassage& passage : entry.passages->materialize())
                hits += passage.text.contains(word) ? 1 : 0;
        }
        return hits;
    };
    EXPECT_EQ(found(cache(), QStringLiteral("freeze")), 1);
    EXPECT_EQ(found(cache(), QStringLiteral("plan 29")), 0);

    // The appended bytes written but not committed (the old commit records): the state before it.
    const QString cutOff = dir.filePath(QStringLiteral("cut-off/index-v1.plist"));
    QByteArray uncommitted = second;
    uncommitted.replace(0, 4096, first.left(4096));
    ASSERT_FALSE(TestFiles::write(cutOff, uncommitted).isEmpty());
    EXPECT_EQ(found(cutOff, QStringLiteral("freeze")), 0);
    EXPECT_EQ(found(cutOff, QStringLiteral("plan 29")), 1);
    // Half of it written: the same.
    ASSERT_FALSE(TestFiles::write(cutOff, uncommitted.left((first.size() + second.size()) / 2)).isEmpty());
    EXPECT_EQ(found(cutOff, QStringLiteral("plan 29")), 1);
    // A refresh over the file with the cut-off write appends after the committed part and reads back whole.
    {
        QFile::setPermissions(cutOff, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        SearchIndex index(cutOff);
        EXPECT_EQ(prepare(index, library).passageCount, 29);
        EXPECT_EQ(index.lastCutCount(), 1);
    }
    EXPECT_EQ(found(cutOff, QStringLiteral("freeze")), 1);
    EXPECT_EQ(found(cutOff, QStringLiteral("plan 29")), 0);
    // The commit written but the appended bytes lost (a file that claims more than it holds): nothing.
    ASSERT_FALSE(TestFiles::write(cutOff, second.left(second.size() - 1)).isEmpty());
    EXPECT_EQ(found(cutOff, QStringLiteral("plan")), -1);
}

TEST_F(SearchIndexTest, ManySmallWritesAreMergedAndAFileOfMostlyOldStateIsWrittenAnew)
{
    std::vector<SearchSource> library;
    for (int i = 0; i < 240; ++i)
        library.push_back(note(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')),
                               QStringLiteral("word%1 common pair%2 %3").arg(i).arg(i % 7).arg(QString(300, QLatin1Char('x')))));
    SearchIndex index(cache());
    prepare(index, library);
    const auto postingSegments = [&] {
        size_t runs = 0;
        for (const Segment& s : segmentsOf(TestFiles::read(cache())))
            runs += s.kind == 2 ? 1 : 0;
        return runs;
    };
    const auto check = [&](SearchIndex& searched, int changed) {
        EXPECT_EQ(searched.search(QStringLiteral("common"), SearchKind::all, false, {}).size(), 240u);
        EXPECT_EQ(searched.search(QStringLiteral("pair3 common"), SearchKind::all, false, {}).size(), 34u);
        EXPECT_EQ(searched.search(QStringLiteral("changed"), SearchKind::all, false, {}).size(), size_t(changed));
        const auto one = searched.search(QStringLiteral("word123"), SearchKind::all, false, {});
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].passage().source.id, QStringLiteral("m123:notes"));
    };
    check(index, 0);
    // Twenty refreshes that each cut one source again: each appends one small postings segment, and every eight
    // of one size are merged into one (the passages cut again left out of it).
    const size_t before = postingSegments();
    for (int round = 0; round < 20; ++round) {
        library[size_t(round * 11)].text += QStringLiteral(" changed");
        prepare(index, library);
        EXPECT_EQ(index.lastCutCount(), 1);
        check(index, round + 1);
    }
    // One segment a round, and merged ones beside them (at least two for twenty small ones).
    EXPECT_GE(postingSegments(), before + 20 + 2);
    {
        SearchIndex relaunched(cache());
        prepare(relaunched, library);
        EXPECT_EQ(relaunched.lastCutCount(), 0);
        check(relaunched, 20);
    }
    // Every source changed four times over: the file does not keep growing with what is no longer used.
    const qint64 fresh = QFileInfo(cache()).size();
    for (int round = 0; round < 4; ++round) {
        for (SearchSource& source : library)
            source.text += QStringLiteral(" r%1").arg(round);
        prepare(index, library);
        check(index, 20);
    }
    EXPECT_LT(QFileInfo(cache()).size(), fresh * 3);
    SearchIndex relaunched(cache());
    prepare(relaunched, library);
    EXPECT_EQ(relaunched.lastCutCount(), 0);
    check(relaunched, 20);
    EXPECT_EQ(relaunched.search(QStringLiteral("r3"), SearchKind::all, false, {}).size(), 240u);
}

TEST_F(SearchIndexTest, ARefreshsLastWriteMakesAWholeFileWhenMergesLeftMuchOfItUnused)
{
    std::vector<SearchSource> library;
    for (int i = 0; i < 240; ++i)
        library.push_back(note(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')),
                               QStringLiteral("word%1 common pair%2").arg(i).arg(i % 7)));
    SearchIndex index(cache());
    prepare(index, library);
    const SearchIndexFile::Sources all = index.indexed();
    const QString fresh = dir.filePath(QStringLiteral("fresh/index-v1.plist"));
    SearchIndex::write(fresh, all);
    const auto inode = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    // What the last write changes of what the periodic writes left.
    enum class Last { adds, replaces, removes };
    struct Case {
        const char* name;
        uint64_t slack;
        bool whole;
        bool replaced; // one source written with other passages first, then replaced
        Last last = Last::adds;
    };
    const Case cases[] = {{"no slack: a whole new file", 0, true, false},
                          {"a slack beyond what is unused: kept", 1u << 30, false, false},
                          {"no slack, a source replaced during the cut: a whole new file", 0, true, true},
                          {"no slack, a source replaced by the last write: a whole new file", 0, true, false, Last::replaces},
                          {"no slack, a source removed by the last write: a whole new file", 0, true, false, Last::removes}};
    // The bytes this process has handed to the system to write so far.
    const auto writtenSoFar = [] {
        QFile io(QStringLiteral("/proc/self/io"));
        if (!io.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray& line : io.readAll().split('\n')) {
            if (line.startsWith("wchar:"))
                return line.mid(6).trimmed().toLongLong();
        }
        return qint64(-1);
    };
    const auto answers = [&](const QString& path) {
        SearchIndex relaunched(path);
        relaunched.prepare(library, false, {}, {});
        EXPECT_EQ(relaunched.lastCutCount(), 0) << path.toStdString();
        std::vector<std::pair<QString, size_t>> found;
        for (const QString& query : {QStringLiteral("common"), QStringLiteral("pair3"), QStringLiteral("word17 pair3"),
                                     QStringLiteral("other")})
            found.emplace_back(query, relaunched.search(query, SearchKind::all, false, {}).size());
        return found;
    };
    const auto expected = answers(fresh);
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("%1-%2/index-v1.plist").arg(c.slack).arg(c.replaced));
        // A long cut as the index writes it: a write after every twelve sources, whose postings merges supersede,
        // then the refresh's last write.
        SearchIndexFile file(path, c.slack);
        file.load();
        SearchIndexFile::Sources some;
        if (c.replaced) {
            const auto& [id, entry] = *all.begin();
            some.emplace(id, SearchIndex::IndexedSearchSource{entry.fingerprint,
                                                              PassageBlock::make({SearchIndex::fallbackPassage(library.front())}),
                                                              false});
            file.write(some);
            some.clear();
        }
        if (c.last == Last::removes) {
            some.emplace(QStringLiteral("gone"), SearchIndex::IndexedSearchSource{
                                                     QStringLiteral("gone"),
                                                     PassageBlock::make({SearchIndex::fallbackPassage(library.front())}), false});
        }
        for (const auto& [id, entry] : all) {
            if (c.last == Last::replaces && id == all.rbegin()->first) {
                // The other passages the periodic writes hold of the last source.
                some.insert_or_assign(
                    id, SearchIndex::IndexedSearchSource{entry.fingerprint,
                                                         PassageBlock::make({SearchIndex::fallbackPassage(library.back())}),
                                                         false});
            } else {
                some.insert_or_assign(id, entry);
            }
            if (some.size() % 12 == 0)
                file.write(some);
        }
        const qint64 grown = QFileInfo(path).size();
        const ino_t before = inode(path);
        ASSERT_GT(grown, QFileInfo(fresh).size() * 11 / 10) << c.name << ": merges left unused bytes";
        const qint64 writtenBefore = writtenSoFar();
        file.write(all, /*settled*/ true);
        const qint64 written = writtenSoFar() - writtenBefore;
        if (c.whole) {
            EXPECT_LE(QFileInfo(path).size(), QFileInfo(fresh).size() * 101 / 100) << c.name;
            // Only the new file's bytes (its header twice: blank, then naming the length), nothing appended first.
            if (writtenBefore >= 0)
                EXPECT_LE(written, QFileInfo(path).size() + 4096) << c.name;
        } else {
            EXPECT_EQ(inode(path), before) << c.name;
            EXPECT_EQ(QFileInfo(path).size(), grown) << c.name;
        }
        // Either way the file holds every source, its passages and its words as a whole new file does.
        const auto stored = SearchIndex::read(path);
        ASSERT_TRUE(stored) << c.name;
        ASSERT_EQ(stored->size(), all.size()) << c.name;
        for (const auto& [id, entry] : all)
            EXPECT_EQ(stored->at(id).passages->materialize(), entry.passages->materialize()) << c.name << " " << id.toStdString();
        EXPECT_EQ(answers(path), expected) << c.name;
    }
}

TEST_F(SearchIndexTest, ARefreshsLastWriteMakesAWholeFileOfAFileATwentiethUnused)
{
    // Fourteen notes of one size: one of them written again leaves about a fourteenth of the file unused (at
    // 10,000 meetings such a share is well over 100 MB), which a refresh's last write does not leave in place.
    // Long texts of few words: the records, not the postings, are most of the file.
    const auto text = [](int i, const QString& tag) {
        QStringList words;
        for (int k = 0; k < 400; ++k)
            words << QStringLiteral("w%1x%2%3").arg(i).arg(k % 8).arg(tag);
        return QStringLiteral("common ") + words.join(QLatin1Char(' '));
    };
    std::vector<SearchSource> library;
    for (int i = 0; i < 14; ++i)
        library.push_back(note(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), text(i, QStringLiteral("a"))));
    SearchIndex index(cache());
    prepare(index, library);
    const SearchIndexFile::Sources before = index.indexed();
    library.front().text = text(0, QStringLiteral("b"));
    prepare(index, library);
    const SearchIndexFile::Sources after = index.indexed();
    const QString fresh = dir.filePath(QStringLiteral("fresh/index-v1.plist"));
    SearchIndex::write(fresh, after);

    const QString path = dir.filePath(QStringLiteral("grown/index-v1.plist"));
    SearchIndexFile file(path, 0);
    file.load();
    file.write(before);
    file.write(after); // the changed note appended: its first passages' bytes no longer used
    const qint64 grown = QFileInfo(path).size();
    const qint64 whole = QFileInfo(fresh).size();
    ASSERT_GT(grown, whole + whole / 20) << "more than a twentieth unused";
    ASSERT_LT(grown, whole + whole / 10) << "less than a tenth unused";
    const auto inode = [](const QString& at) {
        struct stat info {};
        return ::stat(QFile::encodeName(at).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t grownInode = inode(path);
    file.write(after, /*settled*/ true);
    EXPECT_NE(inode(path), grownInode) << "a whole new file moved into place";
    EXPECT_LE(QFileInfo(path).size(), whole * 101 / 100);
    const auto stored = SearchIndex::read(path);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), after.size());
    for (const auto& [id, entry] : after)
        EXPECT_EQ(stored->at(id).passages->materialize(), entry.passages->materialize()) << id.toStdString();
    // A relaunch on it answers as on the whole file written at once: the note's new words, none of its old ones.
    const auto answers = [&](const QString& at) {
        SearchIndex relaunched(at);
        relaunched.prepare(library, false, {}, {});
        EXPECT_EQ(relaunched.lastCutCount(), 0) << at.toStdString();
        std::vector<size_t> found;
        for (const QString& query : {QStringLiteral("w0x5b"), QStringLiteral("w0x5a"), QStringLiteral("common"),
                                     QStringLiteral("w3x2a")})
            found.push_back(relaunched.search(query, SearchKind::all, false, {}).size());
        return found;
    };
    const std::vector<size_t> found = answers(path);
    EXPECT_EQ(found, answers(fresh));
    EXPECT_GT(found[0], 0u);
    EXPECT_EQ(found[1], 0u);
}

TEST_F(SearchIndexTest, AWriteCutShortAnywhereFailsAndKeepsThePreviousFile)
{
    const std::vector<SearchSource> library = transcripts(dir, 8);
    SearchIndex index(cache());
    prepare(index, library);
    const QByteArray saved = TestFiles::read(cache());
    // A larger state to write, in several pieces of the writer: the same sources under twenty sets of ids.
    std::map<QString, SearchIndex::IndexedSearchSource> larger = index.indexed();
    for (int copy = 0; copy < 20; ++copy) {
        for (const auto& [id, entry] : index.indexed())
            larger[id + QStringLiteral("-copy%1").arg(copy)] = entry;
    }
    ASSERT_GT(qint64(saved.size()) * 20, qint64(3) << 20);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    for (const qint64 limit : {qint64(4096), qint64(1 << 20) + 1, qint64(3) << 20}) {
        rlimit full = before;
        full.rlim_cur = rlim_t(limit);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
        bool failed = false;
        try {
            SearchIndex::write(cache(), larger);
        } catch (const MivoError&) {
            failed = true;
        }
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
        EXPECT_TRUE(failed) << limit;
        EXPECT_EQ(TestFiles::read(cache()), saved) << limit;
    }
}

TEST_F(SearchIndexTest, TheRowsMadeFirstFromTheFileAreThoseOfTheWholeSearch)
{
    // Enough meetings that a broad query's rows come before the rest is ranked, from the blocks the cut wrote
    // and from the same file loaded again (every passage's text read from the file).
    const std::vector<SearchSource> library = transcripts(dir, 240);
    SearchIndex index(cache());
    prepare(index, library);
    SearchIndex relaunched(cache());
    prepare(relaunched, library);
    ASSERT_EQ(relaunched.lastCutCount(), 0);
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    const auto ids = [](const std::vector<SearchHit>& hits) {
        QStringList out;
        for (const SearchHit& hit : hits)
            out << hit.id() + QLatin1Char('@') + QString::number(hit.score, 'g', 17);
        return out;
    };
    QSet<QString> newest;
    for (int m = 230; m < 240; ++m)
        newest.insert(QStringLiteral("meeting-%1").arg(m));
    int early = 0;
    for (SearchIndex* searched : {&index, &relaunched}) {
        for (const char* query : {"retainer pricing", "pricing", "spring campaign", "DNS record", "Ada", "the notes"}) {
            for (const auto& [rows, weaker, hidden] : {std::tuple{40, false, QSet<QString>()}, std::tuple{120, true, QSet<QString>()},
                                                       std::tuple{40, false, newest}, std::tuple{1, true, newest}}) {
                SCOPED_TRACE(std::string(query) + ", " + std::to_string(rows) + " rows" + (weaker ? ", weaker" : "")
                             + (hidden.isEmpty() ? "" : ", hidden") + (searched == &index ? "" : ", relaunched"));
                SearchShowing showing;
                showing.everything = false;
                showing.rows = rows;
                showing.weaker = weaker;
                showing.hidden = hidden;
                const SearchResults whole = searched->search(QString::fromUtf8(query), SearchKind::all, false, stop, showing);
                const SearchResults first = searched->searchRows(QString::fromUtf8(query), SearchKind::all, false, stop, showing);
                ASSERT_EQ(ids(first.hits), ids(whole.hits));
                ASSERT_EQ(ids(first.alongside), ids(whole.alongside));
                ASSERT_FALSE(whole.hits.empty());
                if (first.counted)
                    EXPECT_EQ(std::tie(first.results, first.strong, first.complete), std::tie(whole.results, whole.strong, whole.complete));
                else
                    ++early;
            }
        }
    }
    EXPECT_GT(early, 8);
}

namespace {

// The library of the checked-in file of the earlier postings order (tests/search/fixtures/index-v4.bin): forty
// meetings whose dates do not follow their ids, each with its notes and a timed transcript whose windows carry
// meaning vectors; the file was written by an earlier build in two writes (the second appended), from exactly
// these values.
struct EarlierLibrary {
    std::vector<SearchSource> sources;
    std::map<QString, SearchIndex::IndexedSearchSource> stored;
    std::map<QString, std::vector<SearchPassage>> passages;
};

// Each hit's id and score, in order.
QStringList hitIds(const std::vector<SearchHit>& hits)
{
    QStringList out;
    for (const SearchHit& hit : hits)
        out << hit.id() + QLatin1Char('@') + QString::number(hit.score, 'g', 17);
    return out;
}

// The rows a search makes first against the whole search's as a list of `rows` rows shows them: the same hits and
// alongside, and the same counts where the rows were counted. Gives whether they came before every hit was ranked.
bool rowsFirstAsWhole(SearchIndex& index, const QString& query, int rows, bool weaker, const SearchIndex::StopFlag& stop)
{
    SearchShowing showing;
    showing.everything = false;
    showing.rows = rows;
    showing.weaker = weaker;
    const SearchResults whole = index.search(query, SearchKind::all, false, stop, showing);
    const SearchResults first = index.searchRows(query, SearchKind::all, false, stop, showing);
    EXPECT_FALSE(whole.hits.empty());
    EXPECT_EQ(hitIds(first.hits), hitIds(whole.hits));
    EXPECT_EQ(hitIds(first.alongside), hitIds(whole.alongside));
    if (first.counted)
        EXPECT_EQ(std::tie(first.results, first.strong, first.complete), std::tie(whole.results, whole.strong, whole.complete));
    return !first.counted;
}

EarlierLibrary earlierLibrary()
{
    const QStringList lines{QStringLiteral("The vendor contract needs a second review before we sign."),
                            QStringLiteral("Our budget for the pilot is ready, the vendor says."),
                            QStringLiteral("I will add the DNS record so the landing page goes live."),
                            QStringLiteral("The hiring plan needs two engineers before the launch.")};
    EarlierLibrary library;
    for (int m = 0; m < 40; ++m) {
        const QString key = QStringLiteral("meeting-%1").arg(m);
        // Days in an order unlike the ids' (7 is prime to 40).
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000000 + qint64((m * 7) % 40) * 86400000LL, Qt::UTC);
        const SearchSource transcript(key + QStringLiteral(":transcript"), key, QStringLiteral("Sync %1").arg(m), date,
                                      QStringLiteral("Ada Lovelace, Grace Hopper"), SearchKind::transcript,
                                      QStringLiteral("Transcript"), QString(),
                                      QUrl::fromLocalFile(QStringLiteral("/nonexistent/Mivo fixture/%1.json").arg(m)),
                                      std::nullopt, QStringLiteral("recording"));
        const SearchSource notes(key + QStringLiteral(":notes"), key, QStringLiteral("Sync %1").arg(m), date,
                                 QStringLiteral("Ada Lovelace"), SearchKind::note, QStringLiteral("Notes"),
                                 lines[m % lines.size()] + QStringLiteral(" Notes of ") + key, std::nullopt,
                                 std::nullopt, QStringLiteral("notes"));
        for (const SearchSource& source : {transcript, notes})
            library.sources.push_back(source);
        std::vector<SearchPassage>& said = library.passages[transcript.id];
        for (int i = 0; i < 6; ++i) {
            SearchPassage p;
            p.id = transcript.id + QStringLiteral(":%1").arg(i);
            p.source = transcript;
            p.text = lines[(i + m) % lines.size()] + QStringLiteral(" m%1x%2").arg(m).arg(i);
            p.seconds = 30.0 * i;
            p.vector = {float(m) / 40.0f, float(i) / 6.0f, -0.5f, 1.0f / float(m + i + 1)};
            said.push_back(p);
        }
        SearchPassage n;
        n.id = notes.id + QStringLiteral(":0");
        n.source = notes;
        n.text = notes.text;
        n.vector = {0.25f, float(m) / 40.0f, 0.5f, -1.0f};
        library.passages[notes.id] = {n};
    }
    for (const SearchSource& source : library.sources)
        library.stored[source.id] = {source.fingerprint(), PassageBlock::make(library.passages.at(source.id)), false};
    return library;
}

} // namespace

TEST_F(SearchIndexTest, TheRowsOfTwoLongListsThatSeldomMeetAreThoseOfTheWholeSearch)
{
    // Notes of a day each, "alpha" in one of every `every` of them and "beta" in the next, both in a few (as a
    // phrase in some, apart in others): each word's list is long enough for the rows to be sought among the
    // newest notes, while the notes holding both are too few for a part of them to pay. "alpha plan" meets in
    // every note of "alpha", so its rows come from the newest notes alone. In the larger library the lists are a
    // fifth of the notes: the first part the rarer list promises is then large, and a smaller look at the newest
    // notes comes first to size it.
    struct Case {
        int notes;
        int every;
    };
    for (const Case c : {Case{9000, 2}, Case{24000, 5}}) {
        SCOPED_TRACE(std::to_string(c.notes) + " notes");
        std::vector<SearchSource> library;
        for (int m = 0; m < c.notes; ++m) {
            QString text = m % c.every == 0   ? QStringLiteral("alpha plan for the launch")
                           : m % c.every == 1 ? QStringLiteral("beta plan for the review")
                                              : QStringLiteral("gamma notes of the week");
            if (m % 97 == 0)
                text = QStringLiteral("the alpha beta plan");
            else if (m % 89 == 0)
                text = QStringLiteral("beta review and then alpha");
            const QString key = QStringLiteral("meeting-%1").arg(m);
            library.push_back(SearchSource(key + QStringLiteral(":notes"), key, QStringLiteral("Sync"),
                                           QDateTime::fromMSecsSinceEpoch(1700000000000 + m * 86400000LL, Qt::UTC),
                                           QStringLiteral("Ada"), SearchKind::note, QStringLiteral("Notes"), text,
                                           std::nullopt, std::nullopt, QStringLiteral("notes")));
        }
        const auto stop = std::make_shared<std::atomic<bool>>(false);
        int early = 0;
        QFile::remove(cache());
        // The blocks the cut wrote, then the same file loaded by a relaunch.
        for (const bool relaunch : {false, true}) {
            SearchIndex searched(cache());
            prepare(searched, library);
            ASSERT_EQ(searched.lastCutCount(), relaunch ? 0 : int(library.size()));
            for (const char* query : {"alpha beta", "beta alpha", "alpha plan"}) {
                for (const auto& [rows, weaker] : {std::pair{1, false}, std::pair{3, true}, std::pair{40, false}}) {
                    SCOPED_TRACE(std::string(query) + ", " + std::to_string(rows) + " rows" + (weaker ? ", weaker" : "")
                                 + (relaunch ? ", relaunched" : ""));
                    early += rowsFirstAsWhole(searched, QString::fromUtf8(query), rows, weaker, stop) ? 1 : 0;
                }
            }
        }
        EXPECT_GT(early, 0);
    }
}

TEST_F(SearchIndexTest, AFileOfTheEarlierOrderIsConvertedWithItsVectorsAndFindsWhatAFreshFileFinds)
{
    // The checked-in file an earlier build wrote (sources by id, in two writes), against a file this build writes
    // of the same values.
    const EarlierLibrary library = earlierLibrary();
    const QString earlierFile = TestPaths::source(QStringLiteral("tests/search/fixtures/index-v4.bin"));
    const QByteArray earlierBytes = TestFiles::read(earlierFile);
    ASSERT_TRUE(earlierBytes.startsWith("MIVOSRCH"));
    ASSERT_EQ(int(earlierBytes[8]), SearchIndex::formatVersion - 1);
    const QString fresh = dir.filePath(QStringLiteral("fresh/index-v1.plist"));
    SearchIndex::write(fresh, library.stored);
    const auto copyEarlier = [&] {
        QFile::remove(cache());
        QDir().mkpath(QFileInfo(cache()).absolutePath());
        ASSERT_TRUE(QFile::copy(earlierFile, cache()));
        QFile::setPermissions(cache(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };

    // A disk too full for the new file: the refresh fails, the earlier file stays as it was and nothing is left
    // beside it.
    copyEarlier();
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit full = before;
    full.rlim_cur = rlim_t(earlierBytes.size() / 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    std::optional<QString> failure;
    {
        SearchIndex index(cache());
        try {
            prepare(index, library.sources);
        } catch (const MivoError& error) {
            failure = error.message();
        }
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(QStringLiteral("The search index could not be saved"))) << failure->toStdString();
    EXPECT_EQ(TestFiles::read(cache()), earlierBytes);
    EXPECT_EQ(QDir(QFileInfo(cache()).absolutePath()).entryList({QStringLiteral("index-v1.plist*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("index-v1.plist")});

    // Stopped during the conversion: the refresh ends as cancelled, and the earlier file stays as it was with
    // nothing left beside it.
    {
        SearchIndex index(cache());
        const auto stop = std::make_shared<std::atomic<bool>>(false);
        int heard = 0;
        EXPECT_THROW(index.prepare(library.sources, false, [&](int done, int) { heard = done; stop->store(done >= 2); }, stop),
                     LlamaModel::Cancelled);
        EXPECT_EQ(heard, 2) << "the conversion stops at the next source";
    }
    EXPECT_EQ(TestFiles::read(cache()), earlierBytes);
    EXPECT_EQ(QDir(QFileInfo(cache()).absolutePath()).entryList({QStringLiteral("index-v1.plist*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("index-v1.plist")});

    // With room, a launch takes every source from it (nothing is cut again), reports the conversion's progress
    // source by source, and leaves the file in this version.
    SearchIndex converted(cache());
    prepare(converted, library.sources);
    EXPECT_EQ(converted.lastCutCount(), 0);
    const int sources = int(library.sources.size());
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), std::make_pair(1, sources));
    EXPECT_NE(std::find(reports.begin(), reports.end(), std::make_pair(sources, sources)), reports.end());
    EXPECT_EQ(int(TestFiles::read(cache())[8]), SearchIndex::formatVersion);
    SearchIndex made(fresh);
    prepare(made, library.sources);
    ASSERT_EQ(made.lastCutCount(), 0);
    const auto reread = SearchIndex::read(cache());
    ASSERT_TRUE(reread);
    ASSERT_EQ(reread->size(), library.stored.size());
    for (const auto& [id, passages] : library.passages) {
        SCOPED_TRACE(id.toStdString());
        const PassageBlock& block = *reread->at(id).passages;
        ASSERT_TRUE(block.cold());
        EXPECT_EQ(block.materialize(), passages); // texts, seconds and vectors
        for (size_t i = 0; i < passages.size(); ++i)
            EXPECT_EQ(block.vectorOf(i, false), passages[i].vector);
    }
    const auto ids = hitIds;
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    for (const char* query : {"vendor contract", "pilot", "DNS record", "landing page DNS record", "Grace", "meeting-17"}) {
        SCOPED_TRACE(query);
        SearchShowing showing;
        showing.everything = false;
        showing.rows = 5;
        const QString q = QString::fromUtf8(query);
        const std::vector<SearchHit> hits = converted.search(q, SearchKind::all, false, stop);
        EXPECT_FALSE(hits.empty());
        EXPECT_EQ(ids(hits), ids(made.search(q, SearchKind::all, false, stop)));
        EXPECT_EQ(ids(converted.searchRows(q, SearchKind::all, false, stop, showing).hits),
                  ids(made.search(q, SearchKind::all, false, stop, showing).hits));
    }
}

TEST_F(SearchIndexTest, AFileOfTheEarlierOrderWithADamagedListIsRebuiltAndLaterRefreshesEndWell)
{
    // A list of the checked-in earlier file damaged inside its bytes (its segment's head still checks, so the file
    // opens and searching reads that list as empty): the conversion cannot copy the file, and the refresh cuts
    // every source again instead of failing this launch and every one after it.
    const EarlierLibrary library = earlierLibrary();
    const QString earlierFile = TestPaths::source(QStringLiteral("tests/search/fixtures/index-v4.bin"));
    QByteArray bytes = TestFiles::read(earlierFile);
    QDir().mkpath(QFileInfo(cache()).absolutePath());
    ASSERT_FALSE(TestFiles::write(cache(), bytes).isEmpty());
    uint64_t listAt = 0;
    uint32_t listBytes = 0;
    {
        const auto stored = SearchIndex::read(cache());
        ASSERT_TRUE(stored);
        for (const auto& [id, entry] : *stored) {
            for (const PostingRun::Word& word : entry.passages->run ? entry.passages->run->words : std::vector<PostingRun::Word>{}) {
                if (word.count > 2 && word.bytes > listBytes) {
                    listAt = word.at;
                    listBytes = word.bytes;
                }
            }
        }
    }
    ASSERT_GT(listBytes, 2u);
    bytes[qsizetype(listAt + listBytes / 2)] = char(bytes[qsizetype(listAt + listBytes / 2)] ^ 0x55);
    ASSERT_FALSE(TestFiles::write(cache(), bytes).isEmpty());
    ASSERT_TRUE(SearchIndex::read(cache())) << "the file still opens";

    LogCapture log;
    const int sources = int(library.sources.size());
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        SearchIndex index(cache());
        ASSERT_NO_THROW(prepare(index, library.sources));
        if (launch == 0)
            EXPECT_EQ(index.lastCutCount(), sources) << "every source is cut again";
        ASSERT_NO_THROW(prepare(index, library.sources)) << "a later refresh of the same launch";
        const QByteArray now = TestFiles::read(cache());
        ASSERT_GT(now.size(), 8);
        EXPECT_EQ(int(now[8]), SearchIndex::formatVersion);
        const auto reread = SearchIndex::read(cache());
        ASSERT_TRUE(reread);
        EXPECT_EQ(int(reread->size()), sources);
        std::vector<uint32_t> serials;
        for (const auto& [id, entry] : *reread) {
            ASSERT_TRUE(entry.passages->run) << id.toStdString();
            for (const PostingRun::Word& word : entry.passages->run->words) {
                serials.clear();
                ASSERT_TRUE(entry.passages->run->serials(word, serials)) << "every list of the new file reads";
            }
        }
        EXPECT_EQ(index.search(QStringLiteral("vendor contract"), SearchKind::all, false, {}).size(), 10u);
    }
    EXPECT_EQ(log.messages().filter(QStringLiteral("index file is damaged")).size(), 1) << log.messages().join('\n').toStdString();
}

TEST_F(SearchIndexTest, TheRowsFirstFromTheFileAreTheWholeSearchsWhetherTheySettleEarlyLateOrNever)
{
    // 7,000 meetings of three notes, a day apart, every note holding "budget" and "pilot" (21,000 candidates of
    // a two-word query, so that the rows are looked for in growing parts of the newest): the phrases a query
    // spells (its words in order) lie in the newest notes (the first part settles), sparsely in the newer ones
    // (a larger part settles), or in three of the oldest (nothing settles and every hit is ranked, taking what
    // the parts read). Every hit of "budget pilot" ties on its score; one note holds "zanzibar".
    constexpr int meetings = 7000;
    std::vector<SearchSource> library;
    library.reserve(3 * meetings);
    for (int m = 0; m < meetings; ++m) {
        const QString key = QStringLiteral("meeting-%1").arg(m);
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(1600000000000 + m * 86400000LL, Qt::UTC);
        const QString base = QStringLiteral("pilot notes on the budget m%1").arg(m);
        const int age = meetings - 1 - m;
        const QString texts[3]{
            age < 300 ? QStringLiteral("The budget for the pilot is set. ") + base : base,
            age < 1365 && age % 15 == 0 ? QStringLiteral("Our budget and our pilot, again. ") + base : base,
            (m < 3 ? QStringLiteral("A budget with a pilot. ") : QString()) + (m % 7 == 0 ? QStringLiteral("Zoë: ") : QString())
                + (m == 2000 ? QStringLiteral("zanzibar ") : QString()) + base};
        for (int n = 0; n < 3; ++n)
            library.emplace_back(key + QStringLiteral(":notes-%1").arg(n), key, QStringLiteral("Sync %1").arg(m), date,
                                 QStringLiteral("Ada Lovelace"), SearchKind::note, QStringLiteral("Notes"), texts[n],
                                 std::nullopt, std::nullopt, QStringLiteral("notes"));
    }
    {
        SearchIndex index(cache());
        prepare(index, library);
    }
    SearchIndex index(cache());
    prepare(index, library);
    ASSERT_EQ(index.lastCutCount(), 0);
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    struct Case {
        const char* query;
        int rows;
        bool weaker;
        std::optional<bool> early; // whether the rows come before the counts, where the layout decides it
    };
    const std::vector<Case> cases{
        {"the budget for the pilot", 40, false, true},         // settles in the first part
        {"the budget for the pilot", 120, true, std::nullopt},
        {"our budget and our pilot", 40, false, true},         // settles in a larger part
        {"our budget and our pilot", 1, true, true},
        {"our budget and our pilot", 120, true, std::nullopt},
        {"a budget with a pilot", 40, false, false},           // never settles: every hit ranked
        {"a budget with a pilot", 1, true, false},
        {"budget pilot", 40, false, false},                    // every hit ties
        {"the budget for the pilot notes", 40, false, std::nullopt}, // three words: parts of every candidate
        {"a budget with a pilot notes", 40, true, true},       // no note holds its phrase: the newest rows hold
        {"Zoë budget", 40, false, std::nullopt},
        {"zanzibar budget", 40, false, false},                 // one hit
        {"budget qwzx", 40, false, false},                     // none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + ", " + std::to_string(c.rows) + " rows" + (c.weaker ? ", weaker" : ""));
        SearchShowing showing;
        showing.everything = false;
        showing.rows = c.rows;
        showing.weaker = c.weaker;
        const SearchResults whole = index.search(QString::fromUtf8(c.query), SearchKind::all, false, stop, showing);
        const SearchResults first = index.searchRows(QString::fromUtf8(c.query), SearchKind::all, false, stop, showing);
        ASSERT_EQ(hitIds(first.hits), hitIds(whole.hits));
        ASSERT_EQ(hitIds(first.alongside), hitIds(whole.alongside));
        if (first.counted)
            EXPECT_EQ(std::tie(first.results, first.strong, first.complete), std::tie(whole.results, whole.strong, whole.complete));
        if (c.early)
            EXPECT_EQ(!first.counted, *c.early);
        if (std::string_view(c.query) == "zanzibar budget")
            EXPECT_EQ(whole.hits.size(), 1u);
        if (std::string_view(c.query) == "budget qwzx")
            EXPECT_TRUE(whole.hits.empty());
        if (std::string_view(c.query) == "a budget with a pilot" && c.rows >= 3) {
            ASSERT_GE(whole.hits.size(), 3u);
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(whole.hits[k].id().startsWith(QStringLiteral("meeting-%1:").arg(2 - k))) << "the phrase's hits lead";
        }
    }
}

// 2,000 meetings of three notes, a day apart, each note holding "landing", "page", "dns" and "record" but not in
// the order "landing page dns record" or "record landing page dns" spells, except one old note with each phrase:
// meeting 5's plain, meeting 9's beside a name that is not ASCII.
std::vector<SearchSource> landingNotes()
{
    constexpr int meetings = 2000;
    std::vector<SearchSource> library;
    library.reserve(3 * meetings);
    for (int m = 0; m < meetings; ++m) {
        const QString key = QStringLiteral("meeting-%1").arg(m);
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(1600000000000 + m * 86400000LL, Qt::UTC);
        const QString base = QStringLiteral("the dns record and the landing page of m%1").arg(m);
        for (int n = 0; n < 3; ++n) {
            QString text = base;
            if (m == 5 && n == 1)
                text.prepend(QStringLiteral("Landing page DNS record done. "));
            if (m == 9 && n == 2)
                text.prepend(QStringLiteral("Zoë: record landing page dns. "));
            if (m % 7 == 0 && n == 0)
                text.prepend(QStringLiteral("Zoë: ")); // documents that are not ASCII, holding no phrase
            library.emplace_back(key + QStringLiteral(":notes-%1").arg(n), key, QStringLiteral("Sync %1").arg(m), date,
                                 QStringLiteral("Ada Lovelace"), SearchKind::note, QStringLiteral("Notes"), text,
                                 std::nullopt, std::nullopt, QStringLiteral("notes"));
        }
    }
    return library;
}

TEST_F(SearchIndexTest, TheRowsOfWordsThatAllMeetButSeldomAsAPhraseAreThoseOfTheWholeSearch)
{
    // Rows whose words no note holds as a phrase come before every hit is ranked; a phrase that one old note
    // holds leads them, found among the candidates the newest rows left out.
    const std::vector<SearchSource> library = landingNotes();
    SearchIndex cut(cache());
    prepare(cut, library);
    SearchIndex relaunched(cache());
    prepare(relaunched, library);
    ASSERT_EQ(relaunched.lastCutCount(), 0);
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    struct Case {
        const char* query;
        int rows;
        bool weaker;
        bool early;           // whether the rows come before the counts
        const char* leading;  // the meeting of the first row, when a phrase decides it
    };
    const std::vector<Case> cases{
        {"page dns record landing", 40, false, true, nullptr}, // no phrase anywhere
        {"page dns record landing", 1, true, true, nullptr},
        {"page dns record landing", 120, true, false, nullptr}, // a first part past a quarter: all at once
        {"landing page dns record", 40, false, false, "meeting-5:"}, // one old plain note
        {"landing page dns record", 1, true, false, "meeting-5:"},
        {"record landing page dns", 40, false, false, "meeting-9:"}, // one old note beside "Zoë"
    };
    for (SearchIndex* index : {&cut, &relaunched}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.query) + ", " + std::to_string(c.rows) + " rows" + (c.weaker ? ", weaker" : "")
                         + (index == &cut ? "" : ", relaunched"));
            EXPECT_EQ(rowsFirstAsWhole(*index, QString::fromUtf8(c.query), c.rows, c.weaker, stop), c.early);
            if (c.leading) {
                SearchShowing showing;
                showing.everything = false;
                showing.rows = c.rows;
                showing.weaker = c.weaker;
                const SearchResults first = index->searchRows(QString::fromUtf8(c.query), SearchKind::all, false, stop, showing);
                ASSERT_FALSE(first.hits.empty());
                EXPECT_TRUE(first.hits.front().id().startsWith(QString::fromUtf8(c.leading))) << first.hits.front().id().toStdString();
            }
        }
    }
}

TEST_F(SearchIndexTest, TheCountsAskedAfterEarlyRowsAreThoseOfTheWholeSearch)
{
    // The panel asks for the counts right after rows that came uncounted: that search takes what the rows read,
    // and must give what a search of its own gives, for the same query and for any other asked in between, on
    // the passages published when it runs (a refresh between the two steps), scoped or not.
    std::vector<SearchSource> library = landingNotes();
    SearchIndex index(cache());
    prepare(index, library);
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    const auto panel = [](int rows, bool weaker, std::optional<QString> scope = std::nullopt) {
        SearchShowing showing;
        showing.everything = false;
        showing.rows = rows;
        showing.weaker = weaker;
        showing.scope = std::move(scope);
        return showing;
    };
    const auto same = [](const SearchResults& a, const SearchResults& b) {
        EXPECT_EQ(hitIds(a.hits), hitIds(b.hits));
        EXPECT_EQ(hitIds(a.alongside), hitIds(b.alongside));
        EXPECT_EQ(std::tie(a.counted, a.results, a.strong, a.complete), std::tie(b.counted, b.results, b.strong, b.complete));
    };
    const QString early = QStringLiteral("page dns record landing"); // no note holds it as a phrase
    struct Case {
        const char* name;
        QString counted;         // the query whose counts are asked after the rows of `early`
        SearchShowing showing;   // as the counts are asked
    };
    const std::vector<Case> cases{
        {"the same search", early, panel(40, false)},
        {"the same words, weaker rows", early, panel(1, true)},
        {"scoped to one meeting", early, panel(40, false, QStringLiteral("meeting-1999"))},
        {"another query", QStringLiteral("record landing page dns"), panel(40, false)},
        {"one word of it", QStringLiteral("landing"), panel(40, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchResults alone = index.search(c.counted, SearchKind::all, false, stop, c.showing);
        ASSERT_GT(alone.results, 0);
        const SearchResults rows = index.searchRows(early, SearchKind::all, false, stop, panel(40, false));
        ASSERT_FALSE(rows.counted) << "the rows come before the counts";
        same(index.search(c.counted, SearchKind::all, false, stop, c.showing), alone);
    }
    {
        SCOPED_TRACE("the rows of another kind");
        const SearchResults alone = index.search(early, SearchKind::note, false, stop, panel(40, false));
        ASSERT_FALSE(index.searchRows(early, SearchKind::all, false, stop, panel(40, false)).counted);
        same(index.search(early, SearchKind::note, false, stop, panel(40, false)), alone);
    }
    {
        // A refresh between the rows and the counts: a new meeting, newest of all, that holds the phrase. The
        // counts are those of the library as it now is, and its note leads.
        SCOPED_TRACE("a refresh between the steps");
        const SearchResults before = index.search(early, SearchKind::all, false, stop, panel(40, false));
        ASSERT_FALSE(index.searchRows(early, SearchKind::all, false, stop, panel(40, false)).counted);
        library.emplace_back(QStringLiteral("meeting-new:notes"), QStringLiteral("meeting-new"), QStringLiteral("New"),
                             QDateTime::fromMSecsSinceEpoch(1600000000000 + 3000 * 86400000LL, Qt::UTC), QStringLiteral("Ada Lovelace"),
                             SearchKind::note, QStringLiteral("Notes"), QStringLiteral("Page DNS record landing."),
                             std::nullopt, std::nullopt, QStringLiteral("notes"));
        prepare(index, library);
        const SearchResults after = index.search(early, SearchKind::all, false, stop, panel(40, false));
        EXPECT_EQ(after.results, before.results + 1);
        ASSERT_FALSE(after.hits.empty());
        EXPECT_TRUE(after.hits.front().id().startsWith(QStringLiteral("meeting-new:"))) << after.hits.front().id().toStdString();
        SearchIndex alone(dir.filePath(QStringLiteral("alone.plist")));
        prepare(alone, library);
        same(after, alone.search(early, SearchKind::all, false, stop, panel(40, false)));
    }
}

TEST_F(SearchIndexTest, TheRowsOfALibraryAddedToInManyRefreshesAreThoseOfTheWholeSearch)
{
    // Meetings added a few at a time, each batch newer than the last, then a batch older than all: the file's
    // runs are merged across writes whose dates rise, and the sources end up out of the newest-first order until
    // a whole new file is written.
    const std::vector<SearchSource> all = transcripts(dir, 300);
    const auto meetings = [&](int from, int to) {
        return std::vector<SearchSource>(all.begin() + 2 * from, all.begin() + 2 * to);
    };
    const auto ids = hitIds;
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    int early = 0;
    const auto compare = [&](SearchIndex& index, const std::string& step) {
        for (const char* query : {"retainer pricing", "pricing", "DNS record", "Ada", "spring campaign"}) {
            for (const auto& [rows, weaker] : {std::pair{40, false}, std::pair{3, true}}) {
                SCOPED_TRACE(step + ", " + query + ", " + std::to_string(rows) + " rows");
                SearchShowing showing;
                showing.everything = false;
                showing.rows = rows;
                showing.weaker = weaker;
                const SearchResults whole = index.search(QString::fromUtf8(query), SearchKind::all, false, stop, showing);
                const SearchResults first = index.searchRows(QString::fromUtf8(query), SearchKind::all, false, stop, showing);
                ASSERT_FALSE(whole.hits.empty());
                ASSERT_EQ(ids(first.hits), ids(whole.hits));
                ASSERT_EQ(ids(first.alongside), ids(whole.alongside));
                early += first.counted ? 0 : 1;
            }
        }
    };
    SearchIndex index(cache());
    std::vector<SearchSource> library = meetings(100, 160);
    prepare(index, library);
    for (int from = 160; from < 300; from += 14) {
        const std::vector<SearchSource> batch = meetings(from, std::min(from + 14, 300));
        library.insert(library.end(), batch.begin(), batch.end());
        prepare(index, library);
        if (from == 160 + 14 * 8)
            compare(index, "after merges");
    }
    compare(index, "newer batches");
    const std::vector<SearchSource> older = meetings(0, 100);
    library.insert(library.end(), older.begin(), older.end());
    prepare(index, library);
    compare(index, "an older batch");
    SearchIndex relaunched(cache());
    prepare(relaunched, library);
    ASSERT_EQ(relaunched.lastCutCount(), 0);
    compare(relaunched, "relaunched");
    EXPECT_GT(early, 10);
}

namespace {

// Every `every`-th transcript file of `sources` made a second newer (as a copy or a restore of a library leaves
// them): their fingerprints change, their passages do not.
void touchTranscripts(const std::vector<SearchSource>& sources, int every = 1)
{
    int k = 0;
    for (const SearchSource& source : sources) {
        if (source.kind != SearchKind::transcript || !source.url || k++ % every != 0)
            continue;
        const QByteArray path = QFile::encodeName(source.url->toLocalFile());
        struct stat info {};
        ASSERT_EQ(::stat(path.constData(), &info), 0);
        timespec times[2] = {info.st_atim, info.st_mtim};
        times[1].tv_sec += 1;
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    }
}

// The postings runs the published blocks read: how many, how many of them list passages no published block holds
// (passages cut again since, whose new copies lie in a later run), and how many are of another file than the one
// at `path` (a file a whole new one replaced).
struct Runs {
    size_t runs = 0, partial = 0, elsewhere = 0;
    bool operator==(const Runs&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Runs& r)
{
    return out << r.runs << " runs, " << r.partial << " partial, " << r.elsewhere << " of another file";
}

Runs runsOf(const SearchIndex& index, const QString& path)
{
    struct stat info {};
    const uint64_t file = ::stat(QFile::encodeName(path).constData(), &info) == 0 ? uint64_t(info.st_ino) : 0;
    std::map<const PostingRun*, uint64_t> covered;
    for (const PassageBlockRef& block : index.published()) {
        if (block->cold() && block->run)
            covered[block->run.get()] += block->size();
    }
    Runs out;
    for (const auto& [run, passages] : covered) {
        ++out.runs;
        out.partial += passages < uint64_t(run->end - run->begin) ? 1 : 0;
        out.elsewhere += run->store->fileNumber() != file ? 1 : 0;
    }
    return out;
}

// A query's results as a list shows them, to compare two indexes by: each hit's id and score, the hits beside
// them, and the counts.
struct Shown {
    QStringList hits, alongside;
    size_t results = 0, strong = 0;
    bool complete = false, counted = false;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << s.results << " results, " << s.strong << " strong, " << (s.complete ? "complete" : "partial")
               << (s.counted ? "" : ", uncounted") << "; hits " << s.hits.join(QStringLiteral(" ")).left(400).toStdString();
}

Shown shown(const SearchResults& r)
{
    return {hitIds(r.hits), hitIds(r.alongside), r.results, r.strong, r.complete, r.counted};
}

// The ways the search panel asks for a query's results that the tables below check.
struct Asked {
    const char* name;
    SearchShowing showing;
};

std::vector<Asked> askedWays()
{
    SearchShowing rows;
    rows.everything = false;
    SearchShowing weaker = rows;
    weaker.rows = 120;
    weaker.weaker = true;
    SearchShowing scoped = rows;
    scoped.scope = QStringLiteral("meeting-201");
    SearchShowing few = rows;
    few.rows = 3;
    return {{"every hit", SearchShowing{}}, {"40 rows", rows}, {"120 rows with weaker", weaker},
            {"scoped to a meeting", scoped}, {"3 rows", few}};
}

const std::vector<const char*> recutQueries{
    "retainer pricing",        // two broad words
    "spring campaign",         // two broad words, always side by side
    "pricing for the pilot",   // a phrase of the plain meetings alone
    "m201x17",                 // a word of one window alone
    "ticket",                  // one broad word
    "pricing quetzalcoatl",    // a word no passage holds beside a broad one
    "überblick café",          // words of the other meetings alone
};

} // namespace

TEST_F(SearchIndexTest, AnIndexWhoseTranscriptsWereCutAgainOverItsFileFindsWhatAFreshIndexFinds)
{
    // The file is cut, then transcripts are cut again over it: every one (most of the file is then unused, and
    // the refresh writes a whole new file, whose blocks are then those searched, none of the file it replaced), or
    // every third (appended: the file's earlier postings still list the old copies). Searching it then, and after
    // a relaunch, finds what a fresh index of the same passages finds, to the score and the count, whichever way
    // the panel asks.
    struct Case {
        int every;
        bool partial; // a run that lists passages cut again since is searched
    };
    for (const Case& c : {Case{1, false}, Case{3, true}}) {
        SCOPED_TRACE("every " + std::to_string(c.every) + ". transcript cut again");
        QTemporaryDir home;
        const std::vector<SearchSource> library = transcripts(home, 240);
        const QString path = home.filePath(QStringLiteral("Search/index-v1.plist"));
        {
            SearchIndex index(path);
            prepare(index, library);
        }
        touchTranscripts(library, c.every);
        SearchIndex recut(path);
        prepare(recut, library);
        ASSERT_EQ(recut.lastCutCount(), (240 + c.every - 1) / c.every);
        const Runs cut = runsOf(recut, path);
        EXPECT_EQ(cut.elsewhere, 0u) << cut;
        if (c.partial)
            EXPECT_GE(cut.partial, 1u) << cut;
        SearchIndex relaunched(path);
        prepare(relaunched, library);
        ASSERT_EQ(relaunched.lastCutCount(), 0);
        EXPECT_EQ(runsOf(relaunched, path), cut);
        SearchIndex fresh(home.filePath(QStringLiteral("Fresh/index-v1.plist")));
        prepare(fresh, library);

        const auto stop = std::make_shared<std::atomic<bool>>(false);
        int early = 0;
        for (const char* query : recutQueries) {
            // The candidate step's counts (the terms' weights) are those of the passages searched, not of the
            // lists' old copies.
            const auto counted = [&](const SearchIndex& index) {
                const SearchIndex::KeywordCandidates found = index.keywordCandidates(QString::fromUtf8(query), SearchKind::all, false);
                return std::tuple{found.total, found.counts, found.candidates.size()};
            };
            EXPECT_EQ(counted(recut), counted(fresh)) << query;
            EXPECT_EQ(counted(relaunched), counted(fresh)) << query;
            for (const Asked& asked : askedWays()) {
                const QString text = QString::fromUtf8(query);
                const Shown expected = shown(fresh.search(text, SearchKind::all, false, stop, asked.showing));
                const Shown expectedRows = shown(fresh.searchRows(text, SearchKind::all, false, stop, asked.showing));
                for (const auto& [index, name] : {std::pair{&recut, "cut again"}, std::pair{&relaunched, "relaunched"}}) {
                    SCOPED_TRACE(std::string(query) + ", " + asked.name + ", " + name);
                    EXPECT_EQ(shown(index->search(text, SearchKind::all, false, stop, asked.showing)), expected);
                    const Shown rows = shown(index->searchRows(text, SearchKind::all, false, stop, asked.showing));
                    EXPECT_EQ(std::tie(rows.hits, rows.alongside), std::tie(expectedRows.hits, expectedRows.alongside));
                    if (rows.counted && expectedRows.counted)
                        EXPECT_EQ(rows, expectedRows);
                    early += rows.counted ? 0 : 1;
                }
            }
        }
        EXPECT_GT(early, 4);
    }
}

TEST_F(SearchIndexTest, AnIndexCutAgainOverItsFileWithADamagedOrShortLaterPartStaysTrueToWhatReads)
{
    // A third of the transcripts cut again over the file: the refresh appends them (their postings a later run).
    const std::vector<SearchSource> library = transcripts(dir, 240);
    {
        SearchIndex index(cache());
        prepare(index, library);
    }
    const QByteArray before = TestFiles::read(cache());
    touchTranscripts(library, 3);
    {
        SearchIndex recut(cache());
        prepare(recut, library);
        ASSERT_EQ(recut.lastCutCount(), 80);
    }
    const QByteArray whole = TestFiles::read(cache());
    const std::vector<Segment> segments = segmentsOf(whole);
    ASSERT_GT(whole.size(), before.size());
    SearchIndex fresh(dir.filePath(QStringLiteral("Fresh/index-v1.plist")));
    prepare(fresh, library);
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    const QString copy = dir.filePath(QStringLiteral("Damaged/index-v1.plist"));
    const auto place = [&](const QByteArray& bytes) {
        QFile::remove(copy);
        ASSERT_FALSE(TestFiles::write(copy, bytes).isEmpty());
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };

    // The file cut short within what a later write appended (it claims more than it holds): it reads as nothing,
    // every source is cut again, and the search finds what a fresh index finds.
    for (const qsizetype cut : {qsizetype(1), (whole.size() - before.size()) / 2}) {
        SCOPED_TRACE("cut short by " + std::to_string(cut));
        place(whole.left(whole.size() - cut));
        SearchIndex index(copy);
        prepare(index, library);
        EXPECT_EQ(index.lastCutCount(), int(library.size()));
        for (const char* query : recutQueries) {
            for (const Asked& asked : askedWays()) {
                SCOPED_TRACE(std::string(query) + ", " + asked.name);
                EXPECT_EQ(shown(index.search(QString::fromUtf8(query), SearchKind::all, false, stop, asked.showing)),
                          shown(fresh.search(QString::fromUtf8(query), SearchKind::all, false, stop, asked.showing)));
            }
        }
    }

    // One byte of a postings list changed, in the earlier postings and in the later ones in turn: the file opens,
    // the list reads as holding nothing, and the rows made first are still those of the whole search, whose counts
    // are those of the lists that read (never more hits than the fresh index finds).
    int damagedRuns = 0;
    for (const Segment& s : segments) {
        if (s.kind != 2 || s.tail == 0)
            continue;
        ++damagedRuns;
        QByteArray bytes = whole;
        const qsizetype at = s.headAt() + s.head + s.tail / 3;
        bytes[at] = char(bytes[at] ^ 0x20);
        place(bytes);
        SearchIndex index(copy);
        prepare(index, library);
        ASSERT_EQ(index.lastCutCount(), 0);
        for (const char* query : recutQueries) {
            for (const auto& [rows, weaker] : {std::pair{40, false}, std::pair{3, true}}) {
                SCOPED_TRACE(std::string(query) + ", " + std::to_string(rows) + " rows, postings at " + std::to_string(s.at));
                SearchShowing showing;
                showing.everything = false;
                showing.rows = rows;
                showing.weaker = weaker;
                const QString text = QString::fromUtf8(query);
                const SearchResults all = index.search(text, SearchKind::all, false, stop, showing);
                const SearchResults first = index.searchRows(text, SearchKind::all, false, stop, showing);
                EXPECT_EQ(hitIds(first.hits), hitIds(all.hits));
                EXPECT_EQ(hitIds(first.alongside), hitIds(all.alongside));
                EXPECT_LE(all.results, fresh.search(text, SearchKind::all, false, stop, showing).results);
            }
        }
    }
    EXPECT_GE(damagedRuns, 2);
}
