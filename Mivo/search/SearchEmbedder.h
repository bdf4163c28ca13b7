#pragma once
// Turns a text into a unit vector of 768 floats with the on-device embedding model (llama.cpp over the model's
// GGUF), so that passages and queries compare by cosine similarity. Documents and queries get different task
// prefixes. The token ids come from the model's own tokenizer (EmbeddingGemma2Tokenizer) and go to llama.cpp as
// one batch; `texts` hands several texts to one model call side by side (each its own sequence, so each is
// pooled alone and gets the vector it gets by itself). One embedder per search index; it loads on first use and
// is emptied by `unload`.
//
// Usage (any thread; calls take turns on the embedder's lock):
//     SearchEmbedder embedder;                         // empty; nothing is read
//     std::vector<float> v = embedder.text(u"budget"_s, /*query*/ true, stop);   // loads first
//     embedder.unload();
//
// Thread rule: every operation holds the embedder's lock for its whole run, so a load, an embedding and an unload
// never overlap; an `unload` asked for while a text is being embedded waits for it.
#include "search/EmbeddingGemma2Tokenizer.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class LlamaModel;

class SearchEmbedder {
public:
    static constexpr int dimensions = 768;
    static constexpr int maxTokens = 512;
    static inline const QString queryPrefix = QStringLiteral("task: search result | query: ");
    static inline const QString documentPrefix = QStringLiteral("title: none | text: ");

    // Where the model lives; empty: SearchModelStore::directory().
    explicit SearchEmbedder(QString directory = {});
    ~SearchEmbedder();
    SearchEmbedder(const SearchEmbedder&) = delete;
    SearchEmbedder& operator=(const SearchEmbedder&) = delete;

    // Brings the embedder to the loaded state (nothing when loaded). Throws EmbeddingGemma2Error ("Download
    // the search model first." and the model's own messages), MivoError from the runtime, Cancelled.
    void load(const std::shared_ptr<std::atomic<bool>>& stop);
    // Back to the empty state: the model and the tokenizer are released. Never fails.
    void unload();
    [[nodiscard]] bool isLoaded() const;
    // The unit vector of a text; `query` marks a search query (else a passage being indexed). Loads first.
    std::vector<float> text(const QString& text, bool query, const std::shared_ptr<std::atomic<bool>>& stop);
    // The unit vectors of several texts, in order, as `text` gives them one by one: up to `batchSequences` texts
    // whose ids together stay within `batchTokens` go to the model in one call. Loads first; throws as `text`.
    std::vector<std::vector<float>> texts(const std::vector<QString>& texts, bool query,
                                          const std::shared_ptr<std::atomic<bool>>& stop);
    // The ids the model is given for a text (prefix, markers, at most 512).
    std::vector<int32_t> ids(const QString& text, bool query, const std::shared_ptr<std::atomic<bool>>& stop);
    // Whether pictures have a vector of their own: no model release of this family runs a vision tower on the
    // runtime, so pictures and frames are searched by their recognised text.
    [[nodiscard]] static bool hasImageModel() { return false; }

    // The normalised vector of raw model output. Throws EmbeddingGemma2Error for a wrong length, infinite or
    // not-a-number values, and an all-zero vector.
    [[nodiscard]] static std::vector<float> normalised(const float* values, int count);

    // The compute threads of models loaded from now on; none: as many as the process may use, at most 8. Tests
    // running beside each other keep to a few, since the runtime's threads wait for each other at every step.
    static void setThreadsForTesting(std::optional<int> threads);
    // How many texts, and how many ids in all, one model call of `texts` takes, for models loaded from now on
    // (the bench compares them; none: the defaults below). One text a call: on the processor, texts side by side
    // gained nothing (the runtime attends across the whole call and masks the other texts out), and a query
    // typed during indexing waits for the call in progress.
    static void setBatchingForTesting(std::optional<std::pair<int, int>> sequencesAndTokens);
    static constexpr int batchSequences = 1;
    static constexpr int batchTokens = 2 * maxTokens;

private:
    struct Loaded;
    QString m_directory;
    mutable std::mutex m_lock;
    std::unique_ptr<Loaded> m_loaded;
};
