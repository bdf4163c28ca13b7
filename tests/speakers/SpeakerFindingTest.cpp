// Speaker finding after a call on the naming object: fixture meetings in a real library with generated takes,
// each ending of the run checked on the transcript file, the meeting's voices, the log and the set of meetings
// being diarised.
#include "base/Log.h"
#include "base/MivoError.h"
#include "library/MeetingStore.h"
#include "NamingFixture.h"
#include "speakers/SpeakingSpan.h"
#include "speakers/VoicePitch.h"
#include "speakers/VoiceRecords.h"
#include "SpeakerLines.h"
#include "TakeMovies.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

using namespace SpeakerTest;

namespace {

// Nobody says a name in these lines, so voices can't be named from an introduction unless a test
// adds one.
const QString kSaid[] = {
    QStringLiteral("Thanks for joining, I wanted to go through the launch plan before Friday."),
    QStringLiteral("The budget for next quarter is mostly settled, but the travel line is still open."),
    QStringLiteral("I spoke with the design team yesterday and they need two more weeks."),
    QStringLiteral("Can we move the customer interviews to the second half of the month?"),
};

// One generated call for the whole suite: four turns, a low voice and a high one taking turns, with the
// seconds of each turn.
struct Call {
    // Owns the folder that holds the movie, so it has to live as long as the tests still copy from
    // it.
    QTemporaryDir dir;
    QString movie;
    std::vector<std::pair<double, double>> turns;
    // Stays false when a tool is missing or the movie couldn't be written; SetUp then skips the
    // test.
    bool made = false;
};

// Built at the first use and kept until the process ends, because speech synthesis and encoding
// are too slow to repeat for each test. Tests copy the movie and leave this one as it is.
Call& call()
{
    static Call c = [] {
        Call made;
        if (!TakeMovies::haveFfmpeg() || !TakeMovies::haveEspeak())
            return made;
        std::vector<float> track;
        for (int i = 0; i < 4; ++i) {
            TakeMovies::pause(track, 0.8);
            const double start = double(track.size()) / TakeMovies::kRate;
            TakeMovies::append(track, i % 2 == 0 ? TakeMovies::speak(QStringLiteral("en-us+m3"), 30, kSaid[i])
                                                 : TakeMovies::speak(QStringLiteral("en-gb+f3"), 75, kSaid[i]));
            // The times are measured from the samples actually made, as the length of synthetic
            // speech isn't known beforehand.
            made.turns.emplace_back(start, double(track.size()) / TakeMovies::kRate);
        }
        TakeMovies::pause(track, 0.8);
        made.movie = made.dir.filePath(QStringLiteral("call.mov"));
        made.made = TakeMovies::write(made.movie, track);
        return made;
    }();
    return c;
}

// What a transcript file says, line by line (ids are made anew at each read).
std::vector<QString> said(const std::vector<TranscriptLine>& lines)
{
    std::vector<QString> out;
    // Folds side, start, text, name, voice number and the mark for "by hand" into one string, so
    // comparing two lists shows whether a run changed one of these. Word times are not included.
    for (const TranscriptLine& l : lines)
        out.push_back(TranscriptLine::rawText(l.speaker) + QString::number(l.start) + l.text + l.who.value_or(QString()) +
                      (l.voice ? QString::number(*l.voice) : QString()) + (l.byHand == true ? QStringLiteral("!") : QString()));
    return out;
}

// Gives each test its own library and log file, so checks on the log see only what this test's run
// wrote. A test sets up a meeting, calls find() and then reads the transcript back from disk.
class SpeakerFinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!call().made)
            GTEST_SKIP() << "needs ffmpeg and espeak-ng";
        // Remembered before the log is redirected. When the test is skipped above, it stays empty,
        // and TearDown then leaves the log path alone.
        m_usualLog = Log::filePath();
        Log::setFilePathForTesting(m_logDir.filePath(QStringLiteral("mivo.log")));
    }
    void TearDown() override
    {
        // Flush before switching back, so that waiting lines don't end up in the usual log.
        Log::flush();
        if (!m_usualLog.isEmpty())
            Log::setFilePathForTesting(m_usualLog);
    }

    // A recorded meeting with the generated take and a transcript of the four turns (words over each turn).
    Meeting* meeting(std::optional<std::vector<SpeakingSpan>> spans = std::nullopt, bool timed = true)
    {
        Meeting* m = fx.addMeeting(QStringLiteral("call:A1"), QStringLiteral("Planning"));
        const QString media = fx.store->mediaDirectory();
        QFile::copy(call().movie, media + QStringLiteral("/take.mov"));
        m->setVideoFilename(QStringLiteral("take.mov"));
        m->setTranscriptFilename(QStringLiteral("take.json"));
        // The user's own line comes first, so turn i of the call is line i + 1 of the transcript.
        std::vector<TranscriptLine> lines{me(0.1, QStringLiteral("Hi all"))};
        for (int i = 0; i < 4; ++i) {
            const auto [from, to] = call().turns[size_t(i)];
            TranscriptLine l = them(from, kSaid[i]);
            // Six words spread evenly, beginning and ending 0.1 s inside the turn. Without word
            // times a line can't be cut where the speaker changes.
            if (timed)
                l.words = words(from + 0.1, to - 0.1, 6);
            lines.push_back(l);
        }
        // Kept so that a test can show later that a run left the file as it was.
        written = lines;
        EXPECT_TRUE(TranscriptFile::write(transcriptPath(), lines).written);
        if (spans)
            m->setSpeakingJSON(QString::fromUtf8(SpeakingSpans::encode(*spans)));
        fx.store->save();
        return m;
    }
    QString transcriptPath() const { return fx.store->mediaDirectory() + QStringLiteral("/take.json"); }
    std::vector<TranscriptLine> stored() const { return TranscriptFile::read(transcriptPath()); }
    // Names of the other side's lines in order, read from the file, with "-" for a line without a
    // name. The user's own line is left out, so index 0 is the first turn.
    std::vector<QString> theirNames() const
    {
        std::vector<QString> out;
        for (const TranscriptLine& l : stored())
            if (l.speaker == TranscriptLine::Speaker::them)
                out.push_back(l.who.value_or(QStringLiteral("-")));
        return out;
    }
    QString log() const
    {
        // Lines may still be waiting to be written, so flush before opening the file.
        Log::flush();
        QFile f(m_logDir.filePath(QStringLiteral("mivo.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Blocks until the run has finished, while the event loop keeps turning so that its steps can
    // go on.
    void find(Meeting* m) { QCoro::waitFor(fx->findSpeakers(m)); }
    // The store takes ownership of the person; the returned pointer is only borrowed and is valid
    // as long as the store keeps them.
    Person* invite(Meeting* m, const QString& email, const QString& name)
    {
        Person* p = fx.store->insert(std::make_unique<Person>(email, name));
        fx.store->addPerson(m, p);
        return p;
    }

    NamingFixture fx;
    std::vector<TranscriptLine> written;

private:
    QTemporaryDir m_logDir;
    QString m_usualLog;
};

} // namespace

// A single name on the page needs no listening: it goes to all of the other side's lines, except
// those marked as named by hand.
TEST_F(SpeakerFinding, OnePersonOnThePageNamesEveryLineButTheOnesNamedByHand)
{
    Meeting* m = meeting(std::vector<SpeakingSpan>{{QStringLiteral("Lena Park"), 0, 30}});
    // A line named by hand keeps its name.
    std::vector<TranscriptLine> lines = stored();
    lines[2].who = QStringLiteral("Marco");
    lines[2].byHand = true;
    ASSERT_TRUE(TranscriptFile::write(transcriptPath(), lines).written);
    // Counted beforehand because the check below is on the difference: the run must report exactly
    // one rewrite.
    const qsizetype rewritten = fx.written.count(m->key());
    find(m);
    EXPECT_EQ(theirNames(), (std::vector<QString>{"Lena Park", "Marco", "Lena Park", "Lena Park"}));
    // An empty list means the run finished without voices to store. Runs that fail or stop early
    // leave the value unset, as later tests check.
    EXPECT_EQ(m->voicesJSON(), QStringLiteral("[]"));
    EXPECT_EQ(fx.written.count(m->key()), rewritten + 1);
    EXPECT_TRUE(log().contains(QStringLiteral("speakers: one other person on screen — every line is Lena Park's")));
    EXPECT_TRUE(fx->finding().isEmpty());
}

TEST_F(SpeakerFinding, TheFloorNamesTheLinesWhenItCoversEnough)
{
    // Lines without word times are never cut, so nothing is diarised.
    std::vector<SpeakingSpan> spans;
    // The spans match the turns exactly, with the two names alternating, so each line is fully
    // covered by one name.
    for (int i = 0; i < 4; ++i)
        spans.push_back({i % 2 == 0 ? QStringLiteral("Priya") : QStringLiteral("Tomas"), call().turns[size_t(i)].first,
                         call().turns[size_t(i)].second});
    Meeting* m = meeting(spans, false);
    // Counts changes to the set of meetings being diarised. It must stay at 0, because the names
    // on the page settle all the lines and no diarisation starts.
    int changes = 0;
    QObject::connect(&fx.naming(), &SpeakerNaming::findingChanged, [&] { ++changes; });
    find(m);
    EXPECT_EQ(theirNames(), (std::vector<QString>{"Priya", "Tomas", "Priya", "Tomas"}));
    EXPECT_EQ(m->voicesJSON(), QStringLiteral("[]"));
    EXPECT_TRUE(log().contains(QStringLiteral("speakers: named 4 of 4 lines from who Meet showed speaking")));
    EXPECT_EQ(changes, 0);
}

// Combines both sources: the spans name the first two turns, and the pitch heard there serves as
// the sample for the two that the page left open.
TEST_F(SpeakerFinding, PitchNamesWhatTheFloorLeftOpen)
{
    // The page showed the first two turns only; the last two are named by how they sound.
    const std::vector<SpeakingSpan> spans{{QStringLiteral("Priya"), call().turns[0].first, call().turns[0].second},
                                          {QStringLiteral("Tomas"), call().turns[1].first, call().turns[1].second}};
    Meeting* m = meeting(spans);
    invite(m, QStringLiteral("priya@example.com"), QStringLiteral("Priya Raman"));
    invite(m, QStringLiteral("tomas@example.com"), QStringLiteral("Tomas Okafor"));
    find(m);
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("lines; listening for voices too"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("lines from Meet and their voices"))) << text.toStdString();
    // The names are spelled as the page showed them, not as the invitees' full names.
    EXPECT_EQ(theirNames(), (std::vector<QString>{"Priya", "Tomas", "Priya", "Tomas"}));
    EXPECT_EQ(m->voicesJSON(), QStringLiteral("[]"));
    EXPECT_TRUE(fx->finding().isEmpty());
}

// Without spans or invitees the run has to diarise the track. It finds two voices, stores them
// with their centroids and gives them placeholder names.
TEST_F(SpeakerFinding, VoicesOfTheCallTrackAreStoredAndNamed)
{
    Meeting* m = meeting();
    std::vector<bool> membership;
    // Notes at each signal whether the meeting is in the set, which shows the order of entering
    // and leaving and not just the final state.
    QObject::connect(&fx.naming(), &SpeakerNaming::findingChanged,
                     [&] { membership.push_back(fx->finding().contains(QStringLiteral("call:A1"))); });
    find(m);
    ASSERT_TRUE(m->voicesJSON());
    const auto voices = SpeakerNames::VoicesJSON::decode(m->voicesJSON()->toUtf8());
    ASSERT_TRUE(voices);
    ASSERT_EQ(voices->size(), 2u);
    EXPECT_FALSE(voices->front().centroid.empty());
    const auto names = theirNames();
    // Compares the pattern A, B, A, B built from the first two names, so it doesn't matter which
    // voice gets which number. The next check rules out that both are the same.
    EXPECT_EQ(names, (std::vector<QString>{names[0], names[1], names[0], names[1]}));
    EXPECT_NE(names[0], names[1]);
    EXPECT_TRUE(names[0].startsWith(QStringLiteral("Speaker "))) << names[0].toStdString();
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("speakers: 2 voice(s) on the call's track in "))) << text.toStdString();
    // The line break pins the end of the log line, so nothing may follow the count.
    EXPECT_TRUE(text.contains(QStringLiteral("speakers: named 0 of 2\n"))) << text.toStdString();
    EXPECT_EQ(membership, (std::vector<bool>{true, false}));
    // Stored voices: the workspace no longer offers to find speakers.
    EXPECT_FALSE(fx->mightHaveSeveralSpeakers(*m));
}

// The first turn introduces itself by the first name of an invitee. That names the voice, so the
// third turn, spoken by the same voice, gets the name without saying it.
TEST_F(SpeakerFinding, AnIntroducedInviteeNamesTheVoiceAndTeachesItsPrint)
{
    Meeting* m = meeting();
    std::vector<TranscriptLine> lines = stored();
    // Only the text changes. The sound still holds the original sentence, so the name can come
    // from nowhere but the transcript.
    lines[1].text = QStringLiteral("Hi, I'm Priya. ") + lines[1].text;
    ASSERT_TRUE(TranscriptFile::write(transcriptPath(), lines).written);
    Person* priya = invite(m, QStringLiteral("priya@example.com"), QStringLiteral("Priya Raman"));
    invite(m, QStringLiteral("tomas@example.com"), QStringLiteral("Tomas Okafor"));
    find(m);
    const auto names = theirNames();
    EXPECT_EQ(names[0], QStringLiteral("Priya"));
    EXPECT_EQ(names[2], QStringLiteral("Priya"));
    // The named person now has a voiceprint, taken from this call.
    EXPECT_TRUE(priya->voiceprint());
    EXPECT_TRUE(log().contains(QStringLiteral("speakers: named 2 of 2"))) << log().toStdString();
}

// With a single invitee and no names on the page, the run stores an empty list of voices and
// leaves the transcript as it was.
TEST_F(SpeakerFinding, NoPageNamesAndOneInviteeStoresNoVoices)
{
    Meeting* m = meeting();
    invite(m, QStringLiteral("priya@example.com"), QStringLiteral("Priya Raman"));
    find(m);
    EXPECT_EQ(m->voicesJSON(), QStringLiteral("[]"));
    EXPECT_EQ(said(stored()), said(written));
}

TEST_F(SpeakerFinding, AFailedDiarisationWritesNothing)
{
    Meeting* m = meeting();
    // Replaces the listening with a function that throws. The empty second entry is the tool that
    // reads pitch, which this test doesn't replace.
    fx->setTools({[](const QString&, std::optional<int>) -> SpeakerFinder::Heard {
                             throw MivoError(QStringLiteral("Couldn't read the recording's sound: broken."));
                         },
                         {}});
    find(m);
    EXPECT_TRUE(log().contains(QStringLiteral("speakers: Couldn't read the recording's sound: broken.")));
    // Unset, not "[]": a failure must not look like a finished run that found no voices.
    EXPECT_FALSE(m->voicesJSON());
    EXPECT_EQ(said(stored()), said(written));
    EXPECT_TRUE(fx->finding().isEmpty());
}

// On a computer with less than 12 GiB the speech model goes before the diarisation reads the take (both would
// not fit); with more, or with no memory reading, it stays.
TEST_F(SpeakerFinding, ASmallComputerLetsTheSpeechModelGoBeforeDiarising)
{
    struct Case {
        const char* name;
        qint64 memory;
        int drops;
    };
    const std::vector<Case> cases{
        {"8 GiB", 8LL << 30, 1},
        {"just under 12 GiB", (12LL << 30) - 1, 1},
        {"12 GiB", 12LL << 30, 0},
        {"32 GiB", 32LL << 30, 0},
        {"no reading", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case, so the count of drops starts anew and the shared one from
        // the class isn't touched.
        NamingFixture own;
        own.memory = c.memory;
        // −1 can't be a real count, so a run that never reached the listening fails the check
        // instead of passing as 0 drops.
        int dropsWhenListened = -1;
        own->setTools({[&](const QString&, std::optional<int>) -> SpeakerFinder::Heard {
                           // The count is taken at the moment the take would be read, which proves
                           // the order; the total after the run couldn't.
                           dropsWhenListened = own.drops;
                           // The order is all this test needs, so it stops here and saves the time
                           // of a real diarisation.
                           throw MivoError(QStringLiteral("Couldn't read the recording's sound: stopped here."));
                       },
                       {}});
        Meeting* m = own.addMeeting(QStringLiteral("call:A1"), QStringLiteral("Planning"));
        QFile::copy(call().movie, own.store->mediaDirectory() + QStringLiteral("/take.mov"));
        m->setVideoFilename(QStringLiteral("take.mov"));
        m->setTranscriptFilename(QStringLiteral("take.json"));
        std::vector<TranscriptLine> lines{me(0.1, QStringLiteral("Hi all"))};
        for (int i = 0; i < 4; ++i)
            lines.push_back(them(call().turns[size_t(i)].first, kSaid[i]));
        ASSERT_TRUE(TranscriptFile::write(own.store->mediaDirectory() + QStringLiteral("/take.json"), lines).written);
        QCoro::waitFor(own->findSpeakers(m));
        EXPECT_EQ(dropsWhenListened, c.drops) << "the model goes before the take is read";
        // The same number as before listening, so the model isn't dropped again once the run has
        // ended.
        EXPECT_EQ(own.drops, c.drops);
    }
}

// Two reasons to stop before anything starts: a take is running, or the transcript has too few
// lines of the other side. Neither may store voices or write a log line.
TEST_F(SpeakerFinding, GuardsEndTheRunWithoutATrace)
{
    Meeting* m = meeting();
    fx.busy = true; // a take runs
    find(m);
    EXPECT_FALSE(m->voicesJSON());
    fx.busy = false;
    std::vector<TranscriptLine> three(written.begin(), written.begin() + 4); // the user's line and three of theirs
    ASSERT_TRUE(TranscriptFile::write(transcriptPath(), three).written);
    find(m);
    EXPECT_FALSE(m->voicesJSON());
    EXPECT_FALSE(log().contains(QStringLiteral("speakers: ")));
}

// The run checks again for a take after the diarisation, as one may begin during that time. Its
// result is then thrown away, and the transcript stays as it was.
TEST_F(SpeakerFinding, ATakeThatBeginsWhileDiarisingStopsTheWrite)
{
    Meeting* m = meeting();
    // Atomic because the listening runs on another thread, while the test's thread goes on
    // handling events.
    std::atomic<bool> listening{false}, release{false};
    // Signals that listening has begun and then holds it there until the test lets go, so the take
    // surely begins in the middle of the run and not by luck of timing.
    fx->setTools({[&](const QString& path, std::optional<int> expected) {
                             listening = true;
                             while (!release)
                                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
                             return SpeakerFinder::listen(path, expected);
                         },
                         {}});
    QCoro::Task<> run = fx->findSpeakers(m);
    // Events have to be handled while waiting, or the run couldn't get as far as the listening.
    while (!listening)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(fx->finding().contains(m->key()));
    // A second request while the first diarises returns at once.
    QCoro::waitFor(fx->findSpeakers(m));
    // Set before the release: the other way round, the run might finish its check before the take
    // begins.
    fx.busy = true; // a take begins
    release = true;
    QCoro::waitFor(run);
    EXPECT_FALSE(m->voicesJSON());
    EXPECT_EQ(said(stored()), said(written));
    EXPECT_TRUE(fx->finding().isEmpty());
}

// The same check for the other slow step. Spans for only the first two turns make the run read
// pitch, and a take beginning meanwhile must stop the names from being written.
TEST_F(SpeakerFinding, ATakeThatBeginsWhilePitchIsReadStopsTheWrite)
{
    const std::vector<SpeakingSpan> spans{{QStringLiteral("Priya"), call().turns[0].first, call().turns[0].second},
                                          {QStringLiteral("Tomas"), call().turns[1].first, call().turns[1].second}};
    Meeting* m = meeting(spans);
    std::atomic<bool> reading{false}, release{false};
    // The empty first entry leaves the listening as it is; only the pitch reader is held back
    // until the test lets go.
    fx->setTools({{}, [&](const QString& path, double from, double to) {
                             reading = true;
                             while (!release)
                                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
                             return VoicePitch::read(path, from, to);
                         }});
    QCoro::Task<> run = fx->findSpeakers(m);
    while (!reading)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    fx.busy = true; // a take is being prepared
    release = true;
    QCoro::waitFor(run);
    EXPECT_FALSE(m->voicesJSON());
    EXPECT_EQ(said(stored()), said(written));
    // The log must not claim names that were never written.
    EXPECT_FALSE(log().contains(QStringLiteral("lines from Meet and their voices")));
}

// Starts the run the way the workspace does, without waiting for it: startFinding() returns at
// once and the rest happens in the event loop.
TEST_F(SpeakerFinding, TheWorkspaceActionRunsOnByItself)
{
    Meeting* m = meeting();
    EXPECT_TRUE(fx->modelsReady());
    fx->startFinding(QStringLiteral("no such meeting")); // nothing to do
    fx->startFinding(m->key());
    // The meeting counts as being worked on as soon as the call returns, with no turn of the event
    // loop in between.
    EXPECT_TRUE(fx->isFinding(m->key()));
    // Turns the event loop until the voices are stored, for at most 30 s, since this is a real
    // diarisation.
    EXPECT_TRUE(spinUntil([&] { return m->voicesJSON().has_value(); }, 30000));
    // Once the stored voices can be seen, the meeting must already have left the set, so a watcher
    // doesn't see both states together.
    EXPECT_FALSE(fx->isFinding(m->key()));
    EXPECT_EQ(SpeakerNames::VoicesJSON::decode(m->voicesJSON()->toUtf8())->size(), 2u);
}
