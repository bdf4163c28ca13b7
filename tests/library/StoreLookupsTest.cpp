// Keys, call links, quick meetings, participants and the list lookups of the store.
#include "LibraryFixture.h"

#include "base/DateFormat.h"
#include "base/TimeSource.h"

#include <QRegularExpression>

class StoreLookups : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        DateFormat::setLocaleForTesting("en_GB");
    }
    void TearDown() override { DateFormat::setLocaleForTesting(nullptr); }

    Meeting* withURL(const QString& key, const QString& url)
    {
        Meeting* m = meeting(key);
        m->setUrl(url);
        return m;
    }

    // A summary that says something.
    static QString summary(const QString& overview = QStringLiteral("We met."))
    {
        return QStringLiteral("{\"overview\":\"%1\",\"keyPoints\":[],\"asks\":[],\"actionItems\":[],\"decisions\":[],\"nextStep\":\"\"}").arg(overview);
    }
};

TEST_F(StoreLookups, LinkKeysUseTheMeetCodeOrTheWholeLink)
{
    EXPECT_EQ(MeetingStore::meetCode(QStringLiteral("https://meet.google.com/abc-defg-hij?authuser=1")), QStringLiteral("abc-defg-hij"));
    EXPECT_FALSE(MeetingStore::meetCode(QStringLiteral("https://meet.google.com/ABC-DEFG-HIJ")));
    EXPECT_EQ(MeetingStore::linkKey(QStringLiteral("https://zoom.us/j/123456")), QStringLiteral("link:https://zoom.us/j/123456"));

    Meeting* first = store->record(QStringLiteral("https://meet.google.com/abc-defg-hij"), QStringLiteral("First"), MeetingSource::invite);
    Meeting* second = store->record(QStringLiteral("https://meet.google.com/abc-defg-hij?pli=1"), QStringLiteral("Second"), MeetingSource::panel);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->key(), QStringLiteral("link:abc-defg-hij"));
    EXPECT_EQ(first->title(), QStringLiteral("First"));
    EXPECT_EQ(first->url(), QStringLiteral("https://meet.google.com/abc-defg-hij"));
    EXPECT_EQ(first->source(), QStringLiteral("invite"));

    Meeting* zoom = store->record(QStringLiteral("https://zoom.us/j/123456"), std::nullopt, MeetingSource::panel);
    Meeting* zoomQuery = store->record(QStringLiteral("https://zoom.us/j/123456?pwd=x"), std::nullopt, MeetingSource::panel);
    EXPECT_NE(zoom, zoomQuery);
    EXPECT_FALSE(store->hasChanges()); // record saves
}

TEST_F(StoreLookups, QuickMeetingsAndTheirTitles)
{
    ScopedVirtualTime time;
    time.clock.setNow(QDateTime(QDate(2026, 9, 4), QTime(14, 5)));
    const QString when = DateFormat::format(time.clock.now(), QStringLiteral("d MMM, h:mm a"));
    EXPECT_EQ(MeetingStore::quickMeetTitle(time.clock.now()), QStringLiteral("Quick meet · ") + when);
    EXPECT_TRUE(when.startsWith(QStringLiteral("4 Sept, 2:05")) || when.startsWith(QStringLiteral("4 Sep, 2:05"))) << qPrintable(when);

    Meeting* untitled = store->record(QStringLiteral("https://meet.google.com/abc-defg-hij"), std::nullopt, MeetingSource::panel);
    EXPECT_EQ(untitled->title(), QStringLiteral("Quick meet · ") + when);

    Meeting* a = store->quickMeet(QStringLiteral("Zoom"));
    Meeting* b = store->quickMeet(QStringLiteral("Zoom"));
    const QRegularExpression callKey(QStringLiteral("^call:[0-9A-F]{8}$"));
    EXPECT_TRUE(callKey.match(a->key()).hasMatch()) << qPrintable(a->key());
    EXPECT_NE(a->key(), b->key());
    EXPECT_EQ(a->title(), QStringLiteral("Zoom call · ") + when);
    EXPECT_TRUE(a->url().isEmpty());
    EXPECT_EQ(a->source(), QStringLiteral("panel"));
    EXPECT_FALSE(a->calendarEventID() || a->startDate() || a->endDate());

    Meeting* adHoc = store->adHocMeeting(QStringLiteral("  Design review "));
    EXPECT_EQ(adHoc->title(), QStringLiteral("  Design review "));
    EXPECT_TRUE(callKey.match(adHoc->key()).hasMatch());
}

TEST_F(StoreLookups, MeetingOfACallLink)
{
    const QString link = QStringLiteral("https://meet.google.com/abc-defg-hij");
    EXPECT_EQ(store->meetingWithURL(link), nullptr);

    Meeting* take = withURL(QStringLiteral("event:1#take-AAAAAAAA"), QStringLiteral("https://meet.google.com/abc-defg-hij"));
    EXPECT_EQ(store->meetingWithURL(link), take); // only takes match: a take
    Meeting* parent = withURL(QStringLiteral("event:1"), QStringLiteral("HTTPS://MEET.GOOGLE.COM/ABC-DEFG-HIJ"));
    EXPECT_EQ(store->meetingWithURL(link), parent); // case ignored; the parent beats the take
    Meeting* keyed = meeting(QStringLiteral("link:abc-defg-hij"));
    EXPECT_EQ(store->meetingWithURL(link + QStringLiteral("?x=1")), keyed); // the link key comes first

    // Without a Meet code the whole text is the needle, compared without case or diacritics; LIKE wildcards in
    // it are plain characters.
    Meeting* accented = withURL(QStringLiteral("event:2"), QStringLiteral("https://vidéo.example/room_1%"));
    EXPECT_EQ(store->meetingWithURL(QStringLiteral("https://VIDEO.example/room_1%")), accented);
    EXPECT_EQ(store->meetingWithURL(QStringLiteral("https://video.example/roomX1")), nullptr);
    EXPECT_EQ(store->meetingWithURL(QStringLiteral("https://vidéo.example/ROOM_1%")), accented);
}

TEST_F(StoreLookups, AttachingParticipants)
{
    Meeting* m = meeting(QStringLiteral("event:1"));
    store->attach({{QStringLiteral("Ann@X.com"), QStringLiteral("Ann")},
                   {QStringLiteral("ann@x.com"), QStringLiteral("Other")},
                   {QString(), QStringLiteral("Nobody")},
                   {QStringLiteral("bob@x.com"), QStringLiteral("bob@x.com")}},
                  m);
    const auto people = m->people();
    ASSERT_EQ(people.size(), 2u);
    EXPECT_EQ(people[0]->email(), QStringLiteral("ann@x.com"));
    EXPECT_EQ(people[0]->name(), QStringLiteral("Ann")); // the first pair's name
    EXPECT_EQ(people[1]->name(), QStringLiteral("bob@x.com")); // a new person keeps what it was given
    EXPECT_EQ(store->personWithEmail(QStringLiteral("Ann@X.com")), nullptr); // exact comparison

    Person* unnamed = store->insert(std::make_unique<Person>(QStringLiteral("cy@x.com")));
    store->attach({{QStringLiteral("cy@x.com"), QStringLiteral("cy@x.com")}}, m);
    EXPECT_FALSE(unnamed->name()); // an address never names a known person
    store->attach({{QStringLiteral("cy@x.com"), QStringLiteral("Cy")}, {QStringLiteral("ann@x.com"), QStringLiteral("New")}}, m);
    EXPECT_EQ(unnamed->name(), QStringLiteral("Cy"));
    EXPECT_EQ(people[0]->name(), QStringLiteral("Ann")); // a stored name is never replaced
    EXPECT_EQ(m->people().size(), 3u);
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(StoreLookups, PreviousMeetingsOfTheSameSeries)
{
    const QDateTime start(QDate(2026, 9, 4), QTime(10, 0));
    Meeting* current = withURL(QStringLiteral("event:now"), QStringLiteral("https://meet.google.com/abc-defg-hij"));
    current->setStartDate(start);
    current->setCreatedAt(start.addDays(-10));
    auto earlier = [&](const QString& key, const QString& url, QDateTime date, std::optional<QString> summaryJSON) {
        Meeting* m = withURL(key, url);
        m->setStartDate(date);
        m->setCreatedAt(date.addDays(-1));
        m->setSummaryJSON(summaryJSON);
        return m;
    };
    const QString same = QStringLiteral("https://meet.google.com/abc-defg-hij?authuser=0");
    Meeting* week1 = earlier(QStringLiteral("event:w1"), same, start.addDays(-14), summary());
    Meeting* week2 = earlier(QStringLiteral("event:w2"), same, start.addDays(-7), summary());
    earlier(QStringLiteral("event:empty"), same, start.addDays(-3), summary(QString()));                  // empty summary
    earlier(QStringLiteral("event:broken"), same, start.addDays(-2), QStringLiteral("{\"overview\":1}")); // does not decode
    earlier(QStringLiteral("event:none"), same, start.addDays(-1), std::nullopt);
    earlier(QStringLiteral("event:later"), same, start.addDays(1), summary());
    earlier(QStringLiteral("event:other"), QStringLiteral("https://meet.google.com/xyz-defg-hij"), start.addDays(-5), summary());
    // Same start as the current meeting: kept only when created before it.
    Meeting* sameStartBefore = earlier(QStringLiteral("event:s1"), same, start, summary());
    sameStartBefore->setCreatedAt(start.addDays(-11));
    Meeting* sameStartAfter = earlier(QStringLiteral("event:s2"), same, start, summary());
    sameStartAfter->setCreatedAt(start.addDays(-9));

    EXPECT_EQ(store->previousMeetings({}, current, 5), (std::vector<Meeting*>{sameStartBefore, week2, week1}));
    EXPECT_EQ(store->previousMeetings({}, current, 1), (std::vector<Meeting*>{sameStartBefore}));

    // Without a link the people decide: exactly the same set of addresses.
    Meeting* offline = meeting(QStringLiteral("event:offline"));
    offline->setStartDate(start);
    EXPECT_TRUE(store->previousMeetings({}, offline, 5).empty());
    Meeting* pair = earlier(QStringLiteral("event:pair"), QString(), start.addDays(-1), summary());
    Meeting* trio = earlier(QStringLiteral("event:trio"), QString(), start.addDays(-2), summary());
    store->attach({{QStringLiteral("a@x.com"), std::nullopt}, {QStringLiteral("b@x.com"), std::nullopt}}, pair);
    store->attach({{QStringLiteral("a@x.com"), std::nullopt}, {QStringLiteral("b@x.com"), std::nullopt}, {QStringLiteral("c@x.com"), std::nullopt}}, trio);
    EXPECT_EQ(store->previousMeetings({QStringLiteral("B@x.com"), QStringLiteral("a@x.com")}, offline, 5), (std::vector<Meeting*>{pair}));
}

TEST_F(StoreLookups, RecordedMeetingsAndThoseAwaitingEnrichment)
{
    ScopedVirtualTime time;
    Meeting* video = meeting(QStringLiteral("call:1"));
    video->setVideoFilename(QStringLiteral("v.mov"));
    time.clock.advance(1000);
    Meeting* transcriptOnly = meeting(QStringLiteral("call:2"));
    transcriptOnly->setTranscriptFilename(QStringLiteral("t.json"));
    time.clock.advance(1000);
    Meeting* deletedVideo = meeting(QStringLiteral("call:3#take-12345678"));
    deletedVideo->setVideoDeletedAt(time.clock.now());
    time.clock.advance(1000);
    meeting(QStringLiteral("call:4"));
    EXPECT_EQ(store->recordedMeetings(), (std::vector<Meeting*>{deletedVideo, transcriptOnly, video}));

    for (int i = 0; i < 150; ++i) {
        time.clock.advance(1000);
        Meeting* m = meeting(QStringLiteral("call:n%1%2").arg(i).arg(i >= 130 ? QStringLiteral("#take-x") : QString()));
        if (i == 5)
            m->setCalendarEventID(QStringLiteral("ev"));
    }
    const auto waiting = store->meetingsAwaitingEnrichment();
    ASSERT_EQ(waiting.size(), 100u);
    EXPECT_EQ(waiting.front()->key(), QStringLiteral("call:n129"));
    EXPECT_EQ(waiting.back()->key(), QStringLiteral("call:n30"));
}

// The recorded list read a piece at a time is the whole list cut in order, and once the file is opened again the
// records the pieces made are those the whole read hands out (the launch makes them in pieces, then reads whole).
TEST_F(StoreLookups, RecordedMeetingsInPiecesAreTheWholeListCutInOrder)
{
    ScopedVirtualTime time;
    for (int i = 0; i < 7; ++i) {
        time.clock.advance(1000);
        meeting(QStringLiteral("call:r%1").arg(i))->setVideoFilename(QStringLiteral("r%1.mov").arg(i));
        meeting(QStringLiteral("call:plain%1").arg(i));
    }
    ASSERT_TRUE(store->save());
    open();
    std::vector<Meeting*> pieces;
    for (int skipping = 0; skipping < 9; skipping += 3) {
        const std::vector<Meeting*> piece = store->recordedMeetings(skipping, 3);
        EXPECT_EQ(piece.size(), skipping < 6 ? 3u : 1u) << "from " << skipping;
        pieces.insert(pieces.end(), piece.begin(), piece.end());
    }
    const std::vector<Meeting*> whole = store->recordedMeetings();
    ASSERT_EQ(whole.size(), 7u);
    EXPECT_EQ(pieces, whole) << "the same records, in the same order";
    EXPECT_EQ(whole.front()->key(), QStringLiteral("call:r6"));
    EXPECT_TRUE(store->recordedMeetings(7, 3).empty()) << "past the end";
    EXPECT_TRUE(store->recordedMeetings(0, 0).empty());
}

// The whole recorded list, once its records are in memory, comes from the index alone: it is still the list the
// rows give (ties in creation time in the same order), with changes not yet saved, the same objects, none of
// their texts read; with some records not in memory yet it reads the rows as before.
TEST_F(StoreLookups, TheWholeRecordedListFromRecordsInMemoryIsTheListOfTheRows)
{
    ScopedVirtualTime time;
    for (int i = 0; i < 9; ++i) {
        if (i % 3 == 0)
            time.clock.advance(1000); // three meetings a creation time
        Meeting* m = meeting(QStringLiteral("call:m%1").arg(i));
        m->setNotes(QStringLiteral("long notes ").repeated(50));
        if (i % 4 == 0)
            m->setVideoFilename(QStringLiteral("m%1.mov").arg(i));
        else if (i % 4 == 1)
            m->setAudioFilename(QStringLiteral("m%1.m4a").arg(i));
        else if (i == 2)
            m->setVideoDeletedAt(time.clock.now());
    }
    ASSERT_TRUE(store->save());
    const auto keysOf = [](const std::vector<Meeting*>& list) {
        QStringList keys;
        for (const Meeting* m : list)
            keys << m->key();
        return keys;
    };
    const auto fromRows = [&] {
        open();
        return keysOf(store->recordedMeetings());
    };
    const QStringList stored = fromRows();
    ASSERT_EQ(stored, (QStringList{"call:m8", "call:m5", "call:m4", "call:m2", "call:m1", "call:m0"}));

    open();
    (void)store->recordedMeetings(0, 100); // every record of the list in memory
    const int64_t reads = store->textReads();
    // Unsaved: a plain meeting gets audio, a movie's name is cleared, a listed one is deleted.
    store->fetch(QStringLiteral("call:m7"))->setAudioFilename(QStringLiteral("m7.m4a"));
    store->fetch(QStringLiteral("call:m4"))->setVideoFilename(std::nullopt);
    ASSERT_TRUE(store->erase(store->fetch(QStringLiteral("call:m5"))));
    const std::vector<Meeting*> held = store->recordedMeetings();
    for (Meeting* m : held)
        EXPECT_EQ(store->fetch(m->key()), m) << "one object per row";
    EXPECT_EQ(store->textReads(), reads) << "no text read";
    const QStringList changed = keysOf(held);
    EXPECT_EQ(changed, (QStringList{"call:m8", "call:m7", "call:m2", "call:m1", "call:m0"}));
    ASSERT_TRUE(store->save());
    EXPECT_EQ(fromRows(), changed);

    // Only some records in memory: the rows are read, with the same list.
    open();
    ASSERT_NE(store->fetch(QStringLiteral("call:m6")), nullptr);
    EXPECT_EQ(keysOf(store->recordedMeetings()), changed);
    EXPECT_EQ(store->heldMeetingCount(), 6u);
}

TEST_F(StoreLookups, PeopleDirectory)
{
    const QDateTime base(QDate(2026, 9, 1), QTime(9, 0));
    Meeting* old = meeting(QStringLiteral("event:old"));
    old->setStartDate(base);
    Meeting* recent = meeting(QStringLiteral("event:recent"));
    recent->setStartDate(base.addDays(3));
    store->attach({{QStringLiteral("me@x.com"), std::nullopt}, {QStringLiteral("ann@x.com"), std::nullopt}}, old);
    store->attach({{QStringLiteral("bob@x.com"), std::nullopt}, {QStringLiteral("ann@x.com"), std::nullopt}}, recent);
    store->insert(std::make_unique<Person>(QStringLiteral("lonely@x.com")));

    const auto directory = store->peopleDirectory(QStringLiteral("ME@x.com"));
    ASSERT_EQ(directory.size(), 2u);
    std::set<QString> emails{directory[0].person->email(), directory[1].person->email()};
    EXPECT_EQ(emails, (std::set<QString>{QStringLiteral("ann@x.com"), QStringLiteral("bob@x.com")}));
    for (const auto& entry : directory) {
        EXPECT_EQ(entry.meetings.front(), recent);
        if (entry.person->email() == QStringLiteral("ann@x.com"))
            EXPECT_EQ(entry.meetings, (std::vector<Meeting*>{recent, old}));
    }
    EXPECT_EQ(store->peopleDirectory().size(), 3u);
}
