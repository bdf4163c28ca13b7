/*
 * Runs the built executable twice in one environment and follows both processes through their exit
 * codes and the log they share. The first becomes the running application, the second must hand
 * over to it and end, and a SIGTERM must then end the first in an orderly way.
 */
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

#include "support/MivoLaunch.h"
#include "support/X11InputLock.h"


TEST(MivoProcess, SecondLaunchHandsOverAndSigtermQuitsThroughTheQuitPath)
{
    if (!QFileInfo::exists(MivoLaunch::binary()))
        GTEST_SKIP() << "the Mivo executable is not built at " << MivoLaunch::binary().toStdString();
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is unset)";

    // The running Mivo grabs its global shortcuts on the shared X server.
    X11InputLock lock;
    MivoLaunch launch;
    const QProcessEnvironment& env = launch.env;
    const QString& log = launch.log;

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(MivoLaunch::binary(), {});
    ASSERT_TRUE(first.waitForStarted());
    // The second launch waits for this line; started earlier, it could race the first for the role
    // of the running application.
    ASSERT_TRUE(MivoLaunch::waitForText(log, QStringLiteral("launch — accessibility="))) << MivoLaunch::readAll(log).toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(MivoLaunch::binary(), {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromLocal8Bit(second.readAllStandardError()).contains(QStringLiteral("already running")));
    EXPECT_TRUE(MivoLaunch::waitForText(log, QStringLiteral("app: another launch handed over; showing the main window")));

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(15000));
    // Qt reports a process killed by an unhandled signal as a crash, so a normal exit shows that
    // SIGTERM was handled.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    const QString text = MivoLaunch::readAll(log);
    EXPECT_TRUE(text.contains(QStringLiteral("app: quit requested (SIGTERM)"))) << text.toStdString();
    // The line end matters: without it the text would also match "app: quit requested".
    EXPECT_TRUE(text.contains(QStringLiteral("app: quit\n"))) << text.toStdString();
}
