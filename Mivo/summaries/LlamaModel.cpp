/*
 * Wraps llama.cpp on the CPU so that messages go in and text comes out: chatPrompt and tokenize
 * turn them into tokens, and a Context from newContext evaluates those and samples a reply. The
 * model owns the weights; a context owns its llama.cpp context and thread pool but only points to
 * its model, so it has to be destroyed before the model. Each evaluation starts from a cleared
 * memory, so no text carries over to the next. The stop flag is polled between steps and also by
 * llama.cpp during a decode, and surfaces as Cancelled; other failures surface as MivoError.
 */
#include "summaries/LlamaModel.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "summaries/NucleusSampler.h"

#include <QElapsedTimer>
#include <ggml-cpu.h>
#include <llama.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace {

void quietLog(ggml_log_level level, const char* text, void*)
{
    if (level == GGML_LOG_LEVEL_ERROR && text)
        qCWarning(lcModels).noquote() << QStringLiteral("llama.cpp: ") + QString::fromUtf8(text).trimmed();
}

// Has the signature of llama.cpp's abort callback, where true ends the running compute. A null
// flag means never stop. Relaxed order is enough because the flag guards no other data.
bool stopRequested(void* data)
{
    const auto* stop = static_cast<const std::atomic<bool>*>(data);
    return stop && stop->load(std::memory_order_relaxed);
}

// llama.cpp's grammar sampler used as a mask: the logits of the tokens the grammar refuses at this point become
// -inf in a copy, which the nucleus sampler counts as impossible. Used only when a sampling asks for a grammar.
class GrammarMask {
public:
    GrammarMask(const llama_vocab* vocab, const QByteArray& grammar, int vocabulary)
        : m_sampler(llama_sampler_init_grammar(vocab, grammar.constData(), "root")), m_tokens(size_t(vocabulary)),
          m_masked(size_t(vocabulary))
    {
        // The destructor does not run when a constructor throws, but the sampler is null here, so
        // there is nothing to free.
        if (!m_sampler)
            throw MivoError(QStringLiteral("The reply grammar could not be read."));
    }
    ~GrammarMask() { llama_sampler_free(m_sampler); }
    // A copy would free the same sampler twice.
    GrammarMask(const GrammarMask&) = delete;
    GrammarMask& operator=(const GrammarMask&) = delete;

    // `logits` with every token the grammar refuses next set to -inf; valid until the next call.
    const float* masked(const float* logits)
    {
        // Refilled on each call because the previous apply left its -inf values in this list.
        for (size_t i = 0; i < m_tokens.size(); ++i)
            m_tokens[i] = {llama_token(i), logits[i], 0.0f};
        llama_token_data_array array{m_tokens.data(), m_tokens.size(), -1, false};
        llama_sampler_apply(m_sampler, &array);
        // The grammar sampler only lowers logits in place; it neither reorders nor drops entries.
        for (size_t i = 0; i < array.size; ++i)
            m_masked[size_t(array.data[i].id)] = array.data[i].logit;
        return m_masked.data();
    }
    // Moves the grammar past the chosen token. It has to follow each sampled token, or the next
    // mask would still describe the old place in the reply.
    void accept(llama_token token) { llama_sampler_accept(m_sampler, token); }

private:
    llama_sampler* m_sampler;
    std::vector<llama_token_data> m_tokens;
    std::vector<float> m_masked;
};

} // namespace

void LlamaModel::initialiseRuntime()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Set before the backend starts, so messages from its start are filtered too.
        llama_log_set(quietLog, nullptr);
        llama_backend_init();
    });
}

std::unique_ptr<LlamaModel> LlamaModel::load(const QString& path, const LoadOptions&)
{
    initialiseRuntime();
    llama_model_params params = llama_model_default_params();
    params.n_gpu_layers = 0;
    llama_model* model = llama_model_load_from_file(path.toLocal8Bit().constData(), params);
    if (!model)
        throw MivoError(QStringLiteral("The summary model file can't be read."));
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<LlamaModel>(new LlamaModel(model));
}

LlamaModel::~LlamaModel() { llama_model_free(m_model); }

int LlamaModel::trainingContext() const { return llama_model_n_ctx_train(m_model); }

int LlamaModel::vocabularySize() const { return llama_vocab_n_tokens(llama_model_get_vocab(m_model)); }

LlamaModel::Context LlamaModel::newContext(const ContextOptions& options) const
{
    llama_context_params params = llama_context_default_params();
    const int trained = trainingContext();
    // A request for 8192 tokens on a model trained for 4096 gives 4096; a model that reports no
    // training size gets the request unchanged.
    params.n_ctx = uint32_t(trained > 0 ? std::min(options.contextTokens, trained) : options.contextTokens);
    params.n_batch = uint32_t(options.batchTokens);
    params.n_ubatch = uint32_t(options.batchTokens);
    params.n_threads = options.threads;
    params.n_threads_batch = options.threads;
    params.embeddings = options.embeddings;
    params.n_seq_max = uint32_t(std::max(1, options.sequences));
    params.no_perf = false;
    llama_context* context = llama_init_from_model(m_model, params);
    if (!context)
        throw MivoError(QStringLiteral("The summary model could not get the memory it needs."));
    ggml_threadpool_params threadParams = ggml_threadpool_params_default(options.threads);
    ggml_threadpool* threads = ggml_threadpool_new(&threadParams);
    // A pool that could not be made is not an error: the context works without one. With no
    // separate batch pool given, prompt and single-token decodes share this one.
    if (threads)
        llama_attach_threadpool(context, threads, nullptr);
    return Context(this, context, threads);
}

std::vector<int> LlamaModel::tokenize(const QString& text, bool addSpecial) const
{
    const QByteArray utf8 = text.toUtf8();
    const llama_vocab* vocab = llama_model_get_vocab(m_model);
    // A first guess of one token per byte plus 8 for added special tokens: 5 bytes of text get 13
    // slots.
    std::vector<llama_token> tokens(size_t(utf8.size()) + 8);
    int n = llama_tokenize(vocab, utf8.constData(), int32_t(utf8.size()), tokens.data(), int32_t(tokens.size()),
                           addSpecial, true);
    // A negative result is the needed count, so -20 means 20 slots; the second call then has exact
    // room. In both calls the last argument lets the role markers written by chatPrompt become
    // control tokens instead of plain text.
    if (n < 0) {
        tokens.resize(size_t(-n));
        n = llama_tokenize(vocab, utf8.constData(), int32_t(utf8.size()), tokens.data(), int32_t(tokens.size()),
                           addSpecial, true);
    }
    if (n < 0)
        throw MivoError(QStringLiteral("The text could not be read by the summary model."));
    tokens.resize(size_t(n));
    return {tokens.begin(), tokens.end()};
}

QString LlamaModel::piece(int token) const
{
    char buffer[256];
    const int n = llama_token_to_piece(llama_model_get_vocab(m_model), token, buffer, sizeof buffer, 0, false);
    // Control tokens have no text here, and a piece over 256 bytes returns a negative count; both
    // give an empty string.
    return n > 0 ? QString::fromUtf8(buffer, n) : QString();
}

bool LlamaModel::templateHasThinking() const
{
    const char* tmpl = llama_model_chat_template(m_model, nullptr);
    // A plain text search of the template: either marker is enough, and a model without a template
    // counts as having no thinking.
    return tmpl && (std::string_view(tmpl).find("enable_thinking") != std::string_view::npos ||
                    std::string_view(tmpl).find("<think>") != std::string_view::npos);
}

QString LlamaModel::chatPrompt(const std::vector<Message>& messages, bool thinking) const
{
    const char* tmpl = llama_model_chat_template(m_model, nullptr);
    if (!tmpl)
        throw MivoError(QStringLiteral("The summary model has no chat template."));
    // These own the UTF-8 bytes. The entries of chat hold bare pointers into them, so both must
    // live until the last template call.
    std::vector<QByteArray> roles, contents;
    std::vector<llama_chat_message> chat;
    for (const Message& m : messages) {
        roles.push_back(m.role.toUtf8());
        contents.push_back(m.content.toUtf8());
    }
    for (size_t i = 0; i < messages.size(); ++i)
        chat.push_back({roles[i].constData(), contents[i].constData()});
    // An estimate that mostly spares a second pass: contents of 500 and 100 bytes give 1024 + 1200
    // = 2224 bytes.
    qsizetype size = 1024;
    for (const QByteArray& c : contents)
        size += 2 * c.size();
    QByteArray buffer(size, Qt::Uninitialized);
    int n = llama_chat_apply_template(tmpl, chat.data(), chat.size(), true, buffer.data(), int32_t(buffer.size()));
    // A result larger than the buffer is the full length needed, so the template is applied again.
    // A negative one, for an unsupported template, skips this and throws below.
    if (n > buffer.size()) {
        buffer.resize(n);
        n = llama_chat_apply_template(tmpl, chat.data(), chat.size(), true, buffer.data(), int32_t(buffer.size()));
    }
    if (n < 0)
        throw MivoError(QStringLiteral("The summary model's chat template is not supported."));
    QString prompt = QString::fromUtf8(buffer.constData(), n);
    // The family's templates switch thinking off by opening the reply with an empty thinking block.
    if (!thinking && templateHasThinking())
        prompt += QStringLiteral("<think>\n\n</think>\n\n");
    return prompt;
}

LlamaModel::Context::Context(Context&& other) noexcept
    : m_model(other.m_model), m_context(other.m_context), m_threads(other.m_threads)
{
    // Emptied so that the source's destructor frees nothing.
    other.m_context = nullptr;
    other.m_threads = nullptr;
}

LlamaModel::Context& LlamaModel::Context::operator=(Context&& other) noexcept
{
    // The old handles move into other and are freed when it is destroyed, not at once; moving a
    // context onto itself changes nothing.
    std::swap(m_model, other.m_model);
    std::swap(m_context, other.m_context);
    std::swap(m_threads, other.m_threads);
    return *this;
}

LlamaModel::Context::~Context()
{
    // The context goes first because it still refers to the attached pool.
    if (m_context)
        llama_free(m_context);
    if (m_threads)
        ggml_threadpool_free(m_threads);
}

int LlamaModel::Context::contextTokens() const { return int(llama_n_ctx(m_context)); }

void LlamaModel::Context::decode(const std::vector<int>& tokens, const std::atomic<bool>* stop)
{
    // At least one position has to stay free: a context of 4096 takes 4095 tokens and refuses
    // 4096.
    if (int(tokens.size()) >= contextTokens())
        throw MivoError(QStringLiteral("The text is too long for the summary model."));
    llama_memory_clear(llama_get_memory(m_context), true);
    // Stays set after this returns, so the single-token decodes in generate can be aborted too.
    // The flag therefore has to outlive the whole generation; the next evaluation replaces it.
    llama_set_abort_callback(m_context, stopRequested, const_cast<std::atomic<bool>*>(stop));
    const int batch = int(llama_n_batch(m_context));
    std::vector<llama_token> all(tokens.begin(), tokens.end());
    // With a batch of 512, 1200 tokens go in as 512, 512 and 176.
    for (size_t at = 0; at < all.size(); at += size_t(batch)) {
        if (stopRequested(const_cast<std::atomic<bool>*>(stop)))
            throw Cancelled();
        const int n = int(std::min(all.size() - at, size_t(batch)));
        // The batch only points into all, so nothing is copied. Positions continue from what the
        // memory holds, and only the last token gets logits, which generate reads first.
        const int status = llama_decode(m_context, llama_batch_get_one(all.data() + at, n));
        // Status 2 is llama.cpp's own abort. The flag is tested again so that a stop wins over any
        // error the same decode reported.
        if (status == 2 || stopRequested(const_cast<std::atomic<bool>*>(stop)))
            throw Cancelled();
        if (status != 0)
            throw MivoError(QStringLiteral("The summary model failed while reading the text."));
    }
}

void LlamaModel::Context::decodeSequences(const std::vector<std::vector<int>>& texts, const std::atomic<bool>* stop)
{
    size_t total = 0;
    for (const std::vector<int>& text : texts)
        total += text.size();
    if (texts.empty())
        return;
    // All texts go through one llama_decode, so together they have to fit the batch as well as the
    // context.
    if (texts.size() > llama_n_seq_max(m_context) || total > llama_n_batch(m_context) || int(total) > contextTokens())
        throw MivoError(QStringLiteral("The text is too long for the summary model."));
    llama_memory_clear(llama_get_memory(m_context), true);
    llama_set_abort_callback(m_context, stopRequested, const_cast<std::atomic<bool>*>(stop));
    llama_batch batch = llama_batch_init(int32_t(total), 0, 1);
    for (size_t s = 0; s < texts.size(); ++s) {
        for (size_t i = 0; i < texts[s].size(); ++i) {
            const int at = batch.n_tokens++;
            batch.token[at] = texts[s][i];
            // Positions restart for each text: texts of 3 and 2 tokens get positions 0, 1, 2, 0, 1
            // and sequences 0, 0, 0, 1, 1, which keeps them apart in the shared memory.
            batch.pos[at] = llama_pos(i);
            batch.n_seq_id[at] = 1;
            batch.seq_id[at][0] = llama_seq_id(s);
            batch.logits[at] = 1;
        }
    }
    const int status = llama_decode(m_context, batch);
    // Freed before the status is looked at, so neither throw leaks it.
    llama_batch_free(batch);
    if (status == 2 || stopRequested(const_cast<std::atomic<bool>*>(stop)))
        throw Cancelled();
    if (status != 0)
        throw MivoError(QStringLiteral("The summary model failed while reading the text."));
}

QString LlamaModel::Context::generate(const std::vector<int>& prompt, const Sampling& sampling,
                                      const std::atomic<bool>* stop, Stats* stats)
{
    // One stricter than decode, to leave room for a first reply token: a context of 8 takes a
    // prompt of 6 but not 7.
    if (int(prompt.size()) + 1 >= contextTokens())
        throw MivoError(QStringLiteral("The text is too long for the summary model."));
    QElapsedTimer timer;
    timer.start();
    decode(prompt, stop);
    const double promptMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();

    NucleusSampler sampler({sampling.temperature, sampling.topP, sampling.seed});
    const llama_vocab* vocab = llama_model_get_vocab(m_model->raw());
    const int vocabulary = llama_vocab_n_tokens(vocab);
    std::optional<GrammarMask> grammar;
    if (!sampling.grammar.isEmpty())
        grammar.emplace(vocab, sampling.grammar, vocabulary);
    qint64 grammarNs = 0;
    QByteArray reply;
    int position = int(prompt.size());
    int generated = 0;
    bool stopped = false;
    qint64 sampleNs = 0;
    // Reaching either limit returns the reply as far as it got, without an error. A prompt of 8000
    // in a context of 8192 can write 192 tokens, even when maxTokens is 900.
    while (generated < sampling.maxTokens && position < contextTokens()) {
        if (stopRequested(const_cast<std::atomic<bool>*>(stop))) {
            stopped = true;
            break;
        }
        const qint64 before = timer.nsecsElapsed();
        // Index -1 is the last output: the prompt's final token in the first round, then the token
        // decoded at the end of the round before.
        const float* logits = llama_get_logits_ith(m_context, -1);
        if (!logits)
            throw MivoError(QStringLiteral("The summary model failed while writing."));
        if (grammar) {
            const qint64 masking = timer.nsecsElapsed();
            logits = grammar->masked(logits);
            grammarNs += timer.nsecsElapsed() - masking;
        }
        llama_token token = sampler.sample(logits, vocabulary);
        if (grammar) {
            const qint64 accepting = timer.nsecsElapsed();
            grammar->accept(token);
            grammarNs += timer.nsecsElapsed() - accepting;
        }
        sampleNs += timer.nsecsElapsed() - before;
        // The end token is neither counted nor added to the reply.
        if (llama_vocab_is_eog(vocab, token))
            break;
        char buffer[256];
        const int n = llama_token_to_piece(vocab, token, buffer, sizeof buffer, 0, false);
        // Raw bytes are gathered and converted once at the end, because one character can be split
        // over several tokens.
        if (n > 0)
            reply.append(buffer, n);
        ++generated;
        ++position;
        // Feeds the token back so the next round's logits follow from it. An abort only leaves the
        // loop, so the figures below are still filled in.
        const int status = llama_decode(m_context, llama_batch_get_one(&token, 1));
        if (status == 2) {
            stopped = true;
            break;
        }
        if (status != 0)
            throw MivoError(QStringLiteral("The summary model failed while writing."));
    }
    // Written before Cancelled is thrown, so a generation stopped while writing still reports its
    // figures; a stop during the prompt leaves them untouched. The values follow the field order
    // of Stats.
    if (stats)
        *stats = {int(prompt.size()), generated, promptMs, double(timer.nsecsElapsed()) / 1e6, stopped, double(sampleNs) / 1e6,
                  contextTokens(), double(grammarNs) / 1e6};
    if (stopped)
        throw Cancelled();
    return QString::fromUtf8(reply);
}
