// The store file: every field round-trips, uniqueness, delete rules, identity, opening failures.
#include "LibraryFixture.h"

#include "base/Log.h"
#include "platform/LibrarySystemLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include "base/TimeSource.h"
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {
// QDateTime compares moments, not local wall-clock text, so expectations built here hold in
// whatever time zone the tests run.
QDateTime ms(qint64 v) { return QDateTime::fromMSecsSinceEpoch(v); }
} // namespace

using StoreRecords = LibraryFixture;

// Every value is set through the object, saved, and then read from a store opened anew. Nothing
// after open() uses m, ann or r: those pointers belong to the store before it, so each expectation
// compares a literal or a copied value with what the file gave back.
TEST_F(StoreRecords, EveryFieldRoundTripsThroughTheFile)
{
    Meeting* m = meeting(QStringLiteral("event:abc"), QStringLiteral("Planning"));
    ASSERT_NE(m, nullptr);
    m->setUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    m->setCalendarEventID(QStringLiteral("abc"));
    m->setTitleLocked(true);
    // The odd 123 milliseconds matter: a store that kept whole seconds would return ...000 and
    // fail the comparison below.
    m->setCreatedAt(ms(1'700'000'000'123));
    m->setStartDate(ms(1'700'000'100'000));
    m->setEndDate(ms(1'700'000'200'000));
    m->setSource(QStringLiteral("calendar"));
    // The emoji needs two UTF-16 units in a QString and four bytes in UTF-8, and the line break is
    // CR LF. Both must come back unchanged, so neither the encoding nor the line endings may be
    // normalised on the way.
    m->setScript(QStringLiteral("Hello 👋\r\nsecond"));
    // Order and sign are part of the value: the vector must return as 1, 7, -2, neither sorted nor
    // clamped.
    m->setHighlightedPrompts({1, 7, -2});
    m->setSpansJSON(QStringLiteral("[]"));
    m->setNotes(QStringLiteral("notes"));
    m->setNotesSpansJSON(QStringLiteral("[{\"x\":1}]"));
    m->setPreparationPrompt(QStringLiteral(""));
    m->setDurationSeconds(1234.5);
    m->setVideoFilename(QStringLiteral("A.mov"));
    m->setAudioFilename(QStringLiteral("B.m4a"));
    m->setTranscriptFilename(QStringLiteral("C.json"));
    m->setTranscriptLanguage(QStringLiteral("en-GB"));
    m->setVoicesJSON(QStringLiteral("{\"v\":1}"));
    m->setSpeakingJSON(QStringLiteral("[1]"));
    m->setSummaryJSON(QStringLiteral("{}"));
    m->setVideoDeletedAt(ms(1'700'000'300'000));
    m->setResolvedTasksJSON(QStringLiteral("[\"a\"]"));
    // Ann's address goes in with capitals and is looked up in lower case just below, so attach has
    // to store the lower-case form. Bob has no name, which must come back as absent rather than as
    // empty text.
    store->attach({{QStringLiteral("Ann@Example.com"), QStringLiteral("Ann")}, {QStringLiteral("bob@example.com"), std::nullopt}}, m);
    Person* ann = store->personWithEmail(QStringLiteral("ann@example.com"));
    ASSERT_NE(ann, nullptr);
    // The floats are compared exactly after the reload. 3.0e-8f would be lost if the values passed
    // through decimal text with few digits, and -1.25f checks the sign.
    const std::vector<float> print = {0.5f, -1.25f, 3.0e-8f};
    ann->setVoiceprint(Person::encodeVoiceprint(print));
    Resource* r = store->addLink(QUrl(QStringLiteral("https://example.com/deck")), QStringLiteral("Deck"), m);
    ASSERT_NE(r, nullptr);
    // The id is copied out now because r must not be touched once the store is reopened. The
    // resource read from the file has to carry the same id, not a fresh one.
    const QUuid resourceID = r->id();
    r->setPinID(QStringLiteral("PIN"));
    r->setCapturedAt(ms(1'700'000'400'000));
    r->setByteCount(99);
    r->setOrder(-1);
    // No kind has this text. The raw text must survive a save as it is, so that a kind this code
    // doesn't know isn't overwritten with a fallback.
    r->setKindRaw(QStringLiteral("weird"));
    ASSERT_TRUE(store->save());

    open();
    Meeting* back = store->fetch(QStringLiteral("event:abc"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->url(), QStringLiteral("https://meet.google.com/abc-defg-hij"));
    EXPECT_EQ(back->calendarEventID(), QStringLiteral("abc"));
    EXPECT_EQ(back->title(), QStringLiteral("Planning"));
    EXPECT_TRUE(back->titleLocked());
    EXPECT_EQ(back->createdAt(), ms(1'700'000'000'123));
    EXPECT_EQ(back->startDate(), ms(1'700'000'100'000));
    EXPECT_EQ(back->endDate(), ms(1'700'000'200'000));
    EXPECT_EQ(back->source(), QStringLiteral("calendar"));
    EXPECT_EQ(back->script(), QStringLiteral("Hello 👋\r\nsecond"));
    EXPECT_EQ(back->highlightedPrompts(), (std::vector<int64_t>{1, 7, -2}));
    EXPECT_EQ(back->spansJSON(), QStringLiteral("[]"));
    EXPECT_EQ(back->notes(), QStringLiteral("notes"));
    EXPECT_EQ(back->notesSpansJSON(), QStringLiteral("[{\"x\":1}]"));
    EXPECT_EQ(back->preparationPrompt(), QStringLiteral("")); // present but empty stays present
    EXPECT_DOUBLE_EQ(back->durationSeconds(), 1234.5);
    EXPECT_EQ(back->videoFilename(), QStringLiteral("A.mov"));
    EXPECT_EQ(back->audioFilename(), QStringLiteral("B.m4a"));
    EXPECT_EQ(back->transcriptFilename(), QStringLiteral("C.json"));
    EXPECT_EQ(back->transcriptLanguage(), QStringLiteral("en-GB"));
    EXPECT_EQ(back->voicesJSON(), QStringLiteral("{\"v\":1}"));
    EXPECT_EQ(back->speakingJSON(), QStringLiteral("[1]"));
    EXPECT_EQ(back->summaryJSON(), QStringLiteral("{}"));
    EXPECT_EQ(back->videoDeletedAt(), ms(1'700'000'300'000));
    EXPECT_EQ(back->resolvedTasksJSON(), QStringLiteral("[\"a\"]"));

    const auto people = back->people();
    ASSERT_EQ(people.size(), 2u);
    EXPECT_EQ(people[0]->email(), QStringLiteral("ann@example.com")); // the meeting's order
    EXPECT_EQ(people[0]->name(), QStringLiteral("Ann"));
    EXPECT_EQ(people[1]->email(), QStringLiteral("bob@example.com"));
    EXPECT_FALSE(people[1]->name());
    EXPECT_FALSE(people[1]->voiceprint());
    // An assertion rather than an expectation, because the next lines dereference the optional.
    ASSERT_TRUE(people[0]->voiceprint());
    // Three floats of four bytes each make 12 bytes, with no header or count in front.
    EXPECT_EQ(people[0]->voiceprint()->size(), 12);
    EXPECT_EQ(Person::decodeVoiceprint(*people[0]->voiceprint()), print);
    // Little-endian bytes whatever the machine: 0.5f is 00 00 00 3F.
    EXPECT_EQ(people[0]->voiceprint()->left(4), QByteArray::fromHex("0000003f"));
    // The relation is checked from the person's side too, and by pointer: the meeting reached
    // through Ann must be the very object that fetch returned, not a second copy of the row.
    ASSERT_EQ(people[0]->meetings().size(), 1u);
    EXPECT_EQ(people[0]->meetings()[0], back);

    const auto resources = back->resources();
    ASSERT_EQ(resources.size(), 1u);
    const Resource* res = resources[0];
    EXPECT_EQ(res->id(), resourceID);
    EXPECT_EQ(res->kindRaw(), QStringLiteral("weird"));
    EXPECT_FALSE(res->kind()); // an unknown text parses to no kind; readers choose their fallback
    EXPECT_EQ(res->name(), QStringLiteral("Deck"));
    EXPECT_EQ(res->location(), QStringLiteral("https://example.com/deck"));
    EXPECT_EQ(res->order(), -1);
    EXPECT_EQ(res->byteCount(), 99);
    EXPECT_EQ(res->pinID(), QStringLiteral("PIN"));
    EXPECT_EQ(res->capturedAt(), ms(1'700'000'400'000));
    EXPECT_EQ(res->meeting(), back);
}

TEST_F(StoreRecords, NewRecordsHoldTheirDefaults)
{
    // These records are built directly and never handed to a store, so what is checked comes from
    // the constructors alone. A storeID of 0 marks a record that has no row yet.
    Meeting fresh(QStringLiteral("call:1"), QString(), QStringLiteral("T"), MeetingSource::hotkey);
    EXPECT_EQ(fresh.source(), QStringLiteral("hotkey"));
    EXPECT_FALSE(fresh.titleLocked());
    EXPECT_EQ(fresh.durationSeconds(), 0.0);
    EXPECT_TRUE(fresh.script().isEmpty() && fresh.notes().isEmpty() && fresh.spansJSON().isEmpty());
    EXPECT_TRUE(fresh.notesSpansJSON().isEmpty() && fresh.resolvedTasksJSON().isEmpty());
    EXPECT_TRUE(fresh.people().empty() && fresh.resources().empty());
    EXPECT_EQ(fresh.storeID(), 0);

    // The address is put in lower case but not trimmed: the spaces at both ends stay. Callers that
    // need a trimmed address must trim it themselves. The name is kept as given, even when it
    // looks like an address.
    Person mixed(QStringLiteral(" Ann@EXAMPLE.com "), QStringLiteral("x@y"));
    EXPECT_EQ(mixed.email(), QStringLiteral(" ann@example.com "));
    EXPECT_EQ(mixed.name(), QStringLiteral("x@y"));

    // The id is made by the constructor, so a resource can be identified before it is stored.
    Resource video(Resource::Kind::video, QStringLiteral("v"), QStringLiteral("l"), 5);
    EXPECT_EQ(video.kindRaw(), QStringLiteral("video"));
    EXPECT_EQ(video.order(), 0);
    EXPECT_FALSE(video.pinID());
    EXPECT_FALSE(video.id().isNull());
}

// A title or a name from outside keeps no direction controls, however it arrives: made, set, or read from a row an
// earlier version wrote.
TEST_F(StoreRecords, TitlesAndNamesKeepNoDirectionControls)
{
    // U+202E makes the text after it display from right to left, so "fdp.exe" reads as "exe.pdf"
    // on screen, until U+202C ends the effect. The escape takes exactly four hex digits, so the f
    // that follows belongs to the text.
    const QString forged = QStringLiteral("Invoice \u202Efdp.exe\u202C review");
    // Only the two control characters go; the letters and both spaces around them stay.
    const QString clean = QStringLiteral("Invoice fdp.exe review");
    EXPECT_EQ(Meeting(QStringLiteral("call:1"), QString(), forged, MeetingSource::panel).title(), clean);
    EXPECT_EQ(Resource(Resource::Kind::document, forged, QStringLiteral("l"), 1).name(), clean);
    EXPECT_EQ(Person(QStringLiteral("a@example.com"), forged).name(), clean);
    Meeting* m = meeting(QStringLiteral("event:forged"));
    m->setTitle(forged);
    EXPECT_EQ(m->title(), clean);
    ASSERT_TRUE(store->save());
    // The store is let go before the file is changed by hand, so the later open() has to read the
    // altered row instead of returning an object it already holds.
    store.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((support() + QStringLiteral("/Mivo-v2.store")).toUtf8().constData(), &db), SQLITE_OK);
    // Plain SQL goes past both the constructor and the setter, which leaves reading the row as the
    // one place where the controls can be removed. The text holds no quote mark, so it can stand
    // inside the SQL literal.
    const QByteArray update = "UPDATE meeting SET title = '" + forged.toUtf8() + "' WHERE key = 'event:forged'";
    EXPECT_EQ(sqlite3_exec(db, update.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    open();
    Meeting* back = store->fetch(QStringLiteral("event:forged"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), clean);
}

// Matching is exact, including case: "Panel" and "Image" give no value although panel and image
// exist.
TEST_F(StoreRecords, EnumerationsParseOnlyTheirRawTexts)
{
    EXPECT_EQ(parseMeetingSource(QStringLiteral("invite")), MeetingSource::invite);
    EXPECT_FALSE(parseMeetingSource(QStringLiteral("Panel")));
    EXPECT_EQ(Resource::parseKind(QStringLiteral("image")), Resource::Kind::image);
    EXPECT_FALSE(Resource::parseKind(QStringLiteral("Image")));

    // The rule behind the table: http and https addresses are links whatever their ending, so
    // a.pdf on the web is a link. Other schemes go by the extension without regard to case, so
    // A.PNG is an image, a.MKV a video, and an ftp address ending in .mov a video as well. What
    // isn't recognised, or has no extension, is a document; .tif, .heif and .mp3 fall there too.
    struct Case { const char* address; Resource::Kind kind; };
    for (const Case& c : {Case{"https://x.com/a.pdf", Resource::Kind::link}, Case{"https://x.com/a.png", Resource::Kind::link},
                          Case{"http://x.com", Resource::Kind::link}, Case{"file:///tmp/A.PNG", Resource::Kind::image},
                          Case{"file:///tmp/a.tif", Resource::Kind::document}, Case{"file:///tmp/a.heif", Resource::Kind::document},
                          Case{"file:///tmp/a.mp3", Resource::Kind::document}, Case{"file:///tmp/noext", Resource::Kind::document},
                          Case{"file:///tmp/a.mov", Resource::Kind::video}, Case{"ftp://x.com/a.mov", Resource::Kind::video},
                          Case{"file:///tmp/a.webp", Resource::Kind::image}, Case{"file:///tmp/a.MKV", Resource::Kind::video}}) {
        EXPECT_EQ(Resource::inferKind(QUrl(QString::fromUtf8(c.address))), c.kind) << c.address;
    }
}

// Uniqueness works as an update: adding a record whose key or email is already held returns the
// existing object. Callers must go on with the returned pointer, not with the one they passed in.
TEST_F(StoreRecords, UniqueKeysAndEmailsUpdateTheStoredRecord)
{
    Meeting* first = meeting(QStringLiteral("link:abc-defg-hij"), QStringLiteral("First"));
    Meeting* second = meeting(QStringLiteral("link:abc-defg-hij"), QStringLiteral("Second"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->title(), QStringLiteral("Second"));
    EXPECT_EQ(store->allMeetings().size(), 1u);

    Person* a = store->insert(std::make_unique<Person>(QStringLiteral("a@x.com"), QStringLiteral("A")));
    Person* b = store->insert(std::make_unique<Person>(QStringLiteral("A@X.com"), std::nullopt));
    EXPECT_EQ(a, b);
    EXPECT_EQ(store->allPeople().size(), 1u);
    store->save();
    // Counting again after a reload shows that the file, too, holds a single row for the key.
    open();
    EXPECT_EQ(store->allMeetings().size(), 1u);
}

TEST_F(StoreRecords, DeletingAMeetingTakesItsResourcesAndLeavesItsPeople)
{
    Meeting* m = meeting(QStringLiteral("event:1"));
    Meeting* other = meeting(QStringLiteral("event:2"));
    store->attach({{QStringLiteral("a@x.com"), std::nullopt}, {QStringLiteral("b@x.com"), std::nullopt}}, m);
    store->attach({{QStringLiteral("a@x.com"), std::nullopt}}, other);
    for (int i = 0; i < 3; ++i)
        store->addLink(QUrl(QStringLiteral("https://x.com/%1").arg(i)), std::nullopt, m);
    Person* a = store->personWithEmail(QStringLiteral("a@x.com"));
    ASSERT_EQ(a->meetings().size(), 2u);
    // The list is taken before the erase because the meeting can't be asked for it afterwards. The
    // erased objects are still read after save(), so the store must keep them alive and flagged as
    // deleted instead of freeing them at once.
    const auto resources = m->resources();
    ASSERT_EQ(resources.size(), 3u);

    store->erase(m);
    store->save();
    EXPECT_TRUE(m->isDeleted());
    EXPECT_TRUE(resources[0]->isDeleted());
    // The person's list is already right in memory, without a reload: two meetings before, one
    // after.
    EXPECT_EQ(a->meetings(), std::vector<Meeting*>{other});
    EXPECT_TRUE(store->allResources().empty());

    open();
    EXPECT_TRUE(store->allResources().empty());
    EXPECT_EQ(store->allPeople().size(), 2u);
    EXPECT_EQ(store->personWithEmail(QStringLiteral("a@x.com"))->meetings().size(), 1u);
    EXPECT_TRUE(store->personWithEmail(QStringLiteral("b@x.com"))->meetings().empty());
}

TEST_F(StoreRecords, DeletingAPersonDetachesItFromItsMeetings)
{
    Meeting* m = meeting(QStringLiteral("event:1"));
    store->attach({{QStringLiteral("a@x.com"), std::nullopt}, {QStringLiteral("b@x.com"), std::nullopt}}, m);
    // The meeting's list is checked before any save, so erase itself must detach the person from
    // objects in memory. The reload then checks the same in the file.
    store->erase(store->personWithEmail(QStringLiteral("a@x.com")));
    ASSERT_EQ(m->people().size(), 1u);
    EXPECT_EQ(m->people()[0]->email(), QStringLiteral("b@x.com"));
    store->save();
    open();
    EXPECT_EQ(store->fetch(QStringLiteral("event:1"))->people().size(), 1u);
}

// Code that holds a pointer to a meeting relies on fetch and the list queries returning that same
// object, as edits would otherwise split between copies.
TEST_F(StoreRecords, OneObjectPerRowAndChangesVisibleBeforeSaving)
{
    Meeting* m = meeting(QStringLiteral("event:1"));
    EXPECT_EQ(store->fetch(QStringLiteral("event:1")), m);
    // recordedMeetings() must find the meeting by this filename while the file doesn't have it
    // yet, so the query has to take unsaved changes into account.
    m->setVideoFilename(QStringLiteral("v.mov")); // not saved yet
    const auto recorded = store->recordedMeetings();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], m);
    EXPECT_TRUE(store->hasChanges());
    EXPECT_TRUE(store->save());
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(StoreRecords, SettersTellTheStoreOnlyOfRealChanges)
{
    Meeting* m = meeting(QStringLiteral("event:1"));
    // Saving first clears the changes made by the insertion, so hasChanges() below speaks only of
    // the setters.
    store->save();
    int told = 0;
    QObject::connect(store.get(), &MeetingStore::meetingChanged, [&](Meeting* changed) { told += changed == m ? 1 : 0; });
    // Both calls write the value already held: the same title, and 0, which is the default
    // duration. Neither may raise the signal or mark the store as changed, or rewriting equal
    // values would cause needless saves.
    m->setTitle(m->title());
    m->setDurationSeconds(0);
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(store->hasChanges());
    m->setTitle(QStringLiteral("New"));
    EXPECT_EQ(told, 1);
}

TEST_F(StoreRecords, ASchemaVersionIsRecordedInTheFile)
{
    store->save();
    sqlite3* db = nullptr;
    // A separate read-only connection looks at the file while the store still has it open, so the
    // check doesn't go through the store's own code.
    ASSERT_EQ(sqlite3_open_v2(store->storePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM metadata WHERE name='schemaVersion'", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // SQLite owns this text and it is valid only until the statement is stepped again or
    // finalized, so it is compared before sqlite3_finalize.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "1.0.0");
    sqlite3_finalize(st);
    // Write-ahead logging is recorded in the database file itself, which is why another connection
    // sees the mode the store chose.
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_TRUE(store->storePath().endsWith(QStringLiteral("/Mivo/Mivo-v2.store")));
}

TEST_F(StoreRecords, AFileThatCannotOpenRunsInMemoryAndStaysUntouched)
{
    store.reset();
    const QString path = support() + QStringLiteral("/Mivo-v2.store");
    // The side files go as well, so that nothing of the former database is left beside the new
    // content.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // 4096 bytes of x lack the header SQLite expects at the start of a file, so it is refused as
    // not being a database.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    // Reads the file afresh on each call, so the hashes before and after compare what is on disk
    // at those moments.
    const auto digest = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    };
    const QByteArray before = digest();

    const QString logFile = scratch(QStringLiteral("store.log"));
    // The log path is shared by the whole process. It is put back after use, and the flush comes
    // before that so the line about the failed opening lands in the scratch file.
    const QString usualLog = Log::filePath();
    Log::setFilePathForTesting(logFile);
    open();
    Log::flush();
    Log::setFilePathForTesting(usualLog);
    EXPECT_FALSE(store->opened());
    // Only the start is compared, since the text in the brackets gives the reason for the failure.
    EXPECT_TRUE(LibrarySystemLog::lastWrittenForTesting().startsWith(QStringLiteral("Mivo: persistent store unavailable (")));
    QFile log(logFile);
    log.open(QIODevice::ReadOnly);
    EXPECT_TRUE(log.readAll().contains("store: COULD NOT OPEN the library ("));
    // Though opened() is false, the store still takes records and lists them; they live only as
    // long as this store object.
    EXPECT_NE(store->adHocMeeting(QStringLiteral("Lost")), nullptr);
    EXPECT_EQ(store->allMeetings().size(), 1u);

    open();
    EXPECT_FALSE(store->opened());
    EXPECT_TRUE(store->allMeetings().empty()); // nothing of the last run survived
    // The store is closed before the hash is taken, so anything it might write while closing would
    // be noticed as well.
    store.reset();
    EXPECT_EQ(digest(), before);
}

TEST_F(StoreRecords, ChangesThroughSettersAreSavedOnTheNextTurn)
{
    // The virtual clock is set up before the store is built, and time moves only when the test
    // advances it.
    ScopedVirtualTime time;
    store.reset();
    MeetingStore::Options options;
    options.supportFolder = support();
    options.trash = trash.get();
    store = std::make_unique<MeetingStore>(options); // autosave on
    Meeting* m = meeting(QStringLiteral("event:1"));
    int saves = 0;
    QObject::connect(store.get(), &MeetingStore::saved, [&] { ++saves; });
    m->setNotes(QStringLiteral("remember"));
    EXPECT_TRUE(store->hasChanges());
    // Advancing by zero runs what is already due without letting time pass. The setter only marks
    // the change and leaves the save for this turn, as the hasChanges() check before it shows.
    time.clock.advance(0);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(store->hasChanges());
    m->setNotes(QStringLiteral("a"));
    m->setNotes(QStringLiteral("b"));
    time.clock.advance(0);
    EXPECT_EQ(saves, 2); // one save for a burst of changes
    open();
    EXPECT_EQ(store->fetch(QStringLiteral("event:1"))->notes(), QStringLiteral("b"));
}

TEST_F(StoreRecords, PreviewModeKeepsRecordsInMemoryAndMediaInTheTemporaryFolder)
{
    store.reset();
    // The flag is static and so shared by later tests. The block below uses EXPECT and no ASSERT:
    // a failing ASSERT would return from the test and leave the flag set. The inner scope also
    // destroys both preview stores before the flag is cleared.
    MeetingStore::previewMode = true;
    {
        // The options are filled by position, so changing the order of the fields in Options would
        // change what these values mean.
        MeetingStore preview(MeetingStore::Options{support(), false, false, trash.get()});
        EXPECT_TRUE(preview.opened());
        EXPECT_TRUE(preview.storePath().isEmpty());
        // A folder of the store's own inside the process's folder in the temporary folder.
        EXPECT_TRUE(preview.mediaDirectory().startsWith(QDir::tempPath() + QStringLiteral("/mivo-preview-media-")))
            << preview.mediaDirectory().toStdString();
        EXPECT_TRUE(QFileInfo(preview.mediaDirectory()).isDir());
        // Two preview stores alive at once must not share media: each gets its own folder, and
        // both folders have the same parent.
        MeetingStore second(MeetingStore::Options{support(), false, false, trash.get()});
        EXPECT_NE(second.mediaDirectory(), preview.mediaDirectory());
        EXPECT_EQ(QFileInfo(second.mediaDirectory()).dir(), QFileInfo(preview.mediaDirectory()).dir());
        // Pins of a preview store go beside its media, and the folder is made by the first pin only.
        EXPECT_EQ(preview.pinnedDirectory(), preview.mediaDirectory() + QStringLiteral("/Pinned"));
        EXPECT_FALSE(QFileInfo::exists(preview.pinnedDirectory()));
        QTemporaryDir chosen;
        QFile brief(chosen.filePath(QStringLiteral("brief.pdf")));
        EXPECT_TRUE(brief.open(QIODevice::WriteOnly));
        brief.write("%PDF-1.4");
        brief.close();
        const auto pin = preview.makePin(QUrl::fromLocalFile(brief.fileName()), std::nullopt);
        // The pin's location is relative to the pinned folder, so the two have to be joined to
        // find the file. The test of pin comes first because a pin that wasn't made can't be
        // dereferenced.
        EXPECT_TRUE(pin && QFile::exists(preview.pinnedDirectory() + QLatin1Char('/') + pin->location));
        preview.adHocMeeting(QStringLiteral("Sample"));
    }
    MeetingStore::previewMode = false;
    EXPECT_FALSE(QFileInfo::exists(support() + QStringLiteral("/Pinned"))) << "nothing of a preview in the user's folders";
    // The usual store is opened on the support folder that the preview was given, and the "Sample"
    // meeting must not appear in it.
    open();
    EXPECT_TRUE(store->allMeetings().empty());
}

TEST_F(StoreRecords, AFailedSaveIsLoggedAndRetriedByTheNextSave)
{
    store.reset();
    MeetingStore::Options options;
    options.supportFolder = support();
    options.autosave = false;
    options.busyTimeoutMs = 0; // fail at once instead of waiting
    store = std::make_unique<MeetingStore>(options);
    Meeting* m = meeting(QStringLiteral("event:1"));
    // This first save puts the row in the file, so the save that fails below is an update to a
    // meeting already stored.
    ASSERT_TRUE(store->save());

    // Another process holds the file's write lock.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(store->storePath().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // IMMEDIATE takes the write lock at once, whereas a plain BEGIN would wait for the first write
    // and leave the store free to save.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    m->setTitle(QStringLiteral("Kept"));
    EXPECT_FALSE(store->save());
    EXPECT_TRUE(LibrarySystemLog::lastWrittenForTesting().startsWith(QStringLiteral("Mivo: save failed — ")));
    // A failed save must drop nothing: the change stays pending and the object keeps the new
    // title, so a later save can write it without the caller setting it again.
    EXPECT_TRUE(store->hasChanges());
    EXPECT_EQ(m->title(), QStringLiteral("Kept"));
    // Ending the other transaction frees the lock. It wrote nothing, so the store's next save
    // meets the same data as before.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_TRUE(store->save());
    open();
    EXPECT_EQ(store->fetch(QStringLiteral("event:1"))->title(), QStringLiteral("Kept"));
}

TEST_F(StoreRecords, ReKeyingFindsTheMeetingUnderItsNewKeyButNeverTakesAStoredOne)
{
    Meeting* link = meeting(QStringLiteral("link:abc-defg-hij"));
    Meeting* event = meeting(QStringLiteral("event:42"));
    ASSERT_TRUE(store->save());
    // Lookup follows the new key at once, before any save, and the old key stops finding the
    // meeting.
    link->setKey(QStringLiteral("event:7"));
    EXPECT_EQ(store->fetch(QStringLiteral("event:7")), link);
    EXPECT_EQ(store->fetch(QStringLiteral("link:abc-defg-hij")), nullptr);
    EXPECT_TRUE(store->save());

    link->setKey(QStringLiteral("event:42")); // already stored: refused, kept pending, reported by save
    EXPECT_FALSE(store->save());
    // While the refused key is pending, the lookup must still give the meeting that owns it in the
    // file. Otherwise edits meant for event:42 would land on the other record.
    EXPECT_EQ(store->fetch(QStringLiteral("event:42")), event);
    // Choosing a free key resolves the conflict, and the same save that failed now succeeds. Two
    // meetings remain, event:8 and event:42, so neither was merged into the other.
    link->setKey(QStringLiteral("event:8"));
    EXPECT_TRUE(store->save());
    open();
    EXPECT_NE(store->fetch(QStringLiteral("event:8")), nullptr);
    EXPECT_EQ(store->allMeetings().size(), 2u);
}
