#include "diagnostics/DevTools.h"
#include "devtools/PreviewRenderer.h"
#include "devtools/SearchPreviews.h"

#include "base/MivoError.h"
#include "diagnostics/CrashFiles.h"
#include "diagnostics/CrashLedger.h"
#include "diagnostics/DMGBackground.h"
#include "diagnostics/EchoTool.h"
#include "transcription/TranscriptRedo.h"
#include "diagnostics/FloorTool.h"
#include "diagnostics/SpeakerTool.h"
#include "diagnostics/FreezeWatch.h"
#include "diagnostics/SummaryTools.h"
#include "diagnostics/PrepPromptTool.h"
#include "summaries/SummaryService.h"
#include "speech/TranscriptLanguage.h"
#include "speech/WhisperPool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QRegularExpression>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace DevTools {
namespace {

// A Qt application for a tool that runs before Mivo's own exists (argc outlives it, as Qt needs).
struct ToolApp {
    int argc = 1;
    std::optional<QCoreApplication> app;
    explicit ToolApp(char** argv)
    {
        if (!QCoreApplication::instance())
            app.emplace(argc, argv);
    }
};

const QString kMissingModel = QStringLiteral("Whisper isn't downloaded on this computer");

struct Row {
    const char* flag;
    Tool tool;
    const char* usage;
};

// Table order decides which switch wins when several are present.
const Row kRows[] = {
    {"--dev-search-previews", Tool::searchPreviews, nullptr},
    {"--dev-summarize", Tool::summarize, "usage: --dev-summarize transcript.json [you] [others,comma] [--local]"},
    {"--dev-transcribe", Tool::transcribe, "usage: --dev-transcribe recording.mov [auto|en|hi|…]"},
    {"--dev-speakers", Tool::speakers, "usage: --dev-speakers recording.mov [expected voices]"},
    {"--dev-echo", Tool::echo, "usage: --dev-echo recording.mov"},
    {"--dev-floor", Tool::floor, "usage: --dev-floor recording.mov spans.json [lines-out.json]"},
    {"--dev-dmg-background", Tool::dmgBackground, "usage: --dev-dmg-background <dir>"},
    {"--dev-prep-prompt", Tool::prepPrompt, "usage: --dev-prep-prompt notes.txt [title] [email,email]"},
};

QString toolName(Tool tool)
{
    switch (tool) {
    case Tool::models: return QStringLiteral("--dev-models");
    case Tool::crashCheck: return QStringLiteral("--dev-crash-check");
    default: break;
    }
    for (const Row& row : kRows) {
        if (row.tool == tool)
            return QString::fromLatin1(row.flag);
    }
    return {};
}

// The part of the application each tool runs on, for the "not available yet" line.
QString missingPart(Tool tool)
{
    switch (tool) {
    case Tool::models: return QStringLiteral("on-device summaries");
    case Tool::crashCheck: return QStringLiteral("crash reporting");
    case Tool::searchPreviews: return QStringLiteral("search previews");
    case Tool::summarize:
    case Tool::prepPrompt: return QStringLiteral("summaries");
    case Tool::speakers:
    case Tool::floor: return QStringLiteral("speaker naming");
    case Tool::dmgBackground: return QStringLiteral("installer background");
    default: return {};
    }
}

void print(QTextStream& out, const QString& line)
{
    out << line << '\n';
    out.flush();
}

// One line straight to the standard output's file descriptor, so it is out before a freeze or an exit.
void say(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

void sayReport(const CrashReport& report)
{
    say(QStringLiteral("signature ") + report.signature + QStringLiteral(" · ") + report.title + QLatin1Char('\n') +
        report.text() + QLatin1Char('\n'));
}

} // namespace

Selection select(const QStringList& args)
{
    Selection s;
    auto firstIndex = [&](const QString& flag) { return args.indexOf(flag); };
    if (firstIndex(QStringLiteral("--dev-crash")) >= 0) {
        s.tool = Tool::crash;
        return s;
    }
    if (firstIndex(QStringLiteral("--dev-models")) >= 0) {
        s.tool = Tool::models;
        return s;
    }
    if (const int at = firstIndex(QStringLiteral("--dev-crash-check")); at >= 0) {
        s.tool = Tool::crashCheck;
        const int send = firstIndex(QStringLiteral("--send"));
        if (send >= 0 && send + 1 < args.size()) {
            const QUrl url(args[send + 1], QUrl::StrictMode);
            if (url.isValid() && !url.scheme().isEmpty())
                s.sendAddress = url;
        }
        return s;
    }
    if (args.isEmpty())
        return s;
    for (const Row& row : kRows) {
        const int at = firstIndex(QString::fromLatin1(row.flag));
        if (at < 0)
            continue;
        const QStringList rest = args.mid(at + 1);
        const std::optional<QString> wordAfter = rest.isEmpty() ? std::nullopt : std::optional(rest.first());
        if (row.tool == Tool::searchPreviews && !wordAfter)
            continue;
        s.tool = row.tool;
        const auto missing = [&] { s.usage = QString::fromUtf8(row.usage); };
        switch (row.tool) {
        case Tool::searchPreviews:
        case Tool::echo:
        case Tool::dmgBackground:
            if (wordAfter)
                s.path = *wordAfter;
            else
                missing();
            break;
        case Tool::summarize: {
            s.forceLocalModel = args.contains(QStringLiteral("--local"));
            QStringList items = rest;
            items.removeAll(QStringLiteral("--local"));
            if (items.isEmpty()) {
                missing();
                break;
            }
            s.path = items[0];
            s.userName = items.size() > 1 ? items[1] : QString();
            if (items.size() > 2) {
                for (QString piece : items[2].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    static const QRegularExpression edges(QStringLiteral("^[ \\t]+|[ \\t]+$"));
                    piece.remove(edges);
                    if (!piece.isEmpty())
                        s.others << piece;
                }
            }
            break;
        }
        case Tool::transcribe:
            if (rest.isEmpty()) {
                missing();
                break;
            }
            s.path = rest[0];
            if (rest.size() > 1 && rest[1] != QLatin1String("auto"))
                s.language = rest[1];
            break;
        case Tool::speakers: {
            if (!wordAfter) {
                missing();
                break;
            }
            s.path = *wordAfter;
            static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
            if (rest.size() > 1 && number.match(rest[1]).hasMatch()) {
                bool ok = false;
                const int n = rest[1].toInt(&ok);
                if (ok)
                    s.expectedVoices = n;
            }
            break;
        }
        case Tool::floor:
            if (rest.size() < 2) {
                missing();
                break;
            }
            s.path = rest[0];
            s.spansPath = rest[1];
            if (rest.size() > 2)
                s.outputPath = rest[2];
            break;
        case Tool::prepPrompt:
            if (rest.isEmpty()) {
                missing();
                break;
            }
            s.path = rest[0];
            s.title = rest.size() > 1 ? rest[1] : QStringLiteral("Meeting");
            if (rest.size() > 2)
                s.emails = rest[2].split(QLatin1Char(','), Qt::SkipEmptyParts);
            break;
        default:
            break;
        }
        return s;
    }
    return s;
}

QString minutesSeconds(double seconds)
{
    const long long whole = std::isfinite(seconds) && seconds > 0 ? (long long)(seconds) : 0;
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

int transcribe(const QString& path, const std::optional<QString>& language, QTextStream& out,
               const WhisperPool::Options& engine, const std::function<bool()>& modelInstalled)
{
    if (!(modelInstalled ? modelInstalled() : WhisperPool::installed().has_value())) {
        print(out, kMissingModel);
        return 1;
    }
    WhisperPool pool(engine);
    try {
        pool.load(WhisperPool::defaultVariant, [](double) {});
    } catch (const std::exception& e) {
        print(out, QStringLiteral("failed: ") + friendly(e));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    TranscriptRedo::Result result;
    try {
        result = TranscriptRedo::transcribe(path, language, pool, [](double) {});
    } catch (const std::exception& e) {
        print(out, QStringLiteral("failed: ") + friendly(e));
        return 1;
    }
    const QString lang = result.language ? TranscriptLanguage::name(*result.language) + QStringLiteral(" (") +
                                               *result.language + QLatin1Char(')')
                                         : QStringLiteral("none");
    print(out, QStringLiteral("language: %1 · %2 lines · took %3 s")
                   .arg(lang)
                   .arg(result.lines.size())
                   .arg(timer.elapsed() / 1000));
    for (const TranscriptLine& line : result.lines) {
        print(out, minutesSeconds(line.start) + QLatin1Char(' ') +
                       (line.speaker == TranscriptLine::Speaker::me ? QStringLiteral("You") : QStringLiteral("Them")) +
                       QStringLiteral(": ") + line.text);
    }
    return 0;
}

void crashCheck(const std::optional<QUrl>& send)
{
    const std::vector<CrashReport> crashes = CrashFiles::recent(QDateTime::currentDateTime());
    say(QStringLiteral("Crashes in the last week: ") + QString::number(crashes.size()));
    if (!crashes.empty())
        sayReport(crashes.front());
    FreezeWatch::shared().start();
    QTimer::singleShot(1000, [crashes, send] {
        // The main thread stops answering; the freeze watch is meant to catch exactly this.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        QTimer::singleShot(1000, [crashes, send] {
            const qint32 self = qint32(getpid());
            std::vector<CrashReport> fresh;
            for (CrashReport& r : FreezeWatch::shared().saved())
                if (r.pid == self)
                    fresh.push_back(std::move(r));
            say(QStringLiteral("Freezes from this check: ") + QString::number(fresh.size()));
            if (!fresh.empty())
                sayReport(fresh.front());
            std::vector<CrashReport> upload;
            if (!crashes.empty())
                upload.push_back(crashes.front());
            upload.insert(upload.end(), fresh.begin(), fresh.end());
            QStringList ids;
            for (const CrashReport& r : crashes)
                ids << r.id;
            for (const CrashReport& r : fresh)
                ids << r.id;
            const int status = fresh.empty() ? 1 : 0;
            const auto finish = [ids, status] {
                CrashLedger().markSeen(ids);
                std::exit(status);
            };
            if (!send) {
                finish();
                return;
            }
            CrashSender::endpointOverride = *send;
            CrashSender::send(upload, [send, finish, empty = upload.empty()](const QStringList& uploaded) {
                const bool ok = empty || !uploaded.isEmpty();
                say(QStringLiteral("Sent to ") + send->toString() + QStringLiteral(": ") +
                    (ok ? QStringLiteral("true") : QStringLiteral("false")));
                finish();
            });
        });
    });
}

bool handle(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const Selection s = select(args);
    if (s.tool == Tool::none)
        return false;
    if (s.tool == Tool::crash)
        qFatal("Test crash from --dev-crash");
    QTextStream out(stdout);
    if (s.usage) {
        print(out, *s.usage);
        std::exit(2);
    }
    if (s.tool == Tool::crashCheck) {
        // The check runs on this thread's event loop, which the caller's return starts; the application object
        // lives until the check ends the process.
        static int appArgc = 1;
        if (!QCoreApplication::instance())
            new QCoreApplication(appArgc, argv);
        crashCheck(s.sendAddress);
        std::exit(QCoreApplication::exec());
    }
    if (s.tool == Tool::dmgBackground) {
        // Fonts need a window system; the picture needs no window, so none is shown.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        std::optional<QGuiApplication> app;
        int appArgc = 1;
        if (!QCoreApplication::instance())
            app.emplace(appArgc, argv);
        try {
            DMGBackground::render(s.path);
        } catch (const std::exception& e) {
            print(out, QStringLiteral("failed: ") + friendly(e));
            std::exit(1);
        }
        print(out, QStringLiteral("wrote background.png and background@2x.png"));
        std::exit(0);
    }
    if (s.tool == Tool::searchPreviews) {
        // The pictures are drawn as the preview run draws them: off screen, in software, two pixels per point.
        PreviewRenderer::prepareStillPictures();
        std::optional<QGuiApplication> app;
        int appArgc = 1;
        if (!QCoreApplication::instance())
            app.emplace(appArgc, argv);
        SearchPreviews::render(s.path);
        std::exit(0);
    }
    if (s.tool == Tool::transcribe || s.tool == Tool::summarize || s.tool == Tool::models) {
        // The engines and the hub client run on this thread; an application object gives them an event loop
        // and the user defaults a home.
        const ToolApp app(argv);
        if (s.tool == Tool::models) {
            SummaryTools::listModels(out);
            std::exit(0);
        }
        if (s.tool == Tool::summarize) {
            SummaryService::forceLocalModel = s.forceLocalModel;
            std::exit(SummaryTools::summarize(s.path, s.userName, s.others, out));
        }
        std::exit(transcribe(s.path, s.language, out));
    }
    if (s.tool == Tool::echo) {
        const ToolApp app(argv);
        std::exit(EchoTool::run(s.path, out));
    }
    if (s.tool == Tool::prepPrompt) {
        const ToolApp app(argv);
        std::exit(PrepPromptTool::run(s.path, s.title, s.emails, out));
    }
    if (s.tool == Tool::speakers) {
        const ToolApp app(argv);
        std::exit(SpeakerTool::run(s.path, s.expectedVoices, out, SpeakerTool::standardServices()));
    }
    if (s.tool == Tool::floor) {
        const ToolApp app(argv);
        std::exit(FloorTool::run(s.path, s.spansPath, s.outputPath, out, FloorTool::standardServices()));
    }
    print(out, toolName(s.tool) + QStringLiteral(": not available yet — this build has no ") + missingPart(s.tool) +
                   QLatin1Char('.'));
    std::exit(1);
}

} // namespace DevTools
