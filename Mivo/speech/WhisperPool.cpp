/*
 * Turns chunks of audio samples into checked text with a Whisper model that is found on disk or
 * downloaded. load swaps a runner and its queue into m_kit; transcribe and detectLanguage take
 * their own reference to that pair, and decode runs the runner and puts its output through
 * rejectionReason. A chunk that fails or is rejected gets a second pass without the vocabulary
 * prompt, if one is set. m_lock covers only short reads and writes of the shared fields, while
 * decodes and detections wait on their model's queue. setVocabulary needs a loaded model's
 * tokenizer, so it has to follow load.
 */
#include "speech/WhisperPool.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "platform/ModelHub.h"
#include "platform/UserDefaults.h"
#include "speech/WhisperCppRunner.h"
#include "speech/WhisperModels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <condition_variable>
#include <numeric>
#include <syslog.h>
#include <thread>

namespace {

const QString kNotLoaded = QStringLiteral("Whisper model isn't loaded.");

// A lock that hands itself out in arrival order, so queued decodes on one model run first come, first served.
class FifoLock {
public:
    void lock()
    {
        std::unique_lock guard(m_mutex);
        // The mutex is held to draw a ticket and check the turn, not for the whole decode. With
        // m_serving at 5, callers that draw 5, 6 and 7 get in in that order, however their threads
        // are scheduled.
        const unsigned long ticket = m_next++;
        m_turn.wait(guard, [&] { return m_serving == ticket; });
    }
    void unlock()
    {
        std::lock_guard guard(m_mutex);
        ++m_serving;
        // Just one waiter holds the ticket now served. Waking a single thread could pick another
        // one, which would go back to sleep and leave the queue stuck.
        m_turn.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_turn;
    unsigned long m_next = 0;
    unsigned long m_serving = 0;
};

int chooseThreads(int asked)
{
    // hardware_concurrency may return 0 when the count is unknown; the floor of 1 keeps the clamp
    // below valid.
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    if (asked > 0)
        return std::min(asked, cores);
    const QString env = qEnvironmentVariable("MIVO_WHISPER_THREADS");
    if (!env.isEmpty()) {
        bool ok = false;
        const int value = env.trimmed().toInt(&ok);
        // Text that isn't a number counts as 0 and so ends up as 1. On 8 cores "12" gives 8 and
        // "abc" gives 1, and both are logged.
        const int clamped = std::clamp(ok ? value : 0, 1, cores);
        if (!ok || value != clamped)
            qCInfo(lcWhisper).noquote() << QStringLiteral("MIVO_WHISPER_THREADS \"%1\" is out of range — using %2").arg(env).arg(clamped);
        return clamped;
    }
    return std::min(4, cores);
}

QString documentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QDir::homePath() + QStringLiteral("/Documents") : docs;
}

void setPrepared(const QString& key)
{
    // User defaults are main-thread state; a load on another thread posts the write there.
    auto* app = QCoreApplication::instance();
    // Without an application object there is no main event loop to post to, so the write happens
    // right here.
    if (!app || QThread::currentThread() == app->thread()) {
        UserDefaults::standard().setValue(key, true);
        return;
    }
    QMetaObject::invokeMethod(app, [key] { UserDefaults::standard().setValue(key, true); }, Qt::QueuedConnection);
}

// rejectionReason looks up the whole lower-cased text, so entries must be lower case and each
// punctuation form needs its own: "Bye." is caught, "bye!" is not.
const QSet<QString>& hallucinations()
{
    static const QSet<QString> phrases{
        QStringLiteral("you"),
        QStringLiteral("thank you"),
        QStringLiteral("thanks for watching"),
        QStringLiteral("thank you."),
        QStringLiteral("you."),
        QStringLiteral("so"),
        QStringLiteral("so."),
        QStringLiteral("so,"),
        QStringLiteral("thanks for watching!"),
        QStringLiteral("bye"),
        QStringLiteral("bye."),
        QStringLiteral("."),
        QStringLiteral("..."),
        QStringLiteral("[blank_audio]"),
        QStringLiteral("subs by www.zeoranger.co.uk"),
        QStringLiteral("subtitles by the amara.org community"),
    };
    return phrases;
}

// Covers Greek and Cyrillic, Hebrew through the Indic scripts, Thai, Lao, Myanmar, Hangul, kana
// and the main Han blocks. Accented Latin such as é (U+00E9) lies below the first range and
// passes.
bool isWrongScript(char32_t c)
{
    return (c >= 0x0370 && c <= 0x052F) || (c >= 0x0590 && c <= 0x0DFF) || (c >= 0x0E00 && c <= 0x0EFF) ||
           (c >= 0x1000 && c <= 0x109F) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

// Characters as the user reads them (Unicode scalars), not UTF-16 units.
qsizetype scalarCount(const QString& text) { return qsizetype(text.toUcs4().size()); }

// The variable exists so that its initialiser makes the call during static initialisation. The
// first key is a prefix that preparedKey completes with a variant name; the second is the switch
// setVocabulary reads.
[[maybe_unused]] const bool whisperKeysDeclared = StoredKeys::declare({QStringLiteral("whisper.prepared."), QStringLiteral("whisper.prompt")});
} // namespace

// Keeps the runner and its queue in one shared object, so a decode that outlives an unload or a
// new load still holds the lock that belongs to its own runner.
struct WhisperPool::Loaded {
    std::shared_ptr<WhisperRunner> runner;
    QString variant;
    FifoLock queue;
};

WhisperPool::WhisperPool() : WhisperPool(Options{}) {}

WhisperPool::WhisperPool(Options options) : m_options(std::move(options))
{
    m_runtime = m_options.runtime ? m_options.runtime : std::make_shared<WhisperCppRuntime>();
    m_threads = chooseThreads(m_options.threads);
    // Written as a negated range test so that NaN, which fails every comparison, is replaced too.
    if (!(m_options.temperatureIncrement >= 0.0f && m_options.temperatureIncrement <= 1.0f)) {
        qCInfo(lcWhisper).noquote() << QStringLiteral("temperature increment %1 out of range — using 0.2").arg(m_options.temperatureIncrement);
        m_options.temperatureIncrement = 0.2f;
    }
    const int sample = std::clamp(m_options.sampleLength, 1, 224);
    if (sample != m_options.sampleLength)
        qCInfo(lcWhisper).noquote() << QStringLiteral("sample length %1 out of range — using %2").arg(m_options.sampleLength).arg(sample);
    m_options.sampleLength = sample;
}

WhisperPool::~WhisperPool() = default;

// The order is the order of preference, because installed walks the list from the top and stops at
// the first usable copy.
const QStringList& WhisperPool::alsoGood()
{
    static const QStringList variants{
        QStringLiteral("openai_whisper-large-v3-v20240930_turbo"), QStringLiteral("openai_whisper-large-v3-v20240930"),
        QStringLiteral("openai_whisper-large-v3-v20240930_626MB"), QStringLiteral("openai_whisper-large-v3_turbo"),
        QStringLiteral("openai_whisper-large-v3"),                 QStringLiteral("distil-whisper_distil-large-v3_turbo"),
        QStringLiteral("distil-whisper_distil-large-v3"),
    };
    return variants;
}

QString WhisperPool::modelFolder()
{
    return documentsFolder() + QStringLiteral("/huggingface/models/") + WhisperModels::repository().id +
           QLatin1Char('/') + defaultVariant;
}

std::optional<WhisperPool::Installed> WhisperPool::installed()
{
    // Roots: the system's own download folder (variant folders inside it), then every hub snapshot (files at its
    // top level, as the repository lays them out). Variant order first, then root order.
    const QString own = QFileInfo(modelFolder()).path();
    const ModelHub hub;
    const QStringList snapshots = hub.snapshots(WhisperModels::repository().id);
    // The default variant in a hub snapshot therefore wins over the second variant in the system's
    // own folder. In a snapshot the model file sits directly in the snapshot folder, not in a
    // folder named after the variant.
    for (const QString& variant : alsoGood()) {
        const auto entry = WhisperModels::entry(variant);
        if (!entry)
            continue;
        // Only a copy that can be checked counts: one that can't would never load.
        const auto usable = [&](const QString& file) { return QFileInfo(file).isFile() && WhisperModels::checkable(*entry, file); };
        const QString folder = own + QLatin1Char('/') + variant;
        if (usable(folder + QLatin1Char('/') + entry->file))
            return Installed{variant, folder, folder + QLatin1Char('/') + entry->file};
        for (const QString& snapshot : snapshots) {
            if (usable(snapshot + QLatin1Char('/') + entry->file))
                return Installed{variant, snapshot, snapshot + QLatin1Char('/') + entry->file};
        }
    }
    return std::nullopt;
}

QString WhisperPool::preparedKey()
{
    // Looks at the disk on each call, so the key can change once a copy is downloaded or removed.
    // load asks for it after the model is in place.
    const auto copy = installed();
    return QStringLiteral("whisper.prepared.") + (copy ? copy->variant : defaultVariant);
}

void WhisperPool::download(const std::function<void(double)>& progress, const std::function<bool()>& cancelled)
{
    (void)WhisperCppRuntime::download(defaultVariant, progress, cancelled);
}

void WhisperPool::prepare()
{
    // The pool is local, so the model loaded elsewhere is untouched. What lasts is the downloaded
    // file and the prepared flag that load sets for the default variant.
    WhisperPool pool;
    pool.load(defaultVariant, [](double) {});
    pool.unload();
}

bool WhisperPool::isSoundCaption(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    static const QString opens = QStringLiteral("*[(♪");
    static const QString closes = QStringLiteral("*])♪");
    const std::u32string scalars = t.toStdU32String();
    const auto isIn = [](const QString& set, char32_t c) { return set.toStdU32String().find(c) != std::u32string::npos; };
    // Only the first and last characters count, and they needn't be a matching pair: "[Music]" and
    // "♪ la la ♪" are captions, "(laughs) okay" is not.
    if (isIn(opens, scalars.front()) && isIn(closes, scalars.back()))
        return true;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QChar(0x2013)))
        return t.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() < 4;
    return false;
}

std::optional<QString> WhisperPool::rejectionReason(const QString& text, const std::vector<RunnerSegment>& segments,
                                                    const QString& language)
{
    if (scalarCount(text) < 2)
        return QStringLiteral("empty");
    // The lookup is exact, so the caller must pass trimmed text, as decode does.
    if (hallucinations().contains(text.toLower()))
        return QStringLiteral("stock phrase");
    if (isSoundCaption(text))
        return QStringLiteral("sound caption");
    // A single character from those scripts rejects the whole chunk, but only for English; other
    // languages may use them rightly.
    if (language == QLatin1String("en")) {
        for (char32_t c : text.toStdU32String()) {
            if (isWrongScript(c))
                return QStringLiteral("wrong script");
        }
    }
    // Without segments the text checks alone decide, and the divisions below never see a zero
    // count.
    if (segments.empty())
        return std::nullopt;
    // Plain means over the segments, whatever their length. Log-probabilities of -0.5 and -1.2
    // average -0.85 and reject the chunk; -0.6 and -0.8 average -0.70 and pass. A mean exactly on
    // a limit passes.
    float logprob = 0, nospeech = 0;
    for (const RunnerSegment& s : segments) {
        logprob += s.avgLogprob;
        nospeech += s.noSpeechProb;
    }
    logprob /= float(segments.size());
    nospeech /= float(segments.size());
    if (logprob < -0.75f)
        return QString::asprintf("logprob %.2f", double(logprob));
    if (nospeech > 0.5f)
        return QString::asprintf("nospeech %.2f", double(nospeech));
    return std::nullopt;
}

bool WhisperPool::isLoaded() const
{
    std::lock_guard guard(m_lock);
    return m_kit != nullptr;
}

std::optional<QString> WhisperPool::loadedModel() const
{
    std::lock_guard guard(m_lock);
    return m_loadedModel;
}

std::optional<std::vector<int>> WhisperPool::promptTokens() const
{
    std::lock_guard guard(m_lock);
    return m_promptTokens;
}

// Hands out a counted reference under the lock. Callers work on that copy, so a swap or unload in
// the meantime can't free the model under them.
std::shared_ptr<WhisperPool::Loaded> WhisperPool::current() const
{
    std::lock_guard guard(m_lock);
    return m_kit;
}

void WhisperPool::systemLog(const QString& message) const
{
    if (m_options.systemLog) {
        m_options.systemLog(message);
        return;
    }
    syslog(LOG_USER | LOG_INFO, "%s", message.toUtf8().constData());
}

void WhisperPool::setVocabulary(const QStringList& terms)
{
    const QVariant flag = UserDefaults::standard().value(QStringLiteral("whisper.prompt"));
    // Accepts a real boolean or the exact string "true", since a settings store may hand a boolean
    // back as text. A missing value or one of another type counts as off.
    const bool wanted = flag.typeId() == QMetaType::Bool ? flag.toBool()
                        : flag.typeId() == QMetaType::QString ? flag.toString() == QLatin1String("true")
                                                              : false;
    const std::shared_ptr<Loaded> kit = current();
    // Switched off, without a model or without a tokenizer, the old prompt is cleared rather than
    // kept, so calling this before load leaves no prompt.
    if (!wanted || !kit || !kit->runner->hasTokenizer()) {
        std::lock_guard guard(m_lock);
        m_promptTokens.reset();
        return;
    }
    QStringList kept;
    QSet<QString> seen;
    for (const QString& term : terms) {
        const QString t = term.trimmed();
        // Terms need at least 3 characters, and duplicates are matched after trimming but with
        // case. "Ana", " Ana " and "Al" leave just "Ana", which becomes the text " Ana.".
        if (scalarCount(t) > 2 && !seen.contains(t)) {
            seen.insert(t);
            kept << t;
        }
    }
    if (kept.isEmpty()) {
        std::lock_guard guard(m_lock);
        m_promptTokens.reset();
        return;
    }
    // Whisper's vocabulary holds most words with their leading space, so the space in front makes
    // the first term tokenize like those after a comma. Terms past the first 60 are left out of
    // the prompt.
    const QString text = QLatin1Char(' ') + kept.mid(0, 60).join(QStringLiteral(", ")) + QLatin1Char('.');
    std::vector<int> ids;
    // The tokenizer only reads the model's vocabulary, so it runs beside a decode without waiting for the queue.
    const int special = kit->runner->firstSpecialToken();
    // Special tokens steer the decoder and don't belong in prompt text, so only ids below the
    // first special one are kept.
    for (int id : kit->runner->encode(text)) {
        if (id < special)
            ids.push_back(id);
    }
    // Trims from the front: of 200 tokens the first 40 go, and the terms at the end of the list
    // survive.
    if (ids.size() > 160)
        ids.erase(ids.begin(), ids.end() - 160);
    // Taken before the move below, which leaves ids without its contents.
    const size_t count = ids.size();
    {
        std::lock_guard guard(m_lock);
        m_promptTokens = std::move(ids);
    }
    systemLog(QStringLiteral("Mivo: Whisper vocabulary set — %1 term(s), %2 tokens").arg(kept.size()).arg(count));
}

// The disk is searched only when the runtime would otherwise go to the network.
bool WhisperPool::modelOnComputer() const { return !m_runtime->downloadsOverNetwork() || installed().has_value(); }

void WhisperPool::load(const QString& model, const std::function<void(double)>& progress)
{
    QString name = model;
    std::optional<QString> file;
    // Any installed variant from alsoGood may stand in for the default, and name then becomes that
    // variant. Other models go straight to the runtime's download.
    if (model == defaultVariant) {
        if (const auto copy = installed()) {
            name = copy->variant;
            file = copy->file;
        }
    }
    {
        std::lock_guard guard(m_lock);
        if (m_kit && m_loadedModel == name)
            return;
    }
    // An empty std::function throws when called, so a missing progress callback is replaced by one
    // that does nothing.
    if (!file)
        file = m_runtime->download(name, progress ? progress : [](double) {});
    // The new model is built completely before the lock is taken, so an exception from download or
    // create leaves the pool as it was. Until the swap the old model stays in memory beside the
    // new one.
    auto fresh = std::make_shared<Loaded>();
    fresh->runner = m_runtime->create(name, *file);
    fresh->variant = name;
    {
        std::lock_guard guard(m_lock);
        std::swap(m_kit, fresh);
        m_loadedModel = name;
    }
    fresh.reset(); // the model it replaced, freed outside the lock (readers of the pool's state don't wait for it)
    if (model == defaultVariant)
        setPrepared(preparedKey());
    systemLog(QStringLiteral("Mivo: Whisper model ") + name + QStringLiteral(" loaded"));
}

void WhisperPool::unload()
{
    std::shared_ptr<Loaded> old;
    {
        std::lock_guard guard(m_lock);
        // The swap leaves m_kit null, so new calls fail at once with the not-loaded error while
        // running ones go on. The prompt tokens stay until setVocabulary changes them.
        std::swap(old, m_kit);
        m_loadedModel.reset();
    }
    if (!old)
        return;
    // Returning a model's memory takes from tens of milliseconds to half a second (every page of it is unmapped),
    // and the main thread unloads before a summary: the last reference goes on a pool thread. A transcription
    // still running keeps its own reference and frees the model on its thread when it ends.
    QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
}

std::pair<QString, double> WhisperPool::detectLanguage(const std::vector<float>& samples)
{
    const std::shared_ptr<Loaded> kit = current();
    if (!kit)
        throw MivoError(kNotLoaded);
    std::lock_guard queue(kit->queue);
    const LanguageGuess guess = kit->runner->detectLanguage(samples, m_threads);
    // Turns the log-probability back into a probability: -0.105 gives about 0.90.
    const auto it = guess.logProbs.find(guess.code);
    return {guess.code, it == guess.logProbs.end() ? 1.0 : std::exp(double(it->second))};
}

std::optional<WhisperPool::Heard> WhisperPool::transcribe(const std::vector<float>& samples, const QString& language,
                                                          bool words)
{
    // Both passes use this one reference, so they run on the same model even if another is loaded
    // between them.
    const std::shared_ptr<Loaded> kit = current();
    if (!kit)
        throw MivoError(kNotLoaded);
    std::optional<Heard> first;
    std::exception_ptr firstError;
    try {
        first = decode(samples, language, promptTokens(), words, kit);
    } catch (...) {
        // The error is held back because the pass without a prompt may still succeed.
        firstError = std::current_exception();
    }
    if (first)
        return first;
    // With no prompt set a second pass would only repeat the first, so the outcome stands: the
    // stored error, or nothing for a rejected chunk.
    if (!promptTokens()) {
        if (firstError)
            std::rethrow_exception(firstError);
        return std::nullopt;
    }
    // The outcome of this pass replaces the first one's, including any exception it throws. It
    // queues afresh, so another caller's decode may run in between.
    std::optional<Heard> second = decode(samples, language, std::nullopt, words, kit);
    if (second)
        qCInfo(lcWhisper).noquote() << QStringLiteral("recovered a chunk by dropping the vocabulary prompt");
    return second;
}

std::optional<WhisperPool::Heard> WhisperPool::decode(const std::vector<float>& samples, const QString& language,
                                                      const std::optional<std::vector<int>>& prompt, bool words,
                                                      const std::shared_ptr<Loaded>& with)
{
    DecodingOptions options;
    options.language = language;
    options.temperatureIncrement = m_options.temperatureIncrement;
    options.sampleLength = m_options.sampleLength;
    options.wordTimestamps = words;
    options.promptTokens = prompt;
    options.threads = m_threads;
    std::vector<RunnerResult> results;
    {
        // Held only for the runner call; checking and trimming the output need no exclusive use of
        // the model.
        std::lock_guard queue(with->queue);
        results = with->runner->transcribe(samples, options);
    }
    QStringList texts;
    std::vector<RunnerSegment> segments;
    for (RunnerResult& r : results) {
        texts << r.text;
        for (RunnerSegment& s : r.segments)
            segments.push_back(std::move(s));
    }
    const QString text = texts.join(QLatin1Char(' ')).trimmed();
    // Judged on the joined text and all segments together, so a chunk is kept or dropped as a
    // whole.
    if (const auto reason = rejectionReason(text, segments, language)) {
        QStringList described;
        for (const RunnerSegment& s : segments)
            described << QString::asprintf("nospeech=%.2f logprob=%.2f cr=%.2f t=%.1f", double(s.noSpeechProb),
                                           double(s.avgLogprob), double(s.compressionRatio), double(s.temperature));
        // At 16000 samples a second, 48000 samples are logged as 3.0s. The entry also says whether
        // the prompt was on, which tells the two passes of transcribe apart.
        qCInfo(lcWhisper).noquote() << QString::asprintf("dropped %.1fs (", double(samples.size()) / 16000.0) + *reason +
                                       QStringLiteral(", prompt ") + (prompt ? QStringLiteral("on") : QStringLiteral("off")) +
                                       QStringLiteral(") [") + described.join(QStringLiteral(" | ")) + QStringLiteral("] raw=\"") +
                                       text.left(60) + QLatin1Char('"');
        return std::nullopt;
    }
    Heard heard;
    heard.text = text;
    for (const RunnerSegment& s : segments) {
        if (!s.words)
            continue;
        for (const RunnerWordTiming& w : *s.words) {
            // Trim spaces and tabs but not newlines, as the word list of the runner is read.
            QString word = w.word;
            while (!word.isEmpty() && (word.front() == QLatin1Char(' ') || word.front() == QLatin1Char('\t')))
                word.remove(0, 1);
            while (!word.isEmpty() && (word.back() == QLatin1Char(' ') || word.back() == QLatin1Char('\t')))
                word.chop(1);
            // Drops words that are blank after trimming or end before they start; a word with
            // equal start and end is kept.
            if (word.isEmpty() || w.end < w.start)
                continue;
            heard.words.push_back({word, double(w.start), double(w.end)});
        }
    }
    return heard;
}
