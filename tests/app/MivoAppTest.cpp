#include "app/MivoApp.h"
#include "core/SingleInstance.h"
#include "devtools/PreviewRenderer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <gtest/gtest.h>

TEST(MivoAppLaunch, RenderPreviewsFolder)
{
    EXPECT_EQ(PreviewRenderer::folderArgument({"Mivo", "--render-previews"}), QStringLiteral("./previews"));
    EXPECT_EQ(PreviewRenderer::folderArgument({"Mivo", "--render-previews", "/tmp/out", "--render-previews", "x"}),
              QStringLiteral("/tmp/out"));
    EXPECT_FALSE(PreviewRenderer::wanted({"Mivo", "--dev-freeze"}));
}

TEST(MivoAppLaunch, UnknownDeveloperToolsLetTheLaunchGoOn)
{
    EXPECT_EQ(MivoApp::runDeveloperTools({"Mivo", "--dev-something", "--dev-freeze", "3"}), std::nullopt);
}

TEST(SingleInstance, SecondLaunchHandsOverToTheFirst)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is unset)";
    const QString service = QStringLiteral("example.mivo.test.p%1").arg(QCoreApplication::applicationPid());
    EXPECT_EQ(SingleInstance::objectPath(service), QStringLiteral("/example/mivo/test/p%1").arg(QCoreApplication::applicationPid()));

    SingleInstance first({service, {}, 3000});
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    int activated = 0;
    first.onActivate = [&] { ++activated; };

    // Another process would have its own bus connection; a private one stands in for it.
    const QString name = QStringLiteral("second-launch");
    QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    {
        SingleInstance second({service, name, 3000});
        EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);
        EXPECT_TRUE(second.handOver());
    }
    EXPECT_EQ(activated, 1);
    QDBusConnection::disconnectFromBus(name);
}
