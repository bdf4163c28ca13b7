// The writer's timing rules over a fake movie file: session start, pause offset, order and readiness drops,
// finishing.
#include "capture/MovieFixtures.h"
#include "doubles/FakeMovieFile.h"
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace moviefixtures;
using Track = SampleWriter::Track;

namespace {

class SampleWriterTest : public ::testing::Test {
protected:
    SampleWriterTest()
    {
        auto file = std::make_unique<FakeMovieFile>();
        fake = file.get();
        writer = std::make_unique<SampleWriter>(std::move(file), queue.hop());
    }
    void video(double seconds)
    {
        MovieVideoFrame f{pixel, 1, 1, 4, MediaTime(seconds * double(kSecond))};
        queue.sync([&] { writer->append(f); });
    }
    void audio(double seconds, Track track = Track::systemAudio, int frames = 4)
    {
        std::vector<float> block(std::size_t(frames), 0.0f);
        MovieAudioSamples s{block.data(), frames, 1, 48000, MediaTime(std::llround(seconds * double(kSecond)))};
        queue.sync([&] { writer->append(s, track); });
    }
    // (track, movie time in seconds) of what reached the file.
    std::vector<std::pair<Track, double>> written() const
    {
        std::vector<std::pair<Track, double>> out;
        for (const auto& a : fake->appended())
            out.emplace_back(a.track, double(a.pts) / double(kSecond));
        return out;
    }
    static MediaTime at(double seconds) { return MediaTime(seconds * double(kSecond)); }

    LogLines log;
    MovieWriterQueue queue{QStringLiteral("test.samples")};
    FakeMovieFile* fake = nullptr;
    std::unique_ptr<SampleWriter> writer;
    std::uint8_t pixel[4] = {1, 2, 3, 255};
};

using Written = std::vector<std::pair<Track, double>>;

} // namespace

TEST(SampleWriterBitRate, FollowsTheFormulaWithinItsClamps)
{
    struct Case {
        int width, height;
        std::int64_t bits;
    };
    for (const Case& c : {Case{1920, 1080, 4'000'000}, Case{3024, 1964, 10'690'444}, Case{4000, 3000, 16'000'000},
                          Case{160, 90, 4'000'000}, Case{3024, 1700, 9'253'440}})
        EXPECT_EQ(SampleWriter::videoBitRate(c.width, c.height), c.bits) << c.width << "x" << c.height;
    const auto settings = SampleWriter::takeSettings(3024, 1964);
    EXPECT_EQ(settings.frameRate, 30);
    EXPECT_EQ(settings.keyFrameInterval, 30);
    EXPECT_EQ(settings.videoBitRate, 10'690'444);
}

TEST_F(SampleWriterTest, AudioBeforeTheFirstFrameIsNeitherWrittenNorCounted)
{
    audio(9.0);
    audio(9.5, Track::mic);
    EXPECT_FALSE(writer->sessionStarted());
    video(10.0);
    audio(10.01);
    EXPECT_EQ(fake->sessionStart(), at(10.0));
    EXPECT_EQ(written(), (Written{{Track::video, 0.0}, {Track::systemAudio, 0.01}}));
    EXPECT_EQ(writer->dropped(), 0);
}

TEST_F(SampleWriterTest, ASecondSampleAtTheSameTimeIsDroppedWithoutALogLine)
{
    video(1.0);
    audio(1.0);
    audio(1.0);
    audio(0.5);
    audio(1.0, Track::mic); // another track has its own order
    EXPECT_EQ(writer->dropped(), 2);
    EXPECT_EQ(written().size(), 3u);
    EXPECT_TRUE(log.with("writer: dropped").isEmpty());
}

// The microphone's cleaned pieces are stamped from the blocks they came from, and the sound server corrects those
// stamps back now and then: a piece may begin before the one before it began. It is written when it reaches past
// what its track has (the file leaves out the overlap); one that brings nothing new is dropped.
TEST_F(SampleWriterTest, SoundThatBeginsEarlierButReachesFurtherIsWritten)
{
    video(1.0);
    audio(1.000, Track::mic, 480); // 10 ms: up to 1.010
    audio(1.007, Track::mic, 96);  // the rest of a block: up to 1.009
    audio(1.004, Track::mic, 480); // stamped 3 ms back: up to 1.014
    audio(1.006, Track::mic, 240); // up to 1.011: nothing new
    EXPECT_EQ(written(), (Written{{Track::video, 0.0}, {Track::mic, 0.0}, {Track::mic, 0.004}}));
    EXPECT_EQ(writer->dropped(), 2);
}

TEST_F(SampleWriterTest, RefusalsAreLoggedAtTheFirstAndEveryFiveHundredth)
{
    video(1.0);
    fake->setReady(false);
    for (int i = 1; i <= 1001; ++i)
        audio(1.0 + i * 0.01);
    EXPECT_EQ(writer->dropped(), 1001);
    EXPECT_EQ(log.with("writer: dropped"),
              (QStringList{"writer: dropped 1 sample(s)", "writer: dropped 500 sample(s)",
                           "writer: dropped 1000 sample(s)"}));
    // A file that refuses what it is handed counts the same way.
    fake->setReady(true);
    fake->setRefuses(true);
    audio(30.0);
    EXPECT_EQ(writer->dropped(), 1002);
}

TEST_F(SampleWriterTest, APauseIsCutOutOfEveryTrack)
{
    video(90.0);
    writer->setPaused(true, at(100.0));
    audio(110.0); // paused: ignored, not counted
    writer->setPaused(false, at(120.0));
    audio(130.0);
    audio(131.0, Track::mic);
    video(131.5);
    EXPECT_EQ(written(), (Written{{Track::video, 0.0}, {Track::systemAudio, 10.0}, {Track::mic, 11.0},
                                  {Track::video, 11.5}}));
    EXPECT_EQ(writer->timeOffset(), at(30.0));
    EXPECT_EQ(writer->dropped(), 0);
}

TEST_F(SampleWriterTest, ASampleFromBeforeThePauseKeepsTheOldOffsetAndTheMark)
{
    video(90.0);
    writer->setPaused(true, at(100.0));
    writer->setPaused(false, at(125.0));
    audio(99.5);
    EXPECT_EQ(writer->timeOffset(), 0);
    audio(130.0, Track::mic);
    EXPECT_EQ(written(), (Written{{Track::video, 0.0}, {Track::systemAudio, 9.5}, {Track::mic, 10.0}}));
}

// The sample queue runs behind: a frame grabbed after the pause was asked for reaches the writer before the pause's
// step does. It is left out like the paused ones, so the resumed timeline follows on instead of overlapping it.
TEST_F(SampleWriterTest, ASampleStampedAfterThePauseThatArrivesAheadOfItIsLeftOut)
{
    std::function<void()> behind;
    auto file = std::make_unique<FakeMovieFile>();
    fake = file.get();
    writer = std::make_unique<SampleWriter>(std::move(file), [&](const std::function<void()>& step) {
        queue.sync([&] {
            if (behind)
                std::exchange(behind, {})();
            step();
        });
    });
    video(90.0);
    behind = [&] { writer->append(MovieVideoFrame{pixel, 1, 1, 4, at(100.5)}); };
    writer->setPaused(true, at(100.0));
    writer->setPaused(false, at(120.0));
    video(130.0);
    EXPECT_EQ(written(), (Written{{Track::video, 0.0}, {Track::video, 10.0}}));
    EXPECT_EQ(writer->dropped(), 0) << "the resumed frames overlapped one written after the pause";
}

TEST_F(SampleWriterTest, TheSecondOfTwoPausesWithoutSamplesReplacesTheMark)
{
    video(90.0);
    writer->setPaused(true, at(100.0));
    writer->setPaused(false, at(110.0));
    writer->setPaused(true, at(120.0));
    writer->setPaused(false, at(125.0));
    audio(130.0);
    EXPECT_EQ(writer->timeOffset(), at(10.0));
    EXPECT_EQ(written().back(), std::make_pair(Track::systemAudio, 30.0));
}

TEST_F(SampleWriterTest, APauseBeforeTheFirstFrameShiftsTheSessionStart)
{
    writer->setPaused(true, at(100.0));
    video(101.0);
    writer->setPaused(false, at(104.0));
    audio(105.0); // not written, but the first sample after the mark: the offset becomes 5 s
    EXPECT_FALSE(writer->sessionStarted());
    video(106.0);
    EXPECT_EQ(fake->sessionStart(), at(101.0));
    audio(107.0);
    EXPECT_EQ(written(), (Written{{Track::video, 0.0}, {Track::systemAudio, 1.0}}));
}

// A file that failed while samples still come (a full disk) is told once and every refused sample counted; a file
// that is done (finished or cancelled) just ignores late samples.
TEST_F(SampleWriterTest, AFileThatFailsIsToldOnceAndItsRefusedSamplesCounted)
{
    QStringList told;
    writer->setOnFailure([&](const QString& description) { told << description; });
    video(1.0);
    fake->setStatus(MovieFileStatus::cancelled);
    audio(2.0);
    EXPECT_EQ(writer->dropped(), 0);
    fake->setStatus(MovieFileStatus::failed);
    audio(2.0);
    video(2.0);
    EXPECT_EQ(written().size(), 1u);
    EXPECT_EQ(writer->dropped(), 2);
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(log.with("writer: the file can no longer be written").size(), 1);
}

TEST_F(SampleWriterTest, FinishingCleanlyLogsNothing)
{
    video(1.0);
    EXPECT_EQ(writer->finish(), std::nullopt);
    EXPECT_TRUE(fake->inputsFinished());
    EXPECT_TRUE(log.with("writer: ").isEmpty());
}

TEST_F(SampleWriterTest, FinishingWithDropsLogsTheCount)
{
    video(1.0);
    for (int i = 0; i < 3; ++i)
        video(1.0);
    EXPECT_EQ(writer->finish(), std::nullopt);
    EXPECT_EQ(log.with("writer: "), QStringList{"writer: finished with 3 dropped sample(s)"});
}

TEST_F(SampleWriterTest, AFailedFinishReportsThePlatformsError)
{
    video(1.0);
    fake->setFinishFailure(QStringLiteral("No space left on device"));
    auto error = writer->finish();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "No space left on device");
    EXPECT_EQ(log.with("writer: "), QStringList{"writer: FAILED — No space left on device"});
}

TEST_F(SampleWriterTest, AnIncompleteFileIsReported)
{
    video(1.0);
    fake->setFinishIncomplete(true);
    auto error = writer->finish();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "The recording file could not be finished.");
}

TEST_F(SampleWriterTest, CancelAbandonsTheFile)
{
    video(1.0);
    writer->cancel();
    EXPECT_EQ(fake->status(), MovieFileStatus::cancelled);
    video(2.0);
    EXPECT_EQ(written().size(), 1u);
}
