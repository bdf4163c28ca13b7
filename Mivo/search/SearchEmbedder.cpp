/*
 * Turns text into vectors with llama.cpp: the tokenizer makes ids, the context decodes them, and
 * the pooled output is scaled to length one. The model, context and tokenizer are built together
 * in `load` and kept as one object, which the embedding calls share under the lock. Each of those
 * calls runs `load` first and then takes the lock itself, so an `unload` can slip in between, and
 * they check the object again. The testing values are shared by the whole process and read only
 * while loading, so a change does not reach an embedder that is already loaded.
 */
#include "search/SearchEmbedder.h"

#include "search/SearchError.h"
#include "search/SearchModelStore.h"
#include "summaries/LlamaModel.h"

#include <QThread>
#include <cmath>

#include <llama.h>

// Members are destroyed in reverse order, so the context goes before the model it was made from;
// keep `model` declared above `context`.
struct SearchEmbedder::Loaded {
    int sequences = 1;
    int tokens = 2 * maxTokens;
    std::unique_ptr<LlamaModel> model;
    std::optional<LlamaModel::Context> context;
    std::optional<EmbeddingGemma2Tokenizer> tokenizer;
};

namespace {

// 0: the process's own count.
std::atomic<int> threadsForTesting{0};
// 0: SearchEmbedder::batchSequences and batchTokens.
std::atomic<int> sequencesForTesting{0};
std::atomic<int> tokensForTesting{0};

[[noreturn]] void invalid(const char* message) { throw EmbeddingGemma2Error::invalidAsset(QString::fromUtf8(message)); }

} // namespace

SearchEmbedder::SearchEmbedder(QString directory) : m_directory(std::move(directory)) {}

SearchEmbedder::~SearchEmbedder() = default;

bool SearchEmbedder::isLoaded() const
{
    std::lock_guard lock(m_lock);
    return m_loaded != nullptr;
}

void SearchEmbedder::setThreadsForTesting(std::optional<int> threads) { threadsForTesting = threads.value_or(0); }

void SearchEmbedder::setBatchingForTesting(std::optional<std::pair<int, int>> sequencesAndTokens)
{
    // Clamping keeps a stored value from being 0, which would mean the default. The id limit never
    // drops below one full text: a pair of (0, 100) is stored as 1 and 512.
    sequencesForTesting = sequencesAndTokens ? std::max(1, sequencesAndTokens->first) : 0;
    tokensForTesting = sequencesAndTokens ? std::max(int(maxTokens), sequencesAndTokens->second) : 0;
}

void SearchEmbedder::unload()
{
    // Declared outside the inner block so that the model is freed after the lock is released; only
    // the pointer move happens under it.
    std::unique_ptr<Loaded> dropped;
    {
        std::lock_guard lock(m_lock);
        dropped = std::move(m_loaded);
    }
}

void SearchEmbedder::load(const std::shared_ptr<std::atomic<bool>>& stop)
{
    // The mutex is not recursive, so a caller must not hold it when calling `load`.
    std::lock_guard lock(m_lock);
    if (m_loaded)
        return;
    const QString dir = m_directory.isEmpty() ? SearchModelStore::directory() : m_directory;
    if (!SearchModelStore::installed(dir))
        invalid("Download the search model first.");
    LlamaModel::stopIfAsked(stop);
    auto loaded = std::make_unique<Loaded>();
    loaded->model = LlamaModel::load(dir + QLatin1Char('/') + SearchModelStore::modelFile, {});
    // Checked before the context is made, so a model file of another width fails here and not at
    // the first embedding.
    if (llama_model_n_embd(loaded->model->raw()) != dimensions)
        invalid("Search model is incomplete. Download it again.");
    LlamaModel::stopIfAsked(stop);
    const int threads = std::clamp(threadsForTesting.load() > 0 ? threadsForTesting.load() : QThread::idealThreadCount(), 1, 8);
    loaded->sequences = sequencesForTesting.load() > 0 ? sequencesForTesting.load() : batchSequences;
    loaded->tokens = tokensForTesting.load() > 0 ? tokensForTesting.load() : batchTokens;
    // Every sequence may be of the longest text; the batch holds the ids of all of them.
    const int context = std::max(loaded->tokens, loaded->sequences * maxTokens);
    // With 4 sequences and 1024 ids, the context gets max(1024, 4 * 512) = 2048 ids while the
    // batch stays at 1024.
    loaded->context.emplace(loaded->model->newContext({.contextTokens = context,
                                                       .batchTokens = std::max(loaded->tokens, 2 * maxTokens),
                                                       .threads = threads,
                                                       .embeddings = true,
                                                       .sequences = loaded->sequences}));
    loaded->tokenizer.emplace(
        EmbeddingGemma2Tokenizer::fromFile(dir + QLatin1Char('/') + SearchModelStore::tokenizerFile));
    LlamaModel::stopIfAsked(stop);
    // Published last: a throw or a stop in any earlier step leaves the embedder empty, and the
    // next call starts over.
    m_loaded = std::move(loaded);
}

std::vector<float> SearchEmbedder::normalised(const float* values, int count)
{
    if (!values || count != dimensions)
        invalid("Search model returned an invalid result.");
    float sum = 0;
    for (int i = 0; i < count; ++i) {
        // One infinite or not-a-number value would spread through the sum into every element.
        if (!std::isfinite(values[i]))
            invalid("Search model returned invalid numbers.");
        sum += values[i] * values[i];
    }
    if (!(sum > 0))
        invalid("Search model returned an empty result.");
    // Values 3 and 4 with the rest zero give a sum of 25 and a length of 5, so they become 0.6 and
    // 0.8.
    const float length = std::sqrt(sum);
    std::vector<float> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out[size_t(i)] = values[i] / length;
    return out;
}

std::vector<int32_t> SearchEmbedder::ids(const QString& text, bool query, const std::shared_ptr<std::atomic<bool>>& stop)
{
    load(stop);
    std::lock_guard lock(m_lock);
    if (!m_loaded)
        invalid("Search model is unavailable.");
    return m_loaded->tokenizer->encode((query ? queryPrefix : documentPrefix) + text, maxTokens);
}

std::vector<float> SearchEmbedder::text(const QString& text, bool query, const std::shared_ptr<std::atomic<bool>>& stop)
{
    load(stop);
    std::lock_guard lock(m_lock);
    if (!m_loaded)
        invalid("Search model is unavailable.");
    const std::vector<int32_t> tokens = m_loaded->tokenizer->encode((query ? queryPrefix : documentPrefix) + text, maxTokens);
    LlamaModel::stopIfAsked(stop);
    LlamaModel::Context& context = *m_loaded->context;
    context.decode(std::vector<int>(tokens.begin(), tokens.end()), stop.get());
    // A single text is read back as sequence 0. The pointer is to the context's own memory, so the
    // values are copied out by `normalised` while the lock is held.
    const float* pooled = llama_get_embeddings_seq(context.raw(), 0);
    if (!pooled)
        invalid("Search model returned an invalid result.");
    return normalised(pooled, llama_model_n_embd(m_loaded->model->raw()));
}

std::vector<std::vector<float>> SearchEmbedder::texts(const std::vector<QString>& texts, bool query,
                                                      const std::shared_ptr<std::atomic<bool>>& stop)
{
    load(stop);
    std::lock_guard lock(m_lock);
    if (!m_loaded)
        invalid("Search model is unavailable.");
    std::vector<std::vector<float>> out;
    out.reserve(texts.size());
    LlamaModel::Context& context = *m_loaded->context;
    const int width = llama_model_n_embd(m_loaded->model->raw());
    std::vector<std::vector<int>> batch;
    size_t batchIds = 0;
    // Results are read by position in the batch and appended in that order, which keeps `out` in
    // line with `texts`.
    const auto run = [&] {
        if (batch.empty())
            return;
        LlamaModel::stopIfAsked(stop);
        context.decodeSequences(batch, stop.get());
        for (size_t s = 0; s < batch.size(); ++s) {
            const float* pooled = llama_get_embeddings_seq(context.raw(), llama_seq_id(s));
            if (!pooled)
                invalid("Search model returned an invalid result.");
            out.push_back(normalised(pooled, width));
        }
        batch.clear();
        batchIds = 0;
    };
    for (const QString& text : texts) {
        const std::vector<int32_t> ids = m_loaded->tokenizer->encode((query ? queryPrefix : documentPrefix) + text, maxTokens);
        // The batch is sent before a text that would overfill it. With limits of 4 texts and 1024
        // ids, lengths 400, 400 and 300 run the first two together, since 1100 is too many, and
        // the third starts a new batch.
        if (!batch.empty() && (int(batch.size()) >= m_loaded->sequences || int(batchIds + ids.size()) > m_loaded->tokens))
            run();
        batch.emplace_back(ids.begin(), ids.end());
        batchIds += ids.size();
    }
    // Sends what the loop left waiting; with no texts it returns at once.
    run();
    return out;
}
