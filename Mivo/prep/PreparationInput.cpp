/*
 * Builds the text a meeting's preparation prompt carries: `modelContext` joins labelled blocks
 * with blank lines and leaves out the empty ones, except for the title and the people.
 * `cleanedNotes` is the normaliser for the invite text.
 */
#include "prep/PreparationInput.h"

#include "prep/TextCut.h"

#include <QRegularExpression>

QString PreparationInput::modelContext() const
{
    QStringList blocks{QStringLiteral("Meeting: ") + title};
    if (!when.isEmpty())
        blocks << QStringLiteral("When: ") + when;
    blocks << QStringLiteral("People being met:\n") +
                  (attendees.isEmpty() ? QStringLiteral("- none listed") : attendees.join(QLatin1Char('\n')));
    // A second, tighter cut than the one in `cleanedNotes`: notes stored with 1,800 characters
    // lose their tail and the "…" here.
    if (!notes.isEmpty())
        blocks << QStringLiteral("Invite or booking form:\n") + TextCut::prefix(notes, 1500);
    for (const WebsiteDigest& site : websites)
        blocks << QStringLiteral("Website:\n") + TextCut::prefix(site.promptBlock(), 1200);
    for (const QUrl& site : unreadSites)
        blocks << QStringLiteral("Website (could not be read): ") + site.toString();
    if (!links.isEmpty())
        blocks << QStringLiteral("Links:\n") + links.join(QLatin1Char('\n'));
    if (!previous.isEmpty())
        blocks << QStringLiteral("Earlier meetings:\n") + previous;
    return blocks.join(QStringLiteral("\n\n"));
}

QString PreparationInput::cleanedNotes(const QString& raw)
{
    QString notes = raw;
    notes.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Must follow the line-end replacement, since "\r\n\r\n\r\n" has no adjacent line feeds to
    // match.
    static const QRegularExpression blankRuns(QStringLiteral("\\n{3,}"));
    notes.replace(blankRuns, QStringLiteral("\n\n"));
    notes = notes.trimmed();
    if (TextCut::count(notes) > 1800)
        notes = TextCut::prefix(notes, 1800) + QStringLiteral("…");
    return notes;
}
