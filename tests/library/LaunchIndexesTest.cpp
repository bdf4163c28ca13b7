// The indexes of the launch's scans: a file made before them gets them once, at the launch; the repairs, the
// durations' look-up and the sweep find through them exactly the rows a table scan finds; a file that cannot be
// written is left without them and still answers.
#include "MaintenanceFixture.h"
#include "OtherConnection.h"

#include "base/DateFormat.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace {

const char* const dropLaunchIndexes = "DROP INDEX meeting_media; DROP INDEX meeting_undurated; "
                                      "DROP INDEX meeting_unlinked_take; DROP INDEX meeting_unnamed_quick; "
                                      "DROP INDEX meeting_twin;";

class LaunchIndexes : public MaintenanceFixture {
protected:
    // Rows for every term of the launch's conditions, on both sides of each.
    void fillVariedLibrary()
    {
        const QDateTime start(QDate(2026, 3, 2), QTime(9, 0, 10), Qt::UTC);
        struct Case {
            const char* key;
            const char* title;
            bool locked;
            const char* event;
            const char* url;
            int startOffset; // seconds after `start`; < 0: no start
            const char* video;
            const char* audio;
            const char* transcript;
            double duration;
        };
        const std::vector<Case> cases{
            {"event:a#take-1A2B3C4D", "Standup · take 2", false, nullptr, "", -1, "a2.mov", nullptr, nullptr, 0},
            {"event:a#take-99999999", "Standup · take 3", false, "a", "", -1, "a3.mov", nullptr, nullptr, 12},
            {"event:b#TAKE-1", "Odd case", false, nullptr, "", -1, nullptr, nullptr, nullptr, 0},
            {"link:abc-defg-hij", "Meeting", false, nullptr, "https://meet.google.com/abc-defg-hij", 0, "l.mov", "l.m4a", "l.json", -3},
            {"call:1234ABCD", "Meeting", false, nullptr, "", -1, "", nullptr, nullptr, 0},
            {"link:locked", "Meeting", true, nullptr, "", -1, nullptr, nullptr, nullptr, 0},
            {"link:space", "Meeting ", false, nullptr, "", -1, nullptr, nullptr, nullptr, 0},
            {"Link:upper", "Meeting", false, nullptr, "", -1, nullptr, nullptr, nullptr, 0},
            {"link:evented", "Meeting", false, "E", "", -1, nullptr, nullptr, nullptr, 0},
            {"event:twin-1", "Planning", false, "T", "https://meet.google.com/abc-defg-hij", 20, "t1.mov", nullptr, nullptr, 30},
            {"event:twin-2", "Planning", false, "T2", "https://meet.google.com/abc-defg-hij", 45, nullptr, nullptr, "t2.json", 0},
            {"event:lone", "Review", false, "L", "https://meet.google.com/xyz-abcd-efg", 0, "n.mov", nullptr, nullptr, 0},
            {"event:nolink", "Review", false, "L2", "", 0, nullptr, "only.m4a", nullptr, 0},
        };
        for (const Case& c : cases) {
            Meeting* m = meeting(QString::fromUtf8(c.key), QString::fromUtf8(c.title));
            m->setCreatedAt(start.addSecs(qint64(&c - cases.data()) * 60));
            m->setTitleLocked(c.locked);
            if (c.event)
                m->setCalendarEventID(QString::fromUtf8(c.event));
            m->setUrl(QString::fromUtf8(c.url));
            if (c.startOffset >= 0)
                m->setStartDate(start.addSecs(c.startOffset));
            if (c.video)
                m->setVideoFilename(QString::fromUtf8(c.video));
            if (c.audio)
                m->setAudioFilename(QString::fromUtf8(c.audio));
            if (c.transcript)
                m->setTranscriptFilename(QString::fromUtf8(c.transcript));
            m->setDurationSeconds(c.duration);
            // The long texts a table scan reads through to reach the columns after them.
            m->setScript(QString(3000, QLatin1Char('s')));
            m->setNotes(QString(2000, QLatin1Char('n')));
        }
        ASSERT_TRUE(store->save());
    }

    // A store on the file in `folder`.
    std::unique_ptr<MeetingStore> openAt(const QString& folder, int busyTimeoutMs = 5000)
    {
        MeetingStore::Options options;
        options.supportFolder = folder;
        options.autosave = false;
        options.trash = trash.get();
        options.busyTimeoutMs = busyTimeoutMs;
        return std::make_unique<MeetingStore>(options);
    }

    // What the launch's passes leave and find in `library`: the durations' look-up, the repairs, the sweep.
    static QStringList launchOutcome(MeetingStore& library)
    {
        QStringList out;
        for (const MeetingStore::MovieName& row : library.moviesWithoutDuration())
            out << QStringLiteral("undurated ") + row.key + QLatin1Char(' ') + row.videoFilename;
        library.repairTakes();
        library.mergeTwins();
        library.repairQuickMeets();
        const MeetingStore::SweepResult swept = library.sweepOrphanedMedia();
        out << QStringLiteral("swept %1").arg(swept.files);
        EXPECT_TRUE(library.save());
        return out;
    }

    static void ageMediaFiles(const QString& media, const QStringList& names)
    {
        QDir().mkpath(media);
        for (const QString& name : names) {
            QFile f(media + QLatin1Char('/') + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
        }
    }
};

// Every row as the launch left it; a take made by the merge has a new random suffix, left out.
const char* const rowDump = "SELECT CASE WHEN instr(key, '#take-') > 0 AND calendarEventID IS NOT NULL "
                            "THEN substr(key, 1, instr(key, '#take-') + 5) ELSE key END AS k, title, calendarEventID, "
                            "videoFilename, audioFilename, transcriptFilename, durationSeconds FROM meeting "
                            "ORDER BY k, title, videoFilename";

} // namespace

TEST_F(LaunchIndexes, AFileMadeWithoutThemGetsThemOnceAndTheLaunchFindsTheRowsATableScanFinds)
{
    DateFormat::setLocaleForTesting("en_US");
    {
        LogLines log;
        EXPECT_TRUE(store->addLaunchIndexes()); // a new file is made with them
        EXPECT_TRUE(log.starting(QStringLiteral("store: indexed")).isEmpty());
    }
    fillVariedLibrary();
    const QString path = store->storePath();
    store.reset();
    {
        OtherConnection older(path);
        ASSERT_TRUE(older.exec(dropLaunchIndexes));
    }
    // The same file twice: one launched as an older build would (table scans), one indexed first.
    const QString scanned = scratch(QStringLiteral("Scanned"));
    ASSERT_TRUE(QDir().mkpath(scanned));
    ASSERT_TRUE(QFile::copy(path, scanned + QStringLiteral("/Mivo-v2.store")));
    const QStringList media{QStringLiteral("a2.mov"), QStringLiteral("l.m4a"),   QStringLiteral("t2.json"),
                            QStringLiteral("only.m4a"), QStringLiteral("orphan.mov")};
    ageMediaFiles(support() + QStringLiteral("/Media"), media);
    ageMediaFiles(scanned + QStringLiteral("/Media"), media);

    std::unique_ptr<MeetingStore> byScan = openAt(scanned);
    const QStringList scanOutcome = launchOutcome(*byScan);
    byScan.reset();

    store = openAt(support());
    {
        LogLines log;
        ASSERT_TRUE(store->addLaunchIndexes());
        EXPECT_EQ(log.starting(QStringLiteral("store: indexed the launch's scans")).size(), 1);
        ASSERT_TRUE(store->addLaunchIndexes());
        EXPECT_EQ(log.starting(QStringLiteral("store: indexed")).size(), 1); // once
    }
    const QStringList indexedOutcome = launchOutcome(*store);
    store.reset();

    EXPECT_EQ(indexedOutcome, scanOutcome);
    // The outcome is the one wanted, not two equal mistakes.
    EXPECT_TRUE(scanOutcome.contains(QStringLiteral("undurated event:a#take-1A2B3C4D a2.mov")));
    EXPECT_TRUE(scanOutcome.contains(QStringLiteral("undurated link:abc-defg-hij l.mov")));
    EXPECT_TRUE(scanOutcome.contains(QStringLiteral("undurated event:lone n.mov")));
    EXPECT_TRUE(scanOutcome.contains(QStringLiteral("swept 1")));
    EXPECT_EQ(scanOutcome.size(), 4) << scanOutcome.join(QLatin1Char('\n')).toStdString();

    OtherConnection indexed(path);
    OtherConnection byTable(scanned + QStringLiteral("/Mivo-v2.store"));
    EXPECT_EQ(indexed.rows(rowDump).join(QLatin1Char('\n')).toStdString(), byTable.rows(rowDump).join(QLatin1Char('\n')).toStdString());
    const QStringList rows = indexed.rows(rowDump);
    EXPECT_TRUE(rows.contains(QStringLiteral("event:a#take-|Standup · take 2|event:a|a2.mov|NULL|NULL|0.0")))
        << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rows.filter(QStringLiteral("call:1234ABCD|Quick meet · ")).size() == 1) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(byTable.indexes().size() + 5, indexed.indexes().size());
    DateFormat::setLocaleForTesting(nullptr);
}

TEST_F(LaunchIndexes, AFileAnotherProgramHoldsIsLeftWithoutThemAndStillAnswers)
{
    fillVariedLibrary();
    const QString path = store->storePath();
    store.reset();
    OtherConnection other(path);
    ASSERT_TRUE(other.exec(dropLaunchIndexes));
    const QStringList before = other.indexes();
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));

    store = openAt(support(), 20);
    ASSERT_TRUE(store->opened());
    EXPECT_FALSE(store->addLaunchIndexes());
    EXPECT_EQ(store->moviesWithoutDuration().size(), 3u);
    ASSERT_TRUE(other.exec("COMMIT"));
    EXPECT_EQ(other.indexes(), before);
    // Not asked again this launch: the maintenance stays skipped until the next.
    EXPECT_FALSE(store->addLaunchIndexes());
    store.reset();
    store = openAt(support());
    EXPECT_TRUE(store->addLaunchIndexes());
    EXPECT_EQ(other.indexes().size(), before.size() + 5);
}

TEST_F(LaunchIndexes, OnAFullDiskTheyAreLeftOutWithNothingLostAndALaterLaunchAddsThem)
{
    fillVariedLibrary();
    const QString path = store->storePath();
    store.reset();
    QStringList before;
    {
        OtherConnection other(path);
        ASSERT_TRUE(other.exec(dropLaunchIndexes));
        before = other.indexes();
    }

    store = openAt(support());
    ASSERT_TRUE(store->opened());
    // A change waiting in memory when the disk fills.
    store->fetch(QStringLiteral("event:lone"))->setTitle(QStringLiteral("Renamed before the disk filled"));
    // Nothing the file could take without growing: the write-ahead log is new and empty.
    ASSERT_EQ(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    bool indexedWhileFull = true;
    {
        const FilesCannotGrow full;
        ASSERT_TRUE(full.ok());
        indexedWhileFull = store->addLaunchIndexes();
    }

    EXPECT_FALSE(indexedWhileFull);
    // The store answers by table scan and keeps the change for its next save.
    EXPECT_EQ(store->moviesWithoutDuration().size(), 3u);
    EXPECT_TRUE(store->hasChanges());
    EXPECT_TRUE(store->save());
    store.reset();
    {
        OtherConnection other(path);
        EXPECT_EQ(other.indexes(), before);
        EXPECT_EQ(other.rows("PRAGMA quick_check"), QStringList{QStringLiteral("ok")});
        EXPECT_EQ(other.rows("SELECT title FROM meeting WHERE key = 'event:lone'"),
                  QStringList{QStringLiteral("Renamed before the disk filled")});
    }

    store = openAt(support());
    EXPECT_TRUE(store->addLaunchIndexes());
    OtherConnection after(path);
    EXPECT_EQ(after.indexes().size(), before.size() + 5);
}
