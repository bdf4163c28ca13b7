#pragma once
// The local language model: finds an acceptable GGUF model on disk (the hub cache and the local-model
// application's folders), downloads the default one through the model hub with a pinned digest, keeps at most
// one model loaded, and answers one system and one user prompt with plain text.
//
// Usage (main thread):
//     LocalLLMEngine engine;
//     co_await engine.load(LocalLLMEngine::defaultModelID, progress);   // throws MivoError or Cancelled
//     QString reply = co_await engine.complete(system, user, 900);      // throws MivoError
//     engine.unload();
//
// Thread rule: the engine object is used from the main thread; its model work runs on its own worker thread,
// one operation at a time, so loads, generations and unloads never overlap. The discovery functions are
// static and may be called from any thread. Progress callbacks run on the worker thread.
#include "summaries/LlamaModel.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The error of work that was cancelled (a stopped download, a stopped generation).
using Cancelled = LlamaModel::Cancelled;

class LocalLLMEngine {
public:
    // The model id that settings, logs and the model list show; it maps to one GGUF file (`defaultFile`).
    static inline const QString defaultModelID = QStringLiteral("mlx-community/Qwen3.5-4B-MLX-4bit");

    // The GGUF file of the default model: one 4-bit K-quant file of one hub repository at one commit, pinned by
    // its size and SHA-256; a download is checked against them before it is renamed into place.
    struct ModelFile {
        QString repository; // "owner/name"
        QString revision;   // a commit when pinned, else a branch (tests)
        QString file;       // path in the repository
        QString sha256;     // 64 hex digits when pinned here; empty (tests): the hub's digest, recorded at the download
        qint64 size = -1;   // the file's bytes; -1 when not pinned
    };
    [[nodiscard]] static const ModelFile& defaultFile();
    // Tests and the bench install their own (a generated model behind a loopback hub), nullptr for the built-in.
    static void setDefaultFileForTesting(const ModelFile* file);

    // A usable model found on disk. Equal when every field is equal.
    struct Found {
        QString name;      // repository name without owner, or the model folder's name
        QString directory; // the folder holding the model
        double billions = 0;
        qint64 bytes = 0;  // size of the GGUF file(s) that would load
        std::optional<QString> hubID; // "owner/name" for a hub-cache entry
        QString file;      // the GGUF file to load (first part of a split model)
        bool usersOwn = false; // found in another program's folder: loaded as it is, without a digest
        bool operator==(const Found&) const = default;
    };

    // Where discovery looks; defaults from the environment. Tests point it at a temporary home.
    struct Places {
        QString hubCache;    // empty: the model hub's shared cache
        QString home;        // empty: the user's home folder
        qint64 physicalMemory = 0; // 0: this machine's
    };
    static void setPlacesForTesting(const std::optional<Places>& places);

    // The best model on disk. A scan under 30 s old answers; an older one answers while a new scan runs off the
    // caller's thread; only the first ask (and the first after forgetFound) waits for a scan. Any thread.
    [[nodiscard]] static std::optional<Found> found();
    // Forgets the last scan (a download just completed, tests).
    static void forgetFound();
    [[nodiscard]] static std::optional<double> billions(const QString& name);
    // A folder is complete when it holds a GGUF model file, every part of it when split.
    [[nodiscard]] static bool isComplete(const QString& directory);
    // The snapshot folder in the hub cache: the default model's pinned revision, revision "main" for another.
    [[nodiscard]] static std::optional<QString> directory(const QString& modelID);
    [[nodiscard]] static bool isDownloaded(const QString& modelID);
    // The GGUF file in a model folder that would load: the default file's name when present, else a 4-bit
    // K-quant, else the first in name order; split models by their first part. Model projectors never count.
    [[nodiscard]] static std::optional<QString> modelFileIn(const QString& directory);
    [[nodiscard]] static qint64 physicalMemory();

    // The first balanced JSON object of a reply (after any thinking block, inside any code fence), or none.
    [[nodiscard]] static std::optional<QString> extractJSON(const QString& text);

    struct Options {
        int threads = 0;            // 0: half the machine's cores, at least 1, at most 4
        // The largest context (prompt and reply together); 0: the model's training context. Each request
        // gets a context sized to its prompt and reply limit, so a short request holds a small cache.
        int contextTokens = 0;
        std::optional<uint32_t> seed; // tests: reproducible sampling
        // Tests and the bench: the GBNF grammar a reply to (system, user) must follow, empty for free text (see
        // LlamaModel::Sampling::grammar). Called on the engine's worker. The product sets none.
        std::function<QByteArray(const QString& system, const QString& user)> replyGrammar;
    };
    LocalLLMEngine();
    explicit LocalLLMEngine(Options options);
    ~LocalLLMEngine();

    [[nodiscard]] bool isLoaded() const { return m_loaded.load(); }
    [[nodiscard]] std::optional<QString> loadedID() const;
    // Makes the model the loaded one, downloading the default model when it is missing. A second load of the
    // same id while one runs joins it; a load of another id runs after it.
    QCoro::Task<> load(const QString& modelID, std::function<void(double)> progress);
    // Stops the download or load in flight; its waiting callers get Cancelled, the engine keeps its model.
    void cancelLoading();
    // Drops the loaded model (after any running generation) and returns its memory.
    void unload();
    // The reply to one prompt; MivoError "Summary model isn't loaded." without a model.
    QCoro::Task<QString> complete(const QString& system, const QString& user, int maxTokens);
    // Stops a running generation (it ends with Cancelled).
    void cancelGeneration();
    // What the last generation did.
    [[nodiscard]] LlamaModel::Stats lastStats() const;

    // What one piece of work on the worker gave.
    struct Outcome {
        std::exception_ptr error;
        QString text;
    };

private:
    struct Loaded;
    static constexpr int kContextStep = 4096;
    [[nodiscard]] static int roundedContext(int tokens);
    [[nodiscard]] LlamaModel::ContextOptions contextFor(const LlamaModel& model, int tokens) const;
    void loadNow(const QString& modelID, const std::function<void(double)>& progress, const std::atomic<bool>& stop);

    Options m_options;
    QThreadPool m_worker; // one thread: the engine's serial executor
    mutable std::mutex m_lock;
    std::shared_ptr<Loaded> m_model; // guarded by m_lock; replaced only on the worker
    std::atomic<bool> m_loaded{false};
    std::atomic<int> m_unloadsWaiting{0}; // unloads asked for that the worker has not run yet
    // The stop flag of the loads asked for since the last cancel (main thread; each load's work holds its own
    // reference). A cancel sets it and the next load gets a new one, so a later load never undoes a cancel.
    std::shared_ptr<std::atomic<bool>> m_stopLoading = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> m_stopGenerating{false};
    std::optional<std::pair<QString, QFuture<Outcome>>> m_loading; // main thread
    int m_loadNumber = 0; // which load m_loading holds
    LlamaModel::Stats m_stats;
};
