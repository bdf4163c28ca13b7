#include "diagnostics/LabVoice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
} // namespace

TEST(LabVoice, OnlyRegularWavFilesResolvedInsideTheLabFolderAreAccepted)
{
    QTemporaryDir home;
    const QString lab = home.filePath(QStringLiteral("mivo-lab"));
    touch(lab + QStringLiteral("/a.wav"));
    touch(lab + QStringLiteral("/sub/b.wav"));
    touch(lab + QStringLiteral("/C.WAV"));
    touch(home.filePath(QStringLiteral("mivo-lab-other/d.wav")));
    touch(home.filePath(QStringLiteral("beside.wav")));
    touch(home.filePath(QStringLiteral("secret.txt")));
    QFile::link(home.filePath(QStringLiteral("beside.wav")), lab + QStringLiteral("/link.wav"));
    QFile::link(home.filePath(QStringLiteral("secret.txt")), lab + QStringLiteral("/secret.wav"));
    QDir().mkpath(lab + QStringLiteral("/folder.wav"));
    struct Case {
        QString path;
        bool accepted;
    } cases[] = {
        {lab + QStringLiteral("/a.wav"), true},
        {lab + QStringLiteral("/sub/b.wav"), true},
        {lab + QStringLiteral("/sub/../a.wav"), true},
        {lab + QStringLiteral("/../beside.wav"), false},
        {lab + QStringLiteral("/C.WAV"), false},
        {home.filePath(QStringLiteral("mivo-lab-other/d.wav")), false},
        {lab + QStringLiteral("/link.wav"), false},   // a link out of the folder
        {lab + QStringLiteral("/secret.wav"), false}, // a link to another kind of file
        {lab + QStringLiteral("/folder.wav"), false},
        {lab + QStringLiteral("/missing.wav"), false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabVoice::accepted(c.path, lab).has_value(), c.accepted) << c.path.toStdString();
}

TEST(LabVoice, ThePublicBuildListensToNothing)
{
    LabVoice::listen({false, {}});
    EXPECT_FALSE(LabVoice::listening());
}

TEST(LabVoice, PlayingANewFileReplacesTheOldOneAndIsLogged)
{
    QTemporaryDir dir;
    LabVoice voice(dir.path());
    voice.play(dir.filePath(QStringLiteral("one.wav")));
    EXPECT_EQ(voice.lastPlayed(), QStringLiteral("one.wav"));
    voice.play(dir.filePath(QStringLiteral("two.wav")));
    EXPECT_EQ(voice.lastPlayed(), QStringLiteral("two.wav"));
}
