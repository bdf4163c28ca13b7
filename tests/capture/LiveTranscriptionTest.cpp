// Live transcription inside a take, on the fake sound server and a Whisper pool whose runner answers without a
// model: the engine choice and the model load with its progress and fallbacks, both sides chunked and transcribed
// into lines placed by start, paused audio kept out, the language vote, the text echo filter as lines arrive, the
// provisional lines, a stop that waits for the chunks still being decoded, audio kept or left out by when it was
// captured (not when the main thread takes it), and a service gone during its load.
#include "capture/CaptureService.h"
#include "doubles/FakeWhisper.h"
#include "capture/MovieFixtures.h"
#include "capture/SoundFixture.h"
#include "capture/TaskWait.h"
#include "doubles/FakeAudioServer.h"
#include "doubles/FakeScreenSource.h"
#include "platform/UserDefaults.h"
#include "support/SpinUntil.h"
#include "support/TranscriptLines.h"

#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <future>

namespace {

using Kind = CaptureState::Kind;
using Speaker = TranscriptLine::Speaker;

// Blocks of 20 ms at 48 kHz: the call in stereo, the microphone in mono.
constexpr std::size_t kBlock = 960;

class LiveTranscriptionTest : public ::testing::Test {
protected:
    LiveTranscriptionTest()
    {
        UserDefaults::setStandard(&defaults);
        whisperRuntime->runner->text = [this](const std::vector<float>& samples) { return sideText(samples); };
    }
    // The microphone speaks louder than the call (whose two channels are mixed down to about 0.14): each side is
    // heard as its own words.
    QString sideText(const std::vector<float>& samples)
    {
        if (decodeDelayMs > 0)
            QThread::msleep(decodeDelayMs);
        float peak = 0;
        for (std::size_t i = samples.size() / 4; i < samples.size() * 3 / 4; ++i)
            peak = std::max(peak, std::abs(samples[i]));
        return peak > 0.2f ? QStringLiteral("alpha bravo charlie") : QStringLiteral("delta echo foxtrot golf");
    }
    ~LiveTranscriptionTest() override { UserDefaults::setStandard(nullptr); }

    void makeService(bool loaded = true)
    {
        CaptureService::Options options;
        options.audio = &audio;
        options.screen = &screen;
        options.makeEcho = nullptr; // constant blocks are no sound for a canceller; the mic goes as captured
        options.whisper = fakeWhisperPool(whisperRuntime, loaded);
        service = std::make_unique<CaptureService>(options);
        service->onLine = [this](const TranscriptLine& line) { told.push_back(line); };
    }
    void startListening(std::optional<QString> language = QStringLiteral("en"), QStringList vocabulary = {})
    {
        CaptureService::StartRequest request;
        request.notesOnly = true;
        request.language = std::move(language);
        request.vocabulary = std::move(vocabulary);
        runTask(service->start(request));
        ASSERT_EQ(service->state().kind(), Kind::recording);
    }
    FakeAudioServer::FakeRecord* record(int channels)
    {
        for (auto* r : audio.records())
            if (r->options.channels == channels)
                return r;
        return nullptr;
    }
    // `seconds` of one side at `value` (0: silence), in 20 ms blocks, then the main thread takes what came.
    void say(int channels, double seconds, float value)
    {
        deliver(channels, seconds, value);
        settle();
    }
    // The same blocks, left to the sample queue and the feed: the main thread has taken none of them yet.
    void deliver(int channels, double seconds, float value)
    {
        auto* r = record(channels);
        ASSERT_NE(r, nullptr);
        const int blocks = int(seconds * 50 + 0.5);
        for (int i = 0; i < blocks; ++i)
            r->deliver(kBlock, value, 0);
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(3);
        }
    }
    bool waitFor(const std::function<bool()>& done) { return SoundFixture::waitUntil(done, 5000); }

    MemoryUserDefaults defaults;
    moviefixtures::LogLines log;
    std::shared_ptr<FakeWhisperRuntime> whisperRuntime = std::make_shared<FakeWhisperRuntime>();
    FakeAudioServer audio;
    FakeScreenSource screen;
    std::unique_ptr<CaptureService> service;
    std::vector<TranscriptLine> told;
    std::atomic<int> decodeDelayMs{0};
};

TranscriptLine timed(Speaker speaker, const QString& text, double from, double to)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const double step = (to - from) / double(parts.size());
    std::vector<TranscriptWord> words;
    for (int i = 0; i < parts.size(); ++i)
        words.push_back({parts[i], from + step * i, from + step * (i + 1) - 0.05});
    TranscriptLine line = said(speaker, from, text);
    line.words = std::move(words);
    return line;
}

QStringList texts(const std::vector<TranscriptLine>& lines)
{
    QStringList out;
    for (const auto& l : lines)
        out << l.text;
    return out;
}

} // namespace

TEST(LiveTranscriptionRules, WhichEngineIsPreferred)
{
    EXPECT_FALSE(CaptureService::prefersWhisper(false, std::nullopt));
    EXPECT_TRUE(CaptureService::prefersWhisper(true, std::nullopt));
    EXPECT_FALSE(CaptureService::prefersWhisper(true, QStringLiteral("apple")));
    EXPECT_TRUE(CaptureService::prefersWhisper(false, QStringLiteral("whisper")));
    const std::vector<TranscriptWord> words{{QStringLiteral("hi"), 0.5, 0.9}};
    EXPECT_EQ(CaptureService::placed(words, 10.0), (std::vector<TranscriptWord>{{QStringLiteral("hi"), 10.5, 10.9}}));
    EXPECT_EQ(CaptureService::placed({}, 10.0), std::nullopt);
}

TEST_F(LiveTranscriptionTest, TheFirstTakeLoadsTheModelWithProgressAndTheNextFindsItLoaded)
{
    defaults.setValue(QStringLiteral("transcription.engine"), QStringLiteral("apple"));
    makeService(false);
    std::vector<CaptureState> states;
    QObject::connect(service.get(), &CaptureService::stateChanged, [&] { states.push_back(service->state()); });
    startListening(QStringLiteral("en"), {QStringLiteral("Mivo"), QStringLiteral("Kubernetes")});
    EXPECT_TRUE(service->whisper()->isLoaded());
    EXPECT_EQ(service->whisper()->loadedModel(), WhisperPool::defaultVariant);
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.front(), CaptureState::downloadingModel(0));
    EXPECT_EQ(log.with(QStringLiteral("capture: transcribing with Whisper")), QStringList{QStringLiteral("capture: transcribing with Whisper")})
        << "the system analyzer asked for does not exist here";
    EXPECT_EQ(log.with(QStringLiteral("capture: loading Whisper")).size(), 1);
    EXPECT_EQ(log.with(QStringLiteral("capture: model ready")), QStringList{QStringLiteral("capture: model ready · 2 vocabulary term(s)")});
    runTask(service->stop());

    states.clear();
    defaults.remove(QStringLiteral("transcription.engine"));
    startListening();
    EXPECT_EQ(log.with(QStringLiteral("capture: model already loaded")).size(), 1);
    EXPECT_TRUE(std::none_of(states.begin(), states.end(), [](const CaptureState& s) { return s.kind() == Kind::downloadingModel; }));
    EXPECT_EQ(log.with(QStringLiteral("capture: model ready")).last(), QStringLiteral("capture: model ready"));
    EXPECT_EQ(whisperRuntime->loads.load(), 1);
    runTask(service->stop());
}

TEST_F(LiveTranscriptionTest, ALargeModelThatFailsFallsBackToBaseAndTwoFailuresFailTheStart)
{
    whisperRuntime->failing = {WhisperPool::defaultVariant};
    makeService(false);
    startListening();
    EXPECT_EQ(service->whisper()->loadedModel(), WhisperPool::baseVariant);
    const auto fallback = log.with(QStringLiteral("whisper: openai_whisper-large-v3-v20240930_turbo failed ("));
    ASSERT_EQ(fallback.size(), 1);
    EXPECT_TRUE(fallback[0].endsWith(QStringLiteral("); trying base")));
    runTask(service->stop());

    whisperRuntime->failing = {WhisperPool::defaultVariant, WhisperPool::baseVariant};
    defaults.setValue(QStringLiteral("transcription.engine"), QStringLiteral("whisper"));
    makeService(false);
    CaptureService::StartRequest request;
    request.notesOnly = true;
    EXPECT_THROW(runTask(service->start(request)), MivoError);
    EXPECT_EQ(service->state().kind(), Kind::failed);
    EXPECT_EQ(service->state().message(), QStringLiteral("The model openai_whisper-base could not be loaded."));
    EXPECT_EQ(log.with(QStringLiteral("capture: Whisper failed to load (")).size(), 1);
    EXPECT_EQ(log.with(QStringLiteral("capture: FAILED — The model openai_whisper-base could not be loaded.")).size(), 1);
    EXPECT_EQ(service->stream(), nullptr) << "no stream starts without an engine";
}

// Quitting during the first load: the service goes while its start awaits the model. The load's end, reported
// after that, must not resume the start on the freed service (which would go on to log and start the take).
TEST_F(LiveTranscriptionTest, AServiceDestroyedWhileItsFirstLoadRunsIsNotResumed)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> loading{false};
    whisperRuntime->whileDownloading = [&loading, released] {
        loading = true;
        released.wait();
    };
    makeService(false);
    CaptureService::StartRequest request;
    request.notesOnly = true;
    QCoro::Task<std::optional<QString>> starting = service->start(request);
    ASSERT_TRUE(spinUntil([&] { return loading.load(); })) << "the load never began";
    EXPECT_EQ(service->state().kind(), Kind::downloadingModel);
    release.set_value();
    service.reset(); // waits for the load's thread, so its end is reported before the service is gone
    whisperRuntime->whileDownloading = nullptr;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(whisperRuntime->loads.load(), 1);
    EXPECT_TRUE(log.with(QStringLiteral("capture: model ready")).isEmpty()) << "the start went on without its service";
    EXPECT_TRUE(log.with(QStringLiteral("capture: started")).isEmpty());
}

TEST_F(LiveTranscriptionTest, BothSidesBecomeLinesPlacedByStartAndPausedAudioIsKeptOut)
{
    makeService();
    startListening();
    // The microphone speaks first, then the call; quiet closes each chunk. A chunk starts where its side's
    // chunker was empty: both first chunks at 0 (the call's decoded after the microphone's), the microphone's
    // next one where its first closed.
    say(1, 0.6, 0.3);
    say(1, 0.8, 0.0);
    say(2, 1.0, 0.1);
    say(2, 0.8, 0.0);
    say(1, 0.9, 0.0);
    say(1, 0.6, 0.3);
    say(1, 0.8, 0.0);
    ASSERT_TRUE(waitFor([&] { return service->transcript().size() == 3; }));
    const auto& lines = service->transcript();
    EXPECT_EQ(lines[0].speaker, Speaker::me);
    EXPECT_EQ(lines[0].text, QStringLiteral("alpha bravo charlie"));
    EXPECT_EQ(lines[1].speaker, Speaker::them);
    EXPECT_EQ(lines[1].text, QStringLiteral("delta echo foxtrot golf"));
    EXPECT_DOUBLE_EQ(lines[0].start, 0.0);
    EXPECT_DOUBLE_EQ(lines[1].start, 0.0);
    EXPECT_EQ(lines[2].speaker, Speaker::me);
    EXPECT_NEAR(lines[2].start, 1.3, 0.05);
    ASSERT_TRUE(lines[2].words.has_value());
    EXPECT_NEAR(lines[2].words->front().s, lines[2].start, 0.01) << "words in take time";
    EXPECT_GT(lines[2].words->back().e, lines[2].start + 1.0);
    EXPECT_TRUE(lines[2].isFinal);
    EXPECT_EQ(texts(told), texts(lines));

    service->pause();
    const int decodes = whisperRuntime->runner->decodes;
    say(2, 1.0, 0.2f);
    say(2, 1.0, 0.0f);
    service->resume();
    settle();
    EXPECT_EQ(whisperRuntime->runner->decodes, decodes) << "paused audio reached the engine";
    const auto result = runTask(service->stop());
    EXPECT_EQ(result.transcript.size(), 3u);
    EXPECT_FALSE(log.with(QStringLiteral("whisper: Them chunk ")).isEmpty());
    EXPECT_FALSE(log.with(QStringLiteral("whisper: You chunk ")).isEmpty());
}

TEST_F(LiveTranscriptionTest, StopWaitsForTheChunksStillBeingDecodedAndFlushesTheRest)
{
    decodeDelayMs = 400;
    makeService();
    startListening();
    say(2, 1.0, 0.1f);
    say(2, 1.0, 0.0f); // a finished chunk, queued
    say(1, 1.0, 0.3f); // speech still in the microphone's chunker at the stop
    const auto result = runTask(service->stop());
    ASSERT_EQ(result.transcript.size(), 2u);
    EXPECT_EQ(result.transcript[0].speaker, Speaker::them);
    EXPECT_EQ(result.transcript[1].speaker, Speaker::me);
    EXPECT_EQ(service->pendingChunks(), 0u);
    EXPECT_EQ(service->state(), CaptureState::idle());
}

// What is transcribed is what was captured while the take ran unpaused, not what the main thread happened to
// take from the feed before a pause or the stop: here it takes nothing until the stop.
TEST_F(LiveTranscriptionTest, AudioCapturedBeforeAPauseOrTheStopIsTranscribedAndAudioCapturedWhilePausedIsNot)
{
    makeService();
    startListening();
    deliver(1, 1.0, 0.3f); // the microphone speaks while the take records
    service->pause();
    deliver(2, 1.0, 0.1f); // the call speaks while it is paused
    deliver(2, 0.8, 0.0f);
    service->resume();
    const auto result = runTask(service->stop());
    ASSERT_EQ(result.transcript.size(), 1u) << texts(result.transcript).join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(result.transcript[0].speaker, Speaker::me);
    EXPECT_EQ(result.transcript[0].text, QStringLiteral("alpha bravo charlie"));
}

TEST_F(LiveTranscriptionTest, AVoteSettlesTheLanguageAndUrduCountsAsHindi)
{
    whisperRuntime->runner->language = QStringLiteral("ur");
    makeService();
    startListening(std::nullopt);
    for (int i = 0; i < 4; ++i) {
        say(2, 2.0, 0.1f);
        say(2, 1.0, 0.0f);
    }
    ASSERT_TRUE(waitFor([&] { return service->language().has_value(); })) << "the vote never decided";
    EXPECT_EQ(service->language(), QStringLiteral("hi"));
    EXPECT_EQ(service->tally().weights.count(QStringLiteral("ur")), 0u);
    {
        std::lock_guard guard(whisperRuntime->runner->lock);
        EXPECT_EQ(whisperRuntime->runner->decodedAs, QStringLiteral("hi"));
    }
    const auto vote = log.with(QStringLiteral("language: this call is "));
    ASSERT_EQ(vote.size(), 1);
    EXPECT_TRUE(vote[0].startsWith(QStringLiteral("language: this call is Hindi (hi) after "))) << vote[0].toStdString();
    const int detections = whisperRuntime->runner->detections;
    say(2, 2.0, 0.1f);
    say(2, 1.0, 0.0f);
    runTask(service->stop());
    EXPECT_EQ(whisperRuntime->runner->detections, detections) << "chunks after the vote detect no more";
    EXPECT_EQ(service->callLanguage(), QStringLiteral("hi"));
}

TEST_F(LiveTranscriptionTest, ArrivingLinesGoThroughTheEchoFilter)
{
    makeService();
    // Out of order, then a line of the same start after it.
    service->insert(said(Speaker::them, 5.0, "second"));
    service->insert(said(Speaker::them, 1.0, "first"));
    service->insert(said(Speaker::them, 5.0, "third"));
    EXPECT_EQ(texts(service->transcript()), (QStringList{"first", "second", "third"}));

    // A microphone line whose words all repeat the call heard at that moment is not placed; one with a new tail
    // keeps the tail only, starting at its first kept word.
    service->insert(timed(Speaker::them, QStringLiteral("I just need one more day."), 10, 12));
    service->insert(timed(Speaker::me, QStringLiteral("I just need one more day."), 10.2, 12.2));
    EXPECT_EQ(log.with(QStringLiteral("speech: dropped mic echo — ")).size(), 1);
    TranscriptLine tail = timed(Speaker::me, QStringLiteral("I just need one more day."), 10.1, 12.1);
    const TranscriptLine more = timed(Speaker::me, QStringLiteral("That's fine, what's blocking them?"), 12.6, 14.6);
    tail.words->insert(tail.words->end(), more.words->begin(), more.words->end());
    tail.text = QStringLiteral("I just need one more day. That's fine, what's blocking them?");
    service->insert(tail);
    const auto& lines = service->transcript();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.back().text, QStringLiteral("That's fine, what's blocking them?"));
    EXPECT_DOUBLE_EQ(lines.back().start, 12.6);
    EXPECT_EQ(log.with(QStringLiteral("speech: took the echo out of a mic line — kept ")).size(), 1);

    // A call line that arrives after the microphone's copy of it takes the copy out (a line with words by the
    // word filter, one without words as a whole-line echo).
    service->insert(timed(Speaker::me, QStringLiteral("see you on friday"), 30.1, 31.5));
    service->insert(said(Speaker::me, 40.0, "so what do you think"));
    service->insert(timed(Speaker::them, QStringLiteral("see you on friday"), 30, 31.4));
    service->insert(said(Speaker::them, 41.0, "So, what do you think about it?"));
    const QStringList now = texts(service->transcript());
    EXPECT_EQ(now.count(QStringLiteral("see you on friday")), 1);
    EXPECT_FALSE(now.contains(QStringLiteral("so what do you think")));
    EXPECT_EQ(log.with(QStringLiteral("speech: replaced 1 mic echo(es) with call audio — ")).size(), 1);
    // A microphone line without words that repeats a call line already there is dropped whole.
    service->insert(said(Speaker::me, 41.5, "so what do you think about it"));
    EXPECT_EQ(log.with(QStringLiteral("speech: dropped mic echo of Them — ")).size(), 1);
    EXPECT_EQ(texts(told), (QStringList{"second", "first", "third", "I just need one more day.",
                                        "That's fine, what's blocking them?", "see you on friday", "so what do you think",
                                        "see you on friday", "So, what do you think about it?"}))
        << "onLine hears every placed final line, in the order placed";
}

TEST_F(LiveTranscriptionTest, AProvisionalLineIsReplacedInPlaceUntilTheFinalOneComes)
{
    makeService();
    service->insert(said(Speaker::them, 2.0, "before"));
    TranscriptLine first = said(Speaker::me, 3.0, "hel");
    first.isFinal = false;
    service->insert(first);
    service->insert(said(Speaker::them, 3.0, "same start"));
    TranscriptLine update = said(Speaker::me, 3.0, "hello");
    update.isFinal = false;
    service->insert(update);
    ASSERT_EQ(service->transcript().size(), 3u);
    EXPECT_EQ(service->transcript()[1].id, first.id) << "the update keeps the first id";
    EXPECT_EQ(service->transcript()[1].text, QStringLiteral("hello"));
    EXPECT_EQ(service->transcript()[2].text, QStringLiteral("same start")) << "and the provisional line's place";
    EXPECT_TRUE(told.size() == 2u) << "provisional lines are not told";

    TranscriptLine done = said(Speaker::me, 3.0, "hello there");
    service->insert(done);
    ASSERT_EQ(service->transcript().size(), 3u);
    EXPECT_EQ(service->transcript().back().text, QStringLiteral("hello there"));
    EXPECT_NE(service->transcript().back().id, first.id);
    EXPECT_TRUE(std::all_of(service->transcript().begin(), service->transcript().end(), [](const auto& l) { return l.isFinal; }));
}

TEST_F(LiveTranscriptionTest, NothingHeardPlacesNoLineAndCastsNoVoteAndAnUnconvertibleSideIsLogged)
{
    whisperRuntime->runner->text = [](const std::vector<float>&) { return QString(); };
    makeService();
    startListening(std::nullopt);
    say(2, 1.0, 0.1f);
    say(2, 1.0, 0.0f);
    ASSERT_TRUE(waitFor([&] { return !log.with(QStringLiteral("whisper: Them ")).filter(QStringLiteral("→ (nothing)")).isEmpty(); }));
    EXPECT_TRUE(service->transcript().empty());
    EXPECT_EQ(service->tally(), LanguageTally{}) << "a chunk without a result votes nothing";

    // A buffer no converter can be made for: that side yields nothing, and each such buffer says so.
    CapturedAudio odd;
    odd.channels = 1;
    odd.rate = 0;
    odd.samples.assign(480, 0.2f);
    service->handleAudio(odd, AudioFeed::Source::microphone);
    service->handleAudio(odd, AudioFeed::Source::microphone);
    EXPECT_EQ(log.with(QStringLiteral("capture: NO CONVERTER for You audio 0 Hz, 1 ch")).size(), 2);
    const auto result = runTask(service->stop());
    EXPECT_TRUE(result.transcript.empty());
    EXPECT_EQ(service->callLanguage(), std::nullopt) << "an empty vote leaves the take without a language";
}
