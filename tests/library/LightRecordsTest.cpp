// Records a list reads without their long texts: each text reads from its row on first use, a change to a
// short field never writes over the stored texts, and a record whose row is gone refuses a change to a text; the
// pass over every meeting's people and resources at once.
#include "LibraryFixture.h"

#include "LogLines.h"

#include <QUrl>
#include <functional>
#include <map>
#include <sqlite3.h>

namespace {

// One long text of a meeting: how to set it and how to read it back, compared as text.
struct TextField {
    const char* name;
    std::function<void(Meeting&)> set;
    std::function<QString(const Meeting&)> read;
    QString expected;
};

const std::vector<TextField>& textFields()
{
    static const std::vector<TextField> fields = {
        {"script", [](Meeting& m) { m.setScript(QStringLiteral("Open with the numbers\n\nThen the plan")); },
         [](const Meeting& m) { return m.script(); }, QStringLiteral("Open with the numbers\n\nThen the plan")},
        {"highlightedPrompts", [](Meeting& m) { m.setHighlightedPrompts({1, 3}); },
         [](const Meeting& m) { return QString::number(m.highlightedPrompts().size()); }, QStringLiteral("2")},
        {"spansJSON", [](Meeting& m) { m.setSpansJSON(QStringLiteral("[{\"s\":1}]")); },
         [](const Meeting& m) { return m.spansJSON(); }, QStringLiteral("[{\"s\":1}]")},
        {"notes", [](Meeting& m) { m.setNotes(QStringLiteral("ask about the pilot")); },
         [](const Meeting& m) { return m.notes(); }, QStringLiteral("ask about the pilot")},
        {"notesSpansJSON", [](Meeting& m) { m.setNotesSpansJSON(QStringLiteral("[{\"n\":2}]")); },
         [](const Meeting& m) { return m.notesSpansJSON(); }, QStringLiteral("[{\"n\":2}]")},
        {"preparationPrompt", [](Meeting& m) { m.setPreparationPrompt(QStringLiteral("be brief")); },
         [](const Meeting& m) { return m.preparationPrompt().value_or(QStringLiteral("(none)")); }, QStringLiteral("be brief")},
        {"voicesJSON", [](Meeting& m) { m.setVoicesJSON(QStringLiteral("{\"v\":1}")); },
         [](const Meeting& m) { return m.voicesJSON().value_or(QStringLiteral("(none)")); }, QStringLiteral("{\"v\":1}")},
        {"speakingJSON", [](Meeting& m) { m.setSpeakingJSON(QStringLiteral("[[0,1]]")); },
         [](const Meeting& m) { return m.speakingJSON().value_or(QStringLiteral("(none)")); }, QStringLiteral("[[0,1]]")},
        {"summaryJSON", [](Meeting& m) { m.setSummaryJSON(QStringLiteral("{\"tldr\":\"ok\"}")); },
         [](const Meeting& m) { return m.summaryJSON().value_or(QStringLiteral("(none)")); }, QStringLiteral("{\"tldr\":\"ok\"}")},
        {"resolvedTasksJSON", [](Meeting& m) { m.setResolvedTasksJSON(QStringLiteral("[\"call Ann\"]")); },
         [](const Meeting& m) { return m.resolvedTasksJSON(); }, QStringLiteral("[\"call Ann\"]")},
    };
    return fields;
}

class LightRecords : public LibraryFixture {
protected:
    // A saved recording with every long text set; the store is opened again, so nothing of it is in memory.
    void storeRecordingWithEveryText()
    {
        Meeting* m = meeting(QStringLiteral("event:pilot"), QStringLiteral("Pilot review"));
        ASSERT_NE(m, nullptr);
        m->setVideoFilename(QStringLiteral("pilot.mov"));
        m->setDurationSeconds(1800);
        for (const TextField& field : textFields())
            field.set(*m);
        ASSERT_TRUE(store->save());
        open();
    }

    Meeting* listed()
    {
        const std::vector<Meeting*> recorded = store->recordedMeetings();
        return recorded.size() == 1 ? recorded.front() : nullptr;
    }

    void expectEveryTextStored(const char* when)
    {
        open();
        Meeting* back = store->fetch(QStringLiteral("event:pilot"));
        ASSERT_NE(back, nullptr) << when;
        for (const TextField& field : textFields())
            EXPECT_EQ(field.read(*back), field.expected) << when << ": " << field.name;
    }
};

} // namespace

TEST_F(LightRecords, AListedRecordReadsEachTextOnFirstUseOnce)
{
    storeRecordingWithEveryText();
    Meeting* m = listed();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->hasTexts()) << "a list reads the short fields only";
    EXPECT_EQ(m->title(), QStringLiteral("Pilot review"));
    EXPECT_EQ(m->videoFilename(), QStringLiteral("pilot.mov"));
    EXPECT_DOUBLE_EQ(m->durationSeconds(), 1800);
    EXPECT_EQ(store->textReads(), 0);
    for (const TextField& field : textFields())
        EXPECT_EQ(field.read(*m), field.expected) << field.name;
    EXPECT_TRUE(m->hasTexts());
    EXPECT_EQ(store->textReads(), 1) << "the texts are read together, once";
    EXPECT_EQ(store->fetch(QStringLiteral("event:pilot")), m) << "still one object per row";
}

TEST_F(LightRecords, ALookupOfWholeRowsGivesAListedRecordItsTextsWithoutAReadOfItsOwn)
{
    storeRecordingWithEveryText();
    Meeting* m = listed();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(store->fetch(QStringLiteral("event:pilot")), m);
    EXPECT_TRUE(m->hasTexts());
    EXPECT_EQ(m->notes(), QStringLiteral("ask about the pilot"));
    EXPECT_EQ(store->textReads(), 0);
    // A second list keeps what the record already holds.
    ASSERT_EQ(listed(), m);
    EXPECT_TRUE(m->hasTexts());
}

// The fault to keep out: a record read without its texts writing empty texts over the stored ones.
TEST_F(LightRecords, ChangesToAListedRecordKeepEveryStoredText)
{
    struct Change {
        const char* what;
        std::function<void(Meeting&)> make;
    };
    const std::vector<Change> changes = {
        {"a short field (title)", [](Meeting& m) { m.setTitle(QStringLiteral("Pilot review, renamed")); }},
        {"the duration", [](Meeting& m) { m.setDurationSeconds(1805); }},
        {"the movie deleted", [](Meeting& m) { m.setVideoFilename(std::nullopt); }},
        {"one text (notes, to the same value)", [](Meeting& m) { m.setNotes(QStringLiteral("ask about the pilot")); }},
    };
    for (const Change& change : changes) {
        storeRecordingWithEveryText();
        Meeting* m = listed();
        ASSERT_NE(m, nullptr) << change.what;
        change.make(*m);
        ASSERT_TRUE(store->save()) << change.what;
        expectEveryTextStored(change.what);
        store->erase(store->fetch(QStringLiteral("event:pilot")));
        ASSERT_TRUE(store->save());
    }
}

TEST_F(LightRecords, ChangingOneTextOfAListedRecordKeepsTheOthers)
{
    storeRecordingWithEveryText();
    Meeting* m = listed();
    ASSERT_NE(m, nullptr);
    m->setScript(QStringLiteral("A new script"));
    ASSERT_TRUE(store->save());
    open();
    Meeting* back = store->fetch(QStringLiteral("event:pilot"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->script(), QStringLiteral("A new script"));
    for (const TextField& field : textFields())
        if (std::string(field.name) != "script")
            EXPECT_EQ(field.read(*back), field.expected) << field.name;
}

// A record whose texts are all empty holds none of them: each text alone must still make the record hold its
// texts, whether it was set in memory, read with the row or read later, and the others stay empty.
TEST_F(LightRecords, ARecordWithOneTextKeepsItAndTheOthersStayEmpty)
{
    const auto emptyOf = [](const TextField& field) {
        Meeting blank(QStringLiteral("event:blank"), QString(), QStringLiteral("Blank"), MeetingSource::panel);
        return field.read(blank);
    };
    for (const TextField& only : textFields()) {
        Meeting* m = meeting(QStringLiteral("event:one"), QStringLiteral("One text"));
        ASSERT_NE(m, nullptr) << only.name;
        m->setVideoFilename(QStringLiteral("one.mov"));
        only.set(*m);
        EXPECT_EQ(only.read(*m), only.expected) << only.name << ", in memory";
        ASSERT_TRUE(store->save());
        for (const char* how : {"read with its row", "listed, then read"}) {
            open();
            Meeting* back = std::string(how) == "listed, then read" ? listed() : store->fetch(QStringLiteral("event:one"));
            ASSERT_NE(back, nullptr) << only.name << ", " << how;
            for (const TextField& field : textFields()) {
                const QString expected = &field == &only ? field.expected : emptyOf(field);
                EXPECT_EQ(field.read(*back), expected) << only.name << " alone, " << how << ": " << field.name;
            }
            EXPECT_TRUE(back->hasTexts()) << only.name << ", " << how;
        }
        // An empty record given the text later keeps it too.
        Meeting* later = store->fetch(QStringLiteral("event:one"));
        ASSERT_NE(later, nullptr);
        ASSERT_TRUE(store->erase(later));
        Meeting* again = meeting(QStringLiteral("event:one"), QStringLiteral("One text"));
        ASSERT_NE(again, nullptr);
        again->setVideoFilename(QStringLiteral("one.mov"));
        ASSERT_TRUE(store->save());
        open();
        Meeting* empty = listed();
        ASSERT_NE(empty, nullptr);
        only.set(*empty);
        ASSERT_TRUE(store->save());
        open();
        Meeting* reread = store->fetch(QStringLiteral("event:one"));
        ASSERT_NE(reread, nullptr);
        EXPECT_EQ(only.read(*reread), only.expected) << only.name << ", given later";
        ASSERT_TRUE(store->erase(reread));
        ASSERT_TRUE(store->save());
    }
}

TEST_F(LightRecords, ADeletedListedRecordStillReadsItsTexts)
{
    storeRecordingWithEveryText();
    Meeting* m = listed();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(store->erase(m));
    ASSERT_TRUE(store->save());
    EXPECT_TRUE(m->isDeleted());
    for (const TextField& field : textFields())
        EXPECT_EQ(field.read(*m), field.expected) << field.name;
}

// Another program (the owner build shares the library) deleted the row after the list read it.
TEST_F(LightRecords, ARowGoneUnderneathReadsNoTextsAndRefusesAChangeToOne)
{
    storeRecordingWithEveryText();
    Meeting* m = listed();
    ASSERT_NE(m, nullptr);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((support() + QStringLiteral("/Mivo-v2.store")).toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "DELETE FROM meeting WHERE key='event:pilot'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    LogLines log;
    const int64_t failures = store->failedFetches();
    EXPECT_EQ(m->notes(), QString());
    EXPECT_FALSE(m->hasTexts());
    EXPECT_GT(store->failedFetches(), failures) << "a pass that removes things sees the lookup failed";
    m->setNotes(QStringLiteral("typed after the row went"));
    EXPECT_EQ(m->notes(), QString()) << "refused, not half-made";
    EXPECT_FALSE(store->hasChanges());
    EXPECT_FALSE(log.lines().filter(QStringLiteral("could not read the texts of meeting event:pilot")).isEmpty());
}

// A list shows whether each recording has a summary; a listed record tells it from its row and reads the summary
// itself only when asked, and a summary taken away from a listed record is stored as none.
TEST_F(LightRecords, AListedRecordTellsWhetherItHasASummaryWithoutReadingIt)
{
    struct Case {
        const char* name;
        std::optional<QString> summary;
    };
    const std::vector<Case> cases = {
        {"summarised", QStringLiteral("{\"overview\":\"The pilot went well\"}")},
        {"not summarised", std::nullopt},
        {"an empty summary text", QString(QLatin1String(""))},
    };
    for (const Case& c : cases) {
        Meeting* m = meeting(QStringLiteral("event:sum"), QStringLiteral("Summary"));
        ASSERT_NE(m, nullptr) << c.name;
        m->setVideoFilename(QStringLiteral("sum.mov"));
        m->setSummaryJSON(c.summary);
        EXPECT_EQ(m->hasSummary(), c.summary.has_value()) << c.name << ", in memory";
        ASSERT_TRUE(store->save());
        open();
        Meeting* back = listed();
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(back->hasSummary(), c.summary.has_value()) << c.name;
        EXPECT_FALSE(back->hasTexts()) << c.name << ": whether it has one is read with the short fields";
        EXPECT_EQ(store->textReads(), 0) << c.name;
        EXPECT_EQ(back->summaryJSON(), c.summary) << c.name;
        EXPECT_EQ(back->hasSummary(), c.summary.has_value()) << c.name << ", once read";
        // Taken away from a listed record.
        open();
        Meeting* again = listed();
        ASSERT_NE(again, nullptr);
        const uint32_t revision = again->summaryRevision();
        again->setSummaryJSON(std::nullopt);
        EXPECT_FALSE(again->hasSummary()) << c.name;
        EXPECT_EQ(again->summaryRevision() != revision, c.summary.has_value()) << c.name << ": counted when it changed";
        ASSERT_TRUE(store->save());
        open();
        Meeting* none = listed();
        ASSERT_NE(none, nullptr);
        EXPECT_FALSE(none->hasSummary()) << c.name;
        EXPECT_EQ(none->summaryJSON(), std::nullopt) << c.name;
        ASSERT_TRUE(store->erase(none));
        ASSERT_TRUE(store->save());
    }
}

// The search index's pass over the whole library: it takes every meeting's notes and talking points, yet the
// records stay light (a library of thousands would otherwise hold every long text from the first refresh on),
// and a record already in memory gives its own texts, unsaved edits included.
TEST_F(LightRecords, APassWithNotesLeavesTheRecordsLightAndSeesUnsavedEdits)
{
    storeRecordingWithEveryText();
    Meeting* older = meeting(QStringLiteral("event:older"), QStringLiteral("Older sync"));
    ASSERT_NE(older, nullptr);
    older->setCreatedAt(QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC));
    older->setNotes(QStringLiteral("stored notes"));
    ASSERT_TRUE(store->save());
    open();
    Meeting* edited = store->fetch(QStringLiteral("event:older"));
    ASSERT_NE(edited, nullptr);
    edited->setNotes(QStringLiteral("typed, not saved yet"));
    edited->setSummaryJSON(QStringLiteral("{\"overview\":\"typed\"}"));
    const int64_t reads = store->textReads();

    const std::vector<MeetingStore::MeetingTexts> all = store->allMeetingsWithNotes();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].meeting->key(), QStringLiteral("event:pilot")) << "newest created first";
    EXPECT_EQ(all[0].notes, QStringLiteral("ask about the pilot"));
    EXPECT_EQ(all[0].script, QStringLiteral("Open with the numbers\n\nThen the plan"));
    EXPECT_EQ(all[0].summaryJSON, QStringLiteral("{\"tldr\":\"ok\"}"));
    EXPECT_FALSE(all[0].meeting->hasTexts()) << "the texts were handed over, not kept";
    EXPECT_EQ(all[1].meeting, edited) << "still one object per row";
    EXPECT_EQ(all[1].notes, QStringLiteral("typed, not saved yet"));
    EXPECT_EQ(all[1].summaryJSON, QStringLiteral("{\"overview\":\"typed\"}"));
    EXPECT_EQ(store->textReads(), reads) << "no read of its own per record";
    // The light record still reads its texts when someone asks, and they are the stored ones.
    for (const TextField& field : textFields())
        EXPECT_EQ(field.read(*all[0].meeting), field.expected) << field.name;
}

// The search index's pass reads every meeting's people and resources in two queries: each meeting then holds what
// its own reads would give (the same records, in the same order), edits not yet saved included, and later changes
// still reach the lists it holds.
TEST_F(LightRecords, ThePassOverEveryRelationGivesEachMeetingWhatItsOwnReadsWould)
{
    const auto person = [&](const QString& email, const QString& name) {
        return store->insert(std::make_unique<Person>(email, name));
    };
    Person* bo = person(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
    Person* ann = person(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    Person* cy = person(QStringLiteral("cy@example.com"), QStringLiteral("Cy"));
    Meeting* a = meeting(QStringLiteral("event:a"), QStringLiteral("Pilot"));
    Meeting* b = meeting(QStringLiteral("event:b"), QStringLiteral("Nobody"));
    Meeting* c = meeting(QStringLiteral("event:c"), QStringLiteral("Budget"));
    ASSERT_TRUE(a && b && c && bo && ann && cy);
    for (Person* p : {cy, bo, ann})
        store->addPerson(a, p);
    store->removePerson(a, bo); // a gap in the positions
    store->addPerson(c, ann);
    // Resources of two meetings added in turn, so each meeting's own lie apart in the table.
    ASSERT_NE(store->addFile(QUrl::fromLocalFile(chosenFile(QStringLiteral("plan.pdf"))), c), nullptr);
    ASSERT_NE(store->addLink(QUrl(QStringLiteral("https://example.com/brief")), QStringLiteral("Brief"), a), nullptr);
    ASSERT_NE(store->addFile(QUrl::fromLocalFile(chosenFile(QStringLiteral("deck.pdf"))), c), nullptr);
    ASSERT_NE(store->addFile(QUrl::fromLocalFile(chosenFile(QStringLiteral("notes.txt"))), a), nullptr);
    ASSERT_TRUE(store->save());

    using Read = std::map<QString, std::pair<QStringList, QStringList>>; // key: emails, resource names
    const auto readEach = [&] {
        Read read;
        for (Meeting* m : store->allMeetings()) {
            auto& [people, resources] = read[m->key()];
            for (const Person* p : m->people())
                people << p->email();
            for (const Resource* r : m->resources()) {
                resources << r->name();
                EXPECT_EQ(r->meeting(), m) << r->name().toStdString();
            }
        }
        return read;
    };
    open();
    const Read expected = readEach();
    ASSERT_EQ(expected.at(QStringLiteral("event:a")).first, (QStringList{QStringLiteral("cy@example.com"), QStringLiteral("ann@example.com")}));
    ASSERT_EQ(expected.at(QStringLiteral("event:c")).second.size(), 2);
    ASSERT_EQ(expected.at(QStringLiteral("event:a")).second.size(), 2);

    open();
    // An edit not yet saved is part of what the pass reads.
    Meeting* nobody = store->fetch(QStringLiteral("event:b"));
    ASSERT_NE(nobody, nullptr);
    store->addPerson(nobody, store->personWithEmail(QStringLiteral("cy@example.com")));
    (void)store->allMeetingsWithNotes();
    store->readRelationsOfHeldMeetings();
    const Read bulk = readEach();
    Read withEdit = expected;
    withEdit[QStringLiteral("event:b")].first << QStringLiteral("cy@example.com");
    EXPECT_EQ(bulk, withEdit);
    // The lists the pass filled follow later changes as the meeting's own would.
    store->removePerson(nobody, store->personWithEmail(QStringLiteral("cy@example.com")));
    EXPECT_TRUE(nobody->people().empty());
}

// The search's read of the library in pieces (keyset by creation time and pk, so the interface thread can draw
// between them) gives what the whole read gives: the same records in the same order, creation-time ties and a
// piece boundary inside a tie included, each with its texts (unsaved edits too) and its people and resources.
TEST_F(LightRecords, AReadInPiecesGivesTheWholeReadsMeetingsTextsAndRelations)
{
    Person* ann = store->insert(std::make_unique<Person>(QStringLiteral("ann@example.com"), QStringLiteral("Ann")));
    Person* bo = store->insert(std::make_unique<Person>(QStringLiteral("bo@example.com"), QStringLiteral("Bo")));
    ASSERT_TRUE(ann && bo);
    // Seven meetings over four creation times: three share one, two another.
    const int64_t created[] = {5000, 3000, 3000, 3000, 9000, 1000, 1000};
    for (int i = 0; i < 7; ++i) {
        Meeting* m = meeting(QStringLiteral("event:%1").arg(i), QStringLiteral("Sync %1").arg(i));
        ASSERT_NE(m, nullptr);
        m->setCreatedAt(QDateTime::fromMSecsSinceEpoch(created[i], Qt::UTC));
        m->setNotes(QStringLiteral("notes %1").arg(i));
        m->setScript(i % 2 ? QStringLiteral("script %1").arg(i) : QString());
        if (i % 3 == 0)
            store->addPerson(m, ann);
        if (i % 2 == 0)
            store->addPerson(m, bo);
        if (i % 3 == 1)
            ASSERT_NE(store->addLink(QUrl(QStringLiteral("https://example.com/%1").arg(i)), QStringLiteral("Page %1").arg(i), m), nullptr);
        if (i == 2)
            ASSERT_NE(store->addFile(QUrl::fromLocalFile(chosenFile(QStringLiteral("plan.pdf"))), m), nullptr);
    }
    ASSERT_TRUE(store->save());

    // One line a meeting: key, texts, people and resources as the record then gives them.
    const auto lines = [](const std::vector<MeetingStore::MeetingTexts>& read) {
        QStringList list;
        for (const MeetingStore::MeetingTexts& t : read) {
            QStringList people;
            QStringList resources;
            for (const Person* p : t.meeting->people())
                people << p->email();
            for (const Resource* r : t.meeting->resources())
                resources << r->name() + (r->meeting() == t.meeting ? QString() : QStringLiteral(" (not its own)"));
            list << QStringList{t.meeting->key(), t.notes, t.script, people.join(QLatin1Char(',')), resources.join(QLatin1Char(','))}.join(QLatin1Char('|'));
        }
        return list;
    };
    open();
    const QStringList whole = lines(store->allMeetingsWithNotes());
    ASSERT_EQ(whole.size(), 7);
    ASSERT_TRUE(whole.first().startsWith(QStringLiteral("event:4|")));

    for (const int piece : {1, 2, 3, 7, 100}) {
        open();
        // An edit not yet saved reaches the piece that reads its meeting.
        Meeting* edited = store->fetch(QStringLiteral("event:5"));
        ASSERT_NE(edited, nullptr);
        edited->setNotes(QStringLiteral("typed, not saved yet"));
        std::optional<MeetingStore::LibraryPlace> place;
        std::vector<MeetingStore::MeetingTexts> all;
        int pieces = 0;
        for (;;) {
            const std::vector<MeetingStore::MeetingTexts> read = store->meetingsWithNotes(place, piece);
            ++pieces;
            ASSERT_LE(int(read.size()), piece);
            all.insert(all.end(), read.begin(), read.end());
            if (int(read.size()) < piece)
                break;
            ASSERT_LT(pieces, 20);
        }
        EXPECT_EQ(pieces, 7 / piece + 1) << piece;
        QStringList expected = whole;
        expected.replaceInStrings(QStringLiteral("|notes 5|"), QStringLiteral("|typed, not saved yet|"));
        EXPECT_EQ(lines(all), expected) << "pieces of " << piece;
        // Read once more, from the end: nothing further.
        EXPECT_TRUE(store->meetingsWithNotes(place, piece).empty());
    }
}

// The launch's look for movies without a duration asks the rows, not the records: it makes none, so a library of
// thousands is not read into memory for it, and it still sees what was changed and not saved yet.
TEST_F(LightRecords, MoviesWithoutADurationAreFoundFromTheRowsWithUnsavedChangesSeen)
{
    struct Row {
        const char* key;
        std::optional<QString> video;
        double storedSeconds;
        std::optional<double> unsavedSeconds; // set after the save, on the record read again
        bool found;
    };
    const std::vector<Row> rows = {
        {"event:killed", QStringLiteral("killed.mov"), 0, std::nullopt, true},
        {"event:negative", QStringLiteral("negative.mov"), -1, std::nullopt, true},
        {"event:known", QStringLiteral("known.mov"), 1800, std::nullopt, false},
        {"event:audio-only", std::nullopt, 0, std::nullopt, false},
        {"event:empty-name", QString(), 0, std::nullopt, false},
        {"event:cleared", QStringLiteral("cleared.mov"), 1800, 0.0, true},
        {"event:just-read", QStringLiteral("read.mov"), 0, 12.5, false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Meeting* m = meeting(QString::fromLatin1(rows[i].key));
        ASSERT_NE(m, nullptr);
        m->setCreatedAt(QDateTime::fromMSecsSinceEpoch(qint64(1000 * (i + 1)), Qt::UTC));
        if (rows[i].video)
            m->setVideoFilename(*rows[i].video);
        else
            m->setAudioFilename(QStringLiteral("audio.m4a"));
        m->setDurationSeconds(rows[i].storedSeconds);
    }
    ASSERT_TRUE(store->save());
    open();
    EXPECT_EQ(store->moviesWithoutDuration().size(), 3u);
    EXPECT_EQ(store->heldMeetingCount(), 0u) << "no record made for the look";

    for (const Row& row : rows) {
        if (row.unsavedSeconds) {
            Meeting* m = store->fetch(QString::fromLatin1(row.key));
            ASSERT_NE(m, nullptr);
            m->setDurationSeconds(*row.unsavedSeconds);
        }
    }
    QStringList expected;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        if (row->found)
            expected << QString::fromLatin1(row->key) + QLatin1Char('=') + *row->video;
    QStringList found;
    for (const MeetingStore::MovieName& movie : store->moviesWithoutDuration())
        found << movie.key + QLatin1Char('=') + movie.videoFilename;
    EXPECT_EQ(found, expected) << "newest created first";
}
