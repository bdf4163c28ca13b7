#include "tour/SampleMeeting.h"
#include "tour/TourCalendar.h"

#include "base/TimeSource.h"
#include "doubles/FakeTrash.h"
#include "library/MeetingStore.h"
#include "platform/FfmpegMovieReader.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <poppler-qt6.h>

namespace {

const QString kFolder = TestPaths::sampleFolder();

QString sampleFile(const QString& name) { return QDir(kFolder).filePath(name); }

// A real library (a store file on disk) in a temporary support folder.
class SampleLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        trash = std::make_unique<FakeTrash>(dir.filePath(QStringLiteral("Trash")));
        open();
    }
    void open()
    {
        store.reset();
        MeetingStore::Options options;
        options.supportFolder = dir.filePath(QStringLiteral("Mivo"));
        options.trash = trash.get();
        store = std::make_unique<MeetingStore>(options);
        store->sampleMaker = [this](MeetingStore& s) { return SampleMeeting::ensure(s, folder); };
    }
    [[nodiscard]] QStringList media() const
    {
        QStringList names = QDir(store->mediaDirectory()).entryList(QDir::Files);
        names.sort();
        return names;
    }
    [[nodiscard]] static QStringList suffixes(const QStringList& names)
    {
        QStringList out;
        for (const QString& n : names)
            out.append(QFileInfo(n).suffix());
        out.sort();
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<FakeTrash> trash;
    std::unique_ptr<MeetingStore> store;
    std::optional<QString> folder = kFolder;
};

} // namespace

TEST(SampleFiles, TheMovieHasTheCapturesTrackLayoutAndTheSamplesLength)
{
    const QString movie = sampleFile(SampleMeeting::movieFileName());
    ASSERT_TRUE(QFile::exists(movie)) << movie.toStdString();
    const auto tracks = ffmpegMovieTracks(movie);
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(tracks[0].kind, FfmpegTrackInfo::Kind::video);
    EXPECT_EQ(tracks[0].codec, QStringLiteral("hevc"));
    // The call's side (stereo), the cleaned microphone (mono), the raw microphone (mono, not enabled).
    struct Expected {
        int channels;
        bool enabled;
    } expected[] = {{2, true}, {1, true}, {1, false}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(tracks[i + 1].kind, FfmpegTrackInfo::Kind::audio);
        EXPECT_EQ(tracks[i + 1].codec, QStringLiteral("aac"));
        EXPECT_EQ(tracks[i + 1].sampleRate, 48000);
        EXPECT_EQ(tracks[i + 1].channels, expected[i].channels);
        EXPECT_EQ(tracks[i + 1].enabled, expected[i].enabled);
    }
    EXPECT_NEAR(ffmpegMovieDuration(movie), SampleMeeting::movieSeconds, 0.2);
}

TEST(SampleFiles, TheTranscriptHasEightLinesOfBothSidesAndMentionsTheBudget)
{
    QFile file(sampleFile(SampleMeeting::transcriptFileName()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto lines = TranscriptFile::decode(file.readAll());
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 8u);
    int me = 0, them = 0;
    bool budget = false;
    double last = -1;
    for (const TranscriptLine& line : *lines) {
        (line.speaker == TranscriptLine::Speaker::me ? me : them)++;
        budget = budget || line.text.contains(QStringLiteral("budget"), Qt::CaseInsensitive);
        EXPECT_GT(line.start, last);
        EXPECT_LT(line.start, SampleMeeting::movieSeconds);
        last = line.start;
    }
    EXPECT_GT(me, 0);
    EXPECT_GT(them, 0);
    EXPECT_TRUE(budget);
}

TEST(SampleFiles, TheProposalIsOneLetterPageWithTheBudgetCircledAndABlankBottomRight)
{
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(sampleFile(SampleMeeting::proposalFileName()));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->numPages(), 1);
    std::unique_ptr<Poppler::Page> page = doc->page(0);
    EXPECT_NEAR(page->pageSizeF().width(), SampleMeeting::pageWidth, 1);
    EXPECT_NEAR(page->pageSizeF().height(), SampleMeeting::pageHeight, 1);
    // The budget lies in the region the tour circles, the timeline in the one it underlines.
    auto textIn = [&](const QRectF& region) {
        const QRectF top(region.x(), SampleMeeting::pageHeight - region.y() - region.height(), region.width(),
                         region.height());
        return page->text(top.adjusted(-2, -2, 2, 2));
    };
    EXPECT_TRUE(textIn(SampleMeeting::circleRegion).contains(QStringLiteral("$12k")));
    EXPECT_TRUE(textIn(SampleMeeting::underlineRegion).contains(QStringLiteral("October")));
    const QImage image = page->renderToImage(72, 72);
    ASSERT_FALSE(image.isNull());
    for (int y = image.height() * 9 / 10; y < image.height(); ++y)
        for (int x = image.width() * 8 / 10; x < image.width(); ++x)
            ASSERT_EQ(qGray(image.pixel(x, y)), 255) << x << "," << y;
}

TEST_F(SampleLibrary, TwoRunsMakeOneSampleWithOneCopyOfEachFile)
{
    Meeting* first = store->ensureSample();
    ASSERT_TRUE(first);
    Meeting* second = store->ensureSample();
    EXPECT_EQ(first, second);
    // Again after the library was closed and opened: the stored sample is found, nothing is copied.
    open();
    Meeting* third = store->ensureSample();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->key(), SampleMeeting::key);
    EXPECT_EQ(suffixes(media()), (QStringList{QStringLiteral("json"), QStringLiteral("mov"), QStringLiteral("pdf")}));
    ASSERT_EQ(third->resources().size(), 2u);
    EXPECT_EQ(third->resources()[0]->name(), SampleMeeting::proposalFileName());
    EXPECT_EQ(third->resources()[1]->name(), QStringLiteral("Clientco website"));
    ASSERT_EQ(third->people().size(), 1u);
    EXPECT_TRUE(third->people()[0]->email().endsWith(QStringLiteral(".example")));
    EXPECT_TRUE(third->titleLocked());
    EXPECT_DOUBLE_EQ(third->durationSeconds(), 26.8);
    EXPECT_EQ(third->startDate()->msecsTo(*third->endDate()), 26800);
    ASSERT_TRUE(third->videoFilename());
    EXPECT_TRUE(media().contains(*third->videoFilename()));
    ASSERT_TRUE(third->transcriptFilename());
    EXPECT_TRUE(media().contains(*third->transcriptFilename()));
    // Stored by start: the budget's highlight, then the proposal's mark pointing at the proposal's resource.
    const auto spans = third->spans();
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].kind, ScriptSpan::Kind::highlight);
    EXPECT_EQ(third->script().mid(spans[0].start, spans[0].length), QStringLiteral("$12k"));
    EXPECT_EQ(spans[1].kind, ScriptSpan::Kind::file);
    EXPECT_EQ(third->script().mid(spans[1].start, spans[1].length), QStringLiteral("The proposal"));
    EXPECT_EQ(spans[1].target, third->resources()[0]->idText());
}

// The proposal's mark names its resource the way the library names resources everywhere, so the library's own
// rules find it: removing the proposal takes the mark off the script, and a new take's copy points at its own copy.
TEST_F(SampleLibrary, TheProposalsMarkFollowsTheProposalThroughRemovalAndANewTake)
{
    Meeting* sample = store->ensureSample();
    ASSERT_TRUE(sample);
    Meeting* take = store->newTake(sample);
    ASSERT_TRUE(take);
    const auto takeSpans = take->spans();
    const auto file = std::find_if(takeSpans.begin(), takeSpans.end(), [](const ScriptSpan& s) { return s.kind == ScriptSpan::Kind::file; });
    ASSERT_NE(file, takeSpans.end());
    const auto takeFiles = take->resources();
    const auto own = std::find_if(takeFiles.begin(), takeFiles.end(),
                                  [](const Resource* r) { return r->name() == SampleMeeting::proposalFileName(); });
    ASSERT_NE(own, takeFiles.end());
    EXPECT_EQ(file->target, (*own)->idText()) << "the take's mark points at the take's own copy";

    Resource* proposal = sample->resources()[0];
    ASSERT_EQ(proposal->name(), SampleMeeting::proposalFileName());
    store->remove(proposal, false);
    const auto spans = sample->spans();
    EXPECT_TRUE(std::none_of(spans.begin(), spans.end(), [](const ScriptSpan& s) { return s.kind == ScriptSpan::Kind::file; }))
        << "the removed proposal's mark is gone";
    EXPECT_EQ(spans.size(), 1u) << "the budget's highlight stays";
}

TEST_F(SampleLibrary, AnUneditedEarlierScriptIsBroughtUpToDateAndAnEditedOneIsKept)
{
    Meeting* sample = store->ensureSample();
    ASSERT_TRUE(sample);
    sample->setScript(SampleMeeting::earlierScripts().front());
    sample->setSpansJSON(QStringLiteral("[]"));
    store->save();
    store->ensureSample();
    EXPECT_EQ(sample->script(), SampleMeeting::script());
    EXPECT_EQ(sample->spans().size(), 2u);

    const QString edited = SampleMeeting::earlierScripts().front() + QStringLiteral(" Mine.");
    sample->setScript(edited);
    sample->setSpansJSON(QStringLiteral("[]"));
    store->ensureSample();
    EXPECT_EQ(sample->script(), edited);
    EXPECT_TRUE(sample->spans().empty());
}

TEST_F(SampleLibrary, WithoutTheSampleFolderNothingIsMade)
{
    folder.reset();
    EXPECT_EQ(store->ensureSample(), nullptr);
    EXPECT_EQ(store->fetch(SampleMeeting::key), nullptr);
}

TEST_F(SampleLibrary, AFolderWithoutTheProposalStillMakesTheSampleWithTheBudgetHighlightOnly)
{
    QTemporaryDir partial;
    for (const QString& name : {SampleMeeting::movieFileName(), SampleMeeting::transcriptFileName()})
        ASSERT_TRUE(QFile::copy(sampleFile(name), QDir(partial.path()).filePath(name)));
    folder = partial.path();
    Meeting* sample = store->ensureSample();
    ASSERT_TRUE(sample);
    ASSERT_EQ(sample->resources().size(), 1u);
    EXPECT_TRUE(sample->resources()[0]->isLink());
    const auto spans = sample->spans();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].kind, ScriptSpan::Kind::highlight);
}

TEST(SampleMeeting, TheSketchIsFourStrokesWithAHandDrawnLoopAndAMarkerUnderline)
{
    const auto sketch = SampleMeeting::fileSketch(QRectF(300, 400, 300, 40), QRectF(310, 480, 240, 4));
    ASSERT_EQ(sketch.size(), 4u);
    EXPECT_GE(sketch[0].points.size(), 81);
    EXPECT_EQ(sketch[0].color, QColor::fromRgb(229, 72, 123));
    EXPECT_FALSE(sketch[0].marker);
    EXPECT_DOUBLE_EQ(sketch[3].width, 16);
    EXPECT_TRUE(sketch[3].marker);
    EXPECT_EQ(sketch[3].color, QColor::fromRgb(255, 213, 74));
    for (const auto& stroke : sketch)
        EXPECT_FALSE(stroke.snapped);
}

TEST(SampleMeeting, TheWobbleCutsEachSegmentIntoPiecesOfAboutEightPoints)
{
    const struct {
        double length;
        int pieces;
    } cases[] = {{0, 2}, {23, 2}, {24, 3}, {80, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const auto points = SampleMeeting::wobble({QPointF(0, 0), QPointF(c.length, 0)}, 1);
        EXPECT_EQ(points.size(), c.pieces + 1);
        EXPECT_EQ(points.last(), QPointF(c.length, 0));
    }
    EXPECT_TRUE(SampleMeeting::wobble({}, 1).isEmpty());
}

TEST(SampleMeeting, TheTourEventStartsTenMinutesAfterTheCurrentMinuteForHalfAnHour)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-09-21T10:04:30Z"), Qt::ISODate);
    const CalendarMeeting event = SampleMeeting::tourEvent(now);
    EXPECT_EQ(event.start.toUTC().toString(Qt::ISODate), QStringLiteral("2026-09-21T10:14:00Z"));
    EXPECT_EQ(event.end.toUTC().toString(Qt::ISODate), QStringLiteral("2026-09-21T10:44:00Z"));
    EXPECT_EQ(event.id, MeetingStore::sampleCalendarEventID);
    ASSERT_EQ(event.attendees.size(), 1u);
    EXPECT_TRUE(event.attendees[0].email.endsWith(QStringLiteral(".example")));
    EXPECT_EQ(event.source, CalendarMeetingSource::google);
}

TEST(TourCalendar, TheEventShowsOnlyWhileTouringWithNoCallAndAnIdleCapture)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-09-21T10:04:30Z"), Qt::ISODate);
    const struct {
        bool completed, replaying;
        int step;
        bool call, busy, shown;
    } cases[] = {
        {false, false, 3, false, false, true},  {true, true, 3, false, false, true},
        {true, false, 3, false, false, false},  {false, false, 4, false, false, false},
        {false, false, 3, true, false, false},  {false, false, 3, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        const bool touring = TourCalendar::isTouring(c.completed, c.replaying, c.step);
        EXPECT_EQ(TourCalendar::tourEvent(touring, c.call, c.busy, now).has_value(), c.shown);
    }
}

TEST(TourCalendar, TheEventComesFirstAmongMeetingsThatStartWithIt)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-09-21T10:04:30Z"), Qt::ISODate);
    const CalendarMeeting event = SampleMeeting::tourEvent(now);
    auto meeting = [](const QString& id, const QDateTime& start) {
        CalendarMeeting m;
        m.id = id;
        m.start = start;
        m.end = start.addSecs(1800);
        return m;
    };
    const std::vector<CalendarMeeting> real{meeting(QStringLiteral("early"), event.start.addSecs(-300)),
                                            meeting(QStringLiteral("same"), event.start),
                                            meeting(QStringLiteral("tomorrow"), event.start.addDays(1))};
    const auto shown = TourCalendar::shownUpcoming(event, real);
    QStringList ids;
    for (const auto& m : shown)
        ids.append(m.id);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("early"), event.id, QStringLiteral("same"), QStringLiteral("tomorrow")}));
    const auto days = TourCalendar::shownDays(event, CalendarDay::group(real));
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].meetings.size(), 3u);
    EXPECT_EQ(days[0].meetings[1].id, event.id);
    EXPECT_EQ(TourCalendar::shownUpcoming(std::nullopt, real).size(), 3u);
    EXPECT_EQ(TourCalendar::shownNext(event, real[0])->id, event.id);
    EXPECT_EQ(TourCalendar::shownNext(std::nullopt, real[0])->id, QStringLiteral("early"));
}

TEST(SampleFiles, EachVoiceSpeaksOnItsOwnTrackAtItsTranscriptLinesTimes)
{
    const QString movie = sampleFile(SampleMeeting::movieFileName());
    // The loudness of a track over the middle second of each line (16 kHz mono).
    auto levels = [&](int stream) {
        std::vector<float> all;
        FfmpegAudioReader reader(movie, stream);
        while (auto block = reader.next())
            all.insert(all.end(), block->samples.begin(), block->samples.end());
        EXPECT_FALSE(reader.failed());
        std::vector<double> out;
        for (const TranscriptLine& line : SampleMeeting::transcript()) {
            const auto from = std::size_t((line.start + 0.5) * FfmpegAudioReader::kRate);
            const auto to = std::min(all.size(), from + FfmpegAudioReader::kRate);
            double sum = 0;
            for (std::size_t i = from; i < to; ++i)
                sum += double(all[i]) * all[i];
            out.push_back(to > from ? std::sqrt(sum / double(to - from)) : 0);
        }
        return out;
    };
    const auto call = levels(1), mic = levels(2);
    const auto lines = SampleMeeting::transcript();
    ASSERT_EQ(call.size(), lines.size());
    ASSERT_EQ(mic.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].text.toStdString());
        const bool them = lines[i].speaker == TranscriptLine::Speaker::them;
        // The side that speaks is loud; the other side is silent then.
        EXPECT_GT(them ? call[i] : mic[i], 0.02);
        EXPECT_LT(them ? mic[i] : call[i], 0.002);
    }
}
