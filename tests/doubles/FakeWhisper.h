#pragma once
// A speech engine for tests of the code that feeds it: a Whisper pool on a runner that answers without a model.
// By default the runner "hears" the chunk it is given — a text made of the chunk's length and level, one word per
// 0.5 s spread over the chunk — and detects English; a test may script the text and the language instead.
#include "speech/WhisperPool.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class FakeWhisperRunner : public WhisperRunner {
public:
    // The text heard in a chunk; empty: nothing heard (the pool rejects it).
    std::function<QString(const std::vector<float>&)> text;
    QString language = QStringLiteral("en");
    float confidence = 0.9f;
    std::atomic<int> decodes{0};
    // The language of the last decoding.
    QString decodedAs;
    mutable std::mutex lock;
    std::atomic<int> detections{0};

    [[nodiscard]] bool hasTokenizer() const override { return false; }
    [[nodiscard]] std::vector<int> encode(const QString&) override { return {}; }
    [[nodiscard]] int firstSpecialToken() const override { return 50257; }
    [[nodiscard]] LanguageGuess detectLanguage(const std::vector<float>& samples, int threads) override;
    [[nodiscard]] std::vector<RunnerResult> transcribe(const std::vector<float>& samples, const DecodingOptions& options) override;
    // The default text: "heard <tenths of seconds> tenths at level <percent>".
    [[nodiscard]] static QString describe(const std::vector<float>& samples);
};

class FakeWhisperRuntime : public WhisperRuntime {
public:
    std::shared_ptr<FakeWhisperRunner> runner = std::make_shared<FakeWhisperRunner>();
    // Variants whose load fails.
    QStringList failing;
    std::atomic<int> loads{0};
    // Called by every download before it answers, on the loading thread (a test holds a load there).
    std::function<void()> whileDownloading;
    QString download(const QString& variant, const std::function<void(double)>& progress) override;
    std::shared_ptr<WhisperRunner> create(const QString& variant, const QString& file) override;
};

// A pool on `runtime`; with `loaded`, the default model is loaded already.
[[nodiscard]] std::shared_ptr<WhisperPool> fakeWhisperPool(const std::shared_ptr<FakeWhisperRuntime>& runtime, bool loaded = true);
