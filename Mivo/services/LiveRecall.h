#pragma once
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

// The keyword index of a meeting's script: for each prompt the words that set it apart from the others, and the
// relation of a heard sentence to the prompts that talk about the same thing. The speech vocabulary of a take
// adds `allKeywords` to the words the recogniser expects.
//
// Words are lemmatised with the WordNet dictionary (WordNet.h): lower-cased, at least three characters, not a stop
// word, and of a class that carries meaning (a noun, verb or adjective; a number or a word the dictionary does
// not know also counts; an adverb does not).
//
// Matching has two cool-downs: no match within 3 s of the last one, and never the same prompt within 20 s (a
// heard text that would choose a cooling prompt gives no match at all).
//
// Basic usage:
//
//     LiveRecall recall(meeting->prompts());
//     QStringList expected = recall.allKeywords();
//     if (auto match = recall.match(QStringLiteral("What about your pricing?"), now)) ...   // best 0, others [1]
//
// A plain value; each owner uses its copy on one thread.
class LiveRecall {
public:
    struct Point {
        int index = 0;
        QSet<QString> keywords; // at most three lemmas that identify the prompt
        QSet<QString> rare;     // every lemma of more than 4 characters found in this prompt only
        QSet<QString> words;    // all lemmas of the prompt
    };
    struct Match {
        int best = 0;
        std::vector<int> others; // related prompts, highest score first
        QSet<QString> heard;
        bool operator==(const Match&) const = default;
    };

    explicit LiveRecall(const QStringList& prompts);

    [[nodiscard]] static QSet<QString> lemmas(const QString& text);
    [[nodiscard]] static const QSet<QString>& stopwords();
    // Longer lemmas first; of equal length, the later in the alphabet first.
    [[nodiscard]] static bool ranksBefore(const QString& a, const QString& b);

    // Every prompt's keywords and rare lemmas, once each, in ascending order.
    [[nodiscard]] QStringList allKeywords() const;
    [[nodiscard]] const std::vector<Point>& points() const { return m_points; }
    [[nodiscard]] int frequency(const QString& lemma) const;
    [[nodiscard]] std::optional<Match> match(const QString& heard, const QDateTime& now);

private:
    std::vector<Point> m_points;
    std::map<QString, int> m_frequency;
    std::map<int, QDateTime> m_lastFired;
    std::optional<QDateTime> m_lastAny; // none: the distant past
};
