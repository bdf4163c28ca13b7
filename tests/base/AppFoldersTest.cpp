/*
 * Checks how a program's own folder leads to the folders it reads from. The data folder is tested
 * on real directories under temporary roots, because the answer depends on what exists there. The
 * folders of system entries are compared as paths built from the program's folder and a
 * colon-separated list.
 */
#include "base/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// An installed program reads its data from <prefix>/share/mivo; a build tree's program from its own folder.
TEST(AppFolders, TheDataFolderIsTheInstalledOneWhenItExistsElseTheProgramsOwn)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("usr/bin"))));
    // Making Sample also makes build/bin above it, but no build/share, so the lookup has to fall
    // back.
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("build/bin/Sample"))));
    EXPECT_EQ(AppFolders::dataFor(root.filePath(QStringLiteral("build/bin"))), root.filePath(QStringLiteral("build/bin")));
    EXPECT_EQ(AppFolders::dataFor(root.filePath(QStringLiteral("usr/bin"))), root.filePath(QStringLiteral("usr/bin")))
        << "no share/mivo yet: the program's own folder";
    // The argument stays the same as in the call before; only the disk changes, so an answer kept
    // from that call would fail here.
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("usr/share/mivo"))));
    EXPECT_EQ(AppFolders::dataFor(root.filePath(QStringLiteral("usr/bin"))), root.filePath(QStringLiteral("usr/share/mivo")));
    // A file where the folder should be is no data folder.
    QTemporaryDir other;
    ASSERT_TRUE(QDir().mkpath(other.filePath(QStringLiteral("bin"))));
    ASSERT_TRUE(QDir().mkpath(other.filePath(QStringLiteral("share"))));
    QFile stray(other.filePath(QStringLiteral("share/mivo")));
    // Opening for writing is what puts the empty file on disk.
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    EXPECT_EQ(AppFolders::dataFor(other.filePath(QStringLiteral("bin"))), other.filePath(QStringLiteral("bin")));
}

TEST(AppFolders, SystemEntriesLieBesideTheProgramAndInTheDataDirsButNeverTheUsersOwn)
{
    const QString user = QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME"));
    ASSERT_FALSE(user.isEmpty()) << "the test main gives every test a data home";
    struct Case {
        QString dataDirs;
        QStringList expected;
    };
    // No list gives the two /usr defaults. In the second case "/usr/share/" loses its slash, the
    // relative and the empty entry are skipped, and the last "/usr/share" is a duplicate, so one
    // folder remains. In the third the user's data home is dropped and /srv/share stays.
    const Case cases[] = {
        {QString(), {"/opt/mivo/share/applications", "/usr/local/share/applications", "/usr/share/applications"}},
        {QStringLiteral("/usr/share/:relative/share::/usr/share"), {"/opt/mivo/share/applications", "/usr/share/applications"}},
        {user + QStringLiteral(":/srv/share"), {"/opt/mivo/share/applications", "/srv/share/applications"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppFolders::systemApplicationFoldersFor(QStringLiteral("/opt/mivo/bin"), c.dataDirs), c.expected)
            << c.dataDirs.toStdString();
}
