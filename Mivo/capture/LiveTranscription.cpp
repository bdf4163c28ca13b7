// Live transcription of a take: the engine chosen and readied before the stream starts, both sides cut into speech
// chunks at 16 kHz, each chunk decoded by the service's Whisper pool on the service's one speech thread, the take's
// language voted from the detections, and every line placed into the transcript by its start after the text echo
// filter. Everything here runs on the main thread except the engine calls themselves.
#include "capture/CaptureService.h"
#include "capture/WhileAlive.h"

#include "base/LogCategories.h"
#include "platform/UserDefaults.h"
#include "speech/AppleSpeechStream.h"
#include "speech/TranscriptLanguage.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>
#include <algorithm>

namespace {

using Speaker = TranscriptLine::Speaker;

const QString kEngineKey = QStringLiteral("transcription.engine");

// The side names used in this code's log lines; the transcript itself keeps the Speaker value.
QString label(Speaker speaker) { return speaker == Speaker::me ? QStringLiteral("You") : QStringLiteral("Them"); }

// "apple" or "whisper" when the user forced an engine; any other value counts as none.
std::optional<QString> engineSetting()
{
    // Read from the stored settings at each call, so a changed value counts the next time an
    // engine is chosen.
    const QString value = UserDefaults::standard().value(kEngineKey).toString();
    if (value == QLatin1String("apple") || value == QLatin1String("whisper"))
        return value;
    return std::nullopt;
}

// With no valid setting the optional is empty, and an empty optional never equals a string, so
// this is false.
bool forcedWhisper() { return engineSetting() == QStringLiteral("whisper"); }

QString describe(const CapturedAudio& buffer)
{
    return QStringLiteral("%1 Hz, %2 ch, 32-bit float interleaved").arg(buffer.rate).arg(buffer.channels);
}

QString seconds(double value) { return QString::number(value, 'f', 1); }

QString quoted(const QString& text, int length) { return QLatin1Char('"') + text.left(length) + QLatin1Char('"'); }

// What the speech thread made of one chunk.
struct Decoded {
    // Empty both when nothing was heard and when decoding threw; `error` tells the two apart.
    std::optional<WhisperPool::Heard> heard;
    std::optional<std::pair<QString, double>> vote; // the detected code and its confidence, when detected
    std::optional<QString> error;
};

// On the speech thread: detects the language when none is set ("en" when detection fails, no vote), then decodes.
Decoded decodeChunk(WhisperPool& pool, const std::vector<float>& samples, const std::optional<QString>& language)
{
    Decoded out;
    QString decodeAs;
    if (language) {
        decodeAs = *language;
    } else {
        try {
            auto [code, confidence] = pool.detectLanguage(samples);
            // Urdu is decoded as Hindi and also votes as Hindi, so a speaker detected now as one
            // and now as the other does not split the tally.
            if (code == QLatin1String("ur"))
                code = QStringLiteral("hi");
            decodeAs = code;
            out.vote = std::pair(code, confidence);
        } catch (const std::exception&) {
            decodeAs = QStringLiteral("en");
        }
    }
    // The failure travels as text inside the result. An exception left in the future would skip
    // the continuation in transcribeChunk, and with it the log line and the removal of the chunk
    // from m_pending.
    try {
        out.heard = pool.transcribe(samples, decodeAs, true);
    } catch (const std::exception& e) {
        out.error = friendly(e);
    }
    return out;
}

// Runs while statics are initialised, in their order within the file, so kEngineKey has to stay
// defined above it. Nothing reads the constant; it exists for the call.
[[maybe_unused]] const bool liveTranscriptionKeysDeclared = StoredKeys::declare({kEngineKey});
} // namespace

// A forced engine wins over what is on the disk: "apple" gives false even with the model
// downloaded, "whisper" gives true even without it. Only with no forced engine does `downloaded`
// decide.
bool CaptureService::prefersWhisper(bool downloaded, const std::optional<QString>& forced)
{
    if (forced == QStringLiteral("apple"))
        return false;
    if (forced == QStringLiteral("whisper"))
        return true;
    return downloaded;
}

// Readies the engine and clears what the take before left behind. False means the take cannot
// start and m_startFailure says why; a computer without a speech model still gives true. `request`
// is a reference read again after the waits, so the caller must keep it alive until the task ends.
QCoro::Task<bool> CaptureService::readyEngine(const StartRequest& request)
{
    m_engineError = nullptr;
    try {
        co_await prepareEngine(request.locale);
    } catch (...) {
        m_engineError = std::current_exception();
    }
    // prepareEngine uses m_engineError for its own first attempt too, and clears it before falling
    // back. An error left there would be taken here for a failed start.
    if (m_engineError) {
        m_startFailure = friendlyMessage(m_engineError);
        m_engineError = nullptr;
        qCWarning(lcCapture).noquote() << QStringLiteral("FAILED — ") + m_startFailure;
        co_return false;
    }
    if (m_transcribesLive) {
        // Set on the same executor that later decodes the chunks, and waited for, so the terms are
        // in place before the first chunk is queued.
        QFutureWatcher<void>* vocabulary = watchWhileAlive(vocabularyOffThread(request.vocabulary), this);
        co_await WhileAlive{vocabulary};
        vocabulary->deleteLater();
    }
    qCInfo(lcCapture).noquote() << QStringLiteral("model ready") +
                                       (request.vocabulary.isEmpty() ? QString()
                                                                     : QStringLiteral(" · %1 vocabulary term(s)").arg(request.vocabulary.size()));
    // The accumulators and the tally start empty, so audio or votes of an earlier take cannot run
    // into this one.
    m_provisionalLineIDs.clear();
    m_micChunks.reset();
    m_systemChunks.reset();
    m_tally = LanguageTally{};
    co_return true;
}

// Being loaded or merely being on the disk is enough, since neither case has to wait for a
// download.
bool CaptureService::hasSpeechModel() const { return m_whisper->isLoaded() || m_whisper->modelOnComputer(); }

QCoro::Task<> CaptureService::prepareEngine(QLocale locale)
{
    // Settles the matter for the take: transcribeAudio drops every buffer while this is false.
    setTranscribesLive(hasSpeechModel());
    if (!m_transcribesLive) {
        // The model's first download is far longer than a call: the call is recorded now and written down from
        // the movie once the model is ready (the application queues the take).
        qCInfo(lcCapture).noquote() << QStringLiteral("no speech model on this computer — recording without a live transcript");
        // Returning without an error lets readyEngine report success, so recording goes ahead.
        co_return;
    }
    // Both are needed: the files present and the stored mark that they were prepared. With only
    // one of them the preferred attempt below is skipped and the last line loads the model
    // instead.
    const bool downloaded = WhisperPool::installed() && UserDefaults::standard().value(WhisperPool::preparedKey()).toBool();
    if (prefersWhisper(downloaded, engineSetting())) {
        m_engineError = nullptr;
        try {
            co_await prepareModel();
        } catch (...) {
            // C++ does not allow co_await inside a catch block, so the exception is kept and the
            // fallback, which has to wait for a load, runs after the block.
            m_engineError = std::current_exception();
        }
        if (!m_engineError) {
            qCInfo(lcCapture).noquote() << QStringLiteral("transcribing with Whisper (downloaded, preferred)");
            co_return;
        }
        qCInfo(lcCapture).noquote() << QStringLiteral("Whisper failed to load (%1) — trying the system's speech model").arg(friendly(m_engineError));
        // Must be cleared before the second attempt: if that one succeeds, readyEngine would
        // otherwise still find the first failure.
        m_engineError = nullptr;
    }
    // Where a system analyzer exists and the setting does not force Whisper, it is tried here for the locale
    // (supported, resolved, its model prepared, one stream per side). This system has none
    // (AppleSpeechStream::isAvailable), so every path ends with Whisper.
    if (AppleSpeechStream::isAvailable() && !forcedWhisper() && AppleSpeechStream::supports(locale))
        qCInfo(lcCapture).noquote() << QStringLiteral("the system's speech model is unavailable (no analyzer stream) — using Whisper");
    qCInfo(lcCapture).noquote() << QStringLiteral("transcribing with Whisper");
    // Nothing catches a failure here; it reaches readyEngine, which turns it into the message for
    // the user.
    co_await prepareModel();
}

// Loads the default variant and, if that fails, the base one; throws only when both have failed,
// with the base variant's message. A model already loaded is kept as it is.
QCoro::Task<> CaptureService::prepareModel()
{
    if (m_whisper->isLoaded()) {
        qCInfo(lcCapture).noquote() << QStringLiteral("model already loaded");
        co_return;
    }
    qCInfo(lcCapture).noquote() << QStringLiteral("loading Whisper (cached weights load in seconds; a first run downloads ~1.5 GB)");
    // Has to come before the load starts, because progress reports are shown only while the state
    // is of this kind.
    setState(CaptureState::downloadingModel(0));
    QFutureWatcher<QString>* loading = watchWhileAlive(loadOffThread(WhisperPool::defaultVariant), this);
    co_await WhileAlive{loading};
    m_loadFailure = loading->result();
    loading->deleteLater();
    if (m_loadFailure.isEmpty())
        co_return;
    qCInfo(lcWhisper).noquote() << QStringLiteral("%1 failed (%2); trying base").arg(WhisperPool::defaultVariant, m_loadFailure);
    loading = watchWhileAlive(loadOffThread(WhisperPool::baseVariant), this);
    co_await WhileAlive{loading};
    m_loadFailure = loading->result();
    loading->deleteLater();
    if (!m_loadFailure.isEmpty())
        throw MivoError(std::exchange(m_loadFailure, QString()));
}

QFuture<QString> CaptureService::loadOffThread(const QString& model)
{
    // Progress comes from the loading thread; it is shown only while the load is what the service is doing, so a
    // late report cannot overwrite the state of the take that follows.
    QPointer<CaptureService> self(this);
    // Called on the loading thread, so it only posts. The call is queued to the application
    // object, which does not depend on the service, and `self` is looked at on the main thread,
    // where it reads null once the service is gone.
    auto progress = [self](double fraction) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, fraction] {
                if (self && self->m_state.kind() == CaptureState::Kind::downloadingModel)
                    self->setState(CaptureState::downloadingModel(fraction));
            },
            Qt::QueuedConnection);
    };
    // The job holds its own copies of the pool pointer, the model name and the callback, and never
    // touches the service. An empty result means loaded; otherwise it is the message to show.
    return QtConcurrent::run(m_speechWork.get(), [pool = m_whisper, model, progress]() -> QString {
        try {
            pool->load(model, progress);
            return {};
        } catch (const std::exception& e) {
            return friendly(e);
        }
    });
}

QFuture<void> CaptureService::vocabularyOffThread(const QStringList& terms)
{
    return QtConcurrent::run(m_speechWork.get(), [pool = m_whisper, terms] { pool->setVocabulary(terms); });
}

// Call audio and microphone each have their own converter and accumulator, so a chunk never mixes
// two speakers and the side alone decides who said it.
void CaptureService::transcribeAudio(const CapturedAudio& buffer, AudioFeed::Source type)
{
    if (!m_transcribesLive)
        return;
    if (type == AudioFeed::Source::audio)
        feed(buffer, m_systemConverter, m_systemChunks, Speaker::them);
    else
        feed(buffer, m_micConverter, m_micChunks, Speaker::me);
}

void CaptureService::feed(const CapturedAudio& buffer, std::unique_ptr<WhisperSamples>& converter, ChunkAccumulator& chunks,
                          Speaker speaker)
{
    // A converter fits one rate and channel count, so a change of format replaces it. When none
    // can be made the pointer stays null, and the next buffer tries again.
    if (!converter || converter->sampleRate() != buffer.rate || converter->channels() != buffer.channels) {
        converter = WhisperSamples::make(buffer.rate, buffer.channels);
        if (!converter)
            qCWarning(lcCapture).noquote() << QStringLiteral("NO CONVERTER for %1 audio %2 — that side will not be transcribed")
                                                  .arg(label(speaker), describe(buffer));
    }
    std::optional<std::vector<float>> samples;
    if (converter)
        samples = converter->convert(buffer.samples.data(), buffer.frames());
    if (!samples) {
        // One counter serves both sides and both messages, so the log shows the first few buffers
        // only and not the whole take.
        if (m_whisperFeedLogs <= 2) {
            ++m_whisperFeedLogs;
            qCInfo(lcWhisper).noquote() << QStringLiteral("%1 buffer → no samples (%2)").arg(label(speaker), describe(buffer));
        }
        return;
    }
    if (m_whisperFeedLogs <= 2) {
        ++m_whisperFeedLogs;
        qCInfo(lcWhisper).noquote() << QStringLiteral("%1 buffer %2 frames → %3 samples").arg(label(speaker)).arg(buffer.frames()).arg(samples->size());
    }
    // Most of the work waits for this: audio gathers until the accumulator hands out a chunk, with
    // its start in seconds.
    if (auto chunk = chunks.append(*samples))
        transcribeChunk(std::move(chunk->samples), chunk->start, speaker);
}

// Queues one chunk for decoding and records the future of its continuation in m_pending, so the
// end of the take can wait for the finished line.
void CaptureService::transcribeChunk(std::vector<float> samples, double start, Speaker speaker)
{
    // Samples are at 16 kHz, so 80,000 of them make 5.0 seconds. The length also goes to the tally
    // with the chunk's vote.
    const double length = double(samples.size()) / 16000.0;
    qCInfo(lcWhisper).noquote() << QStringLiteral("%1 chunk %2s queued").arg(label(speaker), seconds(length));
    const QUuid key = QUuid::createUuid();
    // The language is copied when the chunk is queued, not when it is decoded. Chunks queued
    // before the vote is decided still detect their own, and heard() ignores their late votes.
    auto decoding = QtConcurrent::run(m_speechWork.get(), [pool = m_whisper, samples = std::move(samples), language = m_language] {
        return decodeChunk(*pool, samples, language);
    });
    // The continuation runs on the main thread, and not at all once the service is gone.
    m_pending[key] = decoding.then(this, [this, key, start, speaker, length](const Decoded& result) {
        const QString head = QStringLiteral("%1 %2s → ").arg(label(speaker), seconds(length));
        if (result.error) {
            qCInfo(lcWhisper).noquote() << head + QStringLiteral("error ") + *result.error;
        } else if (!result.heard) {
            qCInfo(lcWhisper).noquote() << head + QStringLiteral("(nothing)");
        } else {
            qCInfo(lcWhisper).noquote() << head + quoted(result.heard->text, 90);
            // Only a chunk that gave text votes: a language detected in a chunk where nothing was
            // heard is not counted.
            if (result.vote)
                heard(result.vote->first, result.vote->second, length);
            TranscriptLine line;
            line.speaker = speaker;
            line.start = start;
            line.text = result.heard->text;
            line.isFinal = true;
            // Whisper times words from the start of the chunk, so they are moved onto the time of
            // the take.
            line.words = placed(result.heard->words, start);
            insert(std::move(line));
        }
        // Done last, once the line is in the transcript. Entries still in the map are therefore
        // chunks whose line is yet to come.
        m_pending.erase(key);
    });
}

// Adds one vote until the tally decides. From then on m_language is set, later chunks skip
// detection, and the decision is not reopened.
void CaptureService::heard(const QString& code, double confidence, double seconds)
{
    if (m_language)
        return;
    m_tally.add(code, confidence, seconds);
    if (const auto decided = m_tally.decided()) {
        m_language = decided;
        m_callLanguage = decided;
        qCInfo(lcLanguage).noquote() << QStringLiteral("this call is %1 (%2) after %3s of speech")
                                            .arg(TranscriptLanguage::name(*decided), *decided, QString::number(m_tally.seconds, 'f', 1));
    }
}

std::optional<std::vector<TranscriptWord>> CaptureService::placed(const std::vector<TranscriptWord>& words, double offset)
{
    // No words is told as nothing, not as an empty list, because insert() chooses its echo test by
    // whether a line has words.
    if (words.empty())
        return std::nullopt;
    std::vector<TranscriptWord> out = words;
    for (TranscriptWord& word : out) {
        // A word at 1.2 to 1.5 in a chunk that starts at 40.0 ends up at 41.2 to 41.5.
        word.s += offset;
        word.e += offset;
    }
    return out;
}

// Places a line by its start after the echo filter. Either side of a call may be decoded first, so
// the filter works both ways: a new microphone line is held against the lines already there, and a
// new call line is held against the microphone lines already there.
void CaptureService::insert(TranscriptLine line)
{
    if (!line.isFinal) {
        upsertProvisional(std::move(line));
        return;
    }
    // A final line replaces its speaker's provisional one. This comes before the echo test, so the
    // provisional line goes even when the final one is then dropped as an echo.
    if (const auto it = m_provisionalLineIDs.find(line.speaker); it != m_provisionalLineIDs.end()) {
        const QUuid id = it->second;
        m_provisionalLineIDs.erase(it);
        const auto old = std::find_if(m_transcript.begin(), m_transcript.end(), [&](const TranscriptLine& l) { return l.id == id; });
        if (old != m_transcript.end()) {
            m_transcript.erase(old);
            emit transcriptChanged();
        }
    }
    if (line.speaker == Speaker::me) {
        // Without word times a line cannot be trimmed by its words, so it is compared whole and
        // dropped whole.
        if (!line.words) {
            for (const TranscriptLine& other : m_transcript) {
                if (isEcho(line, other)) {
                    qCInfo(lcSpeech).noquote() << QStringLiteral("dropped mic echo of Them — ") + quoted(line.text, 40);
                    return;
                }
            }
        }
        auto kept = withoutEcho(line, m_transcript);
        if (!kept) {
            qCInfo(lcSpeech).noquote() << QStringLiteral("dropped mic echo — ") + quoted(line.text, 40);
            return;
        }
        if (kept->text != line.text)
            qCInfo(lcSpeech).noquote() << QStringLiteral("took the echo out of a mic line — kept ") + quoted(kept->text, 40);
        line = std::move(*kept);
    } else {
        // Call audio is the better source of what the others said, so microphone lines without
        // words that echo this line give way to it.
        std::vector<std::size_t> echoes;
        for (std::size_t i = 0; i < m_transcript.size(); ++i)
            if (!m_transcript[i].words && isEcho(m_transcript[i], line))
                echoes.push_back(i);
        if (!echoes.empty()) {
            qCInfo(lcSpeech).noquote() << QStringLiteral("replaced %1 mic echo(es) with call audio — ").arg(echoes.size()) + quoted(line.text, 40);
            // Erased from the back so the remaining indexes stay right: with 2 and 5 found,
            // erasing 2 first would move the other line to 4.
            for (auto at = echoes.rbegin(); at != echoes.rend(); ++at)
                m_transcript.erase(m_transcript.begin() + std::ptrdiff_t(*at));
            emit transcriptChanged();
        }
        // Only the new line is needed: call lines that were there earlier have already had their
        // turn against these microphone lines.
        const std::vector<TranscriptLine> calls{line};
        // Walks backwards because the loop erases as it goes, which shifts only the lines already
        // visited.
        for (std::size_t i = m_transcript.size(); i-- > 0;) {
            const TranscriptLine& mic = m_transcript[i];
            if (mic.speaker != Speaker::me || !mic.words)
                continue;
            auto kept = withoutEcho(mic, calls);
            if (!kept) {
                // Logged before the erase, since `mic` refers to the element about to go.
                qCInfo(lcSpeech).noquote() << QStringLiteral("dropped mic echo — ") + quoted(mic.text, 40);
                m_transcript.erase(m_transcript.begin() + std::ptrdiff_t(i));
                emit transcriptChanged();
            } else if (*kept != mic) {
                m_transcript[i] = std::move(*kept);
                emit transcriptChanged();
            }
        }
    }
    // Keeps the transcript sorted by start, with equal starts in order of arrival: among 3.0, 8.0
    // and 12.5, a new 8.0 goes in just before 12.5.
    const auto at = std::upper_bound(m_transcript.begin(), m_transcript.end(), line.start,
                                     [](double start, const TranscriptLine& l) { return start < l.start; });
    // Copied, not moved, because onLine still needs the line below.
    m_transcript.insert(at, line);
    emit transcriptChanged();
    if (onLine)
        onLine(line);
}

// Keeps at most one provisional line per speaker on record. A newer one overwrites the old in
// place; if the recorded line is no longer in the transcript, it is inserted as new and its id
// recorded instead.
void CaptureService::upsertProvisional(TranscriptLine line)
{
    if (const auto it = m_provisionalLineIDs.find(line.speaker); it != m_provisionalLineIDs.end()) {
        const auto old = std::find_if(m_transcript.begin(), m_transcript.end(), [&](const TranscriptLine& l) { return l.id == it->second; });
        if (old != m_transcript.end()) {
            // The old id is kept, so m_provisionalLineIDs still finds the line when the next
            // version or the final one arrives.
            line.id = it->second;
            *old = std::move(line);
            emit transcriptChanged();
            // The new version may start at another time. The sort is stable, so lines with the
            // same start do not change places.
            std::stable_sort(m_transcript.begin(), m_transcript.end(), [](const TranscriptLine& a, const TranscriptLine& b) { return a.start < b.start; });
            emit transcriptChanged();
            return;
        }
    }
    m_provisionalLineIDs[line.speaker] = line.id;
    const auto at = std::upper_bound(m_transcript.begin(), m_transcript.end(), line.start,
                                     [](double start, const TranscriptLine& l) { return start < l.start; });
    m_transcript.insert(at, std::move(line));
    emit transcriptChanged();
}

// Queues what is left in both accumulators. It has to run before settleTranscription, which waits
// only for chunks already in m_pending.
void CaptureService::flushChunks()
{
    if (auto chunk = m_micChunks.flush())
        transcribeChunk(std::move(chunk->samples), chunk->start, Speaker::me);
    if (auto chunk = m_systemChunks.flush())
        transcribeChunk(std::move(chunk->samples), chunk->start, Speaker::them);
}

QFuture<void> CaptureService::pendingDone() const
{
    // The futures are copied out because the continuations erase their entries from m_pending
    // while the wait goes on. Each is the continuation's future, so done means the line has been
    // handled, not just decoded.
    QList<QFuture<void>> waiting;
    for (const auto& [key, future] : m_pending)
        waiting.append(future);
    return allDone(std::move(waiting));
}

QCoro::Task<> CaptureService::settleTranscription()
{
    co_await pendingDone();
    m_pending.clear();
    m_provisionalLineIDs.clear();
    // A short call may end before the vote is decided; the language leading so far is taken then.
    if (!m_callLanguage)
        m_callLanguage = m_tally.leader();
    // Dropped with the take, so the next one begins with converters that hold nothing of this
    // audio; feed() makes them anew.
    m_micConverter.reset();
    m_systemConverter.reset();
}
