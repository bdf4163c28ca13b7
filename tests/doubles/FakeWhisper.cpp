/*
 * Plays a speech engine without a model. A pool built here gets its runner from the fake runtime,
 * which hands out the same shared runner for each variant that is not listed as failing, so what a
 * test scripts on that runner governs every decoding. Decoding turns the samples into text,
 * scripted or measured, and wraps it in one segment with fixed scores.
 */
#include "doubles/FakeWhisper.h"

#include "base/MivoError.h"

#include <cmath>

LanguageGuess FakeWhisperRunner::detectLanguage(const std::vector<float>&, int)
{
    ++detections;
    // The guess carries a log probability, so a confidence of 0.9 is reported as about -0.105.
    return LanguageGuess{language, {{language, std::log(confidence)}}};
}

QString FakeWhisperRunner::describe(const std::vector<float>& samples)
{
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    // Without the check an empty chunk would divide zero by zero. 8000 samples all at 0.5 give
    // "heard 5 tenths at level 50".
    const double rms = samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
    return QStringLiteral("heard %1 tenths at level %2").arg(qRound(double(samples.size()) / 1600.0)).arg(qRound(rms * 100));
}

std::vector<RunnerResult> FakeWhisperRunner::transcribe(const std::vector<float>& samples, const DecodingOptions& options)
{
    ++decodes;
    {
        // The counters are atomic but this string is not, so a reader on another thread must hold
        // the same lock.
        std::lock_guard guard(lock);
        decodedAs = options.language;
    }
    const QString said = text ? text(samples) : describe(samples);
    if (said.isEmpty())
        return {};
    RunnerSegment segment;
    segment.text = said;
    segment.avgLogprob = -0.2f;
    segment.noSpeechProb = 0.05f;
    if (options.wordTimestamps) {
        const QStringList words = said.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const float length = float(samples.size()) / 16000.0f;
        // Text of spaces only is not empty yet splits into no words, hence the floor of 1. With
        // 48000 samples and six words the step is 0.5 s: the first word runs from 0 to 0.49, the
        // second from 0.5 to 0.99.
        const float step = length / float(std::max<qsizetype>(1, words.size()));
        std::vector<RunnerWordTiming> timed;
        for (int i = 0; i < words.size(); ++i)
            timed.push_back({(i == 0 ? QString() : QStringLiteral(" ")) + words[i], step * float(i), step * float(i + 1) - 0.01f});
        segment.words = std::move(timed);
    }
    return {RunnerResult{said, {segment}}};
}

QString FakeWhisperRuntime::download(const QString& variant, const std::function<void(double)>& progress)
{
    if (whileDownloading)
        whileDownloading();
    if (progress) {
        progress(0.25);
        progress(1.0);
    }
    return QStringLiteral("/fake/") + variant;
}

std::shared_ptr<WhisperRunner> FakeWhisperRuntime::create(const QString& variant, const QString&)
{
    // Counted before the failure check, so refused loads are included.
    ++loads;
    if (failing.contains(variant))
        throw MivoError(QStringLiteral("The model %1 could not be loaded.").arg(variant));
    return runner;
}

std::shared_ptr<WhisperPool> fakeWhisperPool(const std::shared_ptr<FakeWhisperRuntime>& runtime, bool loaded)
{
    WhisperPool::Options options;
    options.runtime = runtime;
    options.systemLog = [](const QString&) {};
    auto pool = std::make_shared<WhisperPool>(options);
    if (loaded)
        pool->load(WhisperPool::defaultVariant, {});
    return pool;
}
