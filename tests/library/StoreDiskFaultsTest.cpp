// The store on a disk that fails as a user's disk does, every connection to its file opened through a disk that
// can fail on cue: a save whose write meets a full disk or an I/O error anywhere along its commit keeps every change
// in memory, says so, and the next save writes them all; a read that fails once at launch runs the library in
// memory and leaves the file as it was, for the next launch to open.
#include "LibraryFixture.h"
#include "LogLines.h"
#include "OtherConnection.h"
#include "support/FaultyDisk.h"
#include "support/SpinUntil.h"

#include "platform/LibrarySystemLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <algorithm>

namespace {

QStringList emailsOf(const std::vector<Person*>& people)
{
    QStringList out;
    for (const Person* p : people)
        out << p->email();
    std::sort(out.begin(), out.end());
    return out;
}

class StoreDiskFaults : public LibraryFixture {
protected:
    // A store of its own in `folder` (a library per case), through the disk.
    void openIn(const QString& folder, bool autosave = false)
    {
        store.reset();
        MeetingStore::Options options;
        options.supportFolder = scratch(folder);
        options.autosave = autosave;
        options.trash = trash.get();
        options.busyTimeoutMs = 20;
        store = std::make_unique<MeetingStore>(options);
    }

    Person* person(const QString& email)
    {
        return store->insert(std::make_unique<Person>(email, email.section(QLatin1Char('@'), 0, 0)));
    }

    [[nodiscard]] static QByteArray digest(const QString& path)
    {
        return QCryptographicHash::hash(TestFiles::read(path), QCryptographicHash::Sha256);
    }

    FaultyDisk disk; // made before the fixture's store opens
};

} // namespace

TEST_F(StoreDiskFaults, ASaveThatMeetsAFullDiskAnywhereInItsCommitKeepsEveryChangeAndTheNextSaveWritesThemAll)
{
    // A library, its newest meeting deleted and saved (its row number is free again), then a change of every
    // kind: a new meeting, typed notes, a person taken off one meeting and added to another, a meeting deleted.
    const auto build = [this](const QString& folder) {
        openIn(folder);
        Meeting* a = meeting(QStringLiteral("event:a"), QStringLiteral("Planning"));
        Meeting* b = meeting(QStringLiteral("event:b"), QStringLiteral("Review"));
        meeting(QStringLiteral("event:c"), QStringLiteral("Retro"));
        Meeting* newest = meeting(QStringLiteral("event:newest"), QStringLiteral("Deleted before"));
        store->addPerson(a, person(QStringLiteral("alice@example.com")));
        store->addPerson(a, person(QStringLiteral("bob@example.com")));
        store->addPerson(b, person(QStringLiteral("carol@example.com")));
        ASSERT_TRUE(store->save());
        ASSERT_TRUE(store->erase(newest));
        ASSERT_TRUE(store->save());
    };
    const QString notes = QStringLiteral("Typed while the disk filled ") + QString(6000, QLatin1Char('n'));
    const auto change = [&] {
        ASSERT_NE(meeting(QStringLiteral("event:fresh"), QStringLiteral("Made while full")), nullptr);
        Meeting* a = store->fetch(QStringLiteral("event:a"));
        Meeting* b = store->fetch(QStringLiteral("event:b"));
        a->setNotes(notes);
        store->removePerson(a, store->personWithEmail(QStringLiteral("bob@example.com")));
        store->addPerson(b, store->personWithEmail(QStringLiteral("alice@example.com")));
        ASSERT_TRUE(store->erase(store->fetch(QStringLiteral("event:c"))));
    };
    // The change as the store holds it, in memory or read again from the file.
    const auto expectChanged = [&] {
        ASSERT_NE(store->fetch(QStringLiteral("event:fresh")), nullptr) << "the new meeting";
        EXPECT_EQ(store->fetch(QStringLiteral("event:fresh"))->title(), QStringLiteral("Made while full"));
        Meeting* a = store->fetch(QStringLiteral("event:a"));
        Meeting* b = store->fetch(QStringLiteral("event:b"));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->notes(), notes);
        EXPECT_EQ(emailsOf(a->people()), QStringList{QStringLiteral("alice@example.com")}) << "bob taken off";
        EXPECT_EQ(emailsOf(b->people()), (QStringList{QStringLiteral("alice@example.com"), QStringLiteral("carol@example.com")}));
        EXPECT_EQ(store->fetch(QStringLiteral("event:c")), nullptr);
        EXPECT_EQ(store->fetch(QStringLiteral("event:newest")), nullptr);
        EXPECT_EQ(store->allMeetings().size(), 3u);
    };

    // How many writes of the write-ahead log the change's commit takes.
    build(QStringLiteral("count"));
    const QString countedLog = FaultyDisk::walOf(store->storePath());
    disk.clear();
    change();
    ASSERT_TRUE(store->save());
    const int writes = disk.count(countedLog, FaultyDisk::write);
    ASSERT_GE(writes, 6) << "a commit of several pages";

    struct Case {
        const char* what;
        int nth;
        int error;
    };
    const std::vector<Case> cases{
        {"the disk full at the commit's first write", 1, SQLITE_FULL},
        {"the disk full midway through the commit", writes / 2, SQLITE_FULL},
        {"the disk full at the commit's last write", writes, SQLITE_FULL},
        {"an I/O error midway through the commit", writes / 2, SQLITE_IOERR_WRITE},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build(QStringLiteral("case-%1").arg(++n));
        const QString path = store->storePath();
        disk.fail(FaultyDisk::walOf(path), FaultyDisk::write, c.nth, c.error);
        change();
        EXPECT_FALSE(store->save());
        EXPECT_EQ(disk.delivered(), 1) << "the fault was met";
        EXPECT_TRUE(LibrarySystemLog::lastWrittenForTesting().startsWith(QStringLiteral("Mivo: save failed — ")))
            << LibrarySystemLog::lastWrittenForTesting().toStdString();
        EXPECT_TRUE(store->hasChanges());
        expectChanged(); // nothing the user did is lost from memory
        {
            // Nothing of the failed commit reached the file.
            OtherConnection other(path);
            EXPECT_EQ(other.rows("SELECT key FROM meeting ORDER BY key"),
                      (QStringList{QStringLiteral("event:a"), QStringLiteral("event:b"), QStringLiteral("event:c")}));
        }

        disk.clear(); // room again
        EXPECT_TRUE(store->save());
        EXPECT_FALSE(store->hasChanges());
        openIn(QStringLiteral("case-%1").arg(n));
        ASSERT_TRUE(store->opened());
        expectChanged();
    }
}

TEST_F(StoreDiskFaults, AReadThatFailsOnceAtLaunchRunsTheLibraryInMemoryAndLeavesTheFileForTheNextLaunch)
{
    openIn(QStringLiteral("library"));
    for (int i = 0; i < 40; ++i)
        meeting(QStringLiteral("event:%1").arg(i))->setNotes(QString(2000, QLatin1Char('x')));
    ASSERT_TRUE(store->save());
    const QString path = store->storePath();
    store.reset();
    // How many reads and locks of the file a launch takes, its page check's too.
    disk.clear();
    openIn(QStringLiteral("library"));
    ASSERT_TRUE(store->opened());
    const int reads = disk.count(path, FaultyDisk::read);
    ASSERT_GT(reads, 10);
    store.reset();

    struct Case {
        const char* what;
        FaultyDisk::Op op;
        int nth;
        int error;
        int times;
        bool otherHoldsTheFile = false; // a real program's lock, no fault of the disk
        bool opensAnyway = false;       // a fault the engine reads around
    };
    const std::vector<Case> cases{
        {"an I/O error on the first read", FaultyDisk::read, 1, SQLITE_IOERR_READ, 1},
        {"an I/O error midway through the page check", FaultyDisk::read, reads / 2, SQLITE_IOERR_READ, 1},
        {"an I/O error on the page check's last read", FaultyDisk::read, reads, SQLITE_IOERR_READ, 1},
        // Only the header's size fields are read first; the first page is read whole again after it.
        {"the file's header read short when the file opens", FaultyDisk::read, 1, SQLITE_IOERR_SHORT_READ, 1, false, true},
        {"the file ends before a page of the page check", FaultyDisk::read, reads / 2, SQLITE_IOERR_SHORT_READ, 1},
        {"a lock of the file refused throughout", FaultyDisk::lock, 1, SQLITE_BUSY, 0},
        {"another program holding the file in exclusive locking mode", FaultyDisk::opCount, 0, SQLITE_OK, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = digest(path);
        std::unique_ptr<OtherConnection> other;
        if (c.otherHoldsTheFile) {
            other = std::make_unique<OtherConnection>(path);
            ASSERT_TRUE(other->exec("PRAGMA locking_mode=EXCLUSIVE"));
            ASSERT_EQ(other->rows("SELECT count(*) FROM meeting"), QStringList{QStringLiteral("40")}); // takes the lock
        }
        LogLines log;
        if (!c.otherHoldsTheFile)
            disk.fail(path, c.op, c.nth, c.error, c.times);
        openIn(QStringLiteral("library"));
        const bool opened = store->opened(); // the page check's verdict is in, its reads over
        EXPECT_TRUE(c.otherHoldsTheFile || disk.delivered() >= 1) << "the fault was met";
        if (c.opensAnyway) {
            EXPECT_TRUE(opened);
            EXPECT_EQ(store->allMeetings().size(), 40u);
            store.reset();
            EXPECT_EQ(digest(path), before) << "nothing written over the library";
            continue;
        }
        EXPECT_FALSE(opened);
        const QString system = LibrarySystemLog::lastWrittenForTesting();
        EXPECT_TRUE(system.startsWith(QStringLiteral("Mivo: persistent store unavailable (")) &&
                    system.endsWith(QStringLiteral(") — using memory.")))
            << system.toStdString();
        const QStringList lines = log.starting(QStringLiteral("store: COULD NOT OPEN the library ("));
        ASSERT_EQ(lines.size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines.front().endsWith(QStringLiteral(") — running on an empty in-memory store; media will not be swept")))
            << lines.front().toStdString();
        // A disk that would not read is not called a damaged file.
        EXPECT_EQ(lines.front().contains(QStringLiteral("damaged")), c.error == SQLITE_IOERR_SHORT_READ) << lines.front().toStdString();
        EXPECT_TRUE(store->allMeetings().empty());
        EXPECT_NE(store->adHocMeeting(QStringLiteral("Only in memory")), nullptr);
        store.reset();
        other.reset();
        EXPECT_EQ(digest(path), before) << "the file untouched";

        disk.clear(); // the next launch
        openIn(QStringLiteral("library"));
        EXPECT_TRUE(store->opened());
        EXPECT_EQ(store->allMeetings().size(), 40u) << "nothing of the run in memory, all of the file";
        store.reset();
    }
}

TEST_F(StoreDiskFaults, ARecordMadeAfterASaveTheDiskRolledBackGetsARowOfItsOwn)
{
    // The rolled-back save took the new rows out of the file, not out of memory: a record made next must not be
    // numbered as one of them, or the next save writes one over the other.
    struct Case {
        const char* what;
        bool roomBeforeTheSecond;
        bool firstRemoved; // the first link removed again before the second is made
    };
    const std::vector<Case> cases{
        {"the second made while the disk is still full", false, false},
        {"the second made once there is room again", true, false},
        {"the first removed and the second made while the disk is still full", false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = QStringLiteral("case-%1").arg(++n);
        openIn(folder);
        Meeting* a = meeting(QStringLiteral("event:a"), QStringLiteral("Planning"));
        ASSERT_TRUE(store->save());
        disk.fail(FaultyDisk::walOf(store->storePath()), FaultyDisk::write, 1, SQLITE_FULL, 0);
        Resource* first = store->addLink(QUrl(QStringLiteral("https://example.com/first")), QStringLiteral("First"), a);
        Person* ann = store->insert(std::make_unique<Person>(QStringLiteral("ann@example.com"), QStringLiteral("Ann")));
        Meeting* call = store->adHocMeeting(QStringLiteral("Call while full"));
        ASSERT_TRUE(first && ann && call);
        EXPECT_GE(disk.delivered(), 1);
        if (c.firstRemoved)
            ASSERT_TRUE(store->erase(first));
        if (c.roomBeforeTheSecond)
            disk.clear();
        Resource* second = store->addLink(QUrl(QStringLiteral("https://example.com/second")), QStringLiteral("Second"), a);
        Person* bo = store->insert(std::make_unique<Person>(QStringLiteral("bo@example.com"), QStringLiteral("Bo")));
        Meeting* again = store->adHocMeeting(QStringLiteral("Call after"));
        ASSERT_TRUE(second && bo && again);
        EXPECT_NE(first, second);
        EXPECT_EQ(first->name(), QStringLiteral("First"));
        EXPECT_EQ(second->name(), QStringLiteral("Second"));
        store->addPerson(call, ann);
        store->addPerson(again, bo);
        if (!c.roomBeforeTheSecond)
            EXPECT_FALSE(store->save()) << "still full";
        disk.clear();
        ASSERT_TRUE(store->save());

        openIn(folder);
        QStringList links;
        for (const Resource* r : store->fetch(QStringLiteral("event:a"))->resources())
            links << r->name();
        EXPECT_EQ(links, c.firstRemoved ? QStringList{QStringLiteral("Second")}
                                        : (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
        QStringList titles;
        for (const Meeting* m : store->allMeetings())
            titles << m->title() + QLatin1Char(':') + emailsOf(m->people()).join(QLatin1Char(','));
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(titles, (QStringList{QStringLiteral("Call after:bo@example.com"), QStringLiteral("Call while full:ann@example.com"),
                                       QStringLiteral("Planning:")}));
    }
}

TEST_F(StoreDiskFaults, AnAutosaveTheDiskRolledBackIsTriedAgainLaterNotOnEveryTurn)
{
    openIn(QStringLiteral("autosaved"), /*autosave*/ true);
    Meeting* m = meeting(QStringLiteral("event:a"), QStringLiteral("Planning"));
    for (int i = 0; i < 20; ++i)
        meeting(QStringLiteral("event:%1").arg(i));
    ASSERT_TRUE(store->save());
    int changes = 0;
    QObject::connect(store.get(), &MeetingStore::meetingChanged, [&changes] { ++changes; });

    // Every write of the log fails, so each try of a save is one fault.
    disk.fail(FaultyDisk::walOf(store->storePath()), FaultyDisk::write, 1, SQLITE_FULL, 0);
    m->setTitle(QStringLiteral("Typed while full"));
    ASSERT_TRUE(spinUntil([this] { return disk.delivered() > 0; })) << "the autosave ran";
    for (int turn = 0; turn < 200; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(disk.delivered(), 1) << "tried once, not again on every turn of the event loop";
    EXPECT_EQ(changes, 1) << "the records written again are no change of theirs";
    EXPECT_TRUE(store->hasChanges());
    EXPECT_EQ(m->title(), QStringLiteral("Typed while full"));

    disk.clear(); // room again: the retry saves
    EXPECT_TRUE(spinUntil([this] { return !store->hasChanges(); }, 4 * MeetingStore::saveRetryMs));
    openIn(QStringLiteral("autosaved"));
    EXPECT_EQ(store->fetch(QStringLiteral("event:a"))->title(), QStringLiteral("Typed while full"));
    EXPECT_EQ(store->allMeetings().size(), 21u);
}
