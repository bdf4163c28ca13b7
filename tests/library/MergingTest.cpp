/*
 * Checks how the store folds several rows for the same call into one. The tests put rows into the
 * fixture's store, run mergeTwins() and then read the surviving rows, their files and the log
 * lines. They go from which rows count as twins, by link and start minute, through which one
 * survives, by weight and then by creation time, to what moves when neither, one or both were
 * recorded. Row pointers taken before the merge are read after it, so a test has to know whether
 * its row was kept, turned into a take or deleted.
 */
#include "MaintenanceFixture.h"

namespace {

const QString meetLink = QStringLiteral("https://meet.google.com/abc-defg-hij");

// Fixed to UTC so that the epoch minute a row falls in, and the group key made from it, is the
// same on every machine.
QDateTime utcAt(int h, int m, int s) { return QDateTime(QDate(2026, 9, 21), QTime(h, m, s), Qt::UTC); }

class MergingTest : public MaintenanceFixture {
protected:
    void clearLibrary()
    {
        for (Meeting* m : store->allMeetings())
            store->erase(m);
        store->save();
    }
    // Two rows recorded in different ways that are not takes.
    std::pair<Meeting*, Meeting*> pair(const QDateTime& startA, const QDateTime& startB, const QString& urlA = meetLink,
                                       const QString& urlB = meetLink)
    {
        Meeting* a = callRow(QStringLiteral("event:A"), urlA, startA);
        Meeting* b = callRow(QStringLiteral("link:B"), urlB, startB);
        // Equal weights are settled by the earlier creation time, so these ten seconds make
        // event:A the survivor unless a test changes a weight or a date.
        b->setCreatedAt(a->createdAt().addSecs(10));
        return {a, b};
    }
    // Takes count too: a pair where both rows were recorded still gives 2 after the merge.
    [[nodiscard]] size_t rows() { return store->allMeetings().size(); }
};

} // namespace

TEST_F(MergingTest, GroupingWindow)
{
    struct Case {
        const char* what;
        QDateTime a, b;
        QString urlA, urlB;
        bool merges;
    };
    // An upper-case code is not read as a code, so the whole link text is compared: with ?x=1 on
    // one side the rows stay apart, with the same text on both they merge.
    const QString upper = QStringLiteral("https://meet.google.com/ABC-DEFG-HIJ");
    // The start is cut to its minute, not measured as a distance: 10:00:05 and 10:00:50 are 45
    // seconds apart and merge, while 10:00:55 and 10:01:05 are only ten apart and stay two rows.
    for (const Case& c : {
             Case{"same minute", utcAt(10, 0, 5), utcAt(10, 0, 50), meetLink, meetLink, true},
             Case{"ten seconds over a minute's edge", utcAt(10, 0, 55), utcAt(10, 1, 5), meetLink, meetLink, false},
             Case{"same code, other parameters", utcAt(10, 0, 5), utcAt(10, 0, 6), meetLink + QStringLiteral("?authuser=1"),
                  QStringLiteral("https://meet.google.com/abc-defg-hij?hs=1"), true},
             Case{"upper-case code: whole text", utcAt(10, 0, 5), utcAt(10, 0, 6), upper, upper + QStringLiteral("?x=1"), false},
             Case{"upper-case code, same text", utcAt(10, 0, 5), utcAt(10, 0, 6), upper, upper, true},
             Case{"other code", utcAt(10, 0, 5), utcAt(10, 0, 6), meetLink, QStringLiteral("https://meet.google.com/zzz-defg-hij"), false},
         }) {
        clearLibrary();
        pair(c.a, c.b, c.urlA, c.urlB);
        store->mergeTwins();
        EXPECT_EQ(rows(), c.merges ? 1u : 2u) << c.what;
    }

    // Never candidates: no start, no link, a take.
    clearLibrary();
    // This row is a proper candidate. The other three each differ from it in one of the ways named
    // above, so it finds no partner and four rows remain.
    callRow(QStringLiteral("event:A"), meetLink, utcAt(10, 0, 5));
    meeting(QStringLiteral("event:B"))->setUrl(meetLink);
    callRow(QStringLiteral("event:C"), QString(), utcAt(10, 0, 5));
    callRow(QStringLiteral("event:A#take-12345678"), meetLink, utcAt(10, 0, 5));
    LogLines log;
    store->mergeTwins();
    EXPECT_EQ(rows(), 4u);
    EXPECT_TRUE(log.starting(QStringLiteral("store: merged")).isEmpty());
    // The key is the link's code, an @ and the epoch seconds divided by 60 without remainder. For
    // 10:00:05 that is abc-defg-hij@29833080; 10:01:05 would give 29833081 and so another group.
    EXPECT_EQ(MeetingStore::twinGroupKey(store->fetch(QStringLiteral("event:A"))),
              QStringLiteral("abc-defg-hij@") + QString::number(utcAt(10, 0, 5).toSecsSinceEpoch() / 60));
}

TEST_F(MergingTest, SurvivorWeights)
{
    struct Case { const char* what; std::function<void(Meeting*, Meeting*)> setUp; bool firstSurvives; };
    for (const Case& c : std::vector<Case>{
             {"script (8) over notes and three files (7)",
              [&](Meeting* a, Meeting* b) {
                  // The script's 8 has to beat the 7 on the other row although event:A was created
                  // first, so weight is looked at before creation time.
                  b->setScript(QStringLiteral("Say hello"));
                  a->setNotes(QStringLiteral(" "));
                  for (int i = 0; i < 3; ++i)
                      ownFile(a, QStringLiteral("f%1.txt").arg(i));
              },
              false},
             {"equal weight: the earlier created", [](Meeting*, Meeting*) {}, true},
             {"equal weight, the second created earlier",
              [](Meeting* a, Meeting* b) { b->setCreatedAt(a->createdAt().addSecs(-60)); }, false},
             {"a recording adds one", [](Meeting*, Meeting* b) { b->setAudioFilename(QStringLiteral("b.m4a")); }, false},
             {"a transcript or summary alone adds nothing",
              [](Meeting*, Meeting* b) {
                  // If either of these had weight, link:B would win. It weighs the same as
                  // event:A, so the creation time decides.
                  b->setTranscriptFilename(QStringLiteral("b.json"));
                  b->setSummaryJSON(QStringLiteral("{}"));
              },
              true},
             {"pinned copies do not count", [&](Meeting*, Meeting* b) { pinnedCopy(b, QStringLiteral("p.pdf")); }, true},
             {"a script of white space is none",
              [](Meeting*, Meeting* b) { b->setScript(QStringLiteral(" \n\t")); }, true},
         }) {
        clearLibrary();
        auto [a, b] = pair(utcAt(10, 0, 5), utcAt(10, 0, 6));
        c.setUp(a, b);
        store->mergeTwins();
        const QString survivor = c.firstSurvives ? QStringLiteral("event:A") : QStringLiteral("link:B");
        ASSERT_EQ(rows(), 1u) << c.what;
        EXPECT_EQ(store->allMeetings().front()->key(), survivor) << c.what;
    }
}

TEST_F(MergingTest, NeitherRecordedFoldsEverythingIntoOne)
{
    auto [a, b] = pair(utcAt(10, 0, 5), utcAt(10, 0, 6));
    a->setScript(QStringLiteral("Agenda"));
    // The shared address must not become two people: one on event:A and two on link:B make two on
    // the survivor, not three.
    store->attach({{QStringLiteral("ana@example.com"), std::nullopt}}, a);
    store->attach({{QStringLiteral("ana@example.com"), std::nullopt}, {QStringLiteral("bo@example.com"), std::nullopt}}, b);
    b->setCalendarEventID(QStringLiteral("E9"));
    Resource* aFile = ownFile(a, QStringLiteral("a.txt"));
    Resource* bFile = ownFile(b, QStringLiteral("b.txt"));
    b->setNotes(QStringLiteral("Notes about it"));
    // Marks the first five characters, the word Notes, with the id of link:B's file. The mark
    // stays good after the merge because the file row itself moves and keeps its id.
    std::vector<ScriptSpan> notesMarks{ScriptSpan::make(0, 5, {{ScriptSpan::Kind::file, bFile->idText()}})};
    b->setNotesSpansJSON(*Meeting::encodeSpans(notesMarks));
    pinnedCopy(b, QStringLiteral("pin.pdf"));
    // Starts an hour earlier than the pair and is a take, so it is no twin itself. It has to
    // follow its parent, or its key would name a row that is gone.
    Meeting* bTake = callRow(QStringLiteral("link:B#take-ABCDEF12"), meetLink, utcAt(9, 0, 0));
    LogLines log;

    store->mergeTwins();
    ASSERT_EQ(store->fetch(QStringLiteral("link:B")), nullptr);
    Meeting* s = store->fetch(QStringLiteral("event:A"));
    EXPECT_EQ(s->calendarEventID(), QStringLiteral("E9"));
    EXPECT_EQ(s->notes(), QStringLiteral("Notes about it"));
    EXPECT_EQ(fileTargets(s->notesSpans()), QStringList{bFile->idText()}); // the marks moved with the notes
    EXPECT_EQ(s->people().size(), 2u);
    std::vector<QString> own;
    for (const Resource* r : s->resources())
        own.push_back(r->name());
    EXPECT_EQ(own.size(), 2u); // its own file and the moved one; the pinned copy went with the deleted row
    EXPECT_EQ(bFile->meeting(), s);
    EXPECT_EQ(bFile->order(), aFile->order() + 1);
    // Only the part before #take- changes. E9 was set on link:B alone, yet both the survivor and
    // this take end up with it.
    EXPECT_EQ(bTake->key(), QStringLiteral("event:A#take-ABCDEF12"));
    EXPECT_EQ(bTake->calendarEventID(), QStringLiteral("E9"));
    EXPECT_TRUE(log.contains(QStringLiteral("store: merged link:B into event:A")));
    EXPECT_TRUE(log.contains(QStringLiteral("store: merged 1 duplicate meeting record(s)")));

    LogLines again;
    store->mergeTwins();
    EXPECT_TRUE(again.lines().isEmpty());
}

TEST_F(MergingTest, ThreeTwinsTheHeavierFirst)
{
    Meeting* s = callRow(QStringLiteral("event:S"), meetLink, utcAt(10, 0, 1));
    for (int i = 0; i < 5; ++i)
        ownFile(s, QStringLiteral("s%1.txt").arg(i));
    Meeting* b = callRow(QStringLiteral("link:B"), meetLink, utcAt(10, 0, 2));
    Meeting* c = callRow(QStringLiteral("call:C"), meetLink, utcAt(10, 0, 3));
    // Both hold only notes, so they weigh the same and the five seconds below put link:B first.
    // Its notes fill the empty ones of event:S; those of call:C then find the place taken and are
    // not added.
    b->setNotes(QStringLiteral("from B"));
    c->setNotes(QStringLiteral("from C"));
    c->setCreatedAt(b->createdAt().addSecs(5));
    LogLines log;
    store->mergeTwins();
    EXPECT_EQ(rows(), 1u);
    EXPECT_EQ(s->notes(), QStringLiteral("from B"));
    const QStringList merged = log.starting(QStringLiteral("store: merged "));
    EXPECT_EQ(merged, (QStringList{QStringLiteral("store: merged link:B into event:S"),
                                   QStringLiteral("store: merged call:C into event:S"),
                                   QStringLiteral("store: merged 2 duplicate meeting record(s)")}));
}

TEST_F(MergingTest, OnlyTheDuplicateRecordedMovesTheWholeRecording)
{
    auto [a, b] = pair(utcAt(10, 0, 5), utcAt(10, 0, 6));
    // A script weighs 8 and a recording 1, so event:A survives although only link:B was recorded.
    // The recording has to move to the row that has none.
    a->setScript(QStringLiteral("heavier"));
    b->setVideoFilename(QStringLiteral("B.mov"));
    b->setAudioFilename(QStringLiteral("B.m4a"));
    b->setTranscriptFilename(QStringLiteral("B.json"));
    b->setTranscriptLanguage(QStringLiteral("de"));
    b->setSummaryJSON(QStringLiteral("{\"s\":1}"));
    b->setDurationSeconds(95);
    b->setVoicesJSON(QStringLiteral("[{\"voice\":1}]"));
    b->setSpeakingJSON(QStringLiteral("[{\"who\":\"Ana\"}]"));
    b->setResolvedTasksJSON(QStringLiteral("[\"Send the deck\"]"));
    const QDateTime deleted = utcAt(11, 0, 0);
    b->setVideoDeletedAt(deleted);
    store->mergeTwins();

    ASSERT_EQ(rows(), 1u);
    EXPECT_EQ(a->videoFilename(), QStringLiteral("B.mov"));
    EXPECT_EQ(a->audioFilename(), QStringLiteral("B.m4a"));
    EXPECT_EQ(a->transcriptFilename(), QStringLiteral("B.json"));
    EXPECT_EQ(a->transcriptLanguage(), QStringLiteral("de"));
    EXPECT_EQ(a->summaryJSON(), QStringLiteral("{\"s\":1}"));
    EXPECT_EQ(a->durationSeconds(), 95.0);
    EXPECT_EQ(a->voicesJSON(), QStringLiteral("[{\"voice\":1}]"));
    EXPECT_EQ(a->speakingJSON(), QStringLiteral("[{\"who\":\"Ana\"}]"));
    EXPECT_EQ(a->resolvedTasksJSON(), QStringLiteral("[\"Send the deck\"]"));
    EXPECT_EQ(a->videoDeletedAt(), deleted);
    EXPECT_TRUE(b->isDeleted());
}

TEST_F(MergingTest, BothRecordedKeepsTheLighterAsATake)
{
    auto [a, b] = pair(utcAt(10, 0, 5), utcAt(10, 0, 6));
    a->setTitle(QStringLiteral("Weekly sync"));
    a->setScript(QStringLiteral("Survivor script"));
    a->setVideoFilename(QStringLiteral("A.mov"));
    Resource* aFile = ownFile(a, QStringLiteral("deck.pdf"), "deck");
    markFiles(a, {aFile});
    a->setScript(QStringLiteral("Open the deck now")); // keeps the marks valid and the weight
    // A transcript alone adds no weight, but it does count as a recording here: link:B is kept as
    // a take instead of being folded in.
    b->setTranscriptFilename(QStringLiteral("B.json"));
    b->setNotes(QStringLiteral("B's own notes"));
    Resource* bFile = ownFile(b, QStringLiteral("b.txt"), "b");
    std::vector<ScriptSpan> bMarks{ScriptSpan::make(0, 3, {{ScriptSpan::Kind::file, bFile->idText()}})};
    b->setNotesSpansJSON(*Meeting::encodeSpans(bMarks));
    LogLines log;

    store->mergeTwins();
    ASSERT_EQ(rows(), 2u);
    EXPECT_TRUE(b->isTake());
    EXPECT_TRUE(b->key().startsWith(QStringLiteral("event:A#take-")));
    EXPECT_EQ(b->title(), QStringLiteral("Weekly sync · take 2"));
    EXPECT_EQ(b->calendarEventID(), QStringLiteral("event:A"));
    EXPECT_EQ(b->script(), a->script()); // it had none: the survivor's
    EXPECT_EQ(b->notes(), QStringLiteral("B's own notes")); // its own notes stay
    // Its marks point at copies it owns: the survivor's deck for the script, its own moved file for the notes.
    QSet<QString> owned;
    for (const Resource* r : b->resources())
        owned.insert(r->idText());
    EXPECT_EQ(owned.size(), 2u);
    const QStringList scriptTargets = fileTargets(b->spans());
    const QStringList notesTargets = fileTargets(b->notesSpans());
    ASSERT_EQ(scriptTargets.size(), 1);
    ASSERT_EQ(notesTargets.size(), 1);
    EXPECT_TRUE(owned.contains(scriptTargets[0]));
    EXPECT_TRUE(owned.contains(notesTargets[0]));
    // The original b.txt went to the survivor with its id, so the take's mark has to be set to the
    // id of its copy.
    EXPECT_NE(notesTargets[0], bFile->idText());
    EXPECT_EQ(bFile->meeting(), a); // the file itself moved to the survivor
    EXPECT_TRUE(log.contains(QStringLiteral("store: Weekly sync · take 2 kept as a take")));
    EXPECT_TRUE(log.contains(QStringLiteral("store: merged 1 duplicate meeting record(s)")));
}

TEST_F(MergingTest, BothRecordedNeverRepeatsATakeNumber)
{
    auto [a, b] = pair(utcAt(10, 0, 5), utcAt(10, 0, 6));
    a->setTitle(QStringLiteral("Sync"));
    a->setScript(QStringLiteral("heavier"));
    a->setVideoFilename(QStringLiteral("A.mov"));
    b->setVideoFilename(QStringLiteral("B.mov"));
    // Both rows now have a script and a video, so the weights tie and the earlier creation time
    // makes event:A the survivor.
    b->setScript(QStringLiteral("B's own script"));
    Meeting* existing = store->newTake(a);
    ASSERT_EQ(existing->title(), QStringLiteral("Sync · take 2"));
    existing->setTitle(QStringLiteral("Sync · take 3")); // a family whose numbers are not dense
    store->mergeTwins();
    EXPECT_EQ(b->title(), QStringLiteral("Sync · take 4")); // 2 + one take in the family, and 3 is in use
    EXPECT_EQ(b->script(), QStringLiteral("B's own script"));

    // Its number is two more than the takes of the family, moved ones included, and never one in use.
    clearLibrary();
    auto [c, d] = pair(utcAt(10, 0, 5), utcAt(10, 0, 6));
    c->setTitle(QStringLiteral("Sync"));
    c->setScript(QStringLiteral("heavier"));
    c->setVideoFilename(QStringLiteral("C.mov"));
    d->setVideoFilename(QStringLiteral("D.mov"));
    store->newTake(c); // "Sync · take 2"
    store->mergeTwins();
    // One take in the family gives 1 + 2 = 3, and no title uses it, so no step further is needed.
    EXPECT_EQ(d->title(), QStringLiteral("Sync · take 3"));
}
