#include "diagnostics/PrepPromptTool.h"

#include "base/MivoError.h"
#include "prep/WebsitePeek.h"
#include "summaries/BlockingWait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

namespace PrepPromptTool {
namespace {

void print(QTextStream& out, const QString& line)
{
    out << line << '\n';
    out.flush();
}

// The consumer mail domains of the four big mail services: an address there names no company.
const QStringList kFreeMail = {QStringLiteral("gmail.com"), QStringLiteral("icloud.com"), QStringLiteral("outlook.com"),
                               QStringLiteral("yahoo.com")};

} // namespace

int run(const QString& notesPath, const QString& title, const QStringList& emails, QTextStream& out, const Options& options)
{
    QString raw;
    QFile file(notesPath);
    if (file.open(QIODevice::ReadOnly))
        raw = QString::fromUtf8(file.readAll());
    const QString notes = PreparationInput::cleanedNotes(raw);

    QStringList domains;
    for (const QString& email : emails) {
        const QStringList pieces = email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
        if (pieces.isEmpty() || kFreeMail.contains(pieces.last()))
            continue;
        domains << pieces.last();
    }
    const QList<QUrl> sites = WebsitePeek::candidates({}, notes, domains, {}, 2);
    QStringList quoted;
    for (const QUrl& site : sites)
        quoted << QLatin1Char('"') + site.toString() + QLatin1Char('"');
    print(out, QStringLiteral("sites: [") + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'));

    std::vector<WebsiteDigest> read = blockingWait(WebsitePeek::digests(sites, options.policy));
    PreparationInput input;
    input.title = title;
    for (const QString& email : emails)
        input.attendees << QStringLiteral("- (name not given) <") + email + QLatin1Char('>');
    input.notes = notes;
    for (const QUrl& site : sites) {
        const bool gotIt = std::any_of(read.begin(), read.end(), [&](const WebsiteDigest& d) { return d.url.host() == site.host(); });
        if (!gotIt)
            input.unreadSites << site;
    }
    input.websites = std::move(read);

    QElapsedTimer timer;
    timer.start();
    SummaryService service(options.service);
    QString prompt;
    try {
        prompt = blockingWait(service.preparationPrompt(input));
    } catch (const std::exception& e) {
        print(out, QStringLiteral("failed: ") + friendly(e));
        return 1;
    }
    print(out, QStringLiteral("took %1 s").arg(timer.elapsed() / 1000));
    print(out, QString());
    print(out, prompt);
    return 0;
}

} // namespace PrepPromptTool
