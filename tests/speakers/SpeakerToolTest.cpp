/*
 * Checks the printed report and exit status of the speaker tool. Most runs go through scripted
 * services, where a fixed answer stands for listening and a counter for the clock, and the output
 * is caught in a string and split into lines. The last cases use the standard services on a
 * missing path and on a generated movie, so they exercise the real failure path.
 */
#include "diagnostics/SpeakerTool.h"
#include "base/MivoError.h"
#include "TakeMovies.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Printed {
    int status = -1;
    QStringList lines;
};

Printed run(const QString& path, std::optional<int> expected, const SpeakerTool::Services& services)
{
    QString text;
    QTextStream out(&text);
    Printed r;
    r.status = SpeakerTool::run(path, expected, out, services);
    r.lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return r;
}

// The answer is captured by value and so outlives the argument, but asked is a bare pointer and
// must live until the run is over.
SpeakerTool::Services scripted(SpeakerFinder::Heard heard, std::optional<int>* asked = nullptr)
{
    SpeakerTool::Services s;
    s.bundled = [] { return true; };
    s.listen = [heard, asked](const QString&, std::optional<int> expected) {
        if (asked)
            *asked = expected;
        return heard;
    };
    // Held by a shared pointer so that the count carries on from call to call and is shared by
    // copies of the services.
    auto t = std::make_shared<double>(0);
    s.seconds = [t] { return *t += 3.7; }; // 3.7 s between the two readings
    return s;
}

} // namespace

TEST(SpeakerToolTest, PrintsTheVoicesAndTheFirstFortyTurns)
{
    SpeakerFinder::Heard heard;
    // Voices 0, 1 and 4 get 19, 18 and 18 turns; the gap in the numbers shows that labels are
    // printed as they are, not renumbered.
    for (int i = 0; i < 55; ++i)
        heard.turns.push_back({i % 3 == 2 ? 4 : i % 2, 10.0 * i + 0.3, 10.0 * i + 6.5});
    std::optional<int> asked;
    const Printed r = run(QStringLiteral("take.mov"), 3, scripted(heard, &asked));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(r.lines.size(), 1 + 3 + 40);
    // The readings are 3.7 and 7.4, and their difference of 3.7 s is cut to 3, while voice totals
    // are rounded: 18 turns of 6.2 s make 111.6, printed as 112.
    EXPECT_EQ(r.lines[0], QStringLiteral("voices: 3 · turns: 55 · took 3 s"));
    EXPECT_EQ(r.lines[1], QStringLiteral("  voice 0: 118 s")); // 19 turns of 6.2 s
    EXPECT_EQ(r.lines[3], QStringLiteral("  voice 4: 112 s"));
    EXPECT_EQ(r.lines[4], QStringLiteral("     0.3\u2013   6.5  voice 0"));
    // The fortieth turn has i = 39, so it starts at 390.3 s, and 39 % 3 is 0 and 39 % 2 is 1,
    // which gives voice 1.
    EXPECT_EQ(r.lines.back(), QStringLiteral("   390.3\u2013 396.5  voice 1"));
}

TEST(SpeakerToolTest, FailuresAndAMissingRunner)
{
    SpeakerTool::Services none = scripted({});
    none.bundled = [] { return false; };
    Printed r = run(QStringLiteral("take.mov"), std::nullopt, none);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("This build has no speaker models")});

    // The real diarisation on a file that is not there, and on a movie without call audio.
    r = run(QStringLiteral("/nonexistent/take.mov"), std::nullopt, SpeakerTool::standardServices());
    EXPECT_EQ(r.status, 1) << "a failure ends the tool with a non-zero status";
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_TRUE(r.lines[0].startsWith(QStringLiteral("failed: "))) << r.lines[0].toStdString();
    if (!TakeMovies::haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    const QString micOnly = dir.filePath(QStringLiteral("mic.mov"));
    // One second of samples sets the movie's length; with the last argument false they are not put
    // in the movie.
    ASSERT_TRUE(TakeMovies::write(micOnly, std::vector<float>(16000, 0.0f), false));
    r = run(micOnly, 2, SpeakerTool::standardServices());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("failed: This recording has no call audio.")});
}
