// The library on a machine that is not kind to it: a store file with a damaged page, a store whose write lock
// another program holds, a disk that takes no more bytes, a store closed while its page check still reads. Whatever
// fails, no file a row names is removed and nothing crashes. And the preview stores' held folders, which no run
// leaves behind.
#include "MaintenanceFixture.h"
#include "OtherConnection.h"
#include "support/DamagedPage.h"
#include "support/DeathTestFolder.h"
#include "support/SmallDisk.h"
#include "support/SpinUntil.h"

#include "calendar/CalendarMeeting.h"
#include "base/TimeSource.h"
#include "platform/LibrarySystemLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <sqlite3.h>
#include <sys/resource.h>
#include <thread>

namespace {

QByteArray digest(const QString& path)
{
    return QCryptographicHash::hash(TestFiles::read(path), QCryptographicHash::Sha256);
}

class StoreFaults : public MaintenanceFixture {
protected:
    // A meeting with `files` own files, their files older than the sweep's hour, and three old files no row
    // names. Saved and closed. The long display names put about five rows on a leaf page: a damaged leaf then
    // hides few enough files that the sweep's own limit (ten) would not stop it.
    void buildLibrary(int files = 30)
    {
        Meeting* m = meeting(QStringLiteral("event:lib"));
        for (int i = 0; i < files; ++i)
            if (Resource* r = ownFile(m, QStringLiteral("deck-%1.pdf").arg(i)))
                r->setName(QStringLiteral("deck-%1 ").arg(i) + QString(600, QLatin1Char('x')) + QStringLiteral(".pdf"));
        for (int i = 0; i < 3; ++i)
            writeMedia(QStringLiteral("orphan-%1.tmp").arg(i), "left over");
        ASSERT_TRUE(store->save());
        const QDateTime old = QDateTime::currentDateTime().addSecs(-2 * 3600);
        for (const QString& name : QDir(store->mediaDirectory()).entryList(QDir::Files)) {
            QFile f(mediaPath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        for (const Resource* r : m->resources())
            named.append(r->location());
        storeFile = store->storePath();
        store.reset();
    }

    [[nodiscard]] QStringList missingNamedFiles() const
    {
        QStringList missing;
        for (const QString& name : named)
            if (!QFile::exists(support() + QStringLiteral("/Media/") + name))
                missing.append(name);
        return missing;
    }

    void runLaunchPasses()
    {
        store->repairTakes();
        store->mergeTwins();
        store->repairQuickMeets();
        store->purgePreviewFixtures();
        store->binAllHeld();
        store->sweepOrphanedMedia();
    }

    QStringList named;
    QString storeFile;
};

} // namespace

TEST_F(StoreFaults, ADamagedFileIsLeftUntouchedAndTheLibraryRunsInMemoryWithoutSweeping)
{
    // The page check runs beside the launch; whatever touches the store first waits for its verdict, so no row
    // is read from the damaged file and no change is written into it.
    const std::vector<std::pair<const char*, std::function<void(MeetingStore&)>>> firstTouches{
        {"asked whether it opened", [](MeetingStore& s) { EXPECT_FALSE(s.opened()); }},
        {"a lookup", [](MeetingStore& s) { EXPECT_EQ(s.fetch(QStringLiteral("event:lib")), nullptr); }},
        {"a change", [](MeetingStore& s) { EXPECT_NE(s.adHocMeeting(QStringLiteral("Before the verdict")), nullptr); }},
    };
    buildLibrary();
    DamagedPage::damage(storeFile, "resource", DamagedPage::lastLeaf);
    const QByteArray before = digest(storeFile);

    for (const auto& [what, touch] : firstTouches) {
        SCOPED_TRACE(what);
        LogLines log;
        open();
        touch(*store);
        EXPECT_FALSE(store->opened());
        EXPECT_TRUE(store->storePath().isEmpty());
        EXPECT_TRUE(LibrarySystemLog::lastWrittenForTesting().contains(QStringLiteral("the library file is damaged")))
            << LibrarySystemLog::lastWrittenForTesting().toStdString();
        EXPECT_EQ(log.starting(QStringLiteral("store: COULD NOT OPEN the library (the library file is damaged")).size(), 1)
            << log.lines().join(QLatin1Char('\n')).toStdString();

        runLaunchPasses();
        store->adHocMeeting(QStringLiteral("Works in memory"));
        store.reset();
        EXPECT_EQ(digest(storeFile), before);
        EXPECT_EQ(missingNamedFiles(), QStringList());
        EXPECT_TRUE(QFile::exists(support() + QStringLiteral("/Media/orphan-0.tmp")));
    }
}

TEST_F(StoreFaults, AFetchThatStopsOnADamagedPageIsReportedAndNoPassRemovesANamedFile)
{
    buildLibrary();
    open(); // the file is sound when it opens
    ASSERT_TRUE(store->opened());
    DamagedPage::damage(storeFile, "resource", DamagedPage::lastLeaf);
    {
        // A change by another program makes the store read the file again, damaged page and all.
        OtherConnection other(storeFile);
        ASSERT_TRUE(other.exec("INSERT INTO metadata(name, value) VALUES('touched', 'yes')"));
    }

    LogLines log;
    const int64_t failuresBefore = store->failedFetches();
    // The sweep looks the listed names up in the index of the files' names, which the damage did not reach: the
    // files of the rows on the damaged page stay, and only the three no row names go (to the Trash).
    EXPECT_EQ(store->sweepOrphanedMedia().files, 3);
    EXPECT_EQ(missingNamedFiles(), QStringList());
    EXPECT_TRUE(store->allResources().size() < named.size()); // partial, and said so
    EXPECT_GT(store->failedFetches(), failuresBefore);
    EXPECT_FALSE(log.starting(QStringLiteral("store: fetch failed (")).isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
    Meeting* m = store->fetch(QStringLiteral("event:lib"));
    ASSERT_TRUE(m);
    // A partial relation list is not kept as the meeting's: it is read again next time.
    const size_t first = m->resources().size();
    EXPECT_LT(first, named.size());
    EXPECT_EQ(m->resources().size(), first);

    store.reset();
    EXPECT_EQ(missingNamedFiles(), QStringList());
}

// A look-up that stops on a damaged page of the names' index stops the sweep: nothing moves.
TEST_F(StoreFaults, ASweepWhoseLookUpStopsOnADamagedPageRemovesNothing)
{
    buildLibrary();
    open();
    ASSERT_TRUE(store->opened());
    {
        OtherConnection reader(storeFile);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(reader.db(), "SELECT rootpage FROM sqlite_master WHERE name='resource_file'", -1, &st, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        const int64_t root = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        QFile file(storeFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const uint32_t pageSize = DamagedPage::bigEndian(file.read(100), 16, 2);
        ASSERT_TRUE(file.seek(static_cast<qint64>(root - 1) * pageSize));
        ASSERT_EQ(file.write(QByteArray(16, '\xEE')), 16);
    }
    {
        OtherConnection other(storeFile);
        ASSERT_TRUE(other.exec("INSERT INTO metadata(name, value) VALUES('touched', 'yes')"));
    }
    LogLines log;
    const int64_t failuresBefore = store->failedFetches();
    EXPECT_EQ(store->sweepOrphanedMedia().files, 0);
    EXPECT_GT(store->failedFetches(), failuresBefore);
    EXPECT_TRUE(log.contains(QStringLiteral("media: sweep skipped — the library could not be read whole")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    store.reset();
    EXPECT_EQ(missingNamedFiles(), QStringList());
    EXPECT_TRUE(QFile::exists(support() + QStringLiteral("/Media/orphan-0.tmp")));
}

TEST_F(StoreFaults, ALockedStoreSkipsLaunchMaintenanceOnceAndNothingCrashesOrIsLost)
{
    const QDateTime start(QDate(2026, 5, 4), QTime(10, 0, 5), Qt::UTC);
    Meeting* a = callRow(QStringLiteral("event:a"), QStringLiteral("https://meet.google.com/abc-defg-hij"), start);
    Meeting* b = callRow(QStringLiteral("link:abc-defg-hij"), QStringLiteral("https://meet.google.com/abc-defg-hij"), start.addSecs(20));
    a->setVideoFilename(QStringLiteral("a.mov")); // both recorded: the merge would make a take
    b->setVideoFilename(QStringLiteral("b.mov"));
    Resource* deck = ownFile(a, QStringLiteral("deck.pdf"));
    ASSERT_TRUE(deck);
    ASSERT_TRUE(store->hold(deck->location(), false)); // a file left held by the last session
    const QString heldFile = store->heldDirectory() + QLatin1Char('/') + deck->location();
    ASSERT_TRUE(store->save());
    const QString path = store->storePath();
    store.reset();

    OtherConnection other(path);
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
    MeetingStore::Options options;
    options.supportFolder = support();
    options.autosave = false;
    options.trash = trash.get();
    options.busyTimeoutMs = 20;
    store = std::make_unique<MeetingStore>(options);
    ASSERT_TRUE(store->opened()); // reading needs no write lock

    LogLines log;
    runLaunchPasses();
    runLaunchPasses(); // a second round asks the lock no more
    const QStringList skipped = log.starting(QStringLiteral("store: library maintenance skipped for this launch"));
    ASSERT_EQ(skipped.size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(skipped.front().contains(QStringLiteral("locked"))) << skipped.front().toStdString();
    EXPECT_EQ(store->allMeetings().size(), 2u);
    EXPECT_TRUE(QFile::exists(heldFile));

    // Operations that store something new report that they could not.
    Meeting* first = store->fetch(QStringLiteral("event:a"));
    ASSERT_TRUE(first);
    EXPECT_EQ(store->newTake(first), nullptr);
    CalendarMeeting event;
    event.id = QStringLiteral("new-event");
    event.title = QStringLiteral("Planning");
    event.start = start;
    event.end = start.addSecs(1800);
    EXPECT_EQ(store->workspace(event), nullptr);
    EXPECT_EQ(store->addLink(QUrl(QStringLiteral("https://example.com/a")), std::nullopt, first), nullptr);
    MeetingStore::RemovedResource removed;
    removed.meetingKey = QStringLiteral("event:a");
    removed.id = QUuid::createUuid();
    removed.kindRaw = QStringLiteral("document");
    removed.name = QStringLiteral("deck.pdf");
    removed.location = QFileInfo(heldFile).fileName();
    removed.held = true;
    store->restore(removed);
    EXPECT_TRUE(QFile::exists(heldFile)); // no row names it yet, so it waits in Held for the undo window

    // Removing a file whose row cannot be deleted keeps both.
    first->setTitle(QStringLiteral("Renamed while locked"));
    EXPECT_FALSE(store->save());
    writeMedia(QStringLiteral("kept.pdf"), "kept");
    Resource* kept = store->allResources().front();
    kept->setLocation(QStringLiteral("kept.pdf"));
    store->remove(kept, true);
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_TRUE(QFile::exists(mediaPath(QStringLiteral("kept.pdf"))));
    EXPECT_TRUE(trash->moved.empty());

    // The lock goes: the pending changes are saved.
    ASSERT_TRUE(other.exec("ROLLBACK"));
    EXPECT_TRUE(store->save());
    open();
    EXPECT_EQ(store->fetch(QStringLiteral("event:a"))->title(), QStringLiteral("Renamed while locked"));
    EXPECT_EQ(store->allMeetings().size(), 2u);
}

TEST_F(StoreFaults, OnAFullDiskChangesWaitInMemoryAndTheNextSaveWritesThemAll)
{
    Meeting* m = meeting(QStringLiteral("event:full"));
    ASSERT_TRUE(m);
    ASSERT_TRUE(store->save());
    bool savedWhileFull = true;
    Meeting* take = nullptr;
    {
        const FilesCannotGrow full;
        ASSERT_TRUE(full.ok());
        m->setNotes(QString(20000, QLatin1Char('n')));
        savedWhileFull = store->save();
        take = store->newTake(m);
    }

    // The engine rolled the failed commits back; the records stay in memory and the next save writes them.
    EXPECT_FALSE(savedWhileFull);
    ASSERT_NE(take, nullptr);
    const QString takeKey = take->key();
    EXPECT_TRUE(store->hasChanges());
    EXPECT_TRUE(store->save());
    open();
    EXPECT_EQ(store->fetch(QStringLiteral("event:full"))->notes().size(), 20000);
    EXPECT_NE(store->fetch(takeKey), nullptr);
    EXPECT_EQ(store->allMeetings().size(), 2u);
}

TEST_F(StoreFaults, PreviewModeHoldsFilesInAFolderOfItsOwnMadeAtTheFirstHoldAndRemovedWithItsStore)
{
    store.reset();
    const QString shared = QDir::tempPath() + QStringLiteral("/Held");
    const QString bystander = TestFiles::write(shared + QStringLiteral("/someone-else.txt"), "not ours");
    const auto heldFolders = [] {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("mivo-preview-held-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    const QStringList before = heldFolders();
    MeetingStore::previewMode = true;
    QString firstHeld, secondHeld;
    {
        MeetingStore one(MeetingStore::Options{support(), false, false, trash.get()});
        MeetingStore two(MeetingStore::Options{support(), false, false, trash.get()});
        // Opening makes nothing in the temporary folder; releasing or binning what was never held finds nothing.
        EXPECT_EQ(heldFolders(), before);
        EXPECT_TRUE(one.heldDirectory().isEmpty());
        one.unhold(QStringLiteral("tmp"), false);
        one.binHeld(QStringLiteral("tmp"), QStringLiteral("tmp"));
        one.binAllHeld();
        EXPECT_TRUE(trash->moved.empty());
        EXPECT_EQ(heldFolders(), before);

        for (MeetingStore* s : {&one, &two}) {
            TestFiles::write(s->mediaDirectory() + QStringLiteral("/held.txt"), "held");
            ASSERT_TRUE(s->hold(QStringLiteral("held.txt"), false));
        }
        firstHeld = one.heldDirectory();
        secondHeld = two.heldDirectory();
        EXPECT_NE(firstHeld, shared);
        EXPECT_NE(firstHeld, secondHeld);
        EXPECT_TRUE(firstHeld.startsWith(QDir::tempPath()));
        EXPECT_TRUE(QFile::exists(firstHeld + QStringLiteral("/held.txt")));
        one.binAllHeld();
        EXPECT_TRUE(QFileInfo::exists(firstHeld)) << "kept while its store is open";

        // A run that ends without its stores' destructors removes every folder first.
        MeetingStore::removePreviewHeldFolders();
        EXPECT_FALSE(QFileInfo::exists(firstHeld));
        EXPECT_FALSE(QFileInfo::exists(secondHeld));
        TestFiles::write(two.mediaDirectory() + QStringLiteral("/again.txt"), "again");
        EXPECT_FALSE(two.hold(QStringLiteral("again.txt"), false)) << "its folder is gone";
        QFile::remove(two.mediaDirectory() + QStringLiteral("/again.txt"));

        MeetingStore three(MeetingStore::Options{support(), false, false, trash.get()});
        TestFiles::write(three.mediaDirectory() + QStringLiteral("/held.txt"), "held");
        ASSERT_TRUE(three.hold(QStringLiteral("held.txt"), false));
        firstHeld = three.heldDirectory();
    }
    MeetingStore::previewMode = false;
    EXPECT_TRUE(QFile::exists(bystander));
    EXPECT_FALSE(QFileInfo::exists(firstHeld)); // gone with its store
    EXPECT_EQ(heldFolders(), before);
    QFile::remove(bystander);
    QDir().rmdir(shared);
}

TEST_F(StoreFaults, ASaveThatFindsTheStoreLockedIsTriedAgainUntilTheLockGoes)
{
    store.reset();
    ScopedVirtualTime time;
    MeetingStore::Options options;
    options.supportFolder = support();
    options.trash = trash.get();
    options.busyTimeoutMs = 0;
    store = std::make_unique<MeetingStore>(options); // autosave on, as in use
    Meeting* m = meeting(QStringLiteral("event:retry"));
    time.clock.advance(0);
    ASSERT_FALSE(store->hasChanges());

    auto other = std::make_unique<OtherConnection>(store->storePath());
    ASSERT_TRUE(other->exec("BEGIN IMMEDIATE"));
    m->setTitle(QStringLiteral("Typed while locked"));
    time.clock.advance(0); // the autosave finds the lock
    EXPECT_TRUE(store->hasChanges());
    time.clock.advance(MeetingStore::saveRetryMs); // still locked: tried, kept, tried again later
    EXPECT_TRUE(store->hasChanges());
    other.reset(); // the other program quits
    time.clock.advance(MeetingStore::saveRetryMs);
    EXPECT_FALSE(store->hasChanges());
    open();
    EXPECT_EQ(store->fetch(QStringLiteral("event:retry"))->title(), QStringLiteral("Typed while locked"));
}

TEST_F(StoreFaults, AQueryTheFileCannotPrepareIsAFailedFetchAndKeepsTheFileItMayName)
{
    Meeting* kept = meeting(QStringLiteral("event:kept"));
    writeMedia(QStringLiteral("V.mov"), "movie");
    kept->setVideoFilename(QStringLiteral("V.mov"));
    ASSERT_TRUE(store->save());
    {
        // Another program leaves a schema entry no one can parse; every query prepared from now on fails.
        OtherConnection other(store->storePath());
        ASSERT_TRUE(other.exec("PRAGMA writable_schema=ON"));
        ASSERT_TRUE(other.exec("INSERT INTO sqlite_master(type,name,tbl_name,rootpage,sql) "
                               "VALUES('table','broken','broken',0,'CREATE TABLE broken(')"));
        ASSERT_TRUE(other.exec("PRAGMA schema_version=9999"));
    }

    // Undo of a removed video whose file could not be set aside: the file may be named by another row, and
    // the lookup that would say could not run.
    MeetingStore::RemovedVideo removed;
    removed.meetingKey = QStringLiteral("event:gone");
    removed.title = QStringLiteral("Gone");
    removed.video = QStringLiteral("V.mov");
    // The first read finds the new schema and fails on it; from then on no query of the store can be prepared.
    EXPECT_TRUE(store->allPeople().empty());
    LogLines log;
    const int64_t failuresBefore = store->failedFetches();
    store->commit(removed);
    EXPECT_GT(store->failedFetches(), failuresBefore);
    EXPECT_FALSE(log.starting(QStringLiteral("store: query failed (")).isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFile::exists(mediaPath(QStringLiteral("V.mov"))));
    EXPECT_TRUE(trash->moved.empty());
}

TEST_F(StoreFaults, AStoreClosedWhileItsPageCheckRunsLeavesNoLogForTheNextFileToBeReadWith)
{
    // The check holds its own read-only connection while it reads. A store closed under it would not be the last
    // connection: its write-ahead log (here: the new library's schema) would stay beside the file, and the next
    // opening would read the log's pages over whatever the file holds by then.
    store.reset();
    std::atomic<bool> checking = false;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    MeetingStore::duringIntegrityCheck = [&checking, released] {
        checking = true;
        released.wait_for(std::chrono::seconds(10));
    };
    MeetingStore::Options options;
    options.supportFolder = scratch(QStringLiteral("Fresh"));
    options.autosave = false;
    options.trash = trash.get();
    auto fresh = std::make_unique<MeetingStore>(options);
    MeetingStore::duringIntegrityCheck = nullptr;
    const QString file = fresh->storePath();
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return checking.load(); })) << "the check reached its hold";

    // The check goes on for a moment after the store is asked to close.
    std::thread releaser([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        release.set_value();
    });
    fresh.reset();
    releaser.join();
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal"))) << "the log is folded into the file and removed";

    // The file is overwritten by something else: the next opening sees only that.
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    MeetingStore again(options);
    EXPECT_FALSE(again.opened());
}

// A process that leaves a preview store open when it exits (a test's fixture, a renderer's model kept to the end)
// takes the store's held folder with it.
TEST(StoreFaultsDeathTest, APreviewStoreLeftOpenAtExitTakesItsHeldFolderWithIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DeathTestFolder base;
    const QString note = base.filePath(QStringLiteral("held-folder"));
    EXPECT_EXIT(
        {
            MeetingStore::previewMode = true;
            auto* left = new MeetingStore(MeetingStore::Options{base.filePath(QStringLiteral("support"))});
            const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".txt");
            TestFiles::write(left->mediaDirectory() + QLatin1Char('/') + name, "set aside");
            if (left->hold(name, false))
                TestFiles::write(note, left->heldDirectory().toUtf8());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    const QString held = QString::fromUtf8(TestFiles::read(note));
    ASSERT_TRUE(held.contains(QStringLiteral("mivo-preview-held-"))) << "the store held a file: " << held.toStdString();
    EXPECT_FALSE(QFileInfo::exists(held)) << held.toStdString() << " is left behind";
}
