/*
 * Finds which of a fixed list of prompts a piece of heard speech touches. The constructor reduces
 * each prompt to a set of lemmas, counts in how many prompts each lemma occurs, and picks keywords
 * and rare words from those counts. match reduces the heard text in the same way, scores the
 * prompts by what they share with it and returns the best one. It also remembers what fired and
 * when, so its answer depends on earlier calls and on the times passed in.
 */
#include "services/LiveRecall.h"

#include "services/WordNet.h"

#include <QRegularExpression>
#include <algorithm>

const QSet<QString>& LiveRecall::stopwords()
{
    static const QSet<QString> words = [] {
        const char* const list[] = {
            "the", "and", "for", "that", "this", "with", "from", "have", "has", "had", "was", "were", "are", "you",
            "your", "our", "we", "they", "them", "their", "there", "here", "what", "which", "who", "how", "when",
            "where", "why", "will", "would", "could", "should", "can", "may", "might", "shall", "not", "but", "yes",
            "yeah", "okay", "ok", "just", "like", "also", "then", "than", "about", "into", "over", "under", "out",
            "off", "all", "any", "some", "more", "most", "much", "many", "very", "really", "thing", "things",
            "something", "anything", "one", "two", "get", "got", "make", "made", "take", "took", "want", "need",
            "know", "think", "say", "said", "see", "look", "let", "use", "used", "go", "going", "come", "came",
            "give", "put", "talk", "talking", "meeting", "call", "today", "tomorrow", "week", "time", "day", "point",
            "points", "question", "questions", "ask", "tell", "sure", "right", "well", "good", "great", "fine",
            "thanks", "thank", "please", "hello", "hey", "bye", "actually", "basically", "kind", "sort", "little",
            "bit", "lot", "way", "mean", "means", "maybe", "probably", "quick", "quickly", "continue", "before",
            "after", "next", "last", "first", "start", "started", "later", "early", "small", "large", "big", "long",
            "short", "still", "again", "better", "best", "worth", "walk", "through", "whether", "either", "every",
            "people", "team", "someone", "everyone"};
        QSet<QString> set;
        for (const char* w : list)
            set.insert(QLatin1String(w));
        return set;
    }();
    return words;
}

QSet<QString> LiveRecall::lemmas(const QString& text)
{
    // An apostrophe, straight or curly, stays inside a word, while a hyphen splits it: "don't" is
    // one word, "follow-up" is two.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+(?:['\u2019][\\p{L}]+)*"));
    static const QRegularExpression digits(QStringLiteral("^\\p{N}+$"));
    const WordNet& dictionary = WordNet::shared();
    QSet<QString> out;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        QString w = it.next().captured(0).toLower();
        if (w.size() < 3 || stopwords().contains(w))
            continue;
        QString lemma = w;
        // Numbers skip the dictionary and stand for themselves: "2024" is kept as it is, while
        // "42" has already gone by the length test.
        if (!digits.match(w).hasMatch()) {
            const WordNet::Lookup found = dictionary.lookup(w);
            // An adverb carries no topic; a word the dictionary does not know (a name, a product) goes on.
            if (found.wordClass == WordNet::Class::adverb)
                continue;
            if (!found.lemma.isEmpty())
                lemma = found.lemma;
        }
        // Tested again because the lemma can differ from the word heard: if "meetings" becomes
        // "meeting", only the lemma is in the stopword list.
        if (lemma.size() >= 3 && !stopwords().contains(lemma))
            out.insert(lemma);
    }
    return out;
}

// Longer words come first, and equal lengths go in descending text order. No two different words
// tie, so the keywords picked do not depend on the iteration order of a QSet, which can change
// between runs.
bool LiveRecall::ranksBefore(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() > b.size();
    return a > b;
}

namespace {
QStringList ranked(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end(), &LiveRecall::ranksBefore);
    return list;
}
} // namespace

LiveRecall::LiveRecall(const QStringList& prompts)
{
    std::vector<QSet<QString>> all;
    all.reserve(prompts.size());
    for (const QString& p : prompts)
        all.push_back(lemmas(p));
    // Each prompt is a set, so a lemma counts once per prompt however often it is repeated there:
    // the number is that of prompts, not of occurrences.
    for (const QSet<QString>& set : all)
        for (const QString& l : set)
            ++m_frequency[l];
    for (std::size_t i = 0; i < all.size(); ++i) {
        Point point;
        point.index = static_cast<int>(i);
        point.words = all[i];
        QSet<QString> unique;
        for (const QString& l : all[i])
            if (m_frequency[l] == 1)
                unique.insert(l);
        const QStringList uniqueRanked = ranked(unique);
        for (qsizetype k = 0; k < uniqueRanked.size() && k < 3; ++k)
            point.keywords.insert(uniqueRanked[k]);
        // With fewer than two unique lemmas, shared ones fill the keywords up to three. For
        // budget, hiring, roadmap and plan with only budget unique, two are wanted and the longest
        // others, roadmap and hiring, join it. A prompt with two unique lemmas stays at two.
        if (point.keywords.size() < 2) {
            const QStringList others = ranked(all[i] - point.keywords);
            const qsizetype wanted = 3 - point.keywords.size();
            for (qsizetype k = 0; k < others.size() && k < wanted; ++k)
                point.keywords.insert(others[k]);
        }
        // This takes every unique lemma of five characters or more, not just the top three, so a
        // word can be both keyword and rare and then counts in both parts of the score.
        for (const QString& l : unique)
            if (l.size() > 4)
                point.rare.insert(l);
        m_points.push_back(std::move(point));
    }
}

int LiveRecall::frequency(const QString& lemma) const
{
    const auto it = m_frequency.find(lemma);
    return it == m_frequency.end() ? 0 : it->second;
}

QStringList LiveRecall::allKeywords() const
{
    QSet<QString> all;
    for (const Point& p : m_points)
        all += p.keywords + p.rare;
    QStringList list(all.begin(), all.end());
    std::sort(list.begin(), list.end());
    return list;
}

std::optional<LiveRecall::Match> LiveRecall::match(const QString& heard, const QDateTime& now)
{
    if (m_points.empty())
        return std::nullopt;
    // After a match nothing fires for three seconds, whichever prompt it was; at exactly 3000 ms
    // matching resumes.
    if (m_lastAny && m_lastAny->msecsTo(now) < 3000)
        return std::nullopt;
    const QSet<QString> h = lemmas(heard);
    if (h.isEmpty())
        return std::nullopt;
    struct Candidate { int index; double score; QSet<QString> trigger; };
    std::vector<Candidate> candidates;
    for (const Point& p : m_points) {
        const QSet<QString> k = h & p.keywords;
        const QSet<QString> r = h & p.rare;
        QSet<QString> s;
        for (const QString& l : h & p.words)
            if (l.size() > 4 && (frequency(l) == 2 || frequency(l) == 3))
                s.insert(l);
        // One keyword alone is not enough. A unique four-letter word gives k = 1 with r and s
        // empty and is passed over; a unique longer one is also in `rare` and gets through.
        if (k.size() <= 1 && r.isEmpty() && s.isEmpty())
            continue;
        // Hearing only a unique "budget" gives 1.0 + 0.8 + 0.1 = 1.9. Adding "hiring", shared by
        // two prompts and no keyword here, brings 0.6 + 0.1 more, so 2.6.
        const double score = 1.0 * k.size() + 0.8 * r.size() + 0.6 * s.size() + 0.1 * (h & p.words).size();
        candidates.push_back({p.index, score, k + r + s});
    }
    if (candidates.empty())
        return std::nullopt;
    // Highest score first; equal scores keep prompt order, so the earlier prompt wins.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    const Candidate& best = candidates.front();
    // A best prompt that fired less than 20 seconds ago ends the call with no match; the runner-up
    // does not take its place, and neither timer is renewed.
    if (const auto fired = m_lastFired.find(best.index); fired != m_lastFired.end() && fired->second.msecsTo(now) < 20000)
        return std::nullopt;
    Match out{best.index, {}, h};
    // The others are listed by falling score, and only when they share a triggering lemma with the
    // winner. Being listed does not start their own 20 seconds.
    for (std::size_t i = 1; i < candidates.size(); ++i)
        if (candidates[i].trigger.intersects(best.trigger))
            out.others.push_back(candidates[i].index);
    m_lastFired[best.index] = now;
    m_lastAny = now;
    return out;
}
