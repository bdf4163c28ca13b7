/*
 * Runs speech recognition on whisper.cpp and fetches the model files for it. The runtime looks a
 * variant up in the catalogue, downloads its file through the hub, and verifies a file before
 * building a runner on it. The runner owns one whisper.cpp context from constructor to destructor
 * and uses it for tokenizing, language detection and transcription. Detection and transcription
 * leave their results inside that context, where the next call replaces them, so they are copied
 * out before returning.
 */
#include "speech/WhisperCppRunner.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "platform/ModelHub.h"
#include "speech/WhisperModels.h"

#include <whisper.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

void quietCallback(ggml_log_level level, const char* text, void*)
{
    if (level == GGML_LOG_LEVEL_ERROR && text)
        std::fputs(text, stderr);
}

// Text bytes over zlib-compressed bytes: how repetitive a decoded text is.
float compressionRatio(const QByteArray& text)
{
    if (text.isEmpty())
        return 0;
    const QByteArray packed = qCompress(text, 9);
    // The four-byte length is not compressed data and is left out: 400 bytes of text packed into
    // 104 give 400 / 100 = 4.0. The lower bound of 1 keeps the division valid.
    const qsizetype body = std::max<qsizetype>(1, packed.size() - 4); // qCompress prefixes the length
    return float(text.size()) / float(body);
}

} // namespace

void WhisperCppRunner::quietLogs()
{
    // The log callback is shared by the whole process, so it is installed once however many
    // runners are built.
    static std::once_flag once;
    std::call_once(once, [] { whisper_log_set(quietCallback, nullptr); });
}

WhisperCppRunner::WhisperCppRunner(const QString& modelFile)
{
    quietLogs();
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    params.flash_attn = false; // token times need the attention weights
    // A refused file gives null. The throw below then leaves nothing to free, which matters
    // because a constructor that throws never reaches its destructor.
    m_context = whisper_init_from_file_with_params(modelFile.toLocal8Bit().constData(), params);
    if (!m_context)
        throw MivoError(QStringLiteral("The speech model couldn't be loaded."));
}

WhisperCppRunner::~WhisperCppRunner()
{
    if (m_context)
        whisper_free(m_context);
}

bool WhisperCppRunner::isMultilingual() const { return whisper_is_multilingual(m_context) != 0; }

std::vector<int> WhisperCppRunner::encode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::vector<whisper_token> tokens(size_t(utf8.size()) + 16);
    // When the buffer is too small, whisper.cpp returns the needed count as a negative number: -40
    // means room for 40 tokens, and the second call gets exactly that. If it is still negative,
    // the result is empty.
    int n = whisper_tokenize(m_context, utf8.constData(), tokens.data(), int(tokens.size()));
    if (n < 0) {
        tokens.resize(size_t(-n));
        n = whisper_tokenize(m_context, utf8.constData(), tokens.data(), int(tokens.size()));
    }
    if (n < 0)
        return {};
    return {tokens.begin(), tokens.begin() + n};
}

int WhisperCppRunner::firstSpecialToken() const { return whisper_token_eot(m_context); }

LanguageGuess WhisperCppRunner::detectLanguage(const std::vector<float>& samples, int threads)
{
    // An English-only model has no languages to choose between. The answer is "en" with log
    // probability 0, which is probability 1.
    if (!isMultilingual())
        return {QStringLiteral("en"), {{QStringLiteral("en"), 0.0f}}};
    // The spectrogram must be stored in the context first, as the detection below reads it from
    // there and takes no samples itself.
    if (whisper_pcm_to_mel(m_context, samples.data(), int(samples.size()), threads) != 0)
        throw MivoError(QStringLiteral("Whisper couldn't read the audio."));
    // The highest language id is itself valid, hence one slot more than its value.
    std::vector<float> probs(size_t(whisper_lang_max_id() + 1), 0.0f);
    const int id = whisper_lang_auto_detect(m_context, 0, threads, probs.data());
    if (id < 0)
        throw MivoError(QStringLiteral("Whisper couldn't detect the language."));
    LanguageGuess guess;
    guess.code = QString::fromLatin1(whisper_lang_str(id));
    for (int i = 0; i <= whisper_lang_max_id(); ++i) {
        // Languages with probability 0 are left out, since their logarithm would be minus
        // infinity.
        if (probs[size_t(i)] > 0)
            guess.logProbs[QString::fromLatin1(whisper_lang_str(i))] = std::log(probs[size_t(i)]);
    }
    return guess;
}

std::vector<RunnerResult> WhisperCppRunner::transcribe(const std::vector<float>& samples, const DecodingOptions& o)
{
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = std::max(1, o.threads);
    p.translate = false;
    // The parameters hold just a pointer to these bytes, so the array must live until
    // `whisper_full` returns. The same goes for `prompt` below, which is why it is declared
    // outside its `if`.
    const QByteArray language = o.language.toLatin1();
    p.language = language.constData();
    p.detect_language = false;
    p.no_context = true; // each chunk stands alone; only the vocabulary prompt is carried
    // whisper.cpp times tokens from the timestamp tokens it decodes, so word times need them on.
    p.no_timestamps = !o.wordTimestamps;
    p.single_segment = false;
    p.print_special = p.print_progress = p.print_realtime = p.print_timestamps = false;
    p.token_timestamps = o.wordTimestamps;
    p.max_tokens = std::max(1, o.sampleLength);
    p.temperature = o.temperature;
    // With an increment of 0 whisper.cpp decodes at the one given temperature. Otherwise it
    // retries a poor result at higher ones, so 0 with an increment of 0.2 goes on to 0.2, then
    // 0.4.
    p.temperature_inc = o.temperatureFallbacks > 0 ? o.temperatureIncrement : 0.0f;
    p.greedy.best_of = std::max(1, o.topK);
    p.entropy_thold = o.compressionRatioThreshold;
    p.logprob_thold = o.logProbThreshold;
    p.no_speech_thold = o.noSpeechThreshold;
    p.suppress_blank = o.suppressBlank;
    p.suppress_nst = false;
    std::vector<whisper_token> prompt;
    if (o.promptTokens && !o.promptTokens->empty()) {
        prompt.assign(o.promptTokens->begin(), o.promptTokens->end());
        p.prompt_tokens = prompt.data();
        p.prompt_n_tokens = int(prompt.size());
    }
    if (whisper_full(m_context, p, samples.data(), int(samples.size())) != 0)
        throw MivoError(QStringLiteral("Whisper couldn't transcribe the audio."));

    const whisper_token eot = whisper_token_eot(m_context);
    RunnerResult result;
    const int segments = whisper_full_n_segments(m_context);
    for (int s = 0; s < segments; ++s) {
        RunnerSegment segment;
        segment.text = QString::fromUtf8(whisper_full_get_segment_text(m_context, s));
        segment.noSpeechProb = whisper_full_get_segment_no_speech_prob(m_context, s);
        segment.compressionRatio = compressionRatio(segment.text.trimmed().toUtf8());
        segment.temperature = o.temperature; // whisper.cpp does not report the temperature it settled on
        double logSum = 0;
        int textTokens = 0;
        std::vector<RunnerWordTiming> words;
        // Tokens are merged into words: a token whose text starts with a space begins a new word. Token pieces of
        // one multi-byte character are joined as bytes first.
        QByteArray wordBytes;
        float wordStart = 0, wordEnd = 0;
        // Stores the word gathered so far, if there is one. The pieces " hel", "lo" and " world"
        // become " hello" and " world", each with the start of its first piece and the end of its
        // last. The leading space stays in the text.
        auto closeWord = [&] {
            if (!wordBytes.isEmpty())
                words.push_back({QString::fromUtf8(wordBytes), wordStart, wordEnd});
            wordBytes.clear();
        };
        const int tokens = whisper_full_n_tokens(m_context, s);
        for (int t = 0; t < tokens; ++t) {
            const whisper_token_data data = whisper_full_get_token_data(m_context, s, t);
            // Ids from end-of-text upwards are special and timestamp tokens. They are skipped so
            // that they affect neither the average log probability nor the words.
            if (data.id >= eot)
                continue;
            logSum += data.plog;
            ++textTokens;
            if (!o.wordTimestamps)
                continue;
            const QByteArray piece(whisper_token_to_str(m_context, data.id));
            const float length = float(samples.size()) / 16000.0f;
            // Token times count hundredths of a second, so 250 is 2.5 s. They are held within the
            // audio: in a chunk of 48,000 samples, 3 s long, a time of 310 becomes 3.0, and a
            // negative one becomes 0.
            const float t0 = std::clamp(float(data.t0) / 100.0f, 0.0f, length);
            const float t1 = std::clamp(float(data.t1) / 100.0f, 0.0f, length);
            // The first piece of a segment may lack a leading space and must still set the start
            // time.
            if (piece.startsWith(' ') || wordBytes.isEmpty()) {
                closeWord();
                wordStart = t0;
            }
            wordBytes += piece;
            wordEnd = t1;
        }
        // No later piece closes the last word, so it is stored here, before `words` is moved away.
        closeWord();
        segment.avgLogprob = textTokens > 0 ? float(logSum / textTokens) : 0.0f;
        segment.textTokens = textTokens;
        if (o.wordTimestamps)
            segment.words = std::move(words);
        // Must come before the segment is moved into the list, which takes its text along.
        result.text += segment.text;
        result.segments.push_back(std::move(segment));
    }
    return {std::move(result)};
}

QString WhisperCppRuntime::download(const QString& variant, const std::function<void(double)>& progress)
{
    return download(variant, progress, {});
}

QString WhisperCppRuntime::download(const QString& variant, const std::function<void(double)>& progress,
                                    const std::function<bool()>& cancelled)
{
    const auto entry = WhisperModels::entry(variant);
    if (!entry)
        throw MivoError(QStringLiteral("The speech model %1 isn't available for this build.").arg(variant));
    // Asked before the hub is contacted: for an entry that may not be downloaded this throws, and
    // no network traffic happens.
    const std::optional<ModelHub::Pin> pin = WhisperModels::downloadPin(*entry);
    const auto& repo = WhisperModels::repository();
    ModelHub::Options options;
    options.cancelled = cancelled;
    const ModelHub hub(options);
    qCInfo(lcWhisper).noquote() << QStringLiteral("downloading %1 (%2)").arg(variant, entry->file);
    const ModelHub::Revision revision = hub.revision(repo.id, repo.revision);
    const QString path = hub.download(repo.id, revision, entry->file, progress, pin);
    // The ref is written after the file, so a cache look-up never finds a ref without its file.
    const QString refs = hub.repositoryFolder(repo.id) + QStringLiteral("/refs");
    // A ref maps a branch name to the commit it stood for. A revision that is already a commit
    // needs none, and a name with a slash would need a subfolder that isn't made here. If the ref
    // can't be opened, the downloaded file's path is still returned.
    if (!ModelHub::isValidCommit(repo.revision) && !repo.revision.contains(QLatin1Char('/'))) {
        QDir().mkpath(refs);
        QFile ref(refs + QLatin1Char('/') + repo.revision);
        if (ref.open(QIODevice::WriteOnly | QIODevice::Truncate))
            ref.write(revision.commit.toLatin1());
    }
    return path;
}

std::shared_ptr<WhisperRunner> WhisperCppRuntime::create(const QString& variant, const QString& modelFile)
{
    const auto entry = WhisperModels::entry(variant);
    if (!entry)
        throw MivoError(QStringLiteral("The speech model %1 isn't available for this build.").arg(variant));
    // Runs before whisper.cpp parses the file. A mismatch throws, so no runner is built on a
    // damaged file.
    WhisperModels::verify(*entry, modelFile, ModelHub::blobNameOf(modelFile));
    return std::make_shared<WhisperCppRunner>(modelFile);
}
