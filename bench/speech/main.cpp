// Real-time factor of the speech engine: WhisperPool on the live path (speech chunks of the chunker) and on the
// whole file in one call, beside whisper.cpp's command-line example on the same audio, model and threads.
// Audio: the 11 s sample and 5 minutes of synthetic speech (espeak-ng, else the sample repeated). Models: a
// tiny-shaped random-weight model (the real tiny model's cost) and, when MIVO_WHISPER_MODEL names one, a real one.
// The command line runs with the pool's decoding choices: greedy ("-bs 1"; its default is beam search), no
// temperature fallback, no timestamps, no flash attention and no text carried from one window to the next
// ("-mc 0"; the pool decodes every call on its own). Both must decode the same number of text tokens from the whole
// file (else they did different work and the times do not compare): the bench fails when they differ.
//
//   bench_speech [--threads 2,8] [--quick]
#include "WhisperTestModel.h"

#include "base/Log.h"
#include "base/LogMessages.h"
#include "base/MivoError.h"
#include "diagnostics/RecordingAudio.h"
#include "speech/ChunkAccumulator.h"
#include "speech/WhisperCppRunner.h"
#include "speech/WhisperModels.h"
#include "speech/WhisperPool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <atomic>
#include <memory>

#ifndef MIVO_WHISPER_CLI
#define MIVO_WHISPER_CLI ""
#endif

namespace {

void writeWav(const QString& path, const std::vector<float>& samples)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    auto put32 = [&](quint32 v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](quint16 v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const quint32 bytes = quint32(samples.size() * 2);
    f.write("RIFF");
    put32(36 + bytes);
    f.write("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(16000);
    put32(32000);
    put16(2);
    put16(16);
    f.write("data");
    put32(bytes);
    for (float s : samples) {
        const qint16 v = qint16(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        f.write(reinterpret_cast<const char*>(&v), 2);
    }
}

std::vector<float> fiveMinutes(const QString& dir, const std::vector<float>& jfk)
{
    const QString espeak = QStandardPaths::findExecutable("espeak-ng");
    if (!espeak.isEmpty()) {
        QString text;
        for (int i = 0; i < 70; ++i)
            text += QStringLiteral("The quarterly plan moves the launch to May, and the team will review the budget "
                                   "on Thursday before the board meets. ");
        const QString out = dir + "/speech.wav";
        if (QProcess::execute(espeak, {"-s", "160", "-w", out, text}) == 0) {
            auto tracks = RecordingAudio::read(out);
            if (!tracks.empty()) {
                auto samples = tracks[0].samples;
                samples.resize(std::min<size_t>(samples.size(), 300 * 16000));
                if (samples.size() > 200 * 16000)
                    return samples;
            }
        }
    }
    std::vector<float> out;
    while (out.size() < 300 * 16000)
        out.insert(out.end(), jfk.begin(), jfk.end());
    out.resize(300 * 16000);
    return out;
}

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// The whisper.cpp runner, counting the text tokens of every transcription it runs (the pool may drop a result as
// not speech, but its tokens were decoded all the same).
class CountingRunner final : public WhisperRunner {
public:
    explicit CountingRunner(const QString& file) : m_runner(file) {}
    bool hasTokenizer() const override { return m_runner.hasTokenizer(); }
    std::vector<int> encode(const QString& text) override { return m_runner.encode(text); }
    int firstSpecialToken() const override { return m_runner.firstSpecialToken(); }
    LanguageGuess detectLanguage(const std::vector<float>& samples, int threads) override
    {
        return m_runner.detectLanguage(samples, threads);
    }
    std::vector<RunnerResult> transcribe(const std::vector<float>& samples, const DecodingOptions& options) override
    {
        std::vector<RunnerResult> results = m_runner.transcribe(samples, options);
        for (const RunnerResult& r : results)
            for (const RunnerSegment& s : r.segments)
                tokens += s.textTokens;
        return results;
    }
    std::atomic<long> tokens{0};

private:
    WhisperCppRunner m_runner;
};

// The pool over a model file given by path (the bench's models are not in the catalogue).
class FileRuntime : public WhisperRuntime {
public:
    explicit FileRuntime(QString path) : m_path(std::move(path)) {}
    QString download(const QString&, const std::function<void(double)>&) override { return m_path; }
    std::shared_ptr<WhisperRunner> create(const QString&, const QString& file) override
    {
        runner = std::make_shared<CountingRunner>(file);
        return runner;
    }
    std::shared_ptr<CountingRunner> runner; // the last one made

private:
    QString m_path;
};

// Text tokens in the command line's full JSON output (ids below `firstSpecial`), or -1 when it cannot be read.
long cliTokens(const QString& json, int firstSpecial)
{
    QFile f(json);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject())
        return -1;
    long count = 0;
    for (const QJsonValue segment : doc.object().value(QStringLiteral("transcription")).toArray())
        for (const QJsonValue token : segment.toObject().value(QStringLiteral("tokens")).toArray())
            count += token.toObject().value(QStringLiteral("id")).toInt(firstSpecial) < firstSpecial;
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    LogMessages::install(); // our category lines keep the log format, and Log::muted silences them
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Log::muted = true; // the pool's drop lines for noise text would flood the user's log
    std::vector<int> threadCounts{2, 8};
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == "--threads" && i + 1 < argc) {
            threadCounts.clear();
            for (const QString& n : QString::fromLocal8Bit(argv[++i]).split(','))
                threadCounts.push_back(std::max(1, n.toInt()));
        } else if (a == "--quick") {
            quick = true;
        }
    }
    WhisperCppRunner::quietLogs();
    QTemporaryDir dir;
    const QString jfkPath = WhisperTestModel::jfkWav();
    if (jfkPath.isEmpty()) {
        std::fprintf(stderr, "bench_speech: run scripts/fetch-runtimes first (no sample audio)\n");
        return 1;
    }
    const std::vector<float> jfk = RecordingAudio::read(jfkPath).at(0).samples;
    std::vector<std::pair<QString, std::vector<float>>> audio{{"jfk 11 s", jfk}};
    if (!quick)
        audio.emplace_back("speech 5 min", fiveMinutes(dir.path(), jfk));

    std::vector<std::pair<QString, QString>> models;
    const QString tiny = dir.filePath("ggml-tiny-random.bin");
    QElapsedTimer t;
    t.start();
    if (!WhisperTestModel::write(tiny, WhisperTestModel::tiny()))
        return 1;
    std::printf("generated tiny-shaped model: %.1f MB in %.1f s\n", double(QFileInfo(tiny).size()) / 1e6, seconds(t));
    models.emplace_back("tiny-shaped (random, f16)", tiny);
    if (const QString real = qEnvironmentVariable("MIVO_WHISPER_MODEL"); !real.isEmpty() && QFileInfo::exists(real)) {
        // Checked like any model: a damaged file is left out rather than handed to the runtime.
        try {
            (void)WhisperModels::checkedFile(real);
            models.emplace_back(QFileInfo(real).fileName(), real);
        } catch (const MivoError& error) {
            std::printf("MIVO_WHISPER_MODEL left out: %s\n", qPrintable(error.message()));
        }
    } else
        std::printf("no real model (set MIVO_WHISPER_MODEL=<ggml file> to add one)\n");
    const QString cli = QStringLiteral(MIVO_WHISPER_CLI);
    const bool haveCli = !cli.isEmpty() && QFileInfo::exists(cli);
    if (!haveCli)
        std::printf("no command-line example (cmake --build build --target mivo_whisper_cli)\n");

    std::printf("\n%-26s %-13s %3s  %9s %9s %9s %9s  %8s  %6s %6s\n", "model", "audio", "thr", "load s", "pool RTF",
                "cli RTF", "live RTF", "pool/cli", "pool t", "cli t");
    bool differs = false;
    for (const auto& [modelName, modelPath] : models) {
        for (const auto& [audioName, samples] : audio) {
            const QString wav = dir.filePath("audio.wav");
            writeWav(wav, samples);
            const double duration = double(samples.size()) / 16000.0;
            for (int threads : threadCounts) {
                WhisperPool::Options o;
                const auto runtime = std::make_shared<FileRuntime>(modelPath);
                o.runtime = runtime;
                o.threads = threads;
                o.temperatureIncrement = 0; // as the command line's "-tpi 0"
                o.systemLog = [](const QString&) {};
                WhisperPool pool(o);
                t.restart();
                pool.load(QStringLiteral("bench"), {});
                const double load = seconds(t);

                // The whole file in one call: the same work as the command line.
                t.restart();
                (void)pool.transcribe(samples, "en", false);
                const double whole = seconds(t) + load;
                const long poolTokens = runtime->runner ? runtime->runner->tokens.load() : -1;
                const int firstSpecial = runtime->runner ? runtime->runner->firstSpecialToken() : 0;
                std::fprintf(stderr, "  %s/%s/%d: whole file %.2f s\n", qPrintable(modelName), qPrintable(audioName), threads, whole);

                // The live path: chunks as the capture cuts them, each with word times.
                ChunkAccumulator acc;
                double live = 0;
                auto run = [&](const std::optional<ChunkAccumulator::Chunk>& chunk) {
                    if (!chunk)
                        return;
                    QElapsedTimer c;
                    c.start();
                    (void)pool.transcribe(chunk->samples, "en", true);
                    live += seconds(c);
                };
                for (size_t at = 0; at < samples.size(); at += 320)
                    run(acc.append(samples.data() + at, std::min<size_t>(320, samples.size() - at)));
                run(acc.flush());
                const double pool_ = whole;

                double cliTime = -1;
                long cliCount = -1;
                if (haveCli) {
                    const QString json = dir.filePath("cli");
                    QFile::remove(json + ".json");
                    t.restart();
                    QProcess p;
                    // "-ojf" writes every token with its id; token times are worked out after the decode and
                    // leave the tokens as they are.
                    p.start(cli, {"-m", modelPath, "-f", wav, "-t", QString::number(threads), "-l", "en", "-nt", "-np",
                                  "-tpi", "0", "-nfa", "-bo", "5", "-bs", "1", "-mc", "0", "-ojf", "-of", json});
                    p.waitForFinished(-1);
                    cliTime = p.exitCode() == 0 ? seconds(t) : -1;
                    cliCount = cliTime > 0 ? cliTokens(json + ".json", firstSpecial) : -1;
                }
                // The two only measure the same work when they decoded the same number of tokens.
                const bool same = !haveCli || (cliCount >= 0 && cliCount == poolTokens);
                if (!same)
                    differs = true;
                std::printf("%-26s %-13s %3d  %9.2f %9.3f %9.3f %9.3f  %8s  %6ld %6ld%s\n", qPrintable(modelName),
                            qPrintable(audioName), threads, load, pool_ / duration,
                            cliTime > 0 ? cliTime / duration : -1.0, live / duration,
                            cliTime > 0 ? qPrintable(QString::number(pool_ / cliTime, 'f', 2)) : "-", poolTokens, cliCount,
                            same ? "" : "  TOKENS DIFFER");
                std::fflush(stdout);
            }
        }
    }
    std::printf("\nRTF: processing seconds per second of audio (below 1: faster than it arrives). pool and cli include "
                "the model load; live is the sum of the chunk transcriptions with word times. pool t and cli t: text "
                "tokens each decoded from the whole file.\n");
    if (differs) {
        std::printf("FAILED: the pool and the command line decoded different numbers of tokens\n");
        return 1;
    }
    return 0;
}
