#pragma once
#include "speech/WhisperRunner.h"

struct whisper_context;

// The speech-to-text runner on whisper.cpp: one context per loaded model file, CPU only.
//
// Thread rule: any thread, one call at a time (the context is not re-entrant; WhisperPool queues the calls).
class WhisperCppRunner final : public WhisperRunner {
public:
    // Loads the model file. Throws MivoError "The speech model couldn't be loaded." when whisper.cpp refuses it.
    explicit WhisperCppRunner(const QString& modelFile);
    ~WhisperCppRunner() override;
    WhisperCppRunner(const WhisperCppRunner&) = delete;
    WhisperCppRunner& operator=(const WhisperCppRunner&) = delete;

    [[nodiscard]] bool hasTokenizer() const override { return true; }
    [[nodiscard]] std::vector<int> encode(const QString& text) override;
    [[nodiscard]] int firstSpecialToken() const override;
    [[nodiscard]] LanguageGuess detectLanguage(const std::vector<float>& samples, int threads) override;
    [[nodiscard]] std::vector<RunnerResult> transcribe(const std::vector<float>& samples,
                                                       const DecodingOptions& options) override;
    [[nodiscard]] bool isMultilingual() const;

    // whisper.cpp prints its progress to standard error; the application keeps it quiet (errors only).
    static void quietLogs();

private:
    whisper_context* m_context = nullptr;
};

// The runtime on whisper.cpp and the model hub: downloads a variant's ggml file into the hub cache and checks it.
class WhisperCppRuntime final : public WhisperRuntime {
public:
    [[nodiscard]] QString download(const QString& variant, const std::function<void(double)>& progress) override;
    // The same, ended as soon as `cancelled` answers true (asked as bytes arrive and every 100 ms; it then throws
    // the hub's NetworkError). The bytes so far stay in the cache's partial file, which no look-up counts as the
    // model and the next download resumes.
    [[nodiscard]] static QString download(const QString& variant, const std::function<void(double)>& progress,
                                          const std::function<bool()>& cancelled);
    [[nodiscard]] bool downloadsOverNetwork() const override { return true; }
    [[nodiscard]] std::shared_ptr<WhisperRunner> create(const QString& variant, const QString& modelFile) override;
};
