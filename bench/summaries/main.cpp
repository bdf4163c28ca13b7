// Summary bench: a generated model of Qwen2.5-0.5B's shape at Q4_K_M summarises a generated 60-minute
// transcript through the real pipeline on 2 and 8 threads. Reports prompt and generated tokens per second, peak
// memory and the memory left after the release, beside llama.cpp's llama-bench on the same model and threads, and
// then, in one watched run, the main thread's gaps from the model's load to its release (each gap over 16 ms with
// what held the thread). The random weights are held to each reply's shape by the test grammar, so every part is
// summarised, the parts are merged and the topic is named; the grammar's masking time is reported and left out of
// the generation rate (the product runs no grammar). Exits 1 when a run's pipeline missed a step.
//   cmake --build build --target bench_summaries && build/bin/bench_summaries
// Options: --threads 2,8  --reply-tokens 900 (the pipeline's limit)  --minutes 60 (transcript length)
//          --model file.gguf (reuse a generated model; made there when missing)
//          --context N (the engine's largest context in tokens; default the model's own, each request's
//          context sized to its prompt and reply limit)
//          --rounds N (default 3: the pipeline and llama-bench take turns, N runs each, in the order PT TP PT…;
//          medians, spreads and the ratio of each round's neighbours)
//          --no-watch (the speed rounds only: no watched run of the main thread after them)
//          --stall-check (the main thread held on purpose for 40 ms twice: the watch must name both)
//          --paired N (instead of the pipeline: the engine and llama.cpp's loop in turns, N rounds, best of each)
// A quick run on a busy machine: --minutes 15 --reply-tokens 128 (fewer parts, shorter replies; the figures per
// token stay comparable, the defaults are the real load). The comparison uses llama.cpp's llama-bench when it
// was built beside this program (target llama-bench), else the same decode loop in process.
#include "LlamaTestModel.h"
#include "StallWatch.h"
#include "base/MivoError.h"
#include "summaries/LocalLLMEngine.h"
#include "summaries/BlockingWait.h"
#include "summaries/SummaryService.h"
#include "support/PeakMemory.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <cstdio>
#include <ggml-cpu.h>
#include <llama.h>
#include <ctime>

namespace {

// About 150 words a minute, two speakers taking turns every few sentences.
std::vector<TranscriptLine> talk(int minutes)
{
    static const QStringList sentences{
        QStringLiteral("We looked at the retainer pricing for the spring campaign and the numbers are close."),
        QStringLiteral("Can you send me the proposal with the three options by Friday?"),
        QStringLiteral("The design review moved to Tuesday because the agency needs another week."),
        QStringLiteral("Our budget for the pilot is between fifteen hundred and three thousand dollars."),
        QStringLiteral("I will add the DNS record tonight so the landing page goes live tomorrow."),
        QStringLiteral("They asked whether the onboarding flow can be translated into German and Spanish.")};
    std::vector<TranscriptLine> lines;
    int words = 0;
    double t = 0;
    for (int i = 0; words < 150 * minutes; ++i) {
        TranscriptLine l;
        l.speaker = (i / 3) % 2 ? TranscriptLine::Speaker::them : TranscriptLine::Speaker::me;
        l.start = t;
        l.text = sentences[i % sentences.size()];
        words += int(l.text.split(QLatin1Char(' ')).size());
        t += 4.0;
        lines.push_back(l);
    }
    return lines;
}

// CPU time of the calling thread.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The main thread's longest gap between 5 ms ticks while nothing runs: what the machine's own load costs.
qint64 idleStall(int ms)
{
    qint64 longest = 0;
    QElapsedTimer tick;
    tick.start();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { longest = std::max(longest, tick.restart()); });
    timer.start(5);
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return longest;
}

struct Figures {
    int calls = 0;
    qint64 promptTokens = 0, generated = 0;
    double promptMs = 0, generateMs = 0, sampleMs = 0;
    // Of generateMs: the test grammar's masking, which the product never runs (its rates leave it out).
    double grammarMs = 0;
    int parts = 0, merges = 0, topics = 0;
    bool complete = false; // every step ran: parts, merge, topic
    qint64 longestStallMs = 0;
    int stallsOver16 = 0;
    double longestBusyMs = 0;
    double chunkMs = 0;
    double warmUpMs = 0;
    qint64 peak = 0, afterRelease = 0;
    QString outcome;
    std::vector<StallWatch::Stall> stalls;
    std::vector<std::pair<double, double>> callTimes; // each call's start and end on the watch's clock
};

// The engine's context size (prompt and reply together); --context changes it for both runs.
int g_contextTokens = LocalLLMEngine::Options{}.contextTokens;
// --stall-check: the main thread is held on purpose twice, to show that the watch names it.
bool g_stallCheck = false;
// --no-watch: no watched run after the speed rounds.
bool g_watch = true;
// A run whose pipeline did not run every step (parts, merge, topic): the bench fails.
bool g_incomplete = false;

// `watched`: the main thread ticks every 5 ms and a watcher thread samples it (see StallWatch); both run beside
// the compute threads and cost them speed (at 8 threads on 8 CPUs about a tenth), so the speed rounds run without
// them and one watched run measures the main thread.
Figures run(int threads, int replyTokens, const std::vector<TranscriptLine>& lines, bool watched)
{
    Figures f;
    SummaryService::Options o;
    o.engine.threads = threads;
    o.engine.contextTokens = g_contextTokens;
    o.engine.seed = 42;
    // The random weights write JSON only when held to it; the grammar's own time is counted apart.
    o.engine.replyGrammar = LlamaTestModel::replyGrammar;
    o.releaseDelayMs = 10;
    o.physicalMemory = 8LL << 30;
    SummaryService* service = nullptr;
    StallWatch* watching = nullptr;
    o.complete = [&](const QString& system, const QString& user) -> QCoro::Task<QString> {
        const double began = watching ? watching->sinceStartMs() : 0;
        const QString reply = co_await service->engine().complete(system, user, replyTokens);
        if (watching)
            f.callTimes.emplace_back(began, watching->sinceStartMs());
        const LlamaModel::Stats s = service->engine().lastStats();
        ++f.calls;
        f.promptTokens += s.promptTokens;
        f.generated += s.generatedTokens;
        f.promptMs += s.promptMs;
        f.generateMs += s.generateMs;
        f.sampleMs += s.sampleMs;
        f.grammarMs += s.grammarMs;
        if (system.startsWith(QLatin1String("You merge")))
            ++f.merges;
        else if (system.startsWith(QLatin1String("You name meetings")))
            ++f.topics;
        else
            ++f.parts;
        co_return reply;
    };
    SummaryService owned(o);
    service = &owned;

    // The main thread's longest gap between 5 ms ticks from the model's load to its release.
    QElapsedTimer tick;
    tick.start();
    double lastCpu = threadCpuMs();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    // What the main thread was doing when a tick came more than 16 ms late.
    std::optional<StallWatch> watch;
    if (watched) {
        watch.emplace(21);
        watching = &*watch;
    }
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (watch)
            watch->beat();
        const qint64 gap = tick.restart();
        f.longestStallMs = std::max(f.longestStallMs, gap);
        // What the main thread itself computed in that gap (a gap without it is the scheduler's, not ours).
        const double cpu = threadCpuMs();
        f.longestBusyMs = std::max(f.longestBusyMs, cpu - lastCpu);
        lastCpu = cpu;
        // A 5 ms timer: a gap of more than 21 ms means the thread was held for more than 16 ms.
        if (gap > 21)
            ++f.stallsOver16;
    });
    if (watched)
        timer.start(5);
    if (watched && g_stallCheck) {
        // The watch's own check: the main thread held on purpose, once asleep and once computing, 40 ms each.
        QTimer::singleShot(1500, [] { QThread::msleep(40); });
        QTimer::singleShot(3000, [] {
            QElapsedTimer busy;
            busy.start();
            volatile double x = 0;
            while (busy.elapsed() < 40)
                x = x + 1;
        });
    }

    blockingWait(owned.engine().load(LocalLLMEngine::defaultModelID, [](double) {}));
    // A warm-up prompt first, as llama-bench runs one: the first pass faults the mapped weights in.
    {
        QElapsedTimer warm;
        warm.start();
        blockingWait(owned.engine().complete(QStringLiteral("You summarise."), QStringLiteral("Warm up."), 4));
        f.warmUpMs = double(warm.nsecsElapsed()) / 1e6;
    }
    const SummaryContext context{QStringLiteral("Dana Reyes"), {QStringLiteral("Lee Park")}};
    {
        // The pipeline cuts the transcript on the main thread before the first prompt.
        QElapsedTimer cut;
        cut.start();
        const std::vector<QString> parts = owned.chunk(lines, context);
        f.chunkMs = double(cut.nsecsElapsed()) / 1e6;
    }
    PeakMemory::reset();
    try {
        const MeetingSummary s = blockingWait(owned.summarize(lines, context, {}));
        const std::optional<QString> topic = blockingWait(owned.topic(s));
        f.outcome = QStringLiteral("summary of %1 parts, %2 merges, %3 key points, %4 action items; topic %5")
                        .arg(f.parts)
                        .arg(f.merges)
                        .arg(s.keyPoints.size())
                        .arg(s.actionItems.size())
                        .arg(topic ? QLatin1Char('"') + *topic + QLatin1Char('"') : QStringLiteral("none"));
        f.complete = f.parts > 0 && (f.parts == 1 || f.merges > 0) && !s.overview.isEmpty() && topic;
    } catch (const std::exception& e) {
        f.outcome = friendly(e);
    }
    f.peak = PeakMemory::sinceReset();
    // The release runs on the engine's worker while the ticks go on.
    owned.releaseMemorySoon();
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    f.afterRelease = PeakMemory::resident();
    timer.stop();
    if (watch)
        f.stalls = watch->stalls();
    watching = nullptr;
    return f;
}

// llama.cpp alone, as its own bench measures it: a prompt of `promptTokens` tokens decoded in 512-token
// batches, then `generate` tokens one at a time with greedy sampling. Prompt and generated tokens per second.
std::pair<double, double> plainLlama(const QString& file, int threads, int promptTokens, int generate)
{
    llama_model_params mp = llama_model_default_params();
    mp.n_gpu_layers = 0;
    llama_model* model = llama_model_load_from_file(file.toLocal8Bit().constData(), mp);
    llama_context_params cp = llama_context_default_params();
    cp.n_ctx = uint32_t(promptTokens + generate + 16);
    cp.n_batch = 512;
    cp.n_ubatch = 512;
    cp.n_threads = threads;
    cp.n_threads_batch = threads;
    llama_context* context = llama_init_from_model(model, cp);
    // Its own compute threads for the context's lifetime, as llama-bench attaches them.
    ggml_threadpool_params tp = ggml_threadpool_params_default(threads);
    ggml_threadpool* pool = ggml_threadpool_new(&tp);
    llama_attach_threadpool(context, pool, nullptr);
    const int vocab = llama_vocab_n_tokens(llama_model_get_vocab(model));
    std::vector<llama_token> prompt(static_cast<size_t>(promptTokens));
    for (int i = 0; i < promptTokens; ++i)
        prompt[size_t(i)] = (i * 7919) % vocab;
    QElapsedTimer timer;
    timer.start();
    for (int at = 0; at < promptTokens; at += 512)
        llama_decode(context, llama_batch_get_one(prompt.data() + at, std::min(512, promptTokens - at)));
    const double promptMs = double(timer.nsecsElapsed()) / 1e6;
    llama_sampler* greedy = llama_sampler_init_greedy();
    timer.restart();
    for (int i = 0; i < generate; ++i) {
        llama_token t = llama_sampler_sample(greedy, context, -1);
        llama_decode(context, llama_batch_get_one(&t, 1));
    }
    const double generateMs = double(timer.nsecsElapsed()) / 1e6;
    llama_sampler_free(greedy);
    llama_free(context);
    ggml_threadpool_free(pool);
    llama_model_free(model);
    return {promptTokens * 1000.0 / promptMs, generate * 1000.0 / generateMs};
}

// llama.cpp's own llama-bench beside this program, on the same file and threads, one repetition each: prompt
// tokens per second over a prompt of `promptTokens`, and generated tokens per second after a prompt of that
// length (its depth option), as the pipeline generates; none when it was not built.
std::optional<std::pair<double, double>> llamaBench(const QString& file, int threads, int promptTokens, int generate)
{
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/llama-bench");
    if (!QFileInfo(tool).isExecutable())
        return std::nullopt;
    auto tokensPerSecond = [&](int prompt, int gen, int depth) -> std::optional<double> {
        QProcess run;
        run.start(tool, {QStringLiteral("-m"), file, QStringLiteral("-t"), QString::number(threads), QStringLiteral("-p"),
                         QString::number(prompt), QStringLiteral("-n"), QString::number(gen), QStringLiteral("-d"),
                         QString::number(depth), QStringLiteral("-r"), QStringLiteral("1"), QStringLiteral("-o"),
                         QStringLiteral("json")});
        if (!run.waitForFinished(-1) || run.exitCode() != 0)
            return std::nullopt;
        const QJsonArray tests = QJsonDocument::fromJson(run.readAllStandardOutput()).array();
        if (tests.isEmpty())
            return std::nullopt;
        return tests.first().toObject().value(QStringLiteral("avg_ts")).toDouble();
    };
    const std::optional<double> pp = tokensPerSecond(promptTokens, 0, 0);
    const std::optional<double> tg = tokensPerSecond(0, generate, promptTokens);
    if (!pp || !tg)
        return std::nullopt;
    return std::make_pair(*pp, *tg);
}

// The engine and llama.cpp's own loop in turns, `rounds` times each on the same prompt length and reply limit,
// best of each: on a busy machine the load drifts less between neighbours than between whole runs.
void paired(const QString& file, int threads, int replyTokens, const std::vector<TranscriptLine>& lines, int rounds)
{
    LocalLLMEngine::Options o;
    o.threads = threads;
    o.contextTokens = g_contextTokens;
    o.seed = 42;
    LocalLLMEngine engine(o);
    blockingWait(engine.load(LocalLLMEngine::defaultModelID, [](double) {}));
    QString text;
    for (const TranscriptLine& l : lines) {
        if (text.size() > 6000)
            break;
        text += l.text + QLatin1Char(' ');
    }
    blockingWait(engine.complete(QStringLiteral("You summarise."), QStringLiteral("Warm up."), 4));
    double bestPP = 0, bestTG = 0, bestPlainPP = 0, bestPlainTG = 0, sampleShare = 0;
    for (int round = 0; round < rounds; ++round) {
        const double cpuBefore = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        blockingWait(engine.complete(QStringLiteral("You summarise meetings."), text, replyTokens));
        const double mainCpu = threadCpuMs() - cpuBefore;
        std::printf("round %d: the main thread used %.0f ms of CPU in %lld ms while the engine worked\n", round + 1,
                    mainCpu, (long long)wall.elapsed());
        const LlamaModel::Stats s = engine.lastStats();
        std::printf("round %d: %d prompt tokens, %d generated, context %d tokens\n", round + 1, s.promptTokens,
                    s.generatedTokens, s.contextTokens);
        bestPP = std::max(bestPP, s.promptTokens * 1000.0 / std::max(1.0, s.promptMs));
        const double engineTG = s.generatedTokens * 1000.0 / std::max(1.0, s.generateMs);
        if (engineTG > bestTG)
            sampleShare = 100 * s.sampleMs / std::max(1.0, s.generateMs);
        bestTG = std::max(bestTG, engineTG);
        const auto [pp, tg] = plainLlama(file, threads, s.promptTokens, s.generatedTokens);
        bestPlainPP = std::max(bestPlainPP, pp);
        bestPlainTG = std::max(bestPlainTG, tg);
    }
    std::printf("paired, %d threads, best of %d: engine prompt %.1f tok/s, generate %.1f tok/s (%.0f%% sampling); llama.cpp loop prompt %.1f "
                "tok/s, generate %.1f tok/s (engine/llama.cpp: %.2f, %.2f)\n",
                threads, rounds, bestPP, bestTG, sampleShare, bestPlainPP, bestPlainTG, bestPP / std::max(0.01, bestPlainPP),
                bestTG / std::max(0.01, bestPlainTG));
    std::fflush(stdout);
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// "median (min–max)" of a series.
QString spread(const std::vector<double>& v)
{
    if (v.empty())
        return QStringLiteral("-");
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return QStringLiteral("%1 (%2–%3)").arg(median(v), 0, 'f', 2).arg(*lo, 0, 'f', 2).arg(*hi, 0, 'f', 2);
}

// Generation time without the test grammar's masking: what the product's own generation takes.
double productMs(const Figures& f) { return f.generateMs - f.grammarMs; }
double generateRate(const Figures& f) { return productMs(f) > 0 ? double(f.generated) * 1000 / productMs(f) : 0.0; }

// The gaps over 16 ms the program's own code made: its main thread was not idle in its event loop.
int ownStalls(const Figures& f)
{
    return int(std::count_if(f.stalls.begin(), f.stalls.end(), [](const StallWatch::Stall& s) { return s.byTheProgram(); }));
}

void printRun(int threads, const Figures& f)
{
    std::printf("pipeline, %d threads: %d calls, prompt %.1f tok/s (%lld tok), generate %.1f tok/s (%lld tok, %.0f%% of it choosing tokens; "
                "the test grammar's %.0f ms left out), "
                "warm-up %.0f ms, cutting the transcript %.1f ms, from load to release the main thread's longest gap between ticks "
                "%lld ms (%d over 16 ms: %d in the program's own code), its longest own work between ticks %.1f ms, "
                "peak RSS during the summary %.0f MB, after release %.0f MB (%s)\n",
                threads, f.calls, f.promptMs > 0 ? double(f.promptTokens) * 1000 / f.promptMs : 0.0,
                (long long)f.promptTokens, generateRate(f), (long long)f.generated,
                productMs(f) > 0 ? 100 * (f.sampleMs - f.grammarMs) / productMs(f) : 0.0, f.grammarMs, f.warmUpMs, f.chunkMs,
                (long long)f.longestStallMs, f.stallsOver16, ownStalls(f), f.longestBusyMs, double(f.peak) / 1e6,
                double(f.afterRelease) / 1e6, f.outcome.toUtf8().constData());
    if (!f.stalls.empty()) {
        QStringList calls;
        for (const auto& [from, to] : f.callTimes)
            calls << QStringLiteral("%1–%2").arg(from, 0, 'f', 0).arg(to, 0, 'f', 0);
        std::printf("  the calls ran at (ms): %s\n", qPrintable(calls.join(QStringLiteral(", "))));
    }
    for (const StallWatch::Stall& s : f.stalls)
        std::printf("  %s\n", s.describe().c_str());
    std::fflush(stdout);
}

// The pipeline and llama-bench take turns, `turns` runs each, in the order PT TP PT…, so a drifting load falls on
// both alike. Each round's ratio compares neighbours; medians and spreads over the rounds.
void turnAbout(const QString& file, int threads, int replyTokens, const std::vector<TranscriptLine>& lines, int turns)
{
    std::vector<double> pp, tg, toolPP, toolTG, ratioPP, ratioTG;
    int promptPerCall = 0;
    for (int round = 1; round <= turns; ++round) {
        std::printf("round %d of %d, %d threads, load %s\n", round, turns, threads, qPrintable(loadAverage()));
        std::fflush(stdout);
        std::optional<std::pair<double, double>> tool;
        auto bench = [&] {
            // The pipeline's own prompt length per call once known (its parts are about equal).
            const int prompt = promptPerCall > 0 ? promptPerCall : 2048;
            tool = llamaBench(file, threads, prompt, replyTokens);
            if (tool) {
                std::printf("llama-bench, %d threads: prompt %.1f tok/s (pp%d), generate %.1f tok/s (tg%d at depth %d)\n",
                            threads, tool->first, prompt, tool->second, replyTokens, prompt);
            } else {
                tool = plainLlama(file, threads, prompt, replyTokens);
                std::printf("llama.cpp alone (its decode loop in process; llama-bench not built), %d threads: prompt %.1f tok/s, "
                            "generate %.1f tok/s\n", threads, tool->first, tool->second);
            }
            std::fflush(stdout);
        };
        if (round % 2 == 0)
            bench();
        const Figures f = run(threads, replyTokens, lines, false);
        printRun(threads, f);
        if (f.calls > 0)
            promptPerCall = int(f.promptTokens / f.calls);
        if (round % 2 == 1)
            bench();
        pp.push_back(f.promptMs > 0 ? double(f.promptTokens) * 1000 / f.promptMs : 0.0);
        tg.push_back(generateRate(f));
        if (!f.complete)
            g_incomplete = true;
        toolPP.push_back(tool->first);
        toolTG.push_back(tool->second);
        ratioPP.push_back(pp.back() / std::max(0.01, toolPP.back()));
        ratioTG.push_back(tg.back() / std::max(0.01, toolTG.back()));
    }
    std::printf("turn about, %d threads, %d rounds, median (min–max): pipeline prompt %s, generate %s tok/s; llama-bench "
                "prompt %s, generate %s tok/s; pipeline/llama-bench by round: prompt %s, generate %s; load %s\n",
                threads, turns, qPrintable(spread(pp)), qPrintable(spread(tg)), qPrintable(spread(toolPP)),
                qPrintable(spread(toolTG)), qPrintable(spread(ratioPP)), qPrintable(spread(ratioTG)),
                qPrintable(loadAverage()));
    std::fflush(stdout);
    if (!g_watch)
        return;
    // The main thread, from the model's load to its release, in a run of its own with the watch on.
    std::printf("watched run, %d threads, load %s\n", threads, qPrintable(loadAverage()));
    std::fflush(stdout);
    const Figures f = run(threads, replyTokens, lines, true);
    printRun(threads, f);
    if (!f.complete)
        g_incomplete = true;
    std::printf("main thread, %d threads: longest gap %lld ms, %d gaps over 16 ms, %d of them in the program's own code, "
                "its longest own work between ticks %.1f ms; load %s\n",
                threads, (long long)f.longestStallMs, f.stallsOver16, ownStalls(f), f.longestBusyMs,
                qPrintable(loadAverage()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList threadList{QStringLiteral("2"), QStringLiteral("8")};
    int replyTokens = SummaryService::maxReplyTokens;
    int minutes = 60;
    int rounds = 0;
    int turns = 3;
    QString model;
    const QStringList args = app.arguments();
    g_stallCheck = args.contains(QStringLiteral("--stall-check"));
    g_watch = !args.contains(QStringLiteral("--no-watch"));
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--threads"))
            threadList = args[i + 1].split(QLatin1Char(','));
        if (args[i] == QLatin1String("--reply-tokens"))
            replyTokens = args[i + 1].toInt();
        if (args[i] == QLatin1String("--context"))
            g_contextTokens = std::max(512, args[i + 1].toInt());
        if (args[i] == QLatin1String("--paired"))
            rounds = args[i + 1].toInt();
        if (args[i] == QLatin1String("--rounds"))
            turns = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--minutes"))
            minutes = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--model"))
            model = args[i + 1];
    }
    QTemporaryDir home;
    // The generated model is written in place, or copied there from --model.
    const QString file = LlamaTestModel::installInHub(home.filePath(QStringLiteral("hub")), {}, QStringLiteral("bench"));
    if (file.isEmpty())
        return 1;
    QElapsedTimer made;
    made.start();
    // --model names a file to reuse; when it is missing the generated model is kept there for the next run.
    if (model.isEmpty() || !QFileInfo::exists(model)) {
        if (!LlamaTestModel::write(file, LlamaTestModel::halfBillion())) {
            std::fprintf(stderr, "could not generate the model\n");
            return 1;
        }
        if (!model.isEmpty())
            QFile::copy(file, model);
    } else if (!QFile::remove(file) || !QFile::copy(model, file)) {
        return 1;
    }
    QFile bytes(file);
    bytes.open(QIODevice::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&bytes);
    std::printf("model: 0.5B-shaped Q4_K_M, %.1f MB, ready in %.1f s\n", double(bytes.size()) / 1e6, double(made.elapsed()) / 1000);
    const LocalLLMEngine::ModelFile pinned{QStringLiteral("bench/Qwen3.5-4B-GGUF"), QStringLiteral("main"), QStringLiteral("model.gguf"),
                                           QString::fromLatin1(hash.result().toHex())};
    LocalLLMEngine::setDefaultFileForTesting(&pinned);
    LocalLLMEngine::Places places;
    places.hubCache = home.filePath(QStringLiteral("hub"));
    places.home = home.path();
    LocalLLMEngine::setPlacesForTesting(places);

    const std::vector<TranscriptLine> lines = talk(minutes);
    std::printf("transcript: %zu lines, %d minutes, reply limit %d tokens, largest context %s\n", lines.size(), minutes,
                replyTokens, g_contextTokens > 0 ? qPrintable(QString::number(g_contextTokens) + QStringLiteral(" tokens"))
                                                 : "the model's own");
    std::printf("main thread's longest stall with nothing running (3 s): %lld ms\n", (long long)idleStall(3000));
    for (const QString& t : threadList) {
        const int threads = t.toInt();
        if (rounds > 0) {
            paired(file, threads, replyTokens, lines, rounds);
            continue;
        }
        turnAbout(file, threads, replyTokens, lines, turns);
    }
    LocalLLMEngine::setDefaultFileForTesting(nullptr);
    if (g_incomplete && rounds == 0) {
        std::printf("FAILED: a run's pipeline did not summarise every part, merge them and name the topic\n");
        return 1;
    }
    return 0;
}
