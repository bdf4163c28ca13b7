#include "platform/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Autostart, TheEntryIsWrittenReadBackAndRemoved)
{
    QTemporaryDir config;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    DesktopEntry::Entry entry;
    entry.id = QStringLiteral("example.mivo.autostart-test");
    entry.name = QStringLiteral("Mivo");
    entry.exec = QStringLiteral("/opt/mivo/Mivo");
    entry.iconName = QStringLiteral("mivo");

    EXPECT_FALSE(Autostart::enabled(entry.id));
    ASSERT_TRUE(Autostart::setEnabled(entry, true)) << "the autostart folder is made when missing";
    EXPECT_EQ(Autostart::path(entry.id), config.filePath(QStringLiteral("autostart/example.mivo.autostart-test.desktop")));
    EXPECT_TRUE(Autostart::enabled(entry.id));

    // An entry the desktop's own settings switched off counts as off.
    QFile file(Autostart::path(entry.id));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    file.close();
    EXPECT_FALSE(Autostart::enabled(entry.id));

    ASSERT_TRUE(Autostart::setEnabled(entry, false));
    EXPECT_FALSE(QFile::exists(Autostart::path(entry.id)));
    EXPECT_TRUE(Autostart::setEnabled(entry, false)) << "turning off what is off succeeds";

    // A folder that cannot be written fails, and nothing counts as on.
    QFile::setPermissions(config.path(), QFile::ReadOwner | QFile::ExeOwner);
    if (!QFileInfo(config.path()).isWritable()) {
        EXPECT_FALSE(Autostart::setEnabled(entry, true));
        EXPECT_FALSE(Autostart::enabled(entry.id));
    }
    QFile::setPermissions(config.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", previous);
}
