/*
 * Counts and cuts text by walking Qt's grapheme boundaries, so a cut never splits an emoji or a
 * letter from its accent.
 */
#include "prep/TextCut.h"

#include <QTextBoundaryFinder>

namespace TextCut {

int count(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    // Starts at 0, so "ab" gives the boundaries 1, 2 and then -1, a count of 2.
    while (finder.toNextBoundary() >= 0)
        ++n;
    return n;
}

QString prefix(const QString& text, int n)
{
    if (n <= 0)
        return {};
    if (text.size() <= n) // fewer code units than n: fewer characters too
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype at = 0;
    while (taken < n) {
        const qsizetype next = finder.toNextBoundary();
        // The text ran out before `n` characters.
        if (next < 0)
            return text;
        at = next;
        ++taken;
    }
    return text.left(at);
}

} // namespace TextCut
