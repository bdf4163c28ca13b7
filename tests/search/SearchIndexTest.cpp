#include "base/MivoError.h"
#include "search/SearchIndex.h"
#include "search/SearchModelStore.h"
#include "summaries/LlamaModel.h"
#include "support/LogCapture.h"
#include "support/PeakMemory.h"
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

namespace {

// What the checked-in index file holds. It was written by the writer of an earlier build from exactly these
// values; its transcript and document point at files that do not exist, so their fingerprints hold anywhere.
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

const QString fixtureFile = QStringLiteral(MIVO_SOURCE_DIR_FOR_TESTS "/tests/search/fixtures/index-v1.plist");

// Transcript sources of generated hour-long meetings in several languages, for indexes of some size.
std::vector<SearchSource> transcripts(const QTemporaryDir& dir, int meetings)
{
    const QStringList lines{QStringLiteral("We looked at the retainer pricing for the spring campaign."),
                            QStringLiteral("Können wir das Angebot bis Freitag schicken? Größe: 3×4 m²"),
                            QStringLiteral("The DNS record goes live tomorrow, ticket AB-12 😀"),
                            QStringLiteral("Ο προϋπολογισμός για το πιλοτικό είναι έτοιμος."),
                            QStringLiteral("naïve café, coöperate — re\u0301sume\u0301 of Q3"),
                            QStringLiteral("古い𠀋𠀌の件 and 𝒜lpha𝒷eta")}; // letters beyond 16 bits
    std::vector<SearchSource> sources;
    for (int m = 0; m < meetings; ++m) {
        QJsonArray talk;
        for (int i = 0; i < 120; ++i)
            talk.append(QJsonObject{{QStringLiteral("text"), lines[(i * 7 + m) % lines.size()] + QStringLiteral(" m%1x%2").arg(m).arg(i)},
                                    {QStringLiteral("start"), i * 4.5},
                                    {QStringLiteral("who"), i % 2 ? QStringLiteral("Zoë") : QStringLiteral("Ada")},
                                    {QStringLiteral("speaker"), i % 2 ? QStringLiteral("them") : QStringLiteral("me")}});
        const QString path = TestFiles::write(dir.filePath(QStringLiteral("media/%1.json").arg(m)),
                                              QJsonDocument(talk).toJson(QJsonDocument::Compact));
        const QString key = QStringLiteral("meeting-%1").arg(m);
        sources.push_back(SearchSource(key + QStringLiteral(":transcript"), key, QStringLiteral("Sync %1 – Überblick").arg(m),
                                       QDateTime::fromMSecsSinceEpoch(1700000000000 + m * 86400000LL, Qt::UTC),
                                       QStringLiteral("Ada Lovelace, Zoë Ångström"), SearchKind::transcript,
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

TEST_F(SearchIndexTest, AFileOfAnEarlierBuildLoadsAsItWasWritten)
{
    const StoredFixture fixture = storedFixture();
    const auto stored = SearchIndex::read(fixtureFile);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 3u);
    for (const SearchSource& source : {fixture.transcript, fixture.document, fixture.notes}) {
        const auto& entry = stored->at(source.id);
        EXPECT_EQ(entry.passages->passages, fixture.passages.at(source.id)) << source.id.toStdString();
        EXPECT_EQ(entry.fingerprint, source.fingerprint()) << source.id.toStdString();
        EXPECT_EQ(entry.warning, source.id == fixture.notes.id);
    }

    // What this build writes of that content is the same file, byte for byte, so the earlier build reads it too.
    const QString rewritten = dir.filePath(QStringLiteral("rewritten/index-v1.plist"));
    SearchIndex::write(rewritten, *stored);
    EXPECT_EQ(TestFiles::read(rewritten), TestFiles::read(fixtureFile));

    // A launch over that file reuses what it holds: only the source with a warning is cut again.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cache()).absolutePath()));
    ASSERT_TRUE(QFile::copy(fixtureFile, cache()));
    SearchIndex index(cache());
    EXPECT_EQ(prepare(index, {fixture.transcript, fixture.document, fixture.notes}), (SearchIndexState{5, 0}));
    EXPECT_EQ(index.lastCutCount(), 1);
    EXPECT_EQ(index.indexed().at(fixture.transcript.id).passages->passages, fixture.passages.at(fixture.transcript.id));
    EXPECT_FALSE(index.search(QStringLiteral("prufen"), SearchKind::transcript, false, {}).empty());
    EXPECT_EQ(index.search(QStringLiteral("retainer"), SearchKind::document, false, {}).size(), 1u);
}

TEST_F(SearchIndexTest, ALargeIndexLoadsTheSamePassagesAndWordsAsItsCut)
{
    const std::vector<SearchSource> library = transcripts(dir, 40);
    std::map<QString, SearchIndex::IndexedSearchSource> cut;
    {
        SearchIndex index(cache());
        prepare(index, library);
        cut = index.indexed();
    }
    const auto loaded = SearchIndex::read(cache());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), cut.size());
    size_t passages = 0;
    for (const auto& [id, entry] : cut) {
        const PassageBlock& made = *entry.passages;
        const PassageBlock& read = *loaded->at(id).passages;
        ASSERT_EQ(read.passages, made.passages) << id.toStdString();
        EXPECT_EQ(loaded->at(id).fingerprint, entry.fingerprint);
        EXPECT_EQ(read.words, made.words);
        EXPECT_EQ(read.wordStart, made.wordStart);
        EXPECT_EQ(read.contentWords, made.contentWords);
        EXPECT_EQ(read.flags, made.flags);
        EXPECT_EQ(read.lengths, made.lengths);
        // The block's words are those of ranking's tokenizer, for ASCII and for folded text alike.
        for (size_t i = 0; i < read.size(); ++i) {
            const auto [document, content] = tokenizerWords(read.passages[i]);
            EXPECT_EQ(std::vector<SearchWords::Id>(read.wordsOf(i), read.wordsOf(i) + read.wordCount(i)), document)
                << read.passages[i].text.toStdString();
            EXPECT_EQ(std::vector<SearchWords::Id>(read.contentWordsOf(i), read.contentWordsOf(i) + read.contentWordCount(i)),
                      content)
                << read.passages[i].text.toStdString();
        }
        passages += read.size();
    }
    EXPECT_GT(passages, 400u);
    // Every passage of a source shares its source's texts with the one before it.
    const PassageBlock& block = *loaded->at(QStringLiteral("meeting-0:transcript")).passages;
    ASSERT_GT(block.size(), 1u);
    EXPECT_EQ(block.passages[0].source.people.constData(), block.passages[1].source.people.constData());
}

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
    // Cut anywhere: at the start, inside a key, a text, a vector, between records and one byte short.
    std::vector<qsizetype> lengths{0, 1, 7, 33, whole.size() / 2, whole.size() - 1};
    for (qsizetype at = 101; at < whole.size(); at += 997)
        lengths.push_back(at);
    for (const qsizetype length : lengths) {
        ASSERT_FALSE(TestFiles::write(damaged, whole.left(length)).isEmpty());
        EXPECT_FALSE(SearchIndex::read(damaged)) << length;
    }
    // A passage array that claims more passages than the file could hold, a key's text broken into invalid
    // UTF-8, and a record whose map claims one member too many.
    const QByteArray passagesKey = QByteArray("\x68passages");
    const qsizetype arrayAt = whole.indexOf(passagesKey) + passagesKey.size();
    ASSERT_GT(arrayAt, passagesKey.size());
    QByteArray huge = whole;
    huge.replace(arrayAt, 1, QByteArray("\x9b\x00\xff\xff\xff\xff\xff\xff\xff", 9));
    QByteArray badKey = whole;
    badKey.replace(whole.indexOf(QByteArray("\x6bmeetingKey")) + 1, 1, QByteArray("\xc3"));
    QByteArray countOff = whole;
    const qsizetype sourceAt = whole.indexOf(QByteArray("\x66source")) + 7;
    ASSERT_EQ(uchar(countOff[sourceAt]), 0xa0 + 9) << "a source without url or resource id has nine members";
    countOff[sourceAt] = char(0xa0 + 10);
    for (const QByteArray& bytes : {huge, badKey, countOff}) {
        ASSERT_FALSE(TestFiles::write(damaged, bytes).isEmpty());
        EXPECT_FALSE(SearchIndex::read(damaged));
    }
}

TEST_F(SearchIndexTest, LengthClaimsBeyondTheFileEndReadAsNothingWithoutTheirRoom)
{
    // The stored fixture is a file of 2.6 KB; each case replaces one string's length by a claim, the bytes after it
    // left as they were.
    const QByteArray whole = TestFiles::read(fixtureFile);
    ASSERT_TRUE(SearchIndex::read(fixtureFile));
    const qsizetype keyAt = whole.indexOf(QByteArray("\x68passages"));
    const qsizetype vectorAt = whole.indexOf(QByteArray("\xd8\x55\x48", 3)) + 2; // a float array's byte string
    ASSERT_GT(keyAt, 0);
    ASSERT_GT(vectorAt, 2);
    const auto claiming = [&](qsizetype at, QByteArray claim) {
        QByteArray bytes = whole;
        bytes.replace(at, 1, claim);
        return bytes;
    };
    const auto big = [](char major, quint64 length) {
        QByteArray header(1, char(major | 27));
        for (int shift = 56; shift >= 0; shift -= 8)
            header += char((length >> shift) & 0xff);
        return header;
    };
    // The bytes that follow the key's header, which stay after the longer header that replaces it.
    const qsizetype left = whole.size() - keyAt - 1;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"a key claiming 1 GiB in four bytes", claiming(keyAt, QByteArray("\x7a\x40\x00\x00\x00", 5))},
        {"a key claiming 4 GiB in eight bytes", claiming(keyAt, big(0x60, 1ull << 32))},
        {"a key claiming the largest eight-byte length", claiming(keyAt, big(0x60, ~0ull))},
        {"a key claiming one byte past the end", claiming(keyAt, big(0x60, quint64(left + 1)))},
        {"a vector claiming 1 GiB", claiming(vectorAt, QByteArray("\x5a\x40\x00\x00\x00", 5))},
        {"a vector claiming 2^62 bytes", claiming(vectorAt, big(0x40, 1ull << 62))},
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
    const qsizetype keyAt = bytes.indexOf(QByteArray("\x68passages"));
    ASSERT_GT(keyAt, 0);
    bytes.replace(keyAt, 1, QByteArray("\x7b\x00\x00\x00\x00\x40\x00\x00\x00", 9));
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
