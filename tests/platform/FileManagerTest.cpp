#include "platform/FileManager.h"

#include "platform/FileManagerService.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A bus name of this process alone.
QString ownName(const char* what)
{
    return QStringLiteral("example.mivo.test.%1.p%2").arg(QLatin1String(what)).arg(QCoreApplication::applicationPid());
}

struct Opened {
    QList<QUrl> folders;
    bool opens = true; // whether the desktop has an application that opens a folder
    DesktopFileManager::Options options(const QString& service)
    {
        DesktopFileManager::Options o;
        o.service = service;
        o.openFolder = [this](const QUrl& url, std::function<void(bool)> done) {
            folders << url;
            done(opens);
        };
        o.answerMs = 3000;
        return o;
    }
};

} // namespace

TEST(FileManager, AskingTheFileManagerSelectsTheFile)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus (run under scripts/test-session)";
    FileManagerService service;
    ASSERT_TRUE(service.registerOn(bus, ownName("Files")));
    Opened opened;
    DesktopFileManager files(opened.options(ownName("Files")));
    std::optional<FileManager::Shown> result;
    files.showItem(QStringLiteral("/library/Media/a take #1.mov"), [&](FileManager::Shown shown) { result = shown; });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    service.unregisterFrom(bus);
    EXPECT_EQ(result, FileManager::Shown::selected);
    EXPECT_EQ(service.shown, QStringList{"file:///library/Media/a%20take%20%231.mov"});
    EXPECT_TRUE(opened.folders.isEmpty());
}

TEST(FileManager, WithoutAFileManagerTheFolderOpens)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus (run under scripts/test-session)";
    Opened opened;
    DesktopFileManager files(opened.options(ownName("NoFiles")));
    std::optional<FileManager::Shown> result;
    files.showItem(QStringLiteral("/library/Media/take.mov"), [&](FileManager::Shown shown) { result = shown; });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, FileManager::Shown::folderOpened);
    EXPECT_EQ(opened.folders, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/library/Media"))});
}

// No file manager and nothing that opens a folder: the caller hears it failed (and tells the user), never that
// the file was shown.
TEST(FileManager, WithNeitherAFileManagerNorAFolderOpenerItSaysSo)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus (run under scripts/test-session)";
    Opened opened;
    opened.opens = false;
    DesktopFileManager files(opened.options(ownName("NoFilesNoOpener")));
    std::optional<FileManager::Shown> result;
    files.showItem(QStringLiteral("/library/Media/take.mov"), [&](FileManager::Shown shown) { result = shown; });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, FileManager::Shown::failed);
    EXPECT_EQ(opened.folders.size(), 1);
}
