// The rule for private files: folders made and narrowed to 0700, files to 0600, a tree narrowed without following
// its links, and a save file that is owner-only from its first byte.
#include "base/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

void write(const QString& path, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("private");
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

TEST(PrivateFiles, FoldersAreMadeAndNarrowedWithTheirMissingParentsButNotTheParentsThatWereThere)
{
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString deep = dir.filePath(QStringLiteral("a/b/c"));
    ASSERT_TRUE(PrivateFiles::makeFolder(deep));
    for (const char* part : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(modeOf(dir.filePath(QLatin1String(part))), 0700u) << part;
    EXPECT_EQ(modeOf(dir.path()), 0755u) << "a parent that was there is not ours to narrow";

    // Made by an earlier version with the usual mode: narrowed; a second call changes nothing.
    const QString old = dir.filePath(QStringLiteral("old"));
    ASSERT_TRUE(QDir().mkdir(old));
    ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0755), 0);
    EXPECT_TRUE(PrivateFiles::makeFolder(old));
    EXPECT_TRUE(PrivateFiles::makeFolder(old));
    EXPECT_EQ(modeOf(old), 0700u);

    // A file in the way is refused; so is a link where links are refused, while a library linked to another
    // disk is followed and its folder narrowed.
    write(dir.filePath(QStringLiteral("file")), 0644);
    EXPECT_FALSE(PrivateFiles::makeFolder(dir.filePath(QStringLiteral("file"))));
    EXPECT_FALSE(PrivateFiles::makeFolder(dir.filePath(QStringLiteral("file/below"))));
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(target));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
    const QString link = dir.filePath(QStringLiteral("linked"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_FALSE(PrivateFiles::makeFolder(link, PrivateFiles::Link::refuse));
    EXPECT_EQ(modeOf(target), 0755u);
    EXPECT_TRUE(PrivateFiles::makeFolder(link));
    EXPECT_EQ(modeOf(target), 0700u);
    EXPECT_FALSE(PrivateFiles::makeFolder(QString()));
}

TEST(PrivateFiles, FilesAreMadeOrNarrowedAndASaveFileIsOwnerOnlyWhateverWasThere)
{
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("new.store"));
    ASSERT_TRUE(PrivateFiles::makeFile(made));
    EXPECT_EQ(modeOf(made), 0600u);
    EXPECT_EQ(QFileInfo(made).size(), 0);

    const QString old = dir.filePath(QStringLiteral("old.store"));
    write(old, 0644);
    EXPECT_TRUE(PrivateFiles::makeFile(old));
    EXPECT_EQ(modeOf(old), 0600u);
    EXPECT_EQ(QFileInfo(old).size(), 7) << "an existing file is never replaced";

    write(dir.filePath(QStringLiteral("read-only")), 0444);
    EXPECT_TRUE(PrivateFiles::narrow(dir.filePath(QStringLiteral("read-only"))));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("read-only"))), 0600u);
    EXPECT_TRUE(PrivateFiles::narrow(dir.filePath(QStringLiteral("missing")))) << "nothing there: nothing to narrow";
    EXPECT_FALSE(PrivateFiles::makeFile(dir.filePath(QStringLiteral("no folder/file"))));

    // A save over a file readable by others: what is committed is owner-only.
    const QString saved = dir.filePath(QStringLiteral("notes.json"));
    write(saved, 0644);
    QSaveFile file(saved);
    ASSERT_TRUE(PrivateFiles::open(file));
    file.write("{}");
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(modeOf(saved), 0600u);
    QSaveFile fresh(dir.filePath(QStringLiteral("fresh.json")));
    ASSERT_TRUE(PrivateFiles::open(fresh));
    ASSERT_TRUE(fresh.commit());
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("fresh.json"))), 0600u);
    QSaveFile nowhere(dir.filePath(QStringLiteral("no folder/file")));
    EXPECT_FALSE(PrivateFiles::open(nowhere));
}

TEST(PrivateFiles, ATreeIsNarrowedThroughoutWithoutFollowingItsLinks)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Mivo"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Media/nested")));
    for (const char* folder : {"", "/Media", "/Media/nested"})
        ASSERT_EQ(::chmod(QFile::encodeName(root + QLatin1String(folder)).constData(), 0755), 0);
    write(root + QStringLiteral("/Mivo-v2.store"), 0644);
    write(root + QStringLiteral("/.hidden"), 0664);
    write(root + QStringLiteral("/Media/take.mov"), 0644);
    write(root + QStringLiteral("/Media/nested/page.png"), 0666);
    // Links to what is not the library's: neither the link nor its target is touched.
    const QString outsideFolder = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkdir(outsideFolder));
    ASSERT_EQ(::chmod(QFile::encodeName(outsideFolder).constData(), 0755), 0);
    write(outsideFolder + QStringLiteral("/shared.pdf"), 0644);
    ASSERT_EQ(::symlink(QFile::encodeName(outsideFolder).constData(), QFile::encodeName(root + QStringLiteral("/Media/folder link")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outsideFolder + QStringLiteral("/shared.pdf")).constData(),
                        QFile::encodeName(root + QStringLiteral("/Media/file link")).constData()), 0);

    EXPECT_EQ(PrivateFiles::narrowTree(root), 0);
    for (const char* folder : {"", "/Media", "/Media/nested"})
        EXPECT_EQ(modeOf(root + QLatin1String(folder)), 0700u) << folder;
    for (const char* file : {"/Mivo-v2.store", "/.hidden", "/Media/take.mov", "/Media/nested/page.png"})
        EXPECT_EQ(modeOf(root + QLatin1String(file)), 0600u) << file;
    EXPECT_EQ(modeOf(outsideFolder), 0755u);
    EXPECT_EQ(modeOf(outsideFolder + QStringLiteral("/shared.pdf")), 0644u);
    EXPECT_EQ(PrivateFiles::narrowTree(dir.filePath(QStringLiteral("not there"))), 0);
}
