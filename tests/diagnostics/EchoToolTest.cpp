// The developer echo tool on movies written by the take writer: the call and the microphone as captured read back,
// the echo of the call taken out of a microphone that only hears the loudspeaker, both passes printed through a
// speech engine that answers without a model, and the failure lines for a missing file, a recording without call
// audio and a model that does not load.
#include "diagnostics/EchoTool.h"
#include "capture/MovieFixtures.h"
#include "capture/SoundFixture.h"
#include "doubles/FakeWhisper.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Printed {
    QString text;
    int status = -1;
    [[nodiscard]] QStringList lines() const { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

Printed runTool(const QString& path, const std::shared_ptr<FakeWhisperRuntime>& runtime)
{
    WhisperPool::Options engine;
    engine.runtime = runtime;
    engine.systemLog = [](const QString&) {};
    Printed printed;
    QTextStream out(&printed.text);
    printed.status = EchoTool::run(path, out, engine);
    return printed;
}

// The level the fake engine heard in a printed line ("heard 40 tenths at level 21").
int levelOf(const QString& line) { return line.section(QLatin1Char(' '), -1).toInt(); }

} // namespace

TEST(EchoTool, TakesTheLoudspeakersEchoOutOfTheRawMicrophone)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("take.mov"));
    moviefixtures::TakePlan plan;
    plan.seconds = 6;
    plan.call = {440, 0.4f, 2};
    plan.mic = {440, 0.3f, 1}; // the microphone hears only the call from the loudspeakers
    ASSERT_TRUE(moviefixtures::writeTake(movie, plan).finished);

    const auto sides = EchoTool::read(movie);
    EXPECT_NEAR(double(sides.call.size()), 6 * 16000.0, 1600);
    EXPECT_NEAR(double(sides.mic.size()), 6 * 16000.0, 1600);
    const auto cleaned = EchoTool::removeEcho(sides);
    ASSERT_TRUE(cleaned);
    EXPECT_EQ(cleaned->size(), (std::min(sides.call.size(), sides.mic.size()) - 1) / 160 * 160 - 960);

    const Printed printed = runTool(movie, std::make_shared<FakeWhisperRuntime>());
    EXPECT_EQ(printed.status, 0);
    const QStringList lines = printed.lines();
    const int raw = int(lines.indexOf(QStringLiteral("— raw mic —")));
    const int removed = int(lines.indexOf(QStringLiteral("— echo removed —")));
    ASSERT_EQ(raw, 0) << printed.text.toStdString();
    ASSERT_GT(removed, raw + 1) << "the raw microphone was heard: " << printed.text.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("   0.0  heard "))) << lines[1].toStdString();
    EXPECT_GE(levelOf(lines[1]), 15);
    for (int i = removed + 1; i < lines.size(); ++i)
        EXPECT_LT(levelOf(lines[i]), levelOf(lines[1]) / 3) << "echo left in: " << lines[i].toStdString();
}

TEST(EchoTool, PrintsBothHeadingsWhenNothingIsHeard)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("take.mov"));
    moviefixtures::TakePlan plan;
    plan.seconds = 2;
    ASSERT_TRUE(moviefixtures::writeTake(movie, plan).finished);
    auto runtime = std::make_shared<FakeWhisperRuntime>();
    runtime->runner->text = [](const std::vector<float>&) { return QString(); };
    const Printed printed = runTool(movie, runtime);
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.lines(), (QStringList{QStringLiteral("— raw mic —"), QStringLiteral("— echo removed —")}));
}

TEST(EchoTool, FailuresArePrintedAndEndTheTool)
{
    QTemporaryDir dir;
    auto runtime = std::make_shared<FakeWhisperRuntime>();

    const Printed missing = runTool(dir.filePath(QStringLiteral("gone.mov")), runtime);
    EXPECT_EQ(missing.status, 1) << "a failure ends the tool with a non-zero status";
    ASSERT_EQ(missing.lines().size(), 1);
    EXPECT_TRUE(missing.lines()[0].startsWith(QStringLiteral("failed: Couldn't read the recording's sound"))) << missing.text.toStdString();

    // A mono sound file is a microphone alone.
    const QString wav = SoundFixture::toneFile(dir.path(), 1, 440, 1);
    if (!wav.isEmpty()) {
        const Printed noCall = runTool(wav, runtime);
        EXPECT_EQ(noCall.status, 1) << "a failure ends the tool with a non-zero status";
        EXPECT_EQ(noCall.lines(), QStringList{QStringLiteral("failed: This recording has no call audio.")});
    }

    const QString movie = dir.filePath(QStringLiteral("take.mov"));
    moviefixtures::TakePlan plan;
    plan.seconds = 1;
    ASSERT_TRUE(moviefixtures::writeTake(movie, plan).finished);
    runtime->failing = {WhisperPool::defaultVariant};
    const Printed noModel = runTool(movie, runtime);
    EXPECT_EQ(noModel.status, 1) << "a failure ends the tool with a non-zero status";
    EXPECT_EQ(noModel.lines(), QStringList{QStringLiteral("failed: The model openai_whisper-large-v3-v20240930_turbo could not be loaded.")});
}
