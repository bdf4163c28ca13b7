// The freedesktop Trash under the test's temporary home, and the store's use of it.
#include "LibraryFixture.h"

#include "platform/Trash.h"
#include "base/XdgFolders.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

using TestFiles::write;

TEST(FreedesktopTrash, MovesAFileWithItsInfoRecordAndRenamesBoth)
{
    FreedesktopTrash trash;
    const QString trashRoot = FreedesktopTrash::homeTrash();
    const QString original = write(XdgFolders::dataHome() + QStringLiteral("/trash-test/A1B2.mov"), "movie");
    const auto moved = trash.moveToTrash(original);
    ASSERT_TRUE(moved.ok) << qPrintable(moved.error);
    EXPECT_FALSE(QFile::exists(original));
    EXPECT_TRUE(QFile::exists(moved.path));
    EXPECT_TRUE(moved.path.startsWith(trashRoot + QStringLiteral("/files/")));
    const QString infoPath = trashRoot + QStringLiteral("/info/") + QFileInfo(moved.path).fileName() + QStringLiteral(".trashinfo");
    QFile info(infoPath);
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QByteArray record = info.readAll();
    info.close();
    EXPECT_TRUE(record.startsWith("[Trash Info]"));
    EXPECT_TRUE(record.contains("Path=")) << record.constData();
    EXPECT_TRUE(record.contains("DeletionDate="));

    EXPECT_TRUE(trash.isTaken(moved.path, QFileInfo(moved.path).fileName()));
    const auto renamed = trash.renameInTrash(moved.path, QStringLiteral("Standup · video.mov"));
    ASSERT_TRUE(renamed.ok) << qPrintable(renamed.error);
    EXPECT_TRUE(QFile::exists(trashRoot + QStringLiteral("/files/Standup · video.mov")));
    EXPECT_TRUE(QFile::exists(trashRoot + QStringLiteral("/info/Standup · video.mov.trashinfo")));
    EXPECT_FALSE(QFile::exists(infoPath));

    // A second file cannot take the name; the record stays with the first.
    const auto second = trash.moveToTrash(write(XdgFolders::dataHome() + QStringLiteral("/trash-test/other.mov"), "2"));
    ASSERT_TRUE(second.ok);
    EXPECT_FALSE(trash.renameInTrash(second.path, QStringLiteral("Standup · video.mov")).ok);
    EXPECT_TRUE(QFile::exists(second.path));

    EXPECT_FALSE(trash.moveToTrash(XdgFolders::dataHome() + QStringLiteral("/trash-test/missing")).ok);
}

TEST(FreedesktopTrash, TheStoreSendsFilesToTheUsersTrash)
{
    QTemporaryDir dir(XdgFolders::dataHome() + QStringLiteral("/store-XXXXXX"));
    MeetingStore::Options options;
    options.supportFolder = dir.path();
    options.autosave = false;
    MeetingStore store(options); // the shared, freedesktop Trash
    Meeting* m = store.insert(std::make_unique<Meeting>(QStringLiteral("call:1"), QString(), QStringLiteral("Weekly / sync"), MeetingSource::panel));
    write(store.mediaDirectory() + QStringLiteral("/0F0F.mov"), "12345678");
    m->setVideoFilename(QStringLiteral("0F0F.mov"));
    EXPECT_EQ(store.deleteMeeting(m, true), 8);
    EXPECT_TRUE(QFile::exists(FreedesktopTrash::homeTrash() + QStringLiteral("/files/Weekly - sync · video.mov")));
    EXPECT_TRUE(QFile::exists(FreedesktopTrash::homeTrash() + QStringLiteral("/info/Weekly - sync · video.mov.trashinfo")));
}
