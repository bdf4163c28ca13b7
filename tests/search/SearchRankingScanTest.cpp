// The ranking's packed, sliced path against a plain scan written straight from the ranking rules (word sets of
// texts, a walk over every kept window), on a generated library large enough to be scored on several threads.
#include "PlainDot.h"
#include "search/SearchIndex.h"

#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace {

// Texts are drawn from this list by index, so adding, removing or moving a word changes every
// generated passage after it. Capitals and accents make the ranking fold what it compares, as for
// the query "Cafe über". "the", "for" and "was" give the passages filler words, and "zebra" is
// left out so that one query has no word to find.
const QStringList vocabulary{
    QStringLiteral("budget"),   QStringLiteral("Launch"), QStringLiteral("café"),     QStringLiteral("hiring"),
    QStringLiteral("plan"),     QStringLiteral("vendor"), QStringLiteral("contract"), QStringLiteral("Q3"),
    QStringLiteral("the"),      QStringLiteral("for"),    QStringLiteral("was"),      QStringLiteral("Über"),
    QStringLiteral("diagram"),  QStringLiteral("report"), QStringLiteral("signed"),   QStringLiteral("pricing"),
    QStringLiteral("retainer"), QStringLiteral("Friday"), QStringLiteral("DNS"),      QStringLiteral("record"),
};

// A set counts a repeated word once per text, which is what the document frequencies and the
// overlap of windows below need. Words are cut by SearchIndex::tokens itself, so the comparison
// tests how words are ranked and not how they are cut.
std::set<QString> wordSet(const QString& text)
{
    const std::vector<QString> words = SearchIndex::tokens(text);
    return {words.begin(), words.end()};
}

// The field order and the single spaces decide which phrases exist across a join. With people "Ada
// Lovelace" and title "notes", the query "Lovelace notes" is a phrase of the document although no
// one field holds it. An empty field still leaves its space behind.
QString documentOf(const SearchPassage& p)
{
    return p.source.meetingTitle + QLatin1Char(' ') + p.source.people + QLatin1Char(' ') + p.source.title
           + QLatin1Char(' ') + p.text;
}

// The ranking rules applied one passage at a time, with texts and sets only.
std::vector<SearchHit> plainRank(const QString& query, const std::vector<SearchPassage>& passages,
                                 const std::vector<float>& vector)
{
    const std::set<QString> all = wordSet(query);
    std::set<QString> terms;
    for (const QString& word : all) {
        if (!SearchIndex::isStopWord(word))
            terms.insert(word);
    }
    // A query of stop words alone falls back to all its words, so a search for them still has
    // terms to match instead of returning nothing.
    if (terms.empty())
        terms = all;
    // Past this point there is at least one term and one passage, so the total weight divided by
    // further down is above zero and the all_of over the passages is never asked about an empty
    // list.
    if (terms.empty() || passages.empty())
        return {};
    std::vector<std::set<QString>> words;
    for (const SearchPassage& p : passages)
        words.push_back(wordSet(documentOf(p)));
    std::map<QString, double> weight;
    double total = 0;
    for (const QString& t : terms) {
        double df = 0;
        for (const auto& w : words)
            df += w.count(t) ? 1 : 0;
        // Rare terms weigh more, and a term found everywhere still counts. With 3 passages, a term
        // in none weighs log(4/1 + 1), about 1.61, and a term in all three weighs log(4/4 + 1),
        // about 0.69. A passage listed twice counts twice here.
        weight[t] = std::log((double(passages.size()) + 1) / (df + 1) + 1);
        total += weight[t];
    }
    const QString folded = SearchIndex::fold(query);
    QString first;
    // Takes the first unbroken run of letters, skipping whatever stands before it: "contract,
    // signed" gives "contract". Only this word decides whether the query reads as a question.
    for (const QChar c : folded) {
        if (c.isLetter())
            first += c;
        else if (!first.isEmpty())
            break;
    }
    static const std::set<QString> questions{"who", "what", "why", "how", "when", "where", "which", "did", "was", "were",
                                             "could", "would", "should", "can", "is", "are", "has", "have", "do", "does"};
    static const std::set<QString> visuals{"image", "images", "photo", "photos", "photograph", "screenshot", "screenshots",
                                           "picture", "pictures", "diagram", "chart", "illustration", "frame"};
    bool names = false;
    for (const QString& w : all)
        names = names || visuals.count(w);
    // The order of these tests matters. A library of pictures alone takes 0.5 even for a question,
    // and a question keeps 0.7 even if it is short or names a picture. So "what was the hiring
    // plan" needs 0.7 from a picture, while "diagram of the pricing" needs only 0.5. The size test
    // counts distinct words, stop words included.
    double v = 0.7;
    if (std::all_of(passages.begin(), passages.end(), [](const SearchPassage& p) { return p.visual; }))
        v = 0.5;
    else if (questions.count(first))
        v = 0.7;
    else if (names || all.size() < 6)
        v = 0.5;

    std::vector<SearchHit> hits;
    for (size_t i = 0; i < passages.size(); ++i) {
        const SearchPassage& p = passages[i];
        const double t = plainDot(vector, p.vector);
        const double pic = plainDot(vector, p.imageVector);
        // Stays empty when neither vector is close enough, which is different from a low score:
        // the passage can then only be a hit by its words. With a limit of 0.5 for pictures, t =
        // 0.60 and pic = 0.55 give 0.55, since t misses its own limit of 0.68 and is not
        // considered.
        std::optional<double> s;
        if (t >= 0.68)
            s = t;
        if (pic >= v)
            s = std::max(s.value_or(pic), pic);
        double share = 0;
        bool every = true;
        // Both this sum and the total run over the terms in the set's order. Scores are compared
        // exactly with those of SearchIndex::rank, and adding the same weights in another order
        // can change the last digits.
        for (const QString& term : terms) {
            if (words[i].count(term))
                share += weight[term];
            else
                every = false;
        }
        share /= total;
        // One or two terms must all be present. From three on, a light term may be missing: with
        // weights 2, 1.5, 1 and 0.5, lacking the last leaves a share of 0.9 and passes, while
        // lacking the first leaves 0.6 and fails.
        const bool keyword = every || (terms.size() >= 3 && share >= 0.8);
        double base = 0;
        if (keyword)
            base = std::max(0.65, s.value_or(0.65));
        else if (s)
            base = *s;
        else
            continue;
        // The phrase is the whole folded query, stop words and punctuation included, and may begin
        // or end inside a word, as "t budget" does in "transcript budget". It only raises a hit
        // that already exists, because passages with neither words nor a close vector were skipped
        // above.
        const bool phrase = SearchIndex::fold(documentOf(p)).contains(folded);
        // A keyword hit with every term, the phrase and no close vector scores 0.65 + 0.06 + 0.04
        // = 0.75. The share is added to hits found by vector too, so matching some of the terms
        // lifts them a little.
        hits.push_back({p, base + 0.06 * share + (phrase ? 0.04 : 0)});
    }
    // Equal scores go to the newer date, then within one source to the shorter text, then to the
    // smaller id. The sort must be stable: passages equal in all of these, such as a block listed
    // twice, keep the order of the list they came from.
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.passage().source.date != b.passage().source.date)
            return a.passage().source.date > b.passage().source.date;
        const qsizetype la = SearchIndex::characters(a.passage().text);
        const qsizetype lb = SearchIndex::characters(b.passage().text);
        if (a.passage().source.id == b.passage().source.id && la != lb)
            return la < lb;
        // Comparing UTF-16 units would give another order above the surrogates: U+1F600 is stored
        // starting with 0xD83D and would come before U+E000, though its code point is larger.
        return a.id().toUcs4() < b.id().toUcs4(); // code point order
    });
    // Holds, for each source, the time and words of the transcript windows already in the result.
    // Hits arrive best first, so of several near copies the highest ranked one stays.
    std::map<QString, std::vector<std::pair<double, std::set<QString>>>> kept;
    std::vector<SearchHit> result;
    for (const SearchHit& hit : hits) {
        const SearchPassage& p = hit.passage();
        // Notes, pictures, videos and transcript passages without a time pass through unchanged.
        // The test also guarantees that the seconds read further down are there.
        if (p.source.kind != SearchKind::transcript || !p.seconds) {
            result.push_back(hit);
            continue;
        }
        std::set<QString> d;
        for (const QString& w : wordSet(p.text)) {
            if (!SearchIndex::isStopWord(w))
                d.insert(w);
        }
        bool duplicate = false;
        for (const auto& [seconds, e] : kept[p.source.id]) {
            const size_t m = std::min(d.size(), e.size());
            size_t both = 0;
            for (const QString& w : d)
                both += e.count(w);
            // The overlap is measured against the smaller set: 9 shared words of 10 make a
            // duplicate, 8 of 10 do not. Windows of four words or fewer are never duplicates,
            // which also keeps an empty set out of the division. A distance of exactly 90 seconds
            // still counts as near.
            if (std::fabs(*p.seconds - seconds) <= 90 && m > 4 && double(both) / double(m) >= 0.9) {
                duplicate = true;
                break;
            }
        }
        if (duplicate)
            continue;
        // Only windows that stay are remembered. A dropped one cannot cause another to be dropped,
        // so a long run of overlapping windows is not reduced to its first through a chain of
        // likenesses.
        kept[p.source.id].emplace_back(*p.seconds, d);
        result.push_back(hit);
    }
    return result;
}

// Adds normal noise to the given direction and scales the result to length one, so a dot product
// of two such vectors is their cosine. A pull of 0 gives an unrelated direction, and a pull of 40
// towards a unit vector drowns the noise and lands close to it. With a pull of 0 only the size of
// the direction matters.
std::vector<float> randomUnit(std::mt19937& random, const std::vector<float>& toward, float pull)
{
    std::normal_distribution<float> normal;
    std::vector<float> v(toward.size());
    float sum = 0;
    for (size_t k = 0; k < v.size(); ++k) {
        v[k] = normal(random) + pull * toward[k];
        sum += v[k] * v[k];
    }
    for (float& x : v)
        x /= std::sqrt(sum);
    return v;
}

// Meetings of notes, pictures and transcripts whose windows repeat each other, with shared dates, mixed case,
// accents and vectors, some close to the query vector.
std::vector<std::vector<SearchPassage>> library(const std::vector<float>& near, int meetings)
{
    // The fixed seed gives the same library on every run. All texts, times and vectors are drawn
    // from this one generator in turn, so an added draw shifts everything generated after it.
    std::mt19937 random(5);
    std::vector<std::vector<SearchPassage>> blocks;
    const auto sentence = [&](int words) {
        QStringList picked;
        for (int w = 0; w < words; ++w)
            picked << vocabulary[int(random() % uint32_t(vocabulary.size()))];
        // About a third of the sentences are joined by commas. Their words match as before, but a
        // phrase such as "vendor contract" is then not found in them, while "contract, signed" can
        // be.
        return picked.join(random() % 3 ? QStringLiteral(" ") : QStringLiteral(", "));
    };
    for (int m = 0; m < meetings; ++m) {
        const QString key = QStringLiteral("m%1").arg(m);
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(m / 3) * 86400000, Qt::UTC); // 3 a day
        // Ids read like "m10:transcript:3", so the passages of a block share a long prefix. Title
        // and people depend on the meeting's number: meeting 10 is "Sync 3" with "Grace", which is
        // what the query "Sync 3 Grace" looks for.
        const auto block = [&](const QString& suffix, SearchKind kind, int count, bool timed) {
            const SearchSource source(key + QLatin1Char(':') + suffix, key, QStringLiteral("Sync %1").arg(m % 7), date,
                                      m % 2 ? QStringLiteral("Ada Lovelace") : QStringLiteral("Grace"), kind, suffix,
                                      QString(), std::nullopt, std::nullopt, suffix);
            std::vector<SearchPassage> passages;
            QString previous = sentence(12);
            for (int i = 0; i < count; ++i) {
                SearchPassage p;
                p.id = source.id + QLatin1Char(':') + QString::number(i);
                p.source = source;
                // Windows often repeat the one before with a word changed: near duplicates.
                p.text = timed && i % 3 ? previous + QLatin1Char(' ') + sentence(1) : sentence(3 + int(random() % 14));
                // Cut to 80 characters so that texts built on the one before do not grow without
                // end along a transcript. The cut may fall inside a word.
                previous = p.text.left(80);
                // Neighbouring windows lie between 9 seconds back and 69 seconds ahead of each
                // other, and windows three apart lie 51 to 129 seconds apart. Near duplicates
                // therefore fall on both sides of the 90 second limit.
                if (timed)
                    p.seconds = 30.0 * i + double(random() % 40);
                p.visual = kind == SearchKind::image;
                // Three passages in four have no text vector. Half of the others point almost at
                // the query vector and half anywhere, so hits by vector, by words and by both all
                // occur.
                if (random() % 4 == 0)
                    p.vector = randomUnit(random, near, random() % 2 ? 40.0f : 0.0f);
                if (p.visual)
                    p.imageVector = randomUnit(random, near, float(random() % 30));
                passages.push_back(std::move(p));
            }
            blocks.push_back(std::move(passages));
        };
        block(QStringLiteral("notes"), SearchKind::note, 4, false);
        block(QStringLiteral("picture"), SearchKind::image, 1, false);
        block(QStringLiteral("transcript"), SearchKind::transcript, 40, true);
    }
    return blocks;
}

} // namespace

TEST(SearchRankingScan, PackedSlicedRankingEqualsThePlainScan)
{
    // The limit belongs to the global pool and not to this test, which is why it is set back at
    // the end.
    QThreadPool::globalInstance()->setMaxThreadCount(3); // several slices, one of them uneven
    std::mt19937 random(9);
    const std::vector<float> axis = randomUnit(random, std::vector<float>(16, 0.0f), 0);
    const std::vector<std::vector<SearchPassage>> blocks = library(axis, 500);
    std::vector<PassageBlockRef> made;
    std::vector<SearchPassage> flat;
    for (const auto& passages : blocks) {
        made.push_back(PassageBlock::make(passages));
        flat.insert(flat.end(), passages.begin(), passages.end());
    }
    // Each meeting gives 4 notes, 1 picture and 40 transcript windows, so 500 meetings make 22500
    // passages. The check fails if the library is made too small for the ranking to be worth
    // splitting.
    ASSERT_GT(flat.size(), 20000u);
    // The candidates and the plain list must hold the same passages in the same order, since that
    // order settles complete ties. An ASSERT that fails in here leaves only this lambda: the
    // layout's remaining queries are skipped and the next layout still runs.
    const auto check = [&](const char* layout, const std::vector<RankCandidate>& candidates,
                           const std::vector<SearchPassage>& plainList, std::initializer_list<const char*> queries) {
        for (const char* query : queries) {
            for (const bool withVector : {false, true}) {
                const std::vector<float> vector = withVector ? axis : std::vector<float>();
                const std::vector<SearchHit> fast = SearchIndex::rank(QString::fromUtf8(query), candidates, vector);
                const std::vector<SearchHit> plain = plainRank(QString::fromUtf8(query), plainList, vector);
                ASSERT_EQ(fast.size(), plain.size()) << layout << ": " << query << " vector " << withVector;
                for (size_t i = 0; i < fast.size(); ++i) {
                    ASSERT_EQ(fast[i].id(), plain[i].id()) << layout << ": " << query << " vector " << withVector << " at " << i;
                    // Exact equality is intended. Scores decide the order before dates and ids do,
                    // so a difference in the last digit could swap two hits that should tie.
                    ASSERT_EQ(fast[i].score, plain[i].score) << layout << ": " << query << " at " << i;
                    ASSERT_EQ(fast[i].passage(), plain[i].passage());
                }
            }
        }
    };
    // Besides the words: phrases across the join of the title and the text ("transcript budget"), inside the
    // fields before the text ("Lovelace notes", "Sync 3 Grace"), part of a word ("pric", found by its vector),
    // a word with punctuation ("budget?") and capitals in the documents ("DNS record").
    check("blocks", SearchIndex::candidates(made), flat,
          {"budget", "vendor contract", "the", "Cafe über", "Q3", "what was the hiring plan", "diagram of the pricing",
           "budget plan vendor retainer", "contract, signed", "zebra", "transcript budget", "Lovelace notes",
           "Sync 3 Grace", "pric", "budget?", "DNS record", "t budget"});
    // Every passage in one block (sources mixed within it), and each block listed twice (the same passages
    // again, in other runs).
    const PassageBlockRef one = PassageBlock::make(flat);
    check("one block", SearchIndex::candidates({one}), flat, {"budget", "vendor contract", "transcript budget"});
    std::vector<PassageBlockRef> twice = made;
    // The flat list is doubled in the same way, whole copy after whole copy. A repeated transcript
    // window of more than four words, stop words aside, is dropped as its own duplicate at
    // distance 0, while notes and pictures come out twice.
    twice.insert(twice.end(), made.begin(), made.end());
    std::vector<SearchPassage> flatTwice = flat;
    flatTwice.insert(flatTwice.end(), flat.begin(), flat.end());
    check("blocks twice", SearchIndex::candidates(twice), flatTwice, {"budget plan", "Grace"});
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

TEST(SearchRankingScan, TiesBetweenBlocksFollowTheIdsWhenOnePrefixBeginsAnother)
{
    // Passages of equal score and date in blocks whose shared id prefixes begin one another ("x:1" and "x:10:"),
    // differ early ("x:2" and "y:"), hold units above the surrogates or a surrogate pair, or are a lone id; some
    // blocks share a source id (ties then compare lengths first), some passages have equal ids.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(86400000, Qt::UTC);
    // Texts run through "budget", "budget!", "budget!!" and start again, so lengths differ while
    // the word and phrase stay. Within source "s1" the id "x:1a" (6 characters) therefore comes
    // before "x:10" (7 characters), though by id alone it would follow.
    const auto make = [&](const QString& sourceId, std::initializer_list<const char16_t*> ids) {
        const SearchSource source(sourceId, QStringLiteral("m"), QStringLiteral("Sync"), date, QString(), SearchKind::note,
                                  QStringLiteral("Notes"), QString(), std::nullopt, std::nullopt, QStringLiteral("notes"));
        std::vector<SearchPassage> passages;
        int length = 0;
        for (const char16_t* id : ids) {
            SearchPassage p;
            p.id = QString::fromUtf16(id);
            p.source = source;
            p.text = QStringLiteral("budget") + QString(length++ % 3, QLatin1Char('!'));
            passages.push_back(std::move(p));
        }
        return passages;
    };
    const std::vector<std::vector<SearchPassage>> blocks{
        make(QStringLiteral("s1"), {u"x:1", u"x:10", u"x:1b", u"x:1"}),
        make(QStringLiteral("s2"), {u"x:10:0", u"x:10:1", u"x:10:2"}),
        make(QStringLiteral("s1"), {u"x:1a", u"x:1c"}),
        make(QStringLiteral("s3"), {u"x:"}),
        make(QStringLiteral("s4"), {u"x:2", u"x:20"}),
        make(QStringLiteral("s5"), {u"y:0", u"y:1", u"y:2", u"y:3"}),
        make(QStringLiteral("s6"), {u"x:\uE000a", u"x:\uE000b"}),
        make(QStringLiteral("s7"), {u"x:\U0001F600a", u"x:\U0001F600b", u"x:\U0001F600"}),
        make(QStringLiteral("s3"), {u"x:", u"x:1"}),
        make(QStringLiteral("s8"), {u"x:10:0"}),
    };
    std::vector<PassageBlockRef> made;
    std::vector<SearchPassage> flat;
    for (const auto& passages : blocks) {
        made.push_back(PassageBlock::make(passages));
        flat.insert(flat.end(), passages.begin(), passages.end());
    }
    // Each block listed twice, in two orders.
    std::vector<PassageBlockRef> listed = made;
    listed.insert(listed.end(), made.rbegin(), made.rend());
    std::vector<SearchPassage> flatListed = flat;
    // Walks the blocks backwards but each block's passages forwards, matching the reversed list of
    // blocks above. Reversing the passages as well would change the order of those that tie
    // completely.
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
        flatListed.insert(flatListed.end(), block->begin(), block->end());
    for (const auto& [candidates, plainList] : {std::pair{SearchIndex::candidates(made), flat},
                                                std::pair{SearchIndex::candidates(listed), flatListed}}) {
        const std::vector<SearchHit> fast = SearchIndex::rank(QStringLiteral("budget"), candidates, {});
        const std::vector<SearchHit> plain = plainRank(QStringLiteral("budget"), plainList, {});
        ASSERT_EQ(fast.size(), plain.size());
        for (size_t i = 0; i < fast.size(); ++i) {
            EXPECT_EQ(fast[i].id(), plain[i].id()) << "at " << i;
            // Ids are not unique here: "x:1" occurs in "s1" and "s3", and "x:10:0" in "s2" and
            // "s8". Source and text are compared too, so that two passages with the same id cannot
            // stand in for each other.
            EXPECT_EQ(fast[i].passage().source.id, plain[i].passage().source.id) << "at " << i;
            EXPECT_EQ(fast[i].passage().text, plain[i].passage().text) << "at " << i;
        }
    }
}

namespace {

// The list a search panel makes of every hit, by its rules written out plainly: the scope, the hidden meetings,
// a note's (and a video's on-screen) hits collapsed to the first of their source, and the strong hits (the first
// three, then every hit within 0.15 of the best and at least 0.7).
struct Listed {
    std::vector<SearchHit> counted;
    size_t strong = 0;
};

Listed listed(const std::vector<SearchHit>& every, const SearchShowing& showing)
{
    Listed out;
    std::set<QString> seen;
    for (const SearchHit& hit : every) {
        const SearchSource& s = hit.passage().source;
        if (showing.scope && s.meetingKey != *showing.scope)
            continue;
        // Hits come in rank order, so the first one seen of a source is its best. Spoken passages
        // of a video are not visual and each keep their own row.
        if (s.kind == SearchKind::note || (hit.passage().visual && s.kind == SearchKind::video)) {
            if (!seen.insert(s.id).second)
                continue;
        }
        if (showing.hidden.contains(s.meetingKey))
            continue;
        out.counted.push_back(hit);
    }
    for (size_t i = 0; i < out.counted.size(); ++i) {
        // With a best score of 0.9 the limit is 0.75; with 0.75 it is 0.7, because 0.60 lies under
        // the floor. Scores fall along the list, so the strong hits are always its first ones and
        // a count is enough to describe them.
        if (i < 3 || out.counted[i].score >= std::max(out.counted.front().score - 0.15, 0.7))
            ++out.strong;
    }
    return out;
}

// A list's rules for a case of the tests below.
struct Case {
    // The name only labels a failure. With weaker unset, the rows are taken from the strong hits
    // alone; with it set, from all counted hits.
    const char* name;
    int rows;
    bool weaker;
    QSet<QString> hidden;
    std::optional<QString> scope;
    [[nodiscard]] SearchShowing showing() const
    {
        SearchShowing out;
        out.everything = false;
        out.rows = rows;
        out.weaker = weaker;
        out.hidden = hidden;
        out.scope = scope;
        return out;
    }
};

// Videos too: their frames collapse to the best of each video, their spoken passages do not.
void addVideos(std::vector<std::vector<SearchPassage>>& blocks)
{
    // The keys are those of the library's first forty meetings, so these videos join meetings that
    // already have notes and transcripts. Their dates run one a day and not three, so meeting 30
    // has a video on day 30 and its other sources on day 10.
    for (int m = 0; m < 40; ++m) {
        const QString key = QStringLiteral("m%1").arg(m);
        const SearchSource source(key + QStringLiteral(":video"), key, QStringLiteral("Sync"),
                                  QDateTime::fromMSecsSinceEpoch(qint64(m) * 86400000, Qt::UTC), QString(),
                                  SearchKind::video, QStringLiteral("Demo"), QString(), std::nullopt, std::nullopt,
                                  QStringLiteral("video"));
        std::vector<SearchPassage> passages;
        for (int i = 0; i < 6; ++i) {
            SearchPassage p;
            p.id = source.id + QStringLiteral(":frame:") + QString::number(i);
            p.source = source;
            p.text = i % 2 ? QStringLiteral("budget plan on screen") : QStringLiteral("the budget, said");
            // Odd passages are frames and even ones speech. The query "budget" matches all six,
            // and the list makes four rows of them: one for the three frames and three for the
            // speech. The transcript rule does not drop the repeated texts, because the kind is
            // video.
            p.visual = i % 2 == 1;
            p.seconds = 60.0 * i;
            passages.push_back(std::move(p));
        }
        blocks.push_back(std::move(passages));
    }
}

} // namespace

// Ranks once without list rules and applies them by hand through listed, then asks
// SearchIndex::rank for the same with the rules given. Counts must cover every hit, while the hits
// returned may be only the first part of the full ranking.
TEST(SearchRankingScan, TheListsRulesCountEveryHitAndLeadWithTheRowsItShows)
{
    QThreadPool::globalInstance()->setMaxThreadCount(3);
    std::mt19937 random(9);
    const std::vector<float> axis = randomUnit(random, std::vector<float>(16, 0.0f), 0);
    std::vector<std::vector<SearchPassage>> blocks = library(axis, 500);
    addVideos(blocks);
    std::vector<PassageBlockRef> made;
    for (const auto& passages : blocks)
        made.push_back(PassageBlock::make(passages));
    const std::vector<RankCandidate> candidates = SearchIndex::candidates(made);

    const std::vector<Case> cases{
        {"forty rows", 40, false, {}, std::nullopt},
        {"forty rows with weaker", 40, true, {}, std::nullopt},
        {"one row", 1, false, {}, std::nullopt},
        {"more rows than hits", 100000, true, {}, std::nullopt},
        {"hidden meetings", 40, false, {QStringLiteral("m499"), QStringLiteral("m498"), QStringLiteral("m0")}, std::nullopt},
        {"a scope", 5, true, {}, QStringLiteral("m7")},
        {"a scope, hidden", 5, true, {QStringLiteral("m7")}, QStringLiteral("m7")},
    };
    for (const char* query : {"budget", "vendor contract", "budget plan vendor retainer", "Lovelace notes", "zebra"}) {
        for (const bool withVector : {false, true}) {
            const std::vector<float> vector = withVector ? axis : std::vector<float>();
            const std::vector<SearchHit> every = SearchIndex::rank(QString::fromUtf8(query), candidates, vector);
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + query + (withVector ? ", with a vector" : ""));
                const SearchShowing showing = c.showing();
                const SearchResults results = SearchIndex::rank(QString::fromUtf8(query), candidates, vector, showing);
                // The whole list, scoped, as the controller publishes it.
                std::vector<SearchHit> scoped;
                for (const SearchHit& hit : every) {
                    if (!c.scope || hit.passage().source.meetingKey == *c.scope)
                        scoped.push_back(hit);
                }
                const Listed expected = listed(scoped, showing);
                EXPECT_EQ(results.results, expected.counted.size());
                EXPECT_EQ(results.strong, expected.strong);
                // The leading hits are the whole list's, and the rows made of them are the rows of the whole list.
                ASSERT_LE(results.hits.size(), scoped.size());
                EXPECT_EQ(results.complete, results.hits.size() == scoped.size());
                for (size_t i = 0; i < results.hits.size(); ++i) {
                    ASSERT_EQ(results.hits[i].id(), scoped[i].id()) << "at " << i;
                    ASSERT_EQ(results.hits[i].score, scoped[i].score) << "at " << i;
                }
                // The number of rows a panel would really draw: the rows asked for, or fewer if
                // the list runs out. Asking for 100000 gives every counted hit, and a hidden scope
                // gives 0.
                const size_t rows = std::min<size_t>(size_t(c.rows), c.weaker ? expected.counted.size() : expected.strong);
                // The rules are applied again to the leading hits alone. Collapsing and hiding use
                // up hits, so forty rows may need many more than forty leading hits, and this
                // shows that enough were returned.
                const Listed fromLead = listed(results.hits, showing);
                ASSERT_GE(fromLead.counted.size(), rows);
                for (size_t i = 0; i < rows; ++i)
                    EXPECT_EQ(fromLead.counted[i].id(), expected.counted[i].id()) << "row " << i;
                EXPECT_GE(results.hits.size(), std::min<size_t>(size_t(c.rows), scoped.size()));
                // The leading hits' meetings' other hits come with them: with them, each of those meetings' hits
                // in rank order, as the whole list holds them.
                std::set<QString> meetings;
                for (const SearchHit& hit : results.hits)
                    meetings.insert(hit.passage().source.meetingKey);
                QStringList theirs, given;
                for (const SearchHit& hit : scoped) {
                    if (meetings.count(hit.passage().source.meetingKey))
                        theirs << hit.id();
                }
                // Reads the leading hits first and those alongside after them, then compares as
                // lists. A hit that is missing, repeated or out of rank order fails, not only one
                // that belongs to another meeting.
                for (const std::vector<SearchHit>* list : {&results.hits, &results.alongside}) {
                    for (const SearchHit& hit : *list) {
                        if (meetings.count(hit.passage().source.meetingKey))
                            given << hit.id();
                    }
                }
                EXPECT_EQ(given, theirs);
                EXPECT_TRUE(!results.complete || results.alongside.empty());
            }
        }
    }
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

namespace {

// The same library with its sources' dates redrawn: a few days shared by many sources, a meeting's sources on
// different days, and the blocks listed in an order unrelated to their dates.
std::vector<PassageBlockRef> redated(std::vector<std::vector<SearchPassage>> blocks, std::mt19937& random, int days)
{
    // The blocks are taken by value because their dates are overwritten. A block is one source and
    // gets one date, while the notes, picture and transcript of a meeting are drawn separately.
    // The generator is shared with the caller, so each call gives different dates.
    for (auto& passages : blocks) {
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(random() % uint32_t(days)) * 86400000, Qt::UTC);
        for (SearchPassage& p : passages)
            p.source.date = date;
    }
    std::shuffle(blocks.begin(), blocks.end(), random);
    std::vector<PassageBlockRef> made;
    for (const auto& passages : blocks)
        made.push_back(PassageBlock::make(passages));
    return made;
}

// Seventeen significant digits tell any two different doubles apart, so equal strings mean equal
// scores. One comparison of these lists then covers length, order, ids and scores, and prints
// readable text when it fails.
QStringList idsOf(const std::vector<SearchHit>& hits)
{
    QStringList ids;
    for (const SearchHit& hit : hits)
        ids << hit.id() + QLatin1Char('@') + QString::number(hit.score, 'g', 17);
    return ids;
}

} // namespace

// Runs SearchIndex::rank and SearchIndex::leading on the same searches. The hits and those
// alongside must be identical whether or not leading has already counted the rest; only the counts
// may be left open.
TEST(SearchRankingScan, TheRowsMadeFirstAreTheWholeRankingsRows)
{
    QThreadPool::globalInstance()->setMaxThreadCount(3);
    std::mt19937 random(11);
    const std::vector<float> axis = randomUnit(random, std::vector<float>(16, 0.0f), 0);
    std::vector<std::vector<SearchPassage>> blocks = library(axis, 500);
    addVideos(blocks);
    std::vector<PassageBlockRef> inOrder;
    for (const auto& passages : blocks)
        inOrder.push_back(PassageBlock::make(passages));
    // The library as cut (newer meetings later, three a day), redated over few days and over many, and every
    // block listed twice (each source's passages in two runs of the same date), or again on other dates (a
    // source's passages on two dates).
    std::vector<PassageBlockRef> twice = inOrder;
    twice.insert(twice.end(), inOrder.begin(), inOrder.end());
    std::vector<PassageBlockRef> again = inOrder;
    for (const PassageBlockRef& block : redated(blocks, random, 200))
        again.push_back(block);
    const std::vector<std::pair<const char*, std::vector<PassageBlockRef>>> layouts{
        {"as cut", inOrder},
        {"twelve days", redated(blocks, random, 12)},
        {"a year", redated(blocks, random, 365)},
        {"blocks twice", twice},
        {"blocks again on other dates", again},
    };
    // The newest meetings hidden, so the rows come from further back.
    QSet<QString> newest;
    // In the library as cut these thirty meetings have the latest dates. In the redated layouts
    // they are merely thirty meetings spread over the days, so hiding them leaves gaps instead of
    // cutting off the front.
    for (int m = 470; m < 500; ++m)
        newest.insert(QStringLiteral("m%1").arg(m));
    const std::vector<Case> cases{
        {"forty rows", 40, false, {}, std::nullopt},
        {"forty rows with weaker", 40, true, {}, std::nullopt},
        {"show more twice", 120, true, {}, std::nullopt},
        {"one row", 1, false, {}, std::nullopt},
        {"no rows", 0, false, {}, std::nullopt},
        {"more rows than hits", 100000, true, {}, std::nullopt},
        {"the newest meetings hidden", 40, false, newest, std::nullopt},
        {"hidden, with weaker", 80, true, newest, std::nullopt},
        {"a scope", 5, true, {}, QStringLiteral("m7")},
    };
    int early = 0; // searches whose rows came before every hit was ranked
    for (const auto& [layout, made] : layouts) {
        const std::vector<RankCandidate> candidates = SearchIndex::candidates(made);
        for (const char* query : {"budget", "vendor contract", "budget plan vendor retainer", "Lovelace notes",
                                  "DNS record", "zebra", "the"}) {
            for (const bool withVector : {false, true}) {
                if (withVector && std::string_view(query) != "budget")
                    continue; // a vector ranks every hit: once is enough to see it give the same
                const std::vector<float> vector = withVector ? axis : std::vector<float>();
                for (const Case& c : cases) {
                    SCOPED_TRACE(std::string(layout) + ", " + c.name + ", " + query + (withVector ? ", with a vector" : ""));
                    const SearchShowing showing = c.showing();
                    const SearchResults whole = SearchIndex::rank(QString::fromUtf8(query), candidates, vector, showing);
                    const SearchResults first = SearchIndex::leading(QString::fromUtf8(query), candidates, vector, showing);
                    ASSERT_EQ(idsOf(first.hits), idsOf(whole.hits));
                    ASSERT_EQ(idsOf(first.alongside), idsOf(whole.alongside));
                    // Two outcomes are allowed. Either everything was counted and must agree with
                    // the full ranking, or the rows came early, which may happen only without a
                    // vector and when hits remain beyond those returned.
                    if (first.counted) {
                        EXPECT_EQ(first.results, whole.results);
                        EXPECT_EQ(first.strong, whole.strong);
                        EXPECT_EQ(first.complete, whole.complete);
                    } else {
                        // Counts not yet known read as none, and never as every hit.
                        EXPECT_EQ(first.results, 0u);
                        EXPECT_EQ(first.strong, 0u);
                        EXPECT_FALSE(first.complete);
                        EXPECT_FALSE(whole.complete);
                        EXPECT_FALSE(withVector);
                        ++early;
                    }
                }
            }
        }
    }
    // Keeps the test from passing with nothing shown: if leading always ranked everything first,
    // all comparisons above would still hold. Five layouts, seven queries and nine cases make 315
    // searches without a vector, and at least 41 of them must come early.
    EXPECT_GT(early, 40) << "the rows should mostly come before the counts";
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

TEST(SearchRankingScan, PhraseTestsCarryOnlyToTheSamePassagesOfALongerList)
{
    // Two blocks whose passages share their indices: a test belongs to one block's passage, never to the
    // other's at the same index, nor to a neighbour when the shorter list skips candidates.
    const PassageBlock* a = reinterpret_cast<const PassageBlock*>(uintptr_t(0x1000));
    const PassageBlock* b = reinterpret_cast<const PassageBlock*>(uintptr_t(0x2000));
    // The two block addresses point at nothing real. They serve only to tell blocks apart, so
    // SearchIndex::carried has to compare the pointers without reading through them.
    const std::vector<RankCandidate> to{{a, 0}, {a, 1}, {a, 2}, {b, 0}, {b, 1}, {b, 2}};
    struct Case {
        const char* name;
        std::vector<RankCandidate> from;
        SearchIndex::PhraseTests known;
        SearchIndex::PhraseTests carried;
    };
    // Tests line up with the candidates of the shorter list, and the result has one entry for each
    // of the longer, 0 where nothing was carried. In the part with gaps, the tests 2, 1, 2 land at
    // positions 1, 3 and 5. If the numbers of tests and candidates differ, none is carried. In the
    // last case {a, 7} is never found, so the test of {b, 2} behind it is lost too, though the
    // list holds that candidate.
    const std::vector<Case> cases{
        {"every candidate", to, {1, 2, 0, 2, 1, 1}, {1, 2, 0, 2, 1, 1}},
        {"a part with gaps", {{a, 1}, {b, 0}, {b, 2}}, {2, 1, 2}, {0, 2, 0, 1, 0, 2}},
        {"the same index in another block", {{b, 1}}, {2}, {0, 0, 0, 0, 2, 0}},
        {"nothing tried", {}, {}, {0, 0, 0, 0, 0, 0}},
        {"tests that do not match their candidates", {{a, 0}, {a, 1}}, {2}, {0, 0, 0, 0, 0, 0}},
        {"a candidate the list lacks stops the walk", {{a, 1}, {a, 7}, {b, 2}}, {2, 2, 2}, {0, 2, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SearchIndex::carried(c.from, c.known, to), c.carried);
    }
}
