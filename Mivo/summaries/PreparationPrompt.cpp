/*
 * Builds a research prompt for an upcoming meeting in two stages. The local model first writes a
 * few bullets on what the meeting is about, using only the supplied context; these are cleaned and
 * then placed in a longer prompt made of fixed text and the meeting's own details. The model's
 * words reach just one block of the result, and the other blocks come straight from the input, so
 * a poor reply cannot alter the facts.
 */
#include "summaries/SummaryService.h"

#include "base/MivoError.h"
#include "prep/TextCut.h"

// Asks for the shape that cleanedFocus expects, up to five lines starting with "- ", so a change
// to the marker or the number belongs in both. The text is built on the first call and lives until
// the program ends, which keeps the returned reference valid.
const QString& SummaryService::focusInstruction()
{
    static const QString text = QStringLiteral(
        "You help someone prepare for a meeting. From the supplied context only, write 3 to 5 short bullet points, "
        "each starting with \"- \". The first says in one sentence what the meeting is most likely about. The others "
        "are research angles: concrete things worth looking up about the people being met — their company, what it "
        "sells, who it sells to, its pricing, its recent news and its competitors — naming the real company, website "
        "or product when the context gives one. Do not repeat the invite's agenda, budget or form answers back as "
        "bullets. Use only facts in the context: never invent a role, company, claim or decision. Write about the "
        "people being met, never about the person preparing — no background, skills or experience of theirs. Output "
        "only the bullet points.");
    return text;
}

// The input is taken by value because the coroutine can suspend and still needs it at the end,
// when the caller's own object may be gone.
QCoro::Task<QString> SummaryService::preparationPrompt(PreparationInput input)
{
    // Awaited before the model is asked for anything; an exception thrown here ends the task
    // without a request being made.
    co_await prepare(false);
    // Named first: g++ 12 destroys temporaries of a co_await expression twice.
    const QString user = QStringLiteral("Context:\n\n") + input.modelContext();
    const QString reply = co_await complete(focusInstruction(), user);
    // The emptiness test comes after the cleaning, so a reply of nothing but blank lines or code
    // fences also counts as empty and raises the error.
    const QString focus = cleanedFocus(reply.trimmed());
    if (focus.isEmpty())
        throw MivoError(QStringLiteral("The local model returned an empty meeting focus. Try again."));
    co_return composePreparationPrompt(input, focus);
}

QString SummaryService::cleanedFocus(const QString& reply)
{
    QStringList lines;
    for (const QString& piece : reply.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Spaces and tabs go first, because the fence and marker tests look at the very start of
        // the line: an indented "  * Pricing" would otherwise not be seen as a bullet.
        qsizetype start = 0, end = piece.size();
        while (start < end && (piece[start] == QLatin1Char(' ') || piece[start] == QLatin1Char('\t')))
            ++start;
        while (end > start && (piece[end - 1] == QLatin1Char(' ') || piece[end - 1] == QLatin1Char('\t')))
            --end;
        QString line = piece.mid(start, end - start);
        // Only the fence line itself is dropped; text between two fences is kept.
        if (line.isEmpty() || line.startsWith(QLatin1String("```")))
            continue;
        // Each marker includes its space, so a line opening with bold text, such as "**Pricing**",
        // is not mistaken for a bullet. "• Pricing" becomes "- Pricing".
        for (const QString& marker : {QStringLiteral("* "), QStringLiteral("• "), QStringLiteral("– "), QStringLiteral("— ")}) {
            if (line.startsWith(marker)) {
                line = QStringLiteral("- ") + line.mid(marker.size());
                break;
            }
        }
        // Removes bold marks anywhere in the line: "- **Pricing** page" becomes "- Pricing page".
        line.remove(QStringLiteral("**"));
        lines << line;
    }
    // As soon as one line is a bullet, the others are dropped, which removes an opening such as
    // "Here are the points:". A reply without bullets is used as plain lines instead of being
    // lost.
    QStringList bullets;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("- ")))
            bullets << line;
    if (bullets.isEmpty())
        bullets = lines;
    // The limit of five comes before the cut by length, so later bullets take none of that room.
    return TextCut::prefix(bullets.mid(0, 5).join(QLatin1Char('\n')), 1100);
}

QString SummaryService::composePreparationPrompt(const PreparationInput& input, const QString& focus)
{
    // Each block is a heading with its body, and the final join puts a blank line between them.
    // Optional blocks are left out whole, so no heading stands over nothing.
    QStringList blocks;
    blocks << QStringLiteral(
        "I have a meeting coming up and want to walk in well prepared. Research the people and company described "
        "below and write my talking points. Use current public information, cite every source with a link and date, "
        "and write \"unknown\" instead of guessing.");
    blocks << QStringLiteral("THE MEETING\n") + input.title + (input.when.isEmpty() ? QString() : QLatin1Char('\n') + input.when);
    // Unlike the optional blocks below, this one is written even without attendees, with a line
    // that says so.
    blocks << QStringLiteral("WHO I'M MEETING\n") +
                  (input.attendees.isEmpty() ? QStringLiteral("- No attendees listed") : input.attendees.join(QLatin1Char('\n')));
    if (!input.notes.isEmpty())
        blocks << QStringLiteral("WHAT THE INVITE OR BOOKING FORM SAYS\n") + input.notes;
    // Sites that were read contribute their digest, while those that could not be opened are
    // listed by address in a separate block, so that the reader knows which ones still have to be
    // visited.
    if (!input.websites.empty()) {
        QStringList sites;
        for (const WebsiteDigest& site : input.websites)
            sites << site.promptBlock();
        blocks << QStringLiteral("THEIR WEBSITE, READ JUST NOW (a starting point — check it and go further)\n") +
                      sites.join(QStringLiteral("\n\n"));
    }
    if (!input.unreadSites.isEmpty()) {
        QStringList sites;
        for (const QUrl& site : input.unreadSites)
            sites << QStringLiteral("- ") + site.toString();
        blocks << QStringLiteral("WEBSITES I COULD NOT OPEN FROM HERE (please read them yourself)\n") + sites.join(QLatin1Char('\n'));
    }
    if (!input.links.isEmpty())
        blocks << QStringLiteral("OTHER LINKS\n") + input.links.join(QLatin1Char('\n'));
    if (!input.previous.isEmpty())
        blocks << QStringLiteral("EARLIER MEETINGS WITH THESE PEOPLE\n") + input.previous;
    // The bullets are introduced as guesses because a model wrote them from the invite alone; the
    // heading asks for them to be confirmed or corrected.
    blocks << QStringLiteral("MY STARTING ANGLES (guesses from the invite — confirm or correct them)\n") + focus;
    // The request refers to the website and the people "above", so it has to stay after the blocks
    // that describe them.
    blocks << QStringLiteral(
        "WHAT I NEED\n1. Who they are and what their company does: offer, audience, positioning and anything recent "
        "(news, launches, hires, funding). Base it on the website above and other official sources, and say plainly "
        "what you could not verify.\n2. How this meeting's purpose connects to what they do: strengths, gaps and "
        "opportunities I can speak to.\n3. The key topics to raise, five specific questions to ask them, and any "
        "risks or things I should know before the call.\n4. Finally, my talking points: short plain-text paragraphs "
        "of one or two sentences I can read aloud, separated by a blank line — no bullets, numbering, headings or "
        "markdown — because I will paste them straight into my teleprompter.\n\nResearch only the people and company "
        "listed above; do not research or describe me. Do not claim to have read a file or page you were not given.");
    return blocks.join(QStringLiteral("\n\n"));
}
