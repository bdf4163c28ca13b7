/*
 * Reads a Markdown answer line by line and gathers plain lines in `pending` until something ends
 * the paragraph: a blank line, a rule, a heading, a list item or the end of the text. `flush` then
 * joins them into one paragraph and clears `pending`.
 */
#include "prep/TalkingPoints.h"

#include <QRegularExpression>
#include <QStringList>

namespace TalkingPoints {
namespace {

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == QLatin1Char(' ') || text[start] == QLatin1Char('\t')))
        ++start;
    while (end > start && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t')))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString cleaned(const QString& answer)
{
    QString text = answer;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList output, pending;
    const auto flush = [&] {
        const QString paragraph = trimSpacesAndTabs(pending.join(QLatin1Char(' ')));
        // Drops leftovers of one or two words, such as "Sure thing".
        if (paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 3)
            output << paragraph;
        pending.clear();
    };
    // The space after the marker is required, so "**bold**" and "3.5 million" are not taken for
    // list items.
    static const QRegularExpression marker(QStringLiteral("^([-*•–]|\\d{1,2}[.)])\\s+"));
    static const QRegularExpression link(QStringLiteral("\\[([^\\]]+)\\]\\([^)]+\\)"));
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        QString line = trimSpacesAndTabs(raw);
        // Drops the fence line alone and does not flush, so the lines between the fences stay and
        // join the text around them.
        if (line.startsWith(QLatin1String("```")))
            continue;
        if (line.isEmpty() || line == QLatin1String("---")) {
            flush();
            continue;
        }
        if (line.startsWith(QLatin1Char('#'))) {
            flush();
            continue;
        }
        const QRegularExpressionMatch listed = marker.match(line);
        if (listed.hasMatch()) {
            flush();
            line = line.mid(listed.capturedLength());
        }
        line.remove(QStringLiteral("**"));
        line.remove(QStringLiteral("__"));
        line.remove(QLatin1Char('`'));
        line.replace(link, QStringLiteral("\\1"));
        // Flushed at once, so an unmarked line after the item starts a new paragraph.
        if (listed.hasMatch()) {
            pending = {line};
            flush();
        } else {
            pending << line;
        }
    }
    flush();
    return output.join(QStringLiteral("\n\n"));
}

} // namespace TalkingPoints
