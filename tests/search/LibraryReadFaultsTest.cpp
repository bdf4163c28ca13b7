// The search's read of a library whose file fails part of the way through: a damaged page amid the meetings, their
// people or their files, a table another program took away, a disk whose read fails or comes back short, a
// library another program holds locked. The refresh fails as a refresh fails and keeps the
// index it had, every meeting beyond the fault still found; once the file is sound again the next refresh finds
// the index whole and cuts nothing again.
#include "library/MeetingStore.h"
#include "library/OtherConnection.h"
#include "search/LibrarySources.h"
#include "search/MeetingSearch.h"
#include "search/SearchError.h"
#include "support/DamagedPage.h"
#include "support/FaultyDisk.h"
#include "support/SpinUntil.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <functional>
#include <string_view>
#include <gtest/gtest.h>

namespace {

constexpr int faultLibrarySize = 360; // four pieces of a hundred
const QString readFailedError =
    QStringLiteral("Search could not finish. The meeting library could not be opened. Reopen Mivo and try again.");

// A word of its own for meeting `i` in one role ('t' title, 'p' person, 'f' file), which no other text holds.
QString ownWord(char role, int i)
{
    QString out = QStringLiteral("zq") + QLatin1Char(role);
    for (int n = i, digits = 0; digits < 3; ++digits, n /= 26)
        out += QLatin1Char(char('a' + n % 26));
    return out;
}

class LibraryReadFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        storeOptions.supportFolder = dir.filePath(QStringLiteral("Mivo"));
        storeOptions.autosave = false;
        store = std::make_unique<MeetingStore>(storeOptions);
        // Long texts spread each table over many pages, so a damaged one lies amid its rows.
        const QString filler(500, QLatin1Char('x'));
        for (int i = 0; i < faultLibrarySize; ++i) {
            Meeting* m = store->insert(std::make_unique<Meeting>(QStringLiteral("m%1").arg(i), QString(),
                                                                 QStringLiteral("Review ") + ownWord('t', i), MeetingSource::panel));
            m->setCreatedAt(QDateTime::fromMSecsSinceEpoch(1700000000000 + i * 1000LL, Qt::UTC));
            m->setNotes(QStringLiteral("Notes ") + filler);
            store->addPerson(m, store->insert(std::make_unique<Person>(QStringLiteral("p%1@example.com").arg(i),
                                                                       QStringLiteral("Guest ") + ownWord('p', i) + QLatin1Char(' ') + filler)));
            store->addLink(QUrl(QStringLiteral("https://example.com/%1").arg(i)),
                           QStringLiteral("Handout ") + ownWord('f', i) + QLatin1Char(' ') + filler, m);
        }
        ASSERT_TRUE(store->save());
        storePath = store->storePath();
        reopen();

        MeetingSearch::Options options;
        options.cache = dir.filePath(QStringLiteral("Search/index-v1.plist"));
        options.modelDirectory = dir.filePath(QStringLiteral("no-model"));
        options.libraryTurn = std::chrono::milliseconds(0); // a piece a turn, the event loop run between them
        search = std::make_unique<MeetingSearch>(options);
        ASSERT_TRUE(refreshed());
        ASSERT_EQ(search->status(), QStringLiteral("Keyword search ready"));
        passages = search->passageCount();
        ASSERT_GE(passages, 3 * faultLibrarySize);
    }

    // Closed and opened again: every page in the file, nothing of the library in memory (a store keeps the people
    // and files it read whole, and reads them no more).
    void reopen()
    {
        store.reset();
        store = std::make_unique<MeetingStore>(storeOptions);
        ASSERT_TRUE(store->opened()); // the page check's verdict is in before any page is damaged
    }

    bool refreshed()
    {
        search->refresh(store.get(), std::nullopt, false, false);
        return spinUntil([this] { return !search->busy(); });
    }

    // A change by another program, so the store reads the file again rather than the pages it holds.
    void touch()
    {
        OtherConnection other(storePath);
        ASSERT_TRUE(other.exec(QStringLiteral("INSERT OR REPLACE INTO metadata(name, value) VALUES('touched', '%1')")
                                   .arg(++touches).toUtf8().constData()));
    }

    // The meetings across the library, the newest and the oldest too, that the index answers for with their
    // overview, their person and their file; empty when it answers for all.
    QStringList missingFromIndex()
    {
        QStringList missing;
        const auto found = [this](const QString& query, const QString& meetingKey, bool file) {
            for (const SearchHit& hit : search->index().search(query, SearchKind::all, false, {})) {
                const SearchSource& source = hit.passage().source;
                if (source.meetingKey == meetingKey && source.resourceID.has_value() == file)
                    return true;
            }
            return false;
        };
        for (int i : {0, 1, 90, 179, 180, 181, 270, faultLibrarySize - 1}) {
            const QString key = QStringLiteral("m%1").arg(i);
            for (const auto& [role, file] : {std::pair{'t', false}, std::pair{'p', false}, std::pair{'f', true}})
                if (!found(ownWord(role, i), key, file))
                    missing << ownWord(role, i);
        }
        return missing;
    }

    // Everything a refresh that failed must leave as it was.
    void expectIndexKept(const QByteArray& indexFile)
    {
        EXPECT_EQ(search->status(), QStringLiteral("Search unavailable"));
        EXPECT_EQ(search->error(), readFailedError);
        EXPECT_EQ(int(search->index().passageCount()), passages) << "no source removed";
        EXPECT_EQ(TestFiles::read(search->index().cache()), indexFile) << "the index file untouched";
        EXPECT_EQ(missingFromIndex(), QStringList()) << "the meetings beyond the fault are still found";
    }

    // A refresh over the sound file that finds every meeting and cuts nothing.
    void expectSoundRefresh()
    {
        ASSERT_TRUE(refreshed());
        EXPECT_EQ(search->status(), QStringLiteral("Keyword search ready"));
        EXPECT_EQ(search->error(), std::nullopt);
        EXPECT_EQ(search->passageCount(), passages);
        EXPECT_EQ(search->index().lastCutCount(), 0) << "every source reused";
        EXPECT_EQ(missingFromIndex(), QStringList());
    }

    QTemporaryDir dir;
    MeetingStore::Options storeOptions;
    std::unique_ptr<MeetingStore> store;
    std::unique_ptr<MeetingSearch> search;
    QString storePath;
    int passages = 0;
    int touches = 0;
};

// The same library, every connection to it opened through a disk that can fail.
class LibraryDiskFaults : public LibraryReadFaults {
protected:
    // Reopened and touched, so the next refresh reads its pages from the file again; the page check is over.
    void freshRead()
    {
        reopen();
        touch();
        disk.clear();
    }

    FaultyDisk disk; // made before the fixture's store opens
};

} // namespace

TEST_F(LibraryDiskFaults, AReadThatFailsOrComesBackShortAtAnyPointFailsTheRefreshAndTheNextOneFindsItAll)
{
    // How many reads of the file a refresh over a library just opened takes.
    freshRead();
    ASSERT_TRUE(refreshed());
    ASSERT_EQ(search->status(), QStringLiteral("Keyword search ready"));
    const int reads = disk.count(storePath, FaultyDisk::read);
    ASSERT_GT(reads, 20) << "the library spans many pages";
    const QByteArray indexFile = TestFiles::read(search->index().cache());
    // Another program's change to every meeting (a field the search does not read), not yet folded into the file:
    // the meetings' pages are read from the write-ahead log.
    const auto changeEveryMeeting = [this] {
        OtherConnection other(storePath);
        ASSERT_TRUE(other.exec("UPDATE meeting SET titleLocked=1-titleLocked"));
    };
    const QString log = FaultyDisk::walOf(storePath);
    freshRead();
    changeEveryMeeting();
    disk.clear();
    ASSERT_TRUE(refreshed());
    const int logReads = disk.count(log, FaultyDisk::read);
    ASSERT_GT(logReads, 10) << "the meetings' pages come from the log";

    struct Case {
        const char* what;
        int nth;
        int error;
        bool fromLog = false;
    };
    const std::vector<Case> cases{
        {"an I/O error on the first read", 1, SQLITE_IOERR_READ},
        {"an I/O error midway", reads / 2, SQLITE_IOERR_READ},
        {"an I/O error on the last read", reads, SQLITE_IOERR_READ},
        {"the file ends before the first page read", 1, SQLITE_IOERR_SHORT_READ},
        {"the file ends before a page midway", reads / 2, SQLITE_IOERR_SHORT_READ},
        {"the file ends before the last page read", reads, SQLITE_IOERR_SHORT_READ},
        {"an I/O error midway through the log", logReads / 2, SQLITE_IOERR_READ, true},
        {"an I/O error on the log's last read", logReads, SQLITE_IOERR_READ, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshRead();
        if (c.fromLog)
            changeEveryMeeting();
        disk.fail(c.fromLog ? log : storePath, FaultyDisk::read, c.nth, c.error);
        ASSERT_TRUE(refreshed());
        EXPECT_EQ(disk.delivered(), 1) << "the fault was met";
        expectIndexKept(indexFile);

        disk.clear(); // the disk reads again
        touch();
        expectSoundRefresh();
        EXPECT_EQ(LibrarySources::readLibrary(*store, std::nullopt).size(), size_t(faultLibrarySize));
    }
}

TEST_F(LibraryDiskFaults, ALibraryAnotherProgramHoldsIsReadWholeOrNotAtAllNeverAsEmpty)
{
    const QByteArray indexFile = TestFiles::read(search->index().cache());
    {
        // Another program's change under way: a meeting added and the oldest one's title changed, not committed.
        // Readers do not wait for a writer; the refresh reads the library as it stands, without the change.
        freshRead();
        OtherConnection other(storePath);
        ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
        ASSERT_TRUE(other.exec("UPDATE meeting SET title='Uncommitted zqunseen' WHERE key='m0'"));
        expectSoundRefresh();
        EXPECT_TRUE(search->index().search(QStringLiteral("zqunseen"), SearchKind::all, false, {}).empty());
        ASSERT_TRUE(other.exec("ROLLBACK"));
    }

    struct Case {
        const char* what;
        FaultyDisk::Op op;
        int times; // 0: held for as long as the read would wait
        bool readsWhole;
    };
    const std::vector<Case> cases{
        {"a lock of the log's shared memory taken elsewhere for a moment", FaultyDisk::shmLock, 1, true},
        {"the log's shared memory held elsewhere throughout", FaultyDisk::shmLock, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshRead();
        disk.fail(storePath, c.op, 1, SQLITE_BUSY, c.times);
        ASSERT_TRUE(refreshed());
        EXPECT_GE(disk.delivered(), 1) << "the lock was asked for";
        if (c.readsWhole) {
            EXPECT_EQ(search->status(), QStringLiteral("Keyword search ready"));
            EXPECT_EQ(search->passageCount(), passages);
            EXPECT_EQ(missingFromIndex(), QStringList());
        } else {
            expectIndexKept(indexFile);
        }
        disk.clear();
        touch();
        expectSoundRefresh();
    }
}

TEST_F(LibraryReadFaults, ARefreshWhoseReadFailsPartwayKeepsTheIndexAndTheNextOneCutsNothingAgain)
{
    struct Fault {
        const char* what;
        std::function<void()> make;
        std::function<void()> mend;
    };
    DamagedPage::Bytes overwritten;
    const auto damaged = [&](const char* table) {
        return Fault{table, [&, table] { DamagedPage::damage(storePath, table, DamagedPage::middleLeaf, &overwritten); },
                     [&] { DamagedPage::mend(storePath, overwritten); }};
    };
    const auto renamed = [&](const char* from, const char* to) {
        return [&, from, to] {
            OtherConnection other(storePath);
            ASSERT_TRUE(other.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QLatin1String(from), QLatin1String(to)).toUtf8().constData()));
        };
    };
    const std::vector<Fault> faults{
        damaged("meeting"), // the pieces' own read stops amid the library
        damaged("person"),  // the people of a piece, and then of each of its meetings
        damaged("resource"),
        {"the files' table taken away by another program", renamed("resource", "resource_away"),
         renamed("resource_away", "resource")},
    };
    const QByteArray indexFile = TestFiles::read(search->index().cache());
    ASSERT_FALSE(indexFile.isEmpty());
    ASSERT_EQ(missingFromIndex(), QStringList());

    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        reopen();
        fault.make();
        touch();
        ASSERT_TRUE(refreshed());
        expectIndexKept(indexFile);
        if (fault.what == std::string_view("meeting")) {
            // Partway: the pieces before the damaged page were read, the meetings after it not.
            EXPECT_GT(store->heldMeetingCount(), 100u);
            EXPECT_LT(store->heldMeetingCount(), size_t(faultLibrarySize));
        }
        // Read whole at once, as in pieces: not the library either.
        EXPECT_THROW((void)LibrarySources::readLibrary(*store, std::nullopt), EmbeddingGemma2Error);

        fault.mend();
        touch();
        expectSoundRefresh();
        EXPECT_EQ(LibrarySources::readLibrary(*store, std::nullopt).size(), size_t(faultLibrarySize));
    }
}
