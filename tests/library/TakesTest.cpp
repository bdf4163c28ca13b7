#include "MaintenanceFixture.h"

#include <QRegularExpression>

namespace {
class TakesTest : public MaintenanceFixture {};
} // namespace

TEST(TakeNames, BaseKeysAndTitles)
{
    struct Case { const char* in; const char* base; };
    for (const Case& c : {Case{"event:abc", "event:abc"}, Case{"event:abc#take-1A2B3C4D", "event:abc"},
                          Case{"link:x#take-1#take-2", "link:x"}, Case{"#take", ""}}) {
        EXPECT_EQ(MeetingStore::baseKey(QString::fromUtf8(c.in)), QString::fromUtf8(c.base)) << c.in;
    }
    for (const Case& c : {Case{"Weekly sync", "Weekly sync"}, Case{"Weekly sync · take 3", "Weekly sync"},
                          Case{"A · take 2 · take 3", "A"}, Case{"Weekly sync · take", "Weekly sync · take"},
                          Case{"Weekly sync · take ", "Weekly sync"}}) {
        EXPECT_EQ(MeetingStore::baseTitle(QString::fromUtf8(c.in)), QString::fromUtf8(c.base)) << c.in;
    }
}

TEST_F(TakesTest, FirstTakeOfACalendarMeeting)
{
    Meeting* m = meeting(QStringLiteral("event:abc"), QStringLiteral("Weekly sync"));
    m->setCalendarEventID(QStringLiteral("abc"));
    m->setStartDate(QDateTime::fromSecsSinceEpoch(1'790'000'000));
    m->setPreparationPrompt(QStringLiteral("prep"));
    m->setVideoFilename(QStringLiteral("A.mov"));
    m->setTranscriptFilename(QStringLiteral("A.json"));
    m->setSummaryJSON(QStringLiteral("{}"));
    m->setVoicesJSON(QStringLiteral("[]"));
    m->setDurationSeconds(61);
    m->setTitleLocked(true);
    m->setSource(QStringLiteral("no-such-source"));
    store->attach({{QStringLiteral("ana@example.com"), QStringLiteral("Ana")}}, m);

    Meeting* take = store->newTake(m);
    ASSERT_TRUE(take);
    EXPECT_FALSE(store->hasChanges()); // saved
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^event:abc#take-[0-9A-F]{8}$")).match(take->key()).hasMatch())
        << take->key().toStdString();
    EXPECT_EQ(take->title(), QStringLiteral("Weekly sync · take 2"));
    EXPECT_EQ(take->calendarEventID(), QStringLiteral("abc"));
    EXPECT_EQ(take->source(), QStringLiteral("panel"));
    EXPECT_EQ(take->startDate(), m->startDate());
    EXPECT_EQ(take->preparationPrompt(), QStringLiteral("prep"));
    EXPECT_FALSE(take->titleLocked());
    EXPECT_FALSE(take->videoFilename() || take->transcriptFilename() || take->summaryJSON() || take->voicesJSON());
    EXPECT_EQ(take->durationSeconds(), 0.0);
    // The same person rows: adding to one does not add to the other.
    ASSERT_EQ(take->people().size(), 1u);
    EXPECT_EQ(take->people().front(), m->people().front());
    store->attach({{QStringLiteral("bo@example.com"), std::nullopt}}, take);
    EXPECT_EQ(m->people().size(), 1u);
    EXPECT_FALSE(take->isQuickMeet());

    // Durable: a store opened afresh reads the take back with its people.
    const QString key = take->key();
    open();
    Meeting* stored = store->fetch(key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title(), QStringLiteral("Weekly sync · take 2"));
    EXPECT_EQ(stored->people().size(), 2u);
}

TEST_F(TakesTest, NumbersFollowTheFamily)
{
    Meeting* first = meeting(QStringLiteral("link:abc"), QStringLiteral("Quick meet"));
    Meeting* two = store->newTake(first);
    Meeting* three = store->newTake(two); // a take of a take gets no second suffix
    EXPECT_EQ(three->title(), QStringLiteral("Quick meet · take 3"));
    EXPECT_EQ(MeetingStore::baseKey(three->key()), QStringLiteral("link:abc"));
    EXPECT_EQ(three->key().count(QLatin1String("#take")), 1);
    EXPECT_EQ(two->calendarEventID(), QStringLiteral("link:abc"));
    EXPECT_FALSE(two->isQuickMeet());

    for (Meeting* from : {first, two, three}) {
        Meeting* next = store->newTake(from);
        EXPECT_EQ(next->title(), QStringLiteral("Quick meet · take 4"));
        store->erase(next);
    }
    // Counted, not stored: with take 2 gone the next is 3 again.
    store->erase(two);
    EXPECT_EQ(store->newTake(first)->title(), QStringLiteral("Quick meet · take 3"));
}

TEST_F(TakesTest, CloningGivesTheTakeItsOwnCopies)
{
    Meeting* m = meeting(QStringLiteral("event:e"));
    Resource* file = ownFile(m, QStringLiteral("deck.PDF"), "deck bytes");
    Resource* noExtension = ownFile(m, QStringLiteral("README"), "readme");
    Resource* link = store->addLink(QUrl(QStringLiteral("https://example.com/doc")), QStringLiteral("Doc"), m);
    Resource* pin = pinnedCopy(m, QStringLiteral("prices.xlsx"));
    ASSERT_TRUE(file && noExtension && link && pin);
    file->setCapturedAt(QDateTime::currentDateTime());
    markFiles(m, {file, pin});

    Meeting* take = store->newTake(m);
    std::map<QString, const Resource*> byName;
    for (const Resource* r : take->resources())
        byName[r->name()] = r;
    ASSERT_EQ(byName.size(), 4u);

    const Resource* fileCopy = byName[QStringLiteral("deck.PDF")];
    EXPECT_NE(fileCopy->id(), file->id());
    EXPECT_NE(fileCopy->location(), file->location());
    EXPECT_TRUE(fileCopy->location().endsWith(QStringLiteral(".PDF")));
    EXPECT_EQ(contentOf(mediaPath(fileCopy->location())), QByteArray("deck bytes"));
    EXPECT_EQ(fileCopy->order(), file->order());
    EXPECT_EQ(fileCopy->byteCount(), file->byteCount());
    EXPECT_FALSE(fileCopy->capturedAt()); // a copied screenshot is no screenshot
    EXPECT_TRUE(byName[QStringLiteral("README")]->location().endsWith(QLatin1Char('.')));

    const Resource* linkCopy = byName[QStringLiteral("Doc")];
    EXPECT_EQ(linkCopy->location(), link->location());
    EXPECT_NE(linkCopy->id(), link->id());

    const Resource* pinCopy = byName[QStringLiteral("prices.xlsx")];
    EXPECT_EQ(pinCopy->pinID(), pin->pinID());
    EXPECT_EQ(pinCopy->location(), pin->location());
    EXPECT_EQ(pinCopy->order(), -1);

    // The take's marks point at its own copies, in the script and in the notes.
    const QStringList expected{fileCopy->idText(), pinCopy->idText()};
    EXPECT_EQ(fileTargets(take->spans()), expected);
    EXPECT_EQ(fileTargets(take->notesSpans()), expected);
    EXPECT_EQ(fileTargets(m->spans()), (QStringList{file->idText(), pin->idText()}));
}

TEST_F(TakesTest, CloningReusesPinsTheReceiverHas)
{
    Meeting* a = meeting(QStringLiteral("event:a"));
    Meeting* b = meeting(QStringLiteral("event:b"));
    PinnedResource pin;
    Resource* aPin = pinnedCopy(a, QStringLiteral("prices.xlsx"), &pin);
    store->applyPins({pin}, b);
    markFiles(a, {aPin});
    b->setScript(a->script()); // cloning moves marks, not the text they lie over
    const size_t before = b->resources().size();
    store->cloneResources(a, b);
    ASSERT_EQ(b->resources().size(), before);
    EXPECT_EQ(fileTargets(b->spans()), QStringList{b->resources().front()->idText()});
}

TEST_F(TakesTest, MissingFileIsLoggedAndLeftOut)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    Resource* gone = ownFile(m, QStringLiteral("gone.txt"));
    Resource* kept = ownFile(m, QStringLiteral("kept.txt"));
    QFile::remove(mediaPath(gone->location()));
    markFiles(m, {gone});
    LogLines log;
    Meeting* take = store->newTake(m);
    ASSERT_EQ(take->resources().size(), 1u);
    EXPECT_EQ(take->resources().front()->name(), kept->name());
    EXPECT_EQ(log.starting(QStringLiteral("store: could not copy resource gone.txt into take — ")).size(), 1);
    // The mark keeps pointing at the resource the take does not own.
    EXPECT_EQ(fileTargets(take->spans()), QStringList{gone->idText()});
}

TEST(RemapAttachments, OnlyFileTargetsInTheMapChange)
{
    const ScriptSpan highlight = ScriptSpan::make(0, 4);
    const ScriptSpan linkSpan = ScriptSpan::make(5, 4, {{ScriptSpan::Kind::link, QStringLiteral("https://x.example")}});
    const ScriptSpan mixed = ScriptSpan::make(10, 4, {{ScriptSpan::Kind::file, QStringLiteral("OLD")},
                                                      {ScriptSpan::Kind::file, QStringLiteral("OTHER")},
                                                      {ScriptSpan::Kind::link, QStringLiteral("OLD")}});
    const MeetingStore::ResourceIDMap map{{QStringLiteral("OLD"), QStringLiteral("NEW")}};
    const std::vector<ScriptSpan> out = MeetingStore::remapAttachments({highlight, linkSpan, mixed}, map);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], highlight); // same id
    EXPECT_NE(out[1].id, linkSpan.id);
    EXPECT_EQ(out[1].attachments(), linkSpan.attachments());
    const std::vector<ScriptSpan::Attachment> remapped = out[2].attachments();
    ASSERT_EQ(remapped.size(), 3u);
    EXPECT_EQ(remapped[0].target, QStringLiteral("NEW"));
    EXPECT_EQ(remapped[1].target, QStringLiteral("OTHER"));
    EXPECT_EQ(remapped[2].target, QStringLiteral("OLD")); // a link never changes
    EXPECT_EQ(out[2].start, 10);
    EXPECT_EQ(MeetingStore::remapAttachments({mixed}, {})[0].attachments(), mixed.attachments());
}
