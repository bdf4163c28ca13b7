#pragma once
// A speech engine for tests that must see lines come out: a runner that "hears" a fixed sentence in the language it
// is asked for, detects the language the test sets, and counts its calls; and the runtime that hands it to a pool.
//
// Thread rule: any thread; the counters are atomic, the settings are set before use.
#include "speech/WhisperPool.h"
#include "speech/WhisperRunner.h"

#include <QStringList>
#include <atomic>
#include <cmath>
#include <mutex>

class EchoWhisperRunner : public WhisperRunner {
public:
    // What detection answers, with this probability; `detectFails` makes it throw.
    QString detected = QStringLiteral("de");
    float probability = 0.9f;
    bool detectFails = false;
    // When set, a chunk whose loudest sample is below this is "heard" as nothing (the output is rejected).
    float quietBelow = 0;
    // When set, what is heard follows the pitch of the chunk: a low voice (under 550 Hz) is "the other side",
    // a higher one the user, so the two sides of a take say different things.
    bool byPitch = false;
    std::atomic<int> detections{0};
    std::atomic<int> decodes{0};

    [[nodiscard]] QStringList languages() const
    {
        std::lock_guard guard(m_lock);
        return m_languages;
    }
    // The length in samples of every chunk decoded, in order.
    [[nodiscard]] std::vector<std::size_t> lengths() const
    {
        std::lock_guard guard(m_lock);
        return m_lengths;
    }

    [[nodiscard]] bool hasTokenizer() const override { return false; }
    [[nodiscard]] std::vector<int> encode(const QString&) override { return {}; }
    [[nodiscard]] int firstSpecialToken() const override { return 50257; }
    [[nodiscard]] LanguageGuess detectLanguage(const std::vector<float>&, int) override
    {
        ++detections;
        if (detectFails)
            throw std::runtime_error("detection failed");
        return LanguageGuess{detected, {{detected, std::log(probability)}}};
    }
    [[nodiscard]] std::vector<RunnerResult> transcribe(const std::vector<float>& samples,
                                                       const DecodingOptions& options) override
    {
        ++decodes;
        {
            std::lock_guard guard(m_lock);
            m_languages << options.language;
            m_lengths.push_back(samples.size());
        }
        float peak = 0;
        for (float s : samples)
            peak = std::max(peak, std::fabs(s));
        RunnerSegment segment;
        segment.text = peak < quietBelow ? QString() : QStringLiteral(" spoken words in ") + options.language;
        if (byPitch && !segment.text.isEmpty()) {
            // The pitch of what sounds: silence in the chunk (a track that starts quiet) has no pitch of its own.
            int crossings = 0;
            std::size_t sounding = 0;
            for (std::size_t i = 1; i < samples.size(); ++i) {
                if (std::fabs(samples[i]) < 0.01f && std::fabs(samples[i - 1]) < 0.01f)
                    continue;
                ++sounding;
                crossings += (samples[i - 1] < 0) != (samples[i] < 0);
            }
            const double hz = double(crossings) / 2.0 / (double(std::max<std::size_t>(sounding, 1)) / 16000.0);
            segment.text = hz < 550 ? QStringLiteral(" the other side talking") : QStringLiteral(" my own voice here");
        }
        segment.avgLogprob = -0.2f;
        segment.noSpeechProb = 0.05f;
        if (options.wordTimestamps && byPitch) {
            std::vector<RunnerWordTiming> words;
            float at = 0.1f;
            for (const QString& word : segment.text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                words.push_back({QLatin1Char(' ') + word, at, at + 0.2f});
                at += 0.25f;
            }
            segment.words = std::move(words);
        } else if (options.wordTimestamps) {
            segment.words = std::vector<RunnerWordTiming>{{QStringLiteral(" spoken"), 0.1f, 0.4f},
                                                          {QStringLiteral(" words"), 0.5f, 0.9f}};
        }
        return {RunnerResult{segment.text, {segment}}};
    }

private:
    mutable std::mutex m_lock;
    QStringList m_languages;
    std::vector<std::size_t> m_lengths;
};

class EchoWhisperRuntime : public WhisperRuntime {
public:
    std::shared_ptr<EchoWhisperRunner> runner = std::make_shared<EchoWhisperRunner>();
    QString download(const QString& variant, const std::function<void(double)>& progress) override
    {
        if (progress)
            progress(1.0);
        return QStringLiteral("/nowhere/") + variant;
    }
    std::shared_ptr<WhisperRunner> create(const QString&, const QString&) override { return runner; }
};

// A pool over the runner above with the default model loaded.
inline std::unique_ptr<WhisperPool> echoWhisperPool(const std::shared_ptr<EchoWhisperRuntime>& runtime)
{
    WhisperPool::Options options;
    options.runtime = runtime;
    options.systemLog = [](const QString&) {};
    auto pool = std::make_unique<WhisperPool>(options);
    pool->load(WhisperPool::defaultVariant, {});
    return pool;
}
