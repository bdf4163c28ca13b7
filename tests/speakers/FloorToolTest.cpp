#include "diagnostics/FloorTool.h"
#include "base/MivoError.h"
#include "speakers/SpeakingSpan.h"
#include "SpeakerLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

using namespace SpeakerTest;

namespace {

// Makes a sine at 16,000 samples a second with a peak of 0.3; half a second gives 8,000 samples. A
// fraction of a sample at the end is dropped.
std::vector<float> tone(double hertz, double seconds)
{
    std::vector<float> out(static_cast<std::size_t>(seconds * 16000));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = float(0.3 * std::sin(2 * M_PI * hertz * double(i) / 16000));
    return out;
}

struct Tool {
    QTemporaryDir dir;
    std::vector<TranscriptLine> lines;
    // Lets a test prove that a run ended before the model was loaded.
    int loads = 0;
    FloorTool::Services services;

    Tool()
    {
        services.modelInstalled = [] { return true; };
        services.loadModel = [this] { ++loads; };
        // Copies the lines when called, so a test may fill them after construction.
        services.transcribe = [this](const QString&) { return lines; };
        // A at 110 Hz before 10 s, B at 200 Hz after.
        services.read = [](const QString&, double from, double to) { return tone(from < 10 ? 110 : 200, to - from); };
    }
    // Returns the full path. The file is closed when it goes out of scope here, so the data is on
    // disk before the tool opens it.
    QString write(const QString& name, const QByteArray& data)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return f.fileName();
    }
    QString run(const QString& spans, std::optional<QString> output, int* status)
    {
        QString text;
        QTextStream out(&text);
        *status = FloorTool::run(QStringLiteral("take.mov"), spans, output, out, services);
        return text;
    }
};

// Builds a line whose text spells its timed words and whose start is that of the first word, so it
// counts as timed and could be cut.
TranscriptLine said(double from, double to, int words = 4)
{
    const auto ws = SpeakerTest::words(from, to, words);
    return them(from, textOf(ws), ws);
}

} // namespace

TEST(FloorToolTest, MissingModelAndBadFilesEndWithTheirStatus)
{
    Tool t;
    int status = -1;
    t.services.modelInstalled = [] { return false; };
    // No spans file exists here, yet the message is about the model: that check comes first.
    EXPECT_EQ(t.run(QStringLiteral("spans.json"), {}, &status), QStringLiteral("Whisper isn't downloaded on this computer\n"));
    EXPECT_EQ(status, 1);

    Tool u;
    const QString missing = u.dir.filePath(QStringLiteral("none.json"));
    EXPECT_TRUE(u.run(missing, {}, &status).startsWith(QStringLiteral("failed: Couldn't read ")));
    EXPECT_EQ(status, 1) << "a failure ends the tool with a non-zero status";
    // The spans are read before the model loads, so a wrong path fails without that work.
    EXPECT_EQ(u.loads, 0);
    EXPECT_EQ(u.run(u.write(QStringLiteral("bad.json"), "[{\"name\":3}]"), {}, &status),
              QStringLiteral("failed: ") + u.dir.filePath(QStringLiteral("bad.json")) + QStringLiteral(" is not a list of speaking spans.\n"));
    EXPECT_EQ(status, 1);
    // The spans file used below is a valid empty list, so the run gets as far as transcribing and
    // the thrown message becomes the printed one.
    u.services.transcribe = [](const QString&) -> std::vector<TranscriptLine> { throw MivoError(QStringLiteral("This recording has no call audio.")); };
    EXPECT_EQ(u.run(u.write(QStringLiteral("ok.json"), "[]"), {}, &status), QStringLiteral("failed: This recording has no call audio.\n"));
    EXPECT_EQ(status, 1);
}

TEST(FloorToolTest, NamesLinesFromTheFloorPrintsItAndWritesTheLines)
{
    Tool t;
    // The floor: A 0–10 s, B 10–20 s; the user's own tile "Me" is dropped by MIVO_FIRST_NAME.
    const auto spans = SpeakingSpans::encode({span("A", 0.5, 9.5), span("B", 10.4, 19.8), span("Maria Lopez", 20, 22), span("", 22, 30)});
    t.services.firstName = QStringLiteral("Maria");
    t.lines = {said(1, 4), said(11, 14), me(15, QStringLiteral("Mine"))};
    const QString output = t.dir.filePath(QStringLiteral("lines.json"));
    int status = -1;
    const QStringList printed = t.run(t.write(QStringLiteral("spans.json"), spans), output, &status).split(QLatin1Char('\n'));
    EXPECT_EQ(status, 0);
    // The user's line is in neither number.
    EXPECT_EQ(printed.value(0), QStringLiteral("named 2 of 2 call lines · 2 timed"));
    // Two floor rows follow the summary, so the first transcript line is at index 3. That also
    // shows that the user's tile and the nameless span were dropped.
    EXPECT_EQ(printed.value(1), QStringLiteral("  floor   -0.2\u2013   9.5  A  w1.00 anchored"));
    EXPECT_EQ(printed.value(3), QStringLiteral("   1.0 A: w0 w1 w2 w3"));
    EXPECT_EQ(printed.value(5), QStringLiteral("  15.0 You: Mine"));
    const auto written = TranscriptFile::read(output);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[1].who, QStringLiteral("B"));

    // Without an output path nothing is written.
    QFile::remove(output);
    (void)t.run(t.write(QStringLiteral("spans.json"), spans), std::nullopt, &status);
    EXPECT_FALSE(QFile::exists(output));
}

TEST(FloorToolTest, PitchConfirmsCutsAndNamesWhatTheFloorLeft)
{
    Tool t;
    // One line running across the change from A to B: the pitch changes (110 → 200 Hz), so it is cut.
    auto across = SpeakerTest::words(7, 9.4, 4);
    const auto second = SpeakerTest::words(10.6, 13, 4, 4);
    across.insert(across.end(), second.begin(), second.end());
    // Lines after the floor ends are left to pitch: 30 s reads 200 Hz (B's).
    t.lines = {them(7, textOf(across), across), said(30, 31), said(32, 33), said(34, 35)};
    int status = -1;
    const QStringList printed =
        t.run(t.write(QStringLiteral("spans.json"), SpeakingSpans::encode({span("A", 0.5, 9.5), span("B", 10.4, 19.8)})), {}, &status)
            .split(QLatin1Char('\n'));
    // The floor names both halves of the cut line. The other three lines start after B's mark
    // ended at 19.8, so pitch names them.
    EXPECT_EQ(printed.value(0), QStringLiteral("Meet named 2 of 5; pitch named 3 more"));
    // Four timed lines went in and five came out, because one was cut in two.
    EXPECT_EQ(printed.value(1), QStringLiteral("named 5 of 5 call lines · 4 timed"));
    EXPECT_TRUE(printed.contains(QStringLiteral("  30.0 B: w0 w1 w2 w3")));
}
