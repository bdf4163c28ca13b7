/*
 * Checks the one-time move of preferences, data folder and log from the product's former name to
 * its present one. The fixture lays out made-up places under a temporary folder, a test puts files
 * or settings there, and Migration::run() is judged by its outcome, the files on disk and the log.
 * A done flag in the defaults ends the work: once it is set a later run does nothing, while a
 * conflict or a failed move leaves it unset so that the next run tries again.
 */
#include "library/Migration.h"
#include "platform/UserDefaults.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "LogLines.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ASSERT ends only this helper, not the calling test, and it needs a function that returns void.
void writeFile(const QString& path, const QByteArray& content = "x")
{
    ASSERT_FALSE(TestFiles::write(path, content).isEmpty()) << path.toStdString();
}


// A home with the former product's places under a temporary folder.
class MigrationTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    MemoryUserDefaults defaults;
    Migration::Places places;

    void SetUp() override
    {
        places.formerPreferences = path("config/com.tolvane.mac.conf");
        places.supportParent = path("data");
        places.logsParent = path("state");
        places.defaults = &defaults;
        // Only the parents are made. Whether a folder of the former or the present name exists is
        // left to each test, as that decides which way the run goes.
        QDir().mkpath(places.supportParent);
        QDir().mkpath(places.logsParent);
    }

    QString path(const QString& rel) const { return QDir(root.path()).filePath(rel); }

    void writePreferences(const std::vector<std::pair<QString, QVariant>>& values)
    {
        QDir().mkpath(QFileInfo(places.formerPreferences).path());
        QSettings s(places.formerPreferences, QSettings::IniFormat);
        for (const auto& [k, v] : values)
            s.setValue(k, v);
        // The migration reads the file itself, so the values have to be on disk before it runs.
        s.sync();
    }
};

} // namespace

TEST_F(MigrationTest, CarriesPreferencesRenamingTheFormerPrefix)
{
    writePreferences({{QStringLiteral("tolvane.settings"), QByteArray("{\"version\":6}")},
                      {QStringLiteral("island.height"), 120},
                      {QStringLiteral("workspace.last"), QStringLiteral("event:1")}});
    // Of the three former values two are carried. The height set here is kept at 90, the settings
    // below are replaced by the former ones although they exist, and workspace.last is new.
    defaults.setValue(QStringLiteral("island.height"), 90);
    defaults.setValue(QStringLiteral("mivo.settings"), QByteArray("{}"));
    LogLines log;

    const Migration::Outcome outcome = Migration::run(places);
    EXPECT_TRUE(outcome.ran);
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.preferencesCarried, 2);
    EXPECT_EQ(defaults.value(QStringLiteral("mivo.settings")).toByteArray(), QByteArray("{\"version\":6}"));
    EXPECT_EQ(defaults.value(QStringLiteral("island.height")).toInt(), 90);
    EXPECT_EQ(defaults.value(QStringLiteral("workspace.last")).toString(), QStringLiteral("event:1"));
    EXPECT_TRUE(defaults.value(QLatin1String(Migration::doneKey)).toBool());
    EXPECT_TRUE(log.contains(QStringLiteral("migration: carried 2 preference(s) over from Tolvane")));
}

TEST_F(MigrationTest, MovesTheSupportFolderAndRenamesItsStoreFiles)
{
    writeFile(path("data/Tolvane/Tolvane-v2.store"), "db");
    // SQLite finds the write-ahead log by the database's own name, so it has to be renamed along
    // with the store or SQLite would not find it.
    writeFile(path("data/Tolvane/Tolvane-v2.store-wal"), "wal");
    writeFile(path("data/Tolvane/Media/A.mov"));
    LogLines log;

    const Migration::Outcome outcome = Migration::run(places);
    EXPECT_TRUE(outcome.folderMoved);
    EXPECT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.problem);
    EXPECT_FALSE(QFileInfo::exists(path("data/Tolvane")));
    EXPECT_EQ(TestFiles::read(path("data/Mivo/Mivo-v2.store")), QByteArray("db"));
    EXPECT_EQ(TestFiles::read(path("data/Mivo/Mivo-v2.store-wal")), QByteArray("wal"));
    EXPECT_FALSE(QFileInfo::exists(path("data/Mivo/Mivo-v2.store-shm")));
    EXPECT_TRUE(QFileInfo::exists(path("data/Mivo/Media/A.mov")));
    EXPECT_TRUE(log.contains(QStringLiteral("migration: moved the data folder from Tolvane to Mivo")));
    // Nothing to carry: no preference line.
    EXPECT_TRUE(log.starting(QStringLiteral("migration: carried")).isEmpty());
}

TEST_F(MigrationTest, SecondLaunchTouchesNothing)
{
    ASSERT_TRUE(Migration::run(places).done); // nothing to move still counts as done
    writeFile(path("data/Tolvane/Tolvane-v2.store"));
    const Migration::Outcome again = Migration::run(places);
    EXPECT_FALSE(again.ran);
    EXPECT_TRUE(QFileInfo::exists(path("data/Tolvane/Tolvane-v2.store")));
    EXPECT_FALSE(QFileInfo::exists(path("data/Mivo")));
}

TEST_F(MigrationTest, ExistingLibraryWinsAndTheUserIsTold)
{
    writeFile(path("data/Tolvane/Tolvane-v2.store"), "old");
    // With a store under both names neither may overwrite the other: the run reports a problem and
    // both files keep their content.
    writeFile(path("data/Mivo/Mivo-v2.store"), "new");
    writePreferences({{QStringLiteral("tolvane.settings"), QByteArray("old")}});
    LogLines log;

    const Migration::Outcome outcome = Migration::run(places);
    EXPECT_FALSE(outcome.folderMoved);
    EXPECT_FALSE(outcome.done);
    ASSERT_TRUE(outcome.problem);
    EXPECT_TRUE(outcome.problem->contains(QStringLiteral("Tolvane")));
    EXPECT_FALSE(defaults.value(QLatin1String(Migration::doneKey)).toBool());
    EXPECT_EQ(TestFiles::read(path("data/Tolvane/Tolvane-v2.store")), QByteArray("old"));
    EXPECT_EQ(TestFiles::read(path("data/Mivo/Mivo-v2.store")), QByteArray("new"));
    EXPECT_TRUE(log.contains(QStringLiteral("migration: Mivo folder already exists — leaving Tolvane untouched")));

    // The next launch tries the library again but never puts the former settings over newer ones.
    defaults.setValue(QStringLiteral("mivo.settings"), QByteArray("newer"));
    const Migration::Outcome again = Migration::run(places);
    EXPECT_TRUE(again.ran);
    // The first test shows former settings replacing those already there. Here they must not, so a
    // retry has to tell that the preferences were carried before, although the done flag is still
    // unset.
    EXPECT_EQ(again.preferencesCarried, 0);
    EXPECT_EQ(defaults.value(QStringLiteral("mivo.settings")).toByteArray(), QByteArray("newer"));

    // Once the user cleared the conflict the move goes through and the flag is set.
    QDir(path("data/Mivo")).removeRecursively();
    const Migration::Outcome third = Migration::run(places);
    EXPECT_TRUE(third.folderMoved);
    EXPECT_TRUE(third.done);
}

TEST_F(MigrationTest, FailedMoveLeavesTheFlagUnset)
{
    writeFile(path("data/Tolvane/Tolvane-v2.store"));
    // A dangling link under the new name: the folder cannot be renamed onto it, even by root.
    ASSERT_TRUE(QFile::link(path("nowhere"), path("data/Mivo")));
    LogLines log;
    const Migration::Outcome outcome = Migration::run(places);
    EXPECT_FALSE(outcome.done);
    ASSERT_TRUE(outcome.problem);
    // To an existence check a dangling link looks like nothing there, so the run gets as far as
    // the rename and fails with this line, not with the one for a folder that already exists.
    EXPECT_EQ(log.starting(QStringLiteral("migration: could not move the data folder — ")).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(path("data/Tolvane/Tolvane-v2.store")));

    QFile::remove(path("data/Mivo"));
    EXPECT_TRUE(Migration::run(places).done); // tried again, and now it moves
    EXPECT_TRUE(QFileInfo::exists(path("data/Mivo/Mivo-v2.store")));
}

TEST_F(MigrationTest, StoreFilesLeftUnderTheFormerNameAreRenamedLater)
{
    // An earlier launch moved the folder but could not rename the store.
    writeFile(path("data/Mivo/Tolvane-v2.store"), "db");
    // The former folder is gone, so there is nothing to move and no conflict; the store files
    // still have to be renamed inside the present folder.
    const Migration::Outcome outcome = Migration::run(places);
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(TestFiles::read(path("data/Mivo/Mivo-v2.store")), QByteArray("db"));
}

TEST_F(MigrationTest, LogMovesOnlyWhenTheNewOneIsAbsent)
{
    writeFile(path("state/Tolvane/Tolvane.log"), "old lines\n");
    EXPECT_TRUE(Migration::run(places).logMoved);
    EXPECT_EQ(TestFiles::read(path("state/Mivo/Mivo.log")), QByteArray("old lines\n"));

    // Without a done flag in these defaults the run starts over, and only the log already in place
    // can stop the second move.
    MemoryUserDefaults fresh;
    places.defaults = &fresh;
    writeFile(path("state/Tolvane/Tolvane.log"), "older\n");
    EXPECT_FALSE(Migration::run(places).logMoved);
    EXPECT_EQ(TestFiles::read(path("state/Tolvane/Tolvane.log")), QByteArray("older\n"));
    EXPECT_EQ(TestFiles::read(path("state/Mivo/Mivo.log")), QByteArray("old lines\n"));
}

TEST_F(MigrationTest, OwnerBuildNeverMigrates)
{
    places.owner = true;
    writeFile(path("data/Tolvane/Tolvane-v2.store"));
    const Migration::Outcome outcome = Migration::run(places);
    EXPECT_FALSE(outcome.ran);
    // Asks contains() and not value(): the flag must not be there at all, not merely be false.
    EXPECT_FALSE(defaults.contains(QLatin1String(Migration::doneKey)));
    EXPECT_TRUE(QFileInfo::exists(path("data/Tolvane/Tolvane-v2.store")));
}
