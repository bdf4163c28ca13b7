#pragma once
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// What the speech engine needs of a speech-to-text runner: a tokenizer, language detection and decoding of one
// stretch of 16 kHz mono samples. The real one is whisper.cpp (WhisperCppRunner); tests put fakes in its place.
//
// Thread rule: any thread, one call at a time per instance (WhisperPool serialises the calls on one runner), except
// that `encode` and `firstSpecialToken` only read the vocabulary and may run beside another call.

struct RunnerWordTiming {
    QString word;
    float start = 0; // seconds from the first sample
    float end = 0;
};

struct RunnerSegment {
    QString text;
    float avgLogprob = 0;
    float noSpeechProb = 0;
    float compressionRatio = 0;
    float temperature = 0;
    std::optional<std::vector<RunnerWordTiming>> words; // absent when word timings were not asked for
    int textTokens = 0; // tokens decoded into the text (special tokens not counted)
};

struct RunnerResult {
    QString text;
    std::vector<RunnerSegment> segments;
};

struct LanguageGuess {
    QString code;
    std::map<QString, float> logProbs; // language code -> log-probability
};

// Decoding options of one pass. Defaults are those of the published Whisper decoding.
struct DecodingOptions {
    QString language = QStringLiteral("en");
    float temperature = 0.0f;
    float temperatureIncrement = 0.2f;
    int temperatureFallbacks = 5;
    int sampleLength = 224; // most tokens decoded per window
    int topK = 5;
    bool wordTimestamps = false;
    std::optional<std::vector<int>> promptTokens;
    bool suppressBlank = false;
    float compressionRatioThreshold = 2.4f;
    float logProbThreshold = -1.0f;
    float firstTokenLogProbThreshold = -1.5f;
    float noSpeechThreshold = 0.6f;
    int threads = 4;
};

class WhisperRunner {
public:
    virtual ~WhisperRunner() = default;
    // False when the runner offers no tokenizer; then `encode` gives nothing.
    [[nodiscard]] virtual bool hasTokenizer() const = 0;
    [[nodiscard]] virtual std::vector<int> encode(const QString& text) = 0;
    // Ids at or above this are special tokens.
    [[nodiscard]] virtual int firstSpecialToken() const = 0;
    // Throws MivoError when the runner fails.
    [[nodiscard]] virtual LanguageGuess detectLanguage(const std::vector<float>& samples, int threads) = 0;
    [[nodiscard]] virtual std::vector<RunnerResult> transcribe(const std::vector<float>& samples,
                                                               const DecodingOptions& options) = 0;
};

// Where runners come from: the model download and the creation of a runner from a model file.
// Thread rule: any thread; the progress function is called on the downloading thread.
class WhisperRuntime {
public:
    virtual ~WhisperRuntime() = default;
    // Downloads the variant's model file (checked) and returns its path. Throws MivoError or NetworkError.
    [[nodiscard]] virtual QString download(const QString& variant, const std::function<void(double)>& progress) = 0;
    // Whether `download` fetches the file over the network (a model hub) rather than finding it on this computer.
    [[nodiscard]] virtual bool downloadsOverNetwork() const { return false; }
    // Creates a runner with its model loaded from `modelFile` after checking the file's checksum against the
    // variant's pin. Throws MivoError.
    [[nodiscard]] virtual std::shared_ptr<WhisperRunner> create(const QString& variant, const QString& modelFile) = 0;
};
