#include "diagnostics/DevTools.h"
#include "diagnostics/RecordingAudio.h"
#include "doubles/FakeWhisper.h"

#include <QProcess>
#include <QTextStream>
#include <gtest/gtest.h>

using DevTools::Tool;

namespace {
DevTools::Selection pick(QStringList args)
{
    args.prepend("/usr/bin/Mivo");
    return DevTools::select(args);
}
} // namespace

TEST(DevTools, NothingSelected)
{
    EXPECT_EQ(DevTools::select({}).tool, Tool::none);
    EXPECT_EQ(pick({}).tool, Tool::none);
    EXPECT_EQ(pick({"--dev", "--dev-unknown", "-dev-echo"}).tool, Tool::none);
}

TEST(DevTools, PrecedenceFollowsTheTable)
{
    struct Case {
        QStringList args;
        Tool tool;
    };
    const std::vector<Case> cases = {
        {{"--dev-echo", "a.mov", "--dev-crash"}, Tool::crash},
        {{"--dev-transcribe", "a.mov", "--dev-models"}, Tool::models},
        {{"--dev-crash-check", "--dev-transcribe", "a.mov"}, Tool::crashCheck},
        {{"--dev-search-previews"}, Tool::none},
        {{"--dev-search-previews", "--dev-echo", "a.mov"}, Tool::searchPreviews},
        {{"--dev-echo", "a.mov", "--dev-search-previews"}, Tool::echo},
        {{"--dev-prep-prompt", "n.txt", "--dev-summarize", "t.json"}, Tool::summarize},
        {{"--dev-floor", "a.mov", "s.json", "--dev-transcribe", "b.mov"}, Tool::transcribe},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pick(c.args).tool, c.tool) << c.args.join(' ').toStdString();
}

TEST(DevTools, ArgumentRules)
{
    auto t = pick({"--dev-transcribe", "rec.mov", "auto"});
    EXPECT_EQ(t.path, "rec.mov");
    EXPECT_FALSE(t.language);
    EXPECT_EQ(pick({"--dev-transcribe", "rec.mov", "hi"}).language, QStringLiteral("hi"));
    EXPECT_EQ(pick({"--dev-transcribe", "rec.mov", "--dev-echo"}).language, QStringLiteral("--dev-echo"));
    EXPECT_FALSE(pick({"--dev-speakers", "rec.mov", "three"}).expectedVoices);
    EXPECT_EQ(pick({"--dev-speakers", "rec.mov", "+3"}).expectedVoices, 3);
    EXPECT_EQ(pick({"--dev-speakers", "rec.mov", "-2"}).expectedVoices, -2);
    auto p = pick({"--dev-prep-prompt", "notes.txt"});
    EXPECT_EQ(p.title, "Meeting");
    EXPECT_TRUE(p.emails.isEmpty());
    EXPECT_EQ(pick({"--dev-prep-prompt", "n.txt", "T", "a@x.com, b@y.com"}).emails,
              (QStringList{"a@x.com", " b@y.com"}));
    auto s = pick({"--local", "--dev-summarize", "t.json", "--local", "Ann", " Bo ,\tCy,, , "});
    EXPECT_TRUE(s.forceLocalModel);
    EXPECT_EQ(s.path, "t.json");
    EXPECT_EQ(s.userName, "Ann");
    EXPECT_EQ(s.others, (QStringList{"Bo", "Cy"}));
    EXPECT_FALSE(pick({"--dev-summarize", "t.json"}).forceLocalModel);
    auto f = pick({"--dev-floor", "a.mov", "s.json", "out.json"});
    EXPECT_EQ(f.spansPath, "s.json");
    EXPECT_EQ(f.outputPath, QStringLiteral("out.json"));
    EXPECT_FALSE(pick({"--dev-crash-check", "--send"}).sendAddress);
    EXPECT_EQ(pick({"--dev-crash-check", "--send", "https://example.com/r"}).sendAddress, QUrl("https://example.com/r"));
}

TEST(DevTools, UsageTexts)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"--dev-summarize", "usage: --dev-summarize transcript.json [you] [others,comma] [--local]"},
        {"--dev-transcribe", "usage: --dev-transcribe recording.mov [auto|en|hi|…]"},
        {"--dev-speakers", "usage: --dev-speakers recording.mov [expected voices]"},
        {"--dev-echo", "usage: --dev-echo recording.mov"},
        {"--dev-floor", "usage: --dev-floor recording.mov spans.json [lines-out.json]"},
        {"--dev-dmg-background", "usage: --dev-dmg-background <dir>"},
        {"--dev-prep-prompt", "usage: --dev-prep-prompt notes.txt [title] [email,email]"},
    };
    for (const auto& [flag, usage] : cases)
        EXPECT_EQ(pick({flag}).usage, usage) << flag.toStdString();
    EXPECT_EQ(pick({"--dev-summarize", "--local"}).usage.has_value(), true);
    EXPECT_EQ(pick({"--dev-floor", "a.mov"}).usage.has_value(), true);
    EXPECT_FALSE(pick({"--dev-echo", "a.mov"}).usage);
}

TEST(DevTools, MinutesSeconds)
{
    EXPECT_EQ(DevTools::minutesSeconds(65.7), "1:05");
    EXPECT_EQ(DevTools::minutesSeconds(3599.9), "59:59");
    EXPECT_EQ(DevTools::minutesSeconds(3600), "60:00");
    EXPECT_EQ(DevTools::minutesSeconds(0), "0:00");
}

TEST(DevTools, TranscribeWithoutAModelSaysSo)
{
    QString text;
    QTextStream out(&text);
    EXPECT_EQ(DevTools::transcribe("/nowhere.wav", std::nullopt, out), 1);
    EXPECT_EQ(text, "Whisper isn't downloaded on this computer\n");
}

// A step that fails prints its "failed: " line and ends the tool with a non-zero status: a model that does not
// load, and a recording that is not there.
TEST(DevTools, TranscribeFailuresEndWithStatusOne)
{
    auto runtime = std::make_shared<FakeWhisperRuntime>();
    WhisperPool::Options engine;
    engine.runtime = runtime;
    engine.systemLog = [](const QString&) {};
    const auto onDisk = [] { return true; };
    struct Case {
        const char* name;
        bool loads;
        const char* printed;
    };
    for (const Case& c : {Case{"model does not load", false, "failed: The model openai_whisper-large-v3-v20240930_turbo could not be loaded."},
                          Case{"recording not there", true, "failed: "}}) {
        runtime->failing = c.loads ? QStringList() : QStringList{WhisperPool::defaultVariant};
        QString text;
        QTextStream out(&text);
        EXPECT_EQ(DevTools::transcribe("/nowhere/take.mov", std::nullopt, out, engine, onDisk), 1) << c.name;
        const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << c.name << ": " << text.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QLatin1String(c.printed))) << c.name << ": " << text.toStdString();
    }
}

TEST(RecordingAudio, SidesFollowChannelsThenOrder)
{
    using RecordingAudio::Side;
    using V = std::vector<std::pair<int, Side>>;
    EXPECT_EQ(RecordingAudio::sides({{true, 1}}), (V{{0, Side::me}}));
    EXPECT_EQ(RecordingAudio::sides({{true, 2}}), (V{{0, Side::them}}));
    EXPECT_EQ(RecordingAudio::sides({{true, 2}, {true, 1}, {false, 1}}), (V{{0, Side::them}, {1, Side::me}}));
    EXPECT_EQ(RecordingAudio::sides({{true, 1}, {true, 1}}), (V{{0, Side::them}, {1, Side::me}}));
    EXPECT_TRUE(RecordingAudio::sides({{false, 2}}).empty());
}
