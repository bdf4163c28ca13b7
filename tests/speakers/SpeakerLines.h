#pragma once
// Small builders of transcript lines, words and spans for the speaker-naming tests.
#include "library/TranscriptLine.h"
#include "speakers/SpeakingSpan.h"

#include <QStringList>
#include <ostream>
#include <vector>

// Readable failures: gtest prints these instead of their bytes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const SpeakingSpan& s, std::ostream* os) { *os << s.name.toStdString() << ' ' << s.start << '-' << s.end; }

namespace SpeakerTest {

inline TranscriptLine line(TranscriptLine::Speaker side, double start, const QString& text = QStringLiteral("words"),
                           std::optional<std::vector<TranscriptWord>> words = std::nullopt)
{
    TranscriptLine l;
    l.speaker = side;
    l.start = start;
    l.text = text;
    l.words = std::move(words);
    return l;
}
inline TranscriptLine them(double start, const QString& text = QStringLiteral("words"),
                           std::optional<std::vector<TranscriptWord>> words = std::nullopt)
{
    return line(TranscriptLine::Speaker::them, start, text, std::move(words));
}
inline TranscriptLine me(double start, const QString& text = QStringLiteral("words"),
                         std::optional<std::vector<TranscriptWord>> words = std::nullopt)
{
    return line(TranscriptLine::Speaker::me, start, text, std::move(words));
}

// `count` words evenly over [from, to], named w0, w1, ...; `first` numbers them.
inline std::vector<TranscriptWord> words(double from, double to, int count, int first = 0)
{
    std::vector<TranscriptWord> out;
    const double slot = (to - from) / count;
    for (int i = 0; i < count; ++i)
        out.push_back({QStringLiteral("w%1").arg(first + i), from + i * slot, from + (i + 1) * slot});
    return out;
}

// The text the words spell, joined by spaces.
inline QString textOf(const std::vector<TranscriptWord>& ws)
{
    QStringList parts;
    for (const TranscriptWord& w : ws)
        parts << w.w;
    return parts.join(QLatin1Char(' '));
}

inline SpeakingSpan span(const char* name, double start, double end) { return {QString::fromUtf8(name), start, end}; }

} // namespace SpeakerTest
