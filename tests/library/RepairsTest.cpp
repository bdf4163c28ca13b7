/*
 * Checks the store's repairs and its sweep of unused media files. The repairs link takes to their
 * event, name untitled quick meets, remove preview rows and give takes their own copies of files.
 * The sweep lists the Media folder, compares it with the names the rows hold and moves what is old
 * and unnamed to the trash, unless too many candidates, a linked folder or a library that did not
 * open stops it. It runs at once or with its listing on a worker thread, whose answer comes back
 * through the events of the calling thread.
 */
#include "MaintenanceFixture.h"
#include "base/DateFormat.h"
#include "support/SpinUntil.h"

#include <QThreadPool>

#include <filesystem>

namespace {

class RepairsTest : public MaintenanceFixture {
protected:
    // A file in Media written `minutesAgo` minutes ago.
    void agedMedia(const QString& name, int minutesAgo, const QByteArray& content = "12345")
    {
        writeMedia(name, content);
        QFile f(mediaPath(name));
        // setFileTime needs an open file, and ReadWrite opens it without emptying it as WriteOnly
        // alone would. The time is set last, since writing the content would move it to now.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-60LL * minutesAgo), QFileDevice::FileModificationTime));
    }
};

} // namespace

TEST_F(RepairsTest, TakesAreLinkedToTheirEventOnce)
{
    // The part of the key before #take- becomes the event ID, its event: prefix included. The
    // second take already has an ID and keeps it, though it is written another way.
    Meeting* take = meeting(QStringLiteral("event:abc#take-1A2B3C4D"));
    Meeting* linked = meeting(QStringLiteral("event:abc#take-99999999"));
    linked->setCalendarEventID(QStringLiteral("abc"));
    Meeting* plain = meeting(QStringLiteral("call:1234ABCD"));
    LogLines log;
    store->repairTakes();
    EXPECT_EQ(take->calendarEventID(), QStringLiteral("event:abc"));
    EXPECT_EQ(linked->calendarEventID(), QStringLiteral("abc"));
    EXPECT_FALSE(plain->calendarEventID());
    EXPECT_EQ(log.starting(QStringLiteral("store: linked")), QStringList{QStringLiteral("store: linked 1 take(s) to their event")});
    LogLines again;
    store->repairTakes();
    EXPECT_TRUE(again.lines().isEmpty());
}

TEST_F(RepairsTest, QuickMeetsGetATitle)
{
    // The new title holds a date and a time in the locale's style, so the locale is fixed for the
    // test. The setting outlasts the test, hence the reset at the end.
    DateFormat::setLocaleForTesting("en_US");
    const QDateTime created(QDate(2026, 9, 20), QTime(10, 53));
    struct Case { const char* key; const char* title; bool locked; bool withEvent; const char* after; };
    // A row is named only if its key starts with link: or call:, its title is exactly Meeting, the
    // title is not locked and there is no calendar event. Each of the last four rows breaks one of
    // these, down to a single trailing space.
    const std::vector<Case> cases{
        {"link:abc-defg-hij", "Meeting", false, false, "Quick meet · 20 Sep, 10:53 AM"},
        {"call:1234ABCD", "Meeting", false, false, "Quick meet · 20 Sep, 10:53 AM"},
        {"link:locked", "Meeting", true, false, "Meeting"},
        {"link:event", "Meeting", false, true, "Meeting"},
        {"link:space", "Meeting ", false, false, "Meeting "},
        {"event:E1", "Meeting", false, false, "Meeting"},
    };
    std::vector<Meeting*> rows;
    for (const Case& c : cases) {
        Meeting* m = meeting(QString::fromUtf8(c.key), QString::fromUtf8(c.title));
        m->setCreatedAt(created);
        m->setTitleLocked(c.locked);
        if (c.withEvent)
            m->setCalendarEventID(QStringLiteral("E"));
        rows.push_back(m);
    }
    LogLines log;
    store->repairQuickMeets();
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rows[i]->title(), QString::fromUtf8(cases[i].after)) << cases[i].key;
        EXPECT_EQ(rows[i]->titleLocked(), cases[i].locked);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("store: named 2 quick meet(s)")));
    DateFormat::setLocaleForTesting(nullptr);
}

// At launch the rows are on disk only: the repairs find the few that need them among many that do not, and read
// none of the others.
TEST_F(RepairsTest, RepairsAtLaunchFindTheirRowsOnDiskAndLeaveTheRestUnread)
{
    // None of these two hundred needs a repair, as they have an event ID, a title of their own and
    // no take key.
    for (int i = 0; i < 200; ++i)
        meeting(QStringLiteral("event:E%1").arg(i), QStringLiteral("Weekly %1").arg(i))->setCalendarEventID(QStringLiteral("E"));
    meeting(QStringLiteral("event:abc#take-1A2B3C4D"));
    meeting(QStringLiteral("call:1234ABCD"), QStringLiteral("Meeting"));
    // Has the untitled name but is locked, so it has to be ruled out on disk: reading it would
    // make the count below three.
    meeting(QStringLiteral("link:locked"), QStringLiteral("Meeting"))->setTitleLocked(true);
    meeting(QStringLiteral("event:mivo-preview-weekly"));
    ASSERT_TRUE(store->save());
    // Opening the library again drops the rows held in memory, so the count further down shows
    // what the repairs read from disk.
    open();

    store->repairTakes();
    store->repairQuickMeets();
    EXPECT_EQ(store->purgePreviewFixtures(), 1);
    ASSERT_TRUE(store->save());
    EXPECT_EQ(store->heldMeetingCount(), 2u) << "only the take and the quick meet without a title were read";
    open();
    EXPECT_EQ(store->fetch(QStringLiteral("event:abc#take-1A2B3C4D"))->calendarEventID(), QStringLiteral("event:abc"));
    EXPECT_TRUE(store->fetch(QStringLiteral("call:1234ABCD"))->title().startsWith(QStringLiteral("Quick meet · ")));
    EXPECT_EQ(store->fetch(QStringLiteral("link:locked"))->title(), QStringLiteral("Meeting"));
    EXPECT_EQ(store->fetch(QStringLiteral("event:mivo-preview-weekly")), nullptr);
    EXPECT_EQ(store->fetch(QStringLiteral("event:E7"))->title(), QStringLiteral("Weekly 7"));
}

TEST_F(RepairsTest, PreviewFixturesArePurgedLeavingTheirFiles)
{
    Meeting* fixture = meeting(MeetingStore::previewFixtureKeys().front());
    Resource* file = ownFile(fixture, QStringLiteral("sample.pdf"));
    const QString location = file->location();
    Meeting* mine = meeting(QStringLiteral("event:mine"));
    store->attach({{MeetingStore::previewFixtureEmails().front(), QStringLiteral("Sample")},
                   {QStringLiteral("ana@example.com"), std::nullopt}},
                  mine);
    // The count is one preview meeting plus one preview person; the meeting's file row goes too
    // but is not counted.
    EXPECT_EQ(store->purgePreviewFixtures(), 2);
    EXPECT_EQ(store->fetch(fixture->key()), nullptr);
    EXPECT_TRUE(file->isDeleted());
    EXPECT_TRUE(QFileInfo::exists(mediaPath(location)));
    EXPECT_EQ(mine->people().size(), 1u);
    EXPECT_EQ(store->purgePreviewFixtures(), 0);
    // The .invalid ending is reserved and no real mailbox can have it, so an address on this list
    // belongs to nobody the user could have met.
    for (const QString& email : MeetingStore::previewFixtureEmails())
        EXPECT_TRUE(email.endsWith(QStringLiteral(".invalid"))) << email.toStdString();
    EXPECT_EQ(MeetingStore::previewFixtureKeys().size(), 3);
    for (const QString& key : MeetingStore::previewFixtureKeys())
        EXPECT_TRUE(key.startsWith(QStringLiteral("event:")));
}

namespace {
// The sweep at once, or with its listing on a worker thread (then waited for on this one).
MeetingStore::SweepResult sweep(MeetingStore& store, bool aside)
{
    if (!aside)
        return store.sweepOrphanedMedia();
    // The sweep's answer is tied to this object. If the wait runs out, it is destroyed on return
    // and the callback, which writes to a local variable, is not called later.
    QObject context;
    std::optional<MeetingStore::SweepResult> result;
    store.sweepOrphanedMediaAside(&context, [&result](MeetingStore::SweepResult swept) { result = swept; });
    EXPECT_TRUE(spinUntil([&result] { return result.has_value(); }));
    // No case expects -1, so a wait that ran out fails the comparisons too instead of reading an
    // empty optional.
    return result.value_or(MeetingStore::SweepResult{-1, -1});
}
} // namespace

TEST_F(RepairsTest, SweepThresholds)
{
    struct Case {
        const char* what;
        int unreferencedOld;  // unreferenced entries written 61 minutes ago
        int unreferencedNew;  // and 59 minutes ago
        bool referenceSomething;
        int64_t removed;
        const char* line;
        // everyWay: besides kept.mov, old files each named by a row another way (a take's audio, its
        // transcript, an own file), a link whose address reads like old0.bin, and a row naming a movie that is
        // gone: only the listed names count, and a link keeps nothing. goneOnly: the only name a row holds is
        // that of a movie that is gone, so the library references something, none of it listed.
        enum class Named { kept, everyWay, goneOnly } named = Named::kept;
    };
    // With kept.mov named, ten old files go, but an eleventh stops the whole sweep and none goes.
    // The hour is tested from both sides: kept.mov, one file of 61 minutes and one of 59 give 3
    // files, 1 referenced, 1 removed and 1 too new. A library that names nothing at all also stops
    // it, but only when there is an old file to look up.
    for (const Case& c : {
             Case{"all referenced", 0, 0, true, 0, "media: 1 file(s), 1 referenced, 0 removed, 0 too new to touch"},
             Case{"ten old ones go", 10, 0, true, 10, "media: 11 file(s), 1 referenced, 10 removed, 0 too new to touch"},
             Case{"eleven stop the sweep", 11, 0, true, 0,
                  "media: sweep skipped — 12 file(s), 1 referenced, 11 unreferenced, library opened=true"},
             Case{"an hour decides", 1, 1, true, 1, "media: 3 file(s), 1 referenced, 1 removed, 1 too new to touch"},
             Case{"nothing referenced at all", 1, 0, false, 0,
                  "media: sweep skipped — 1 file(s), 0 referenced, 1 unreferenced, library opened=true"},
             // Nothing old enough to move: no name is looked up (the line says so), and nothing goes.
             Case{"only new files", 0, 2, false, 0, "media: 2 file(s), none older than an hour: nothing to sweep"},
             Case{"an empty folder", 0, 0, false, 0, "media: 0 file(s), none older than an hour: nothing to sweep"},
             Case{"old files named by rows every way", 2, 0, true, 2,
                  "media: 6 file(s), 4 referenced, 2 removed, 0 too new to touch", Case::Named::everyWay},
             Case{"only a gone movie named", 1, 0, false, 1, "media: 1 file(s), 0 referenced, 1 removed, 0 too new to touch",
                  Case::Named::goneOnly},
         }) {
      // Both ways must give the same result and the same log line, so the folder and the rows are
      // set up anew for each.
      for (const bool aside : {false, true}) {
        SCOPED_TRACE(aside ? "listed on a worker thread" : "listed at once");
        QDir(store->mediaDirectory()).removeRecursively();
        QDir().mkpath(store->mediaDirectory());
        for (Meeting* m : store->allMeetings()) {
            for (Resource* r : m->resources())
                store->erase(r);
            store->erase(m);
        }
        if (c.referenceSomething) {
            meeting(QStringLiteral("event:kept"))->setVideoFilename(QStringLiteral("kept.mov"));
            agedMedia(QStringLiteral("kept.mov"), 120);
        }
        QStringList named;
        // The log counts 0 referenced since gone.mov is not in the folder, yet the sweep goes on:
        // what matters is that the library names something at all.
        if (c.named == Case::Named::goneOnly)
            meeting(QStringLiteral("event:gone"))->setVideoFilename(QStringLiteral("gone.mov"));
        // Six files are listed: kept.mov, the three named below and two old ones. The link's
        // address old0.bin does not keep the file of that name, and gone.mov is not on disk, so 4
        // are referenced and 2 removed.
        if (c.named == Case::Named::everyWay) {
            Meeting* take = meeting(QStringLiteral("event:kept#take-1A2B3C4D"));
            take->setAudioFilename(QStringLiteral("take.m4a"));
            take->setTranscriptFilename(QStringLiteral("take.json"));
            meeting(QStringLiteral("event:gone"))->setVideoFilename(QStringLiteral("gone.mov"));
            named << QStringLiteral("take.m4a") << QStringLiteral("take.json") << ownFile(take, QStringLiteral("deck.pdf"))->location();
            store->insert(std::make_unique<Resource>(Resource::Kind::link, QStringLiteral("site"), QStringLiteral("old0.bin"), 0))
                ->setMeeting(take);
            for (const QString& name : named)
                agedMedia(name, 90);
        }
        // One minute on either side of the hour leaves room for the time the test itself takes.
        for (int i = 0; i < c.unreferencedOld; ++i)
            agedMedia(QStringLiteral("old%1.bin").arg(i), 61);
        for (int i = 0; i < c.unreferencedNew; ++i)
            agedMedia(QStringLiteral("new%1.bin").arg(i), 59);
        agedMedia(QStringLiteral(".hidden"), 600); // never listed, never removed
        LogLines log;
        const MeetingStore::SweepResult result = sweep(*store, aside);
        EXPECT_EQ(result.files, c.removed) << c.what;
        EXPECT_EQ(result.bytes, c.removed * 5) << c.what;
        EXPECT_EQ(log.starting(QStringLiteral("media: ")), QStringList{QString::fromUtf8(c.line)}) << c.what;
        EXPECT_TRUE(QFileInfo::exists(mediaPath(QStringLiteral(".hidden"))));
        if (c.referenceSomething)
            EXPECT_TRUE(QFileInfo::exists(mediaPath(QStringLiteral("kept.mov"))));
        for (const QString& name : named)
            EXPECT_TRUE(QFileInfo::exists(mediaPath(name))) << c.what << ": " << name.toStdString();
      }
    }
}

// While the worker lists the folder, the library goes on: a file a row takes before the sweep moves anything
// stays, and the sweep that outlives its context moves nothing.
TEST_F(RepairsTest, TheSweepAsideKeepsWhatARowTookMeanwhileAndStopsWithItsContext)
{
    meeting(QStringLiteral("event:kept"))->setVideoFilename(QStringLiteral("kept.mov"));
    agedMedia(QStringLiteral("kept.mov"), 120);
    // No row names it when the sweep starts, and at two hours it is old enough to go. Only a look
    // at the rows after the listing can keep it.
    agedMedia(QStringLiteral("taken.mov"), 120);
    agedMedia(QStringLiteral("orphan.bin"), 120);
    QObject context;
    std::optional<MeetingStore::SweepResult> result;
    store->sweepOrphanedMediaAside(&context, [&result](MeetingStore::SweepResult swept) { result = swept; });
    // Its answer comes through this thread's events: the row below is in before the sweep moves anything.
    meeting(QStringLiteral("event:imported"))->setVideoFilename(QStringLiteral("taken.mov"));
    ASSERT_TRUE(spinUntil([&result] { return result.has_value(); }));
    EXPECT_EQ(result->files, 1);
    EXPECT_TRUE(QFileInfo::exists(mediaPath(QStringLiteral("taken.mov"))));
    EXPECT_EQ(trash->moved, std::vector<QString>{mediaPath(QStringLiteral("orphan.bin"))});

    agedMedia(QStringLiteral("second.bin"), 120);
    bool answered = false;
    {
        QObject gone;
        store->sweepOrphanedMediaAside(&gone, [&answered](MeetingStore::SweepResult) { answered = true; });
    }
    // Waits for the worker to end and then lets this thread handle what it sent. Without both
    // steps the answer might merely be late, and the check below would prove nothing.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(QFileInfo::exists(mediaPath(QStringLiteral("second.bin"))));
}

TEST_F(RepairsTest, SweepKeepsResourceFilesAndRemovesOldFolders)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    Resource* file = ownFile(m, QStringLiteral("deck.pdf"));
    PinnedResource pin;
    pinnedCopy(m, QStringLiteral("p.pdf"), &pin);
    {
        // Two days old, so only its resource row keeps it from being swept.
        QFile f(mediaPath(file->location()));
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime);
    }
    QDir().mkpath(mediaPath(QStringLiteral("stale-folder/inner")));
    agedMedia(QStringLiteral("stale-folder/inner/x.bin"), 90);
    // Its time is set after its content is made, because making inner would set it to now;
    // std::filesystem does it since QFile does not open folders.
    const QString folder = mediaPath(QStringLiteral("stale-folder"));
    // The folder itself is old too.
    std::filesystem::last_write_time(folder.toStdString(),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(3));
    const MeetingStore::SweepResult result = store->sweepOrphanedMedia();
    // A swept folder counts as one file and goes to the trash whole, with inner and x.bin in it.
    EXPECT_EQ(result.files, 1);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(mediaPath(file->location())));
    // Swept to the Trash, not deleted for good.
    EXPECT_EQ(trash->moved, std::vector<QString>{folder});
}

// A Media folder that is a symbolic link to a folder of the user's own (photos): nothing there is swept, and the
// folder keeps its mode; a sweep whose Trash refuses a file keeps the file.
TEST_F(RepairsTest, TheSweepNeverGoesThroughALinkedMediaFolderAndKeepsWhatTheTrashRefuses)
{
    meeting(QStringLiteral("event:kept"))->setVideoFilename(QStringLiteral("kept.mov"));
    store->save();
    store.reset();
    const QString photos = scratch(QStringLiteral("Photos"));
    ASSERT_TRUE(QDir().mkpath(photos));
    ASSERT_TRUE(QFile::setPermissions(photos, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
    ASSERT_TRUE(QDir(support() + QStringLiteral("/Media")).removeRecursively());
    ASSERT_TRUE(QFile::link(photos, support() + QStringLiteral("/Media")));
    open();
    const QFileDevice::Permissions mode = QFileInfo(photos).permissions();
    EXPECT_TRUE(mode & QFileDevice::ReadOther) << "the linked folder is not narrowed";
    // Written through the link into Photos. Four old unnamed files beside a named one are under
    // the limit and would be swept from a real folder, so the link alone stops it.
    for (int i = 0; i < 4; ++i)
        agedMedia(QStringLiteral("IMG_%1.jpg").arg(i), 600);
    agedMedia(QStringLiteral("kept.mov"), 600);
    LogLines log;
    EXPECT_EQ(store->sweepOrphanedMedia().files, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(QFileInfo::exists(photos + QStringLiteral("/IMG_%1.jpg").arg(i)));
    EXPECT_TRUE(trash->moved.empty());
    EXPECT_EQ(log.starting(QStringLiteral("media: sweep skipped")),
              QStringList{QStringLiteral("media: sweep skipped — the Media folder is a link")});
    EXPECT_EQ(QFileInfo(photos).permissions(), mode);

    // A real Media folder again, with a Trash that refuses: the orphan stays.
    store.reset();
    // Removes the link itself; Photos and its files stay.
    ASSERT_TRUE(QFile::remove(support() + QStringLiteral("/Media")));
    open();
    agedMedia(QStringLiteral("kept.mov"), 600);
    agedMedia(QStringLiteral("orphan.bin"), 600);
    trash->refuse = true;
    EXPECT_EQ(store->sweepOrphanedMedia().files, 0);
    EXPECT_TRUE(QFileInfo::exists(mediaPath(QStringLiteral("orphan.bin"))));
}

TEST_F(RepairsTest, NoSweepWhenTheLibraryDidNotOpen)
{
    store.reset();
    QFile broken(support() + QStringLiteral("/Mivo-v2.store"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Four kilobytes of x have no SQLite header, so the store cannot be opened. No row can then be
    // read and each file would look unnamed, which is why the sweep must not run.
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    open();
    ASSERT_FALSE(store->opened());
    agedMedia(QStringLiteral("orphan.bin"), 300);
    LogLines log;
    EXPECT_EQ(store->sweepOrphanedMedia().files, 0);
    EXPECT_TRUE(QFileInfo::exists(mediaPath(QStringLiteral("orphan.bin"))));
    EXPECT_EQ(log.starting(QStringLiteral("media: sweep skipped — ")).size(), 1);
    EXPECT_TRUE(log.lines().last().endsWith(QStringLiteral("library opened=false")));
}

TEST_F(RepairsTest, TakeGetsCopiesOfBorrowedFiles)
{
    Meeting* first = meeting(QStringLiteral("event:abc"), QStringLiteral("Weekly sync"));
    Resource* deck = ownFile(first, QStringLiteral("deck.pdf"), "deck");
    ownFile(first, QStringLiteral("unrelated.txt"));
    markFiles(first, {deck});
    // A take made before takes had copies of their own: the same marks, no files.
    Meeting* take = meeting(QStringLiteral("event:abc#take-1A2B3C4D"), QStringLiteral("Weekly sync · take 2"));
    // The copied marks still carry the id of the deck owned by the first meeting, which is what
    // the repair looks for.
    take->setScript(first->script());
    take->setSpansJSON(first->spansJSON());
    LogLines log;
    store->repairResourceAttachments(take);
    // Only the marked deck is copied; unrelated.txt has no mark and stays with the first meeting
    // alone.
    ASSERT_EQ(take->resources().size(), 1u);
    const Resource* copy = take->resources().front();
    EXPECT_EQ(copy->name(), QStringLiteral("deck.pdf"));
    EXPECT_NE(copy->location(), deck->location());
    EXPECT_EQ(contentOf(mediaPath(copy->location())), QByteArray("deck"));
    EXPECT_EQ(fileTargets(take->spans()), QStringList{copy->idText()});
    EXPECT_TRUE(log.contains(QStringLiteral("store: repaired 1 file attachment(s) for Weekly sync · take 2")));

    // Nothing more to do the second time, and a meeting that is not a take is left alone.
    LogLines again;
    store->repairResourceAttachments(take);
    store->repairResourceAttachments(first);
    EXPECT_TRUE(again.lines().isEmpty());
    EXPECT_EQ(first->resources().size(), 2u);
}
