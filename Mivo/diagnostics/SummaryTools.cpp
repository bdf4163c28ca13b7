#include "diagnostics/SummaryTools.h"

#include "base/MivoError.h"
#include "summaries/ModelNames.h"
#include "summaries/SummaryService.h"
#include "summaries/BlockingWait.h"
#include "speech/WhisperPool.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

namespace SummaryTools {
namespace {

void print(QTextStream& out, const QString& line)
{
    out << line << '\n';
    out.flush();
}

// The shortest text that reads back as the same number, always with a fractional part.
QString billionsText(double value)
{
    QString text = QString::number(value, 'g', 17);
    for (int precision = 1; precision <= 17; ++precision) {
        const QString shorter = QString::number(value, 'g', precision);
        if (shorter.toDouble() == value) {
            text = shorter;
            break;
        }
    }
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

int summarize(const QString& path, const QString& userName, const QStringList& others, QTextStream& out)
{
    QFile file(path);
    std::optional<std::vector<TranscriptLine>> lines;
    if (file.open(QIODevice::ReadOnly))
        lines = TranscriptFile::decode(file.readAll());
    if (!lines) {
        print(out, QStringLiteral("failed: ") + (file.isOpen() ? QStringLiteral("That file isn't a transcript.")
                                                               : QStringLiteral("The transcript file can't be read.")));
        return 1;
    }
    SummaryService service;
    if (!service.usesAppleModel() && !LocalLLMEngine::isDownloaded(LocalLLMEngine::defaultModelID)) {
        print(out, QStringLiteral("The summary model isn't downloaded on this computer"));
        return 1;
    }
    const SummaryContext context{userName, others};
    const std::vector<QString> parts = service.chunk(*lines, context);
    print(out, QStringLiteral("engine: %1 \u00B7 %2 lines \u00B7 %3 chunk(s)")
                   .arg(service.usesAppleModel() ? QStringLiteral("system") : QStringLiteral("local"))
                   .arg(lines->size())
                   .arg(parts.size()));
    QElapsedTimer timer;
    timer.start();
    MeetingSummary summary;
    try {
        summary = blockingWait(service.summarize(*lines, context, {}));
    } catch (const std::exception& e) {
        print(out, QStringLiteral("failed: ") + friendly(e));
        return 1;
    }
    print(out, QStringLiteral("took %1 s").arg(timer.elapsed() / 1000));
    print(out, QString::fromUtf8(summary.encodePretty()));
    return 0;
}

void listModels(QTextStream& out)
{
    const QString none = QStringLiteral("none — would download ours");
    if (const std::optional<LocalLLMEngine::Found> found = LocalLLMEngine::found())
        print(out, QStringLiteral("summaries: %1 (%2B, %3 MB) at %4%5")
                       .arg(found->name, billionsText(found->billions))
                       .arg(found->bytes / 1000000)
                       .arg(found->directory, found->usersOwn ? QStringLiteral(" (the user's own copy)") : QString()));
    else
        print(out, QStringLiteral("summaries: ") + none);
    if (const std::optional<WhisperPool::Installed> installed = WhisperPool::installed())
        print(out, QStringLiteral("transcripts: ") + installed->variant + QStringLiteral(" at ") + installed->folder);
    else
        print(out, QStringLiteral("transcripts: ") + none);
    print(out, QStringLiteral("listed as: ") + ModelNames::summaries() + QStringLiteral(" | ") + ModelNames::whisper());
}

} // namespace SummaryTools
