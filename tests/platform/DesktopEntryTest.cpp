#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
DesktopEntry::Entry entryFor(const QString& exec)
{
    DesktopEntry::Entry e;
    e.id = QStringLiteral("example.mivo.entry-test");
    e.name = QStringLiteral("Mivo");
    e.comment = QStringLiteral("Meeting notes");
    e.exec = exec;
    e.iconName = QStringLiteral("mivo");
    e.iconSvg = QByteArrayLiteral("<svg/>");
    return e;
}
QString read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
bool put(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}
} // namespace

// A run from a build folder writes the user's entry; once an installed entry exists, the writer leaves it alone
// and removes the copy it wrote earlier, but never an entry the user made or edited.
TEST(DesktopEntry, AnInstalledEntryStopsTheWriterAndRetiresItsEarlierCopy)
{
    QTemporaryDir data;
    QTemporaryDir system;
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const QStringList systemFolders{system.filePath(QStringLiteral("applications"))};
    const QString user = data.filePath(QStringLiteral("applications/example.mivo.entry-test.desktop"));

    ASSERT_TRUE(DesktopEntry::install(entryFor(QStringLiteral("/work/build/bin/Mivo")), systemFolders));
    EXPECT_TRUE(read(user).contains(QStringLiteral("Exec=/work/build/bin/Mivo\n")));
    EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("icons/hicolor/scalable/apps/mivo.svg"))));
    EXPECT_TRUE(DesktopEntry::installedEntry(QStringLiteral("example.mivo.entry-test"), systemFolders).isEmpty());

    const QString installed = system.filePath(QStringLiteral("applications/example.mivo.entry-test.desktop"));
    ASSERT_TRUE(put(installed, "[Desktop Entry]\nType=Application\nName=Mivo\nExec=mivo\n"));
    EXPECT_EQ(DesktopEntry::installedEntry(QStringLiteral("example.mivo.entry-test"), systemFolders), installed);
    // The installed program runs from elsewhere: the earlier entry (another Exec) is still this writer's.
    ASSERT_TRUE(DesktopEntry::install(entryFor(QStringLiteral("/usr/bin/mivo")), systemFolders));
    EXPECT_FALSE(QFile::exists(user)) << "the earlier entry would hide the installed one";
    ASSERT_TRUE(DesktopEntry::install(entryFor(QStringLiteral("/usr/bin/mivo")), systemFolders));
    EXPECT_FALSE(QFile::exists(user)) << "and none is written again";

    // An entry the user changed is theirs.
    ASSERT_TRUE(put(user, DesktopEntry::text(entryFor(QStringLiteral("mivo"))).toUtf8() + "NoDisplay=true\n"));
    ASSERT_TRUE(DesktopEntry::install(entryFor(QStringLiteral("/usr/bin/mivo")), systemFolders));
    EXPECT_TRUE(read(user).contains(QStringLiteral("NoDisplay=true"))) << "a user's own entry is left alone";

    if (previous.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previous);
}
