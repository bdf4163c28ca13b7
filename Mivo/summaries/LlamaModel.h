#pragma once
// One GGUF language model loaded through llama.cpp, and a decoding context on it: load, tokenise, apply the
// model's chat template, decode a prompt, generate under a sampler with a token limit and a stop flag. Shared by
// the summary engine (chat generation) and, later, by text embedding (tokenise and decode).
//
// Usage:
//     LlamaModel model(LlamaModel::load("/path/model.gguf", {}));   // throws MivoError on failure
//     LlamaModel::Context context = model.newContext({.contextTokens = 8192, .threads = 4});
//     QString prompt = model.chatPrompt({{"system", s}, {"user", u}}, /*thinking*/ false);
//     QString reply = context.generate(model.tokenize(prompt, true), {.maxTokens = 900}, &stop);
//
// Thread rule: a model may be shared by several threads once loaded (it is read-only); a context is used by
// one thread at a time. `stop` may be set from any thread and ends a running decode or generation early.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct llama_model;
struct llama_context;
struct ggml_threadpool;

class LlamaModel {
public:
    struct LoadOptions {};
    struct ContextOptions {
        int contextTokens = 8192; // capped by the model's training context
        int batchTokens = 512;
        int threads = 4;
        bool embeddings = false;
        int sequences = 1; // texts decoded side by side in one call (embedding use)
    };
    struct Sampling {
        int maxTokens = 900;
        float temperature = 0.2f;
        float topP = 0.9f;
        std::optional<uint32_t> seed; // none: a new random seed
        // A GBNF grammar (root rule "root") the reply must follow, or empty for free text. Only tests and the
        // bench set one: the generated test model's random weights write no reply of a shape of their own. The
        // grammar masks the logits before the sampler chooses, so the sampler itself is the product's.
        QByteArray grammar;
    };
    struct Message {
        QString role;
        QString content;
    };
    // What one generation did, for the benchmark and the log.
    struct Stats {
        int promptTokens = 0;
        int generatedTokens = 0;
        double promptMs = 0;
        double generateMs = 0;
        bool stopped = false; // ended by the stop flag
        double sampleMs = 0;  // of generateMs: choosing the tokens
        int contextTokens = 0; // the size of the context it ran in
        double grammarMs = 0;  // of sampleMs: holding the tokens to the grammar (zero without one)
    };

    class Context {
    public:
        Context(Context&&) noexcept;
        Context& operator=(Context&&) noexcept;
        ~Context();
        // Evaluates `prompt` from an empty memory and samples up to `maxTokens` tokens, ending at an
        // end-of-generation token. Throws MivoError when the prompt does not fit or a decode fails; a set `stop`
        // throws Cancelled.
        QString generate(const std::vector<int>& prompt, const Sampling& sampling, const std::atomic<bool>* stop,
                         Stats* stats = nullptr);
        // Decodes `tokens` from an empty memory (embedding use). Throws as generate does.
        void decode(const std::vector<int>& tokens, const std::atomic<bool>* stop);
        // Decodes several texts in one call from an empty memory, text i as sequence i (embedding use: the
        // pooled vector of each is read by its sequence number). At most `sequences` texts whose tokens together
        // fit one batch. Throws as generate does.
        void decodeSequences(const std::vector<std::vector<int>>& texts, const std::atomic<bool>* stop);
        [[nodiscard]] int contextTokens() const;
        [[nodiscard]] llama_context* raw() const { return m_context; }

    private:
        friend class LlamaModel;
        Context(const LlamaModel* model, llama_context* context, ggml_threadpool* threads)
            : m_model(model), m_context(context), m_threads(threads)
        {
        }
        const LlamaModel* m_model;
        llama_context* m_context;
        // The context's own compute threads, kept for its lifetime: they sleep between decodes and are joined
        // when the context goes (without one, ggml starts and joins a set of threads for every decode).
        ggml_threadpool* m_threads;
    };

    // Thrown when a stop flag ends work early.
    struct Cancelled : std::exception {
        [[nodiscard]] const char* what() const noexcept override { return "cancelled"; }
    };
    // Throws Cancelled when `stop` is set (no flag: never).
    static void stopIfAsked(const std::shared_ptr<std::atomic<bool>>& stop)
    {
        if (stop && stop->load())
            throw Cancelled();
    }

    // Loads a GGUF file (the first part of a split model). Throws MivoError.
    static std::unique_ptr<LlamaModel> load(const QString& path, const LoadOptions& options);
    ~LlamaModel();
    LlamaModel(const LlamaModel&) = delete;
    LlamaModel& operator=(const LlamaModel&) = delete;

    [[nodiscard]] Context newContext(const ContextOptions& options) const;
    [[nodiscard]] std::vector<int> tokenize(const QString& text, bool addSpecial) const;
    [[nodiscard]] QString piece(int token) const;
    // The model's chat template applied to `messages` with the assistant's turn opened. `thinking` false closes
    // the thinking block up front for the templates that have one (the model family's own off switch).
    // Throws MivoError when the model has no template this runtime can apply.
    [[nodiscard]] QString chatPrompt(const std::vector<Message>& messages, bool thinking) const;
    [[nodiscard]] bool templateHasThinking() const;
    [[nodiscard]] int trainingContext() const;
    [[nodiscard]] int vocabularySize() const;
    [[nodiscard]] llama_model* raw() const { return m_model; }

    // Silences llama.cpp's own logging (errors still reach the application log) and initialises the backend.
    static void initialiseRuntime();

private:
    explicit LlamaModel(llama_model* model) : m_model(model) {}
    llama_model* m_model;
};
