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

#include "support/X11InputLock.h"

namespace {
// The built application, next to the test programs in the build tree.
QString mivoBinary()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../bin/Mivo"));
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Polls a file written by another process (real time: the other process runs on its own clock).
bool waitForText(const QString& path, const QString& text, int ms = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!readAll(path).contains(text)) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}
} // namespace

TEST(MivoProcess, SecondLaunchHandsOverAndSigtermQuitsThroughTheQuitPath)
{
    if (!QFileInfo::exists(mivoBinary()))
        GTEST_SKIP() << "the Mivo executable is not built at " << mivoBinary().toStdString();
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is unset)";

    // The running Mivo grabs its global shortcuts on the shared X server.
    X11InputLock lock;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name)));
    const QString log = home.filePath(QStringLiteral("XDG_STATE_HOME/Mivo/Mivo.log"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(mivoBinary(), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(waitForText(log, QStringLiteral("launch — accessibility="))) << readAll(log).toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(mivoBinary(), {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromLocal8Bit(second.readAllStandardError()).contains(QStringLiteral("already running")));
    EXPECT_TRUE(waitForText(log, QStringLiteral("app: another launch handed over; showing the main window")));

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    const QString text = readAll(log);
    EXPECT_TRUE(text.contains(QStringLiteral("app: quit requested (SIGTERM)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("app: quit\n"))) << text.toStdString();
}
