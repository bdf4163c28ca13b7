#include "SearchFixtureLibrary.h"

#include "base/DateFormat.h"
#include "search/LibrarySources.h"
#include "search/SearchError.h"
#include "search/SearchIndex.h"

#include "summaries/LlamaModel.h"

#include <QFile>
#include <future>
#include <gtest/gtest.h>

namespace {

QStringList idsOf(const std::vector<SearchSource>& sources)
{
    QStringList list;
    for (const SearchSource& source : sources)
        list << source.id;
    return list;
}

const SearchSource* byId(const std::vector<SearchSource>& sources, const QString& id)
{
    for (const SearchSource& source : sources) {
        if (source.id == id)
            return &source;
    }
    return nullptr;
}

// Every field of every source, one line each, to compare two lists whole.
QStringList described(const std::vector<SearchSource>& sources)
{
    QStringList lines;
    for (const SearchSource& s : sources)
        lines << QStringList{s.id, s.meetingKey, s.meetingTitle, s.date.toString(Qt::ISODateWithMs), s.people,
                             QString::number(int(s.kind)), s.title, s.text,
                             s.url ? s.url->toString() : QStringLiteral("-"),
                             s.resourceID ? s.resourceID->toString() : QStringLiteral("-"), s.destination}
                     .join(QLatin1Char('|'));
    return lines;
}

std::vector<SearchHit> find(SearchIndex& index, const char* query, SearchKind kind = SearchKind::all)
{
    return index.search(QString::fromUtf8(query), kind, false, {});
}

} // namespace

TEST(LibrarySources, OneRecordPerSearchableItemNewestMeetingFirst)
{
    SearchFixture::Library library;
    ASSERT_NE(library.movie, nullptr) << "ffmpeg could not write the fixture movie";
    const auto sources = LibrarySources::searchSources(*library.store, std::nullopt);
    const QString r = QStringLiteral("link:abc-defg-hij:");
    EXPECT_EQ(idsOf(sources), (QStringList{r + QStringLiteral("meeting"), r + QStringLiteral("notes"),
                                           r + QStringLiteral("script"), r + QStringLiteral("summary"),
                                           r + QStringLiteral("transcript"), r + library.pdf->idText(),
                                           r + library.image->idText(), r + library.movie->idText(),
                                           r + library.link->idText(), QStringLiteral("call:AUDIO:meeting"),
                                           QStringLiteral("call:AUDIO:audio")}));

    const SearchSource* overview = byId(sources, r + QStringLiteral("meeting"));
    EXPECT_EQ(overview->people, QStringLiteral("Grace Hopper grace@example.com"));
    EXPECT_EQ(overview->text, QStringLiteral("Budget review\nGrace Hopper grace@example.com\n")
                                  + DateFormat::longDateShortTime(*library.review->startDate()));
    EXPECT_EQ(overview->date, *library.review->startDate());
    const SearchSource* summary = byId(sources, r + QStringLiteral("summary"));
    EXPECT_EQ(summary->text, QStringLiteral("The team agreed on the hiring plan.\nTwo engineers to hire\n"
                                            "Grace: Send the offer letters"));
    const SearchSource* transcript = byId(sources, r + QStringLiteral("transcript"));
    EXPECT_EQ(transcript->kind, SearchKind::transcript);
    EXPECT_EQ(SearchSource::pathOf(transcript->url), library.store->mediaDirectory() + QStringLiteral("/T1.json"));
    EXPECT_EQ(byId(sources, r + library.image->idText())->kind, SearchKind::image);
    EXPECT_EQ(byId(sources, r + library.movie->idText())->kind, SearchKind::video);
    const SearchSource* link = byId(sources, r + library.link->idText());
    EXPECT_EQ(link->kind, SearchKind::document);
    EXPECT_EQ(link->text, QStringLiteral("https://example.com/pricing"));
    EXPECT_FALSE(link->url);
    EXPECT_EQ(link->resourceID, library.link->id());
    const SearchSource* audio = byId(sources, QStringLiteral("call:AUDIO:audio"));
    EXPECT_EQ(audio->kind, SearchKind::meeting);
    EXPECT_EQ(audio->text, QStringLiteral("Phone screen"));
    EXPECT_FALSE(audio->url);
    // An audio-only meeting without people: the overview's middle line is empty.
    EXPECT_TRUE(byId(sources, QStringLiteral("call:AUDIO:meeting"))->text.contains(QStringLiteral("Phone screen\n\n")));
}

TEST(LibrarySources, ExcludingTheRecordedMeetingAndDeletedOnes)
{
    SearchFixture::Library library;
    // A take of the same meeting has another key and stays.
    Meeting* take = library.store->insert(std::make_unique<Meeting>(QStringLiteral("call:AUDIO#take2"), QString(),
                                                                    QStringLiteral("Phone screen · take 2"),
                                                                    MeetingSource::panel));
    take->setNotes(QStringLiteral("   "));
    auto sources = LibrarySources::searchSources(*library.store, QStringLiteral("call:AUDIO"));
    for (const SearchSource& source : sources)
        EXPECT_NE(source.meetingKey, QStringLiteral("call:AUDIO"));
    EXPECT_TRUE(idsOf(sources).contains(QStringLiteral("call:AUDIO#take2:notes"))); // blank notes still count
    library.store->erase(take);
    sources = LibrarySources::searchSources(*library.store, std::nullopt);
    EXPECT_FALSE(idsOf(sources).contains(QStringLiteral("call:AUDIO#take2:meeting")));
    // A summary whose only words are decisions gives no summary record.
    MeetingSummary decisions;
    decisions.decisions = {QStringLiteral("ship it")};
    library.audio->setSummaryJSON(QString::fromUtf8(decisions.encode()));
    library.audio->setVideoFilename(QStringLiteral("movie.mov"));
    sources = LibrarySources::searchSources(*library.store, std::nullopt);
    EXPECT_FALSE(idsOf(sources).contains(QStringLiteral("call:AUDIO:summary")));
    // A movie and an audio file: the recording only.
    EXPECT_TRUE(idsOf(sources).contains(QStringLiteral("call:AUDIO:video")));
    EXPECT_FALSE(idsOf(sources).contains(QStringLiteral("call:AUDIO:audio")));
}

// The refresh reads the library on the store's thread and makes its sources on the index's worker while the user
// goes on changing meetings: the sources are those of the library as it was read, equal to the ones made at once,
// and nothing the main thread changes meanwhile reaches the worker's copy.
TEST(LibrarySources, SourcesMadeElsewhereAreThoseOfTheLibraryAsRead)
{
    SearchFixture::Library library;
    const QStringList atOnce = described(LibrarySources::searchSources(*library.store, std::nullopt));
    ASSERT_GE(atOnce.size(), 10);
    const std::vector<LibrarySources::MeetingFacts> read = LibrarySources::readLibrary(*library.store, std::nullopt);
    std::promise<void> go;
    auto made = std::async(std::launch::async, [&read, started = go.get_future()]() mutable {
        started.wait();
        return described(LibrarySources::sourcesOf(read));
    });
    go.set_value();
    // Meanwhile, on this thread: a rename, new notes and talking points, a file and a meeting deleted, a new link.
    library.review->setTitle(QStringLiteral("Renamed review"));
    library.review->setNotes(QStringLiteral("Other notes"));
    library.review->setScript(QString());
    library.store->erase(library.pdf);
    library.store->erase(library.audio);
    library.store->addLink(QUrl(QStringLiteral("https://example.com/new")), QStringLiteral("New page"), library.review);
    library.store->save();
    EXPECT_EQ(made.get(), atOnce);
    EXPECT_EQ(described(LibrarySources::sourcesOf(read)), atOnce) << "made twice from one read, the same";

    // The next read has the changes.
    const QStringList after = described(LibrarySources::searchSources(*library.store, std::nullopt));
    EXPECT_NE(after, atOnce);
    EXPECT_TRUE(after.filter(QStringLiteral("Renamed review")).size() > 0);
    EXPECT_TRUE(after.filter(QStringLiteral("call:AUDIO")).isEmpty());
}

// A refresh stopped while the sources are made ends with Cancelled, never with the part made so far (the index
// would drop every source missing from a partial list).
TEST(LibrarySources, AStopWhileMakingGivesNoPartOfTheLibrary)
{
    SearchFixture::Library library;
    for (int i = 0; i < 600; ++i)
        library.store->insert(std::make_unique<Meeting>(QStringLiteral("m%1").arg(i), QString(),
                                                        QStringLiteral("Standup %1").arg(i), MeetingSource::panel));
    library.store->save();
    const std::vector<LibrarySources::MeetingFacts> read = LibrarySources::readLibrary(*library.store, std::nullopt);
    ASSERT_EQ(read.size(), 602u);
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    const std::size_t whole = LibrarySources::searchSources(*library.store, std::nullopt).size();
    EXPECT_EQ(LibrarySources::sourcesOf(read, stop).size(), whole);
    stop->store(true);
    EXPECT_THROW((void)LibrarySources::sourcesOf(read, stop), LlamaModel::Cancelled);
    // Set while the work runs: it ends with Cancelled or, when it was already done, with every source.
    stop->store(false);
    auto made = std::async(std::launch::async, [&] { return LibrarySources::sourcesOf(read, stop).size(); });
    stop->store(true);
    try {
        EXPECT_EQ(made.get(), whole);
    } catch (const LlamaModel::Cancelled&) {
    }
}

TEST(LibrarySources, AnEmptyLibraryHasNoSources)
{
    QTemporaryDir dir;
    MeetingStore::Options options;
    options.supportFolder = dir.filePath(QStringLiteral("Mivo"));
    options.autosave = false;
    MeetingStore store(options);
    EXPECT_TRUE(LibrarySources::searchSources(store, std::nullopt).empty());
}

// The refresh reads the library a few meetings a turn: read whole in pieces of any size, it gives the sources the
// read at once gives, with the recorded meeting and deleted ones left out alike, on the records in memory and on
// a store just opened, whose records and relations the pieces read for the first time.
TEST(LibrarySources, AReadInPiecesIsTheReadAtOnce)
{
    SearchFixture::Library library;
    for (int i = 0; i < 12; ++i) {
        Meeting* m = library.store->insert(std::make_unique<Meeting>(QStringLiteral("m%1").arg(i), QString(),
                                                                     QStringLiteral("Standup %1").arg(i), MeetingSource::panel));
        m->setCreatedAt(QDateTime::fromMSecsSinceEpoch(1700050000000 + (i / 3) * 1000, Qt::UTC)); // ties of three
        m->setNotes(QStringLiteral("notes %1").arg(i));
        library.store->addPerson(m, library.store->insert(std::make_unique<Person>(QStringLiteral("p%1@example.com").arg(i % 4),
                                                                                   QStringLiteral("P %1").arg(i % 4))));
    }
    library.store->erase(library.store->fetch(QStringLiteral("m4")));
    ASSERT_TRUE(library.store->save());
    const auto inPieces = [&](const std::optional<QString>& excluding, int piece) {
        LibrarySources::LibraryRead read(excluding, piece);
        int turns = 1;
        while (read.next(*library.store))
            ++turns;
        EXPECT_EQ(turns, 13 / piece + 1) << "pieces of " << piece; // 13 rows, the deleted one gone
        return described(LibrarySources::sourcesOf(read.take()));
    };
    for (const std::optional<QString>& excluding : {std::optional<QString>(), std::optional<QString>(QStringLiteral("call:AUDIO"))}) {
        const QStringList atOnce = described(LibrarySources::searchSources(*library.store, excluding));
        ASSERT_GE(atOnce.size(), 30);
        for (const int piece : {1, 3, 5, 13, 500})
            EXPECT_EQ(inPieces(excluding, piece), atOnce) << "pieces of " << piece;
        MeetingStore::Options options;
        options.supportFolder = library.dir.filePath(QStringLiteral("Mivo"));
        options.autosave = false;
        options.trash = library.trash.get();
        for (const int piece : {1, 4}) {
            library.store.reset();
            library.store = std::make_unique<MeetingStore>(options);
            EXPECT_EQ(inPieces(excluding, piece), atOnce) << "a store just opened, pieces of " << piece;
        }
    }
}

// Between two pieces the user goes on: a meeting added, deleted or renamed then is read as it was when its piece
// was read, or not at all (one added before the place the read reached, which restarts the refresh anyway), but
// never twice; the next read has the library as it is.
TEST(LibrarySources, ChangesBetweenPiecesAreNeverReadTwice)
{
    struct Case {
        const char* name;
        std::function<void(MeetingStore&)> change; // after the first piece (m9, m8 read)
        QStringList keys;                         // what this read gives, newest first
        QString titleOfM8, titleOfM2;
    };
    const QStringList all{"m9", "m8", "m7", "m6", "m5", "m4", "m3", "m2", "m1", "m0"};
    const auto without = [&](const QString& key) {
        QStringList list = all;
        list.removeAll(key);
        return list;
    };
    const auto add = [](MeetingStore& store, const QString& key, int64_t created) {
        Meeting* m = store.insert(std::make_unique<Meeting>(key, QString(), QStringLiteral("Added"), MeetingSource::panel));
        m->setCreatedAt(QDateTime::fromMSecsSinceEpoch(created, Qt::UTC));
        store.save();
    };
    QStringList olderAdded = all;
    olderAdded.insert(7, QStringLiteral("new")); // between m3 and m2
    const std::vector<Case> cases{
        {"nothing", [](MeetingStore&) {}, all, "Sync 8", "Sync 2"},
        {"a newest meeting added", [&](MeetingStore& s) { add(s, QStringLiteral("new"), 99000); }, all, "Sync 8", "Sync 2"},
        {"an older meeting added", [&](MeetingStore& s) { add(s, QStringLiteral("new"), 3500); }, olderAdded, "Sync 8", "Sync 2"},
        {"one tied with the place added", [&](MeetingStore& s) { add(s, QStringLiteral("new"), 9000); }, all, "Sync 8", "Sync 2"},
        {"a read meeting deleted", [](MeetingStore& s) { s.erase(s.fetch(QStringLiteral("m8"))); s.save(); }, all, "Sync 8", "Sync 2"},
        {"an unread meeting deleted", [](MeetingStore& s) { s.erase(s.fetch(QStringLiteral("m2"))); s.save(); }, without("m2"), "Sync 8", ""},
        {"both renamed, unsaved", [](MeetingStore& s) {
             s.fetch(QStringLiteral("m8"))->setTitle(QStringLiteral("Renamed 8"));
             s.fetch(QStringLiteral("m2"))->setTitle(QStringLiteral("Renamed 2"));
         }, all, "Sync 8", "Renamed 2"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        MeetingStore::Options options;
        options.supportFolder = dir.filePath(QStringLiteral("Mivo"));
        options.autosave = false;
        auto store = std::make_unique<MeetingStore>(options);
        for (int i = 0; i < 10; ++i) {
            Meeting* m = store->insert(std::make_unique<Meeting>(QStringLiteral("m%1").arg(i), QString(),
                                                                 QStringLiteral("Sync %1").arg(i), MeetingSource::panel));
            m->setCreatedAt(QDateTime::fromMSecsSinceEpoch(1000 * (i + 1), Qt::UTC)); // m9 newest
        }
        ASSERT_TRUE(store->save());
        store.reset();
        store = std::make_unique<MeetingStore>(options);

        LibrarySources::LibraryRead read(std::nullopt, 2);
        ASSERT_TRUE(read.next(*store));
        ASSERT_EQ(read.size(), 2u);
        c.change(*store);
        while (read.next(*store)) {
        }
        const std::vector<LibrarySources::MeetingFacts> facts = read.take();
        QStringList keys;
        QString titleOfM8;
        QString titleOfM2;
        for (const LibrarySources::MeetingFacts& f : facts) {
            keys << f.key;
            if (f.key == QStringLiteral("m8"))
                titleOfM8 = f.title;
            if (f.key == QStringLiteral("m2"))
                titleOfM2 = f.title;
        }
        EXPECT_EQ(keys, c.keys) << c.name;
        // A read meeting deleted or renamed afterwards is still as read; an unread one as it is when read.
        EXPECT_EQ(titleOfM8, c.titleOfM8) << c.name;
        EXPECT_EQ(titleOfM2, c.titleOfM2) << c.name;
        // The next read has the library as it is now.
        LibrarySources::LibraryRead again(std::nullopt, 3);
        while (again.next(*store)) {
        }
        EXPECT_EQ(described(LibrarySources::sourcesOf(again.take())),
                  described(LibrarySources::searchSources(*store, std::nullopt))) << c.name;
    }
}

// A store whose file could not be opened holds its records in memory: the read in pieces reads them there, as
// the read at once does, and a store that could not be opened at all fails the read.
TEST(LibrarySources, AStoreInMemoryIsReadInPiecesToo)
{
    MeetingStore::Options options;
    options.inMemory = true;
    options.autosave = false;
    MeetingStore store(options);
    for (int i = 0; i < 5; ++i) {
        Meeting* m = store.insert(std::make_unique<Meeting>(QStringLiteral("m%1").arg(i), QString(),
                                                            QStringLiteral("Sync %1").arg(i), MeetingSource::panel));
        m->setCreatedAt(QDateTime::fromMSecsSinceEpoch(1000 * (i + 1), Qt::UTC));
        m->setNotes(QStringLiteral("in memory %1").arg(i));
        store.addLink(QUrl(QStringLiteral("https://example.com/%1").arg(i)), QStringLiteral("Page"), m);
    }
    store.save();
    LibrarySources::LibraryRead read(QStringLiteral("m3"), 2);
    while (read.next(store)) {
    }
    const QStringList inPieces = described(LibrarySources::sourcesOf(read.take()));
    EXPECT_EQ(inPieces.size(), 12); // four meetings: overview, notes, link
    EXPECT_EQ(inPieces, described(LibrarySources::searchSources(store, QStringLiteral("m3"))));
}

TEST(SearchFixtureIndex, TheLibraryIsIndexedSurvivesARelaunchAndFollowsChanges)
{
    SearchFixture::Library library;
    ASSERT_NE(library.movie, nullptr);
    const QString cache = library.dir.filePath(QStringLiteral("Search/index-v1.plist"));
    auto sources = LibrarySources::searchSources(*library.store, std::nullopt);
    {
        SearchIndex index(cache);
        const SearchIndexState state = index.prepare(sources, false, {}, {});
        EXPECT_EQ(state.warningCount, 0); // the PDF, the picture and the movie all read
        EXPECT_EQ(index.lastCutCount(), int(sources.size()));

        const auto roadmap = find(index, "roadmap mobile");
        ASSERT_FALSE(roadmap.empty());
        EXPECT_EQ(roadmap[0].passage().page, 1);
        const auto scanned = find(index, "scanned contract");
        ASSERT_FALSE(scanned.empty()) << "the scanned page was not recognised";
        EXPECT_EQ(scanned[0].passage().page, 2);
        const auto invoice = find(index, "invoice", SearchKind::image);
        ASSERT_EQ(invoice.size(), 1u);
        EXPECT_TRUE(invoice[0].passage().visual);
        const auto frames = find(index, "invoice", SearchKind::video);
        ASSERT_EQ(frames.size(), 1u); // a two-second movie: one frame at 0 s
        EXPECT_EQ(frames[0].passage().id, frames[0].passage().source.id + QStringLiteral(":frame:0"));
        ASSERT_TRUE(frames[0].passage().seconds);
        EXPECT_NEAR(*frames[0].passage().seconds, 0.0, 0.2);
        const auto said = find(index, "backend engineers");
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said[0].passage().source.kind, SearchKind::transcript);
        EXPECT_EQ(said[0].passage().seconds, 0.0); // the first window holds the whole short transcript
        EXPECT_TRUE(said[0].passage().text.startsWith(QStringLiteral("Grace: Welcome")));
        EXPECT_EQ(find(index, "pricing").size(), 1u);
        EXPECT_EQ(find(index, "grace hopper").size() >= 5, true); // people match every passage of the meeting
    }
    // A relaunch: nothing is cut again.
    {
        SearchIndex index(cache);
        index.prepare(sources, false, {}, {});
        EXPECT_EQ(index.lastCutCount(), 0);
        EXPECT_EQ(find(index, "invoice", SearchKind::image).size(), 1u);
    }
    // Notes change, the picture is removed: the notes are cut again and the picture's passages go.
    library.review->setNotes(QStringLiteral("Travel budget cut in half."));
    library.store->remove(library.image, false);
    library.store->save();
    sources = LibrarySources::searchSources(*library.store, std::nullopt);
    SearchIndex index(cache);
    index.prepare(sources, false, {}, {});
    EXPECT_EQ(index.lastCutCount(), 1);
    EXPECT_EQ(find(index, "half").size(), 1u);
    EXPECT_TRUE(find(index, "invoice", SearchKind::image).empty());
}

TEST(SearchFixtureIndex, BrokenFilesGiveTheirMessageAndDoNotStopTheIndex)
{
    SearchFixture::Library library;
    // Damage the stored PDF and the picture; the rest still indexes.
    const QString media = library.store->mediaDirectory() + QLatin1Char('/');
    TestFiles::write(media + library.pdf->location(), "%PDF-1.7 damaged");
    TestFiles::write(media + library.image->location(), "GIF89a nonsense");
    const auto sources = LibrarySources::searchSources(*library.store, std::nullopt);
    SearchIndex index(library.dir.filePath(QStringLiteral("Search/index-v1.plist")));
    for (const Resource* resource : {library.pdf, library.image}) {
        const SearchSource* source = byId(sources, library.review->key() + QLatin1Char(':') + resource->idText());
        try {
            index.extract(*source, false, {});
            ADD_FAILURE();
        } catch (const MivoError& error) {
            EXPECT_EQ(error.message(), resource == library.pdf ? QStringLiteral("PDF is locked or exceeds 500 pages.")
                                                               : QStringLiteral("Unreadable image."));
        }
    }
    const SearchIndexState state = index.prepare(sources, false, {}, {});
    EXPECT_EQ(state.warningCount, 2);
    EXPECT_FALSE(find(index, "travel budget").empty());
}
