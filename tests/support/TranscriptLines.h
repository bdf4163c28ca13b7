#pragma once
// Transcript lines for tests, built in one call. Any thread.
#include "library/TranscriptLine.h"

#include <QStringList>
#include <algorithm>
#include <optional>
#include <vector>

// A line of `speaker` at `start` saying `text`, without words.
inline TranscriptLine said(TranscriptLine::Speaker speaker, double start, const QString& text)
{
    TranscriptLine line;
    line.speaker = speaker;
    line.start = start;
    line.text = text;
    return line;
}

// A line at `start` saying `text`, by `who` when given, with a time for each word when `wordTimes` is given (the
// last time serves the words beyond it); the word pieces as the speech engine writes them: a leading space on
// every word but the first, each 0.3 s long.
inline TranscriptLine saidWithWords(double start, QString text, std::optional<QString> who = std::nullopt,
                                    std::vector<double> wordTimes = {})
{
    TranscriptLine line;
    line.start = start;
    line.text = std::move(text);
    line.who = std::move(who);
    if (!wordTimes.empty()) {
        std::vector<TranscriptWord> words;
        const QStringList pieces = line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const double s = wordTimes[size_t(std::min<qsizetype>(i, qsizetype(wordTimes.size()) - 1))];
            words.push_back({(i ? QStringLiteral(" ") : QString()) + pieces[i], s, s + 0.3});
        }
        line.words = std::move(words);
    }
    return line;
}
