/*
 * Checks how SearchIndex::rank selects, scores and orders passages, using small hand-built lists
 * whose right answer can be worked out by hand. The helpers build passages and vectors, each test
 * passes a query to rank, and the hits are compared by id or by exact score. An empty third
 * argument means there is no query vector, so keywords alone decide; the similarity and picture
 * tests pass unit(0) instead. Most tests hand over a plain list of passages, while the last two
 * also go through PassageBlock::make and SearchIndex::candidates. The tests share no state and can
 * run in any order.
 */
#include "search/SearchIndex.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// The source is derived from the passage id: "a:n:0" gives source id "a:n" and meeting id "a". Ids
// with the same first two parts therefore belong to one source, which matters for tie-breaking and
// duplicate windows. A higher day means a newer passage.
SearchPassage passage(const QString& id, const QString& text, SearchKind kind = SearchKind::note,
                      const QString& meetingTitle = QStringLiteral("Sync"), qint64 day = 1)
{
    // Vectors, the visual flag and seconds keep their defaults here; tests that need them set them
    // afterwards.
    SearchPassage p;
    p.id = id;
    p.source = SearchSource(id.section(QLatin1Char(':'), 0, 1), id.section(QLatin1Char(':'), 0, 0), meetingTitle,
                            QDateTime::fromMSecsSinceEpoch(day * 86400000, Qt::UTC), QString(), kind, QStringLiteral("Notes"),
                            QString(), std::nullopt, std::nullopt, QStringLiteral("notes"));
    p.text = text;
    return p;
}

// A unit vector pointing mostly along axis `axis`, with cosine `c` to the pure axis vector.
std::vector<float> unit(int axis, double c = 1.0, int dims = 4)
{
    // unit(0, 0.6) gives (0.6, 0.8, 0, 0), whose dot product with unit(0) is 0.6, so c is the
    // similarity a test will see. The next axis takes the rest of the length, wrapping round after
    // the last one.
    std::vector<float> v(size_t(dims), 0.0f);
    v[size_t(axis)] = float(c);
    // The max keeps rounding from putting a negative number under the root when c is close to 1.
    v[size_t((axis + 1) % dims)] = float(std::sqrt(std::max(0.0, 1 - c * c)));
    return v;
}

// Keeps the order of the hits, so one comparison checks both which passages were found and how
// they were ranked.
QStringList ids(const std::vector<SearchHit>& hits)
{
    QStringList list;
    for (const SearchHit& hit : hits)
        list << hit.passage().id;
    return list;
}

} // namespace

TEST(SearchRanking, KeywordQueriesGiveTheirOrder)
{
    // All passages are from day 1 except b, from day 2, so b comes first wherever scores are
    // equal.
    const std::vector<SearchPassage> passages{
        passage(QStringLiteral("a:n:0"), QStringLiteral("The budget for the launch was approved")),
        passage(QStringLiteral("b:n:0"), QStringLiteral("Launch checklist and the café budget"), SearchKind::note,
                QStringLiteral("Sync"), 2),
        passage(QStringLiteral("c:n:0"), QStringLiteral("Hiring plan for the design team")),
        passage(QStringLiteral("d:n:0"), QStringLiteral("Q3 numbers, final report")),
    };
    struct Case {
        const char* query;
        QStringList expected;
    };
    // Each row lists the complete result in order. For "the", all three matches score alike: b is
    // newest, then a and c share a day and fall back to their ids. Rows with an empty list cover
    // queries without any word as well as words found nowhere.
    const std::vector<Case> cases{
        {"budget", {QStringLiteral("b:n:0"), QStringLiteral("a:n:0")}},           // equal scores: newest first
        {"the budget", {QStringLiteral("a:n:0"), QStringLiteral("b:n:0")}},       // "the budget" as typed: a bonus
        {"BUDGET launch", {QStringLiteral("b:n:0"), QStringLiteral("a:n:0")}},    // folding
        {"cafe", {QStringLiteral("b:n:0")}},                                      // diacritics fold
        {"budget for the launch", {QStringLiteral("a:n:0"), QStringLiteral("b:n:0")}}, // the phrase bonus
        {"what was the hiring plan", {QStringLiteral("c:n:0")}},
        {"Q3-report", {QStringLiteral("d:n:0")}},
        {"the", {QStringLiteral("b:n:0"), QStringLiteral("a:n:0"), QStringLiteral("c:n:0")}}, // stop words only
        {"?!", {}},
        {"   ", {}},
        {"nothing here", {}},
    };
    // The query is trimmed before the call, so the row of spaces reaches rank as an empty string.
    // Joining the ids gives a readable message when a row fails.
    for (const Case& c : cases)
        EXPECT_EQ(ids(SearchIndex::rank(QString::fromUtf8(c.query).trimmed(), passages, {})).join(QLatin1Char(' ')).toStdString(),
                  c.expected.join(QLatin1Char(' ')).toStdString())
            << c.query;
}

TEST(SearchRanking, KeywordScoresAndThePhraseBonus)
{
    const std::vector<SearchPassage> passages{
        passage(QStringLiteral("a:n:0"), QStringLiteral("red apples here")),
        passage(QStringLiteral("b:n:0"), QStringLiteral("apples that are red")),
        passage(QStringLiteral("c:n:0"), QStringLiteral("pears")),
    };
    const auto hits = SearchIndex::rank(QStringLiteral("red apples"), passages, {});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].passage().id, QStringLiteral("a:n:0"));
    // Both hits contain both words, which is worth 0.65 + 0.06 = 0.71. Only "red apples here" has
    // them in the typed order, and the extra 0.04 brings it to 0.75.
    EXPECT_NEAR(hits[0].score, 0.65 + 0.06 + 0.04, 1e-9);
    EXPECT_NEAR(hits[1].score, 0.65 + 0.06, 1e-9);
}

TEST(SearchRanking, ThePhraseIsFoundAcrossTheFieldsOfADocument)
{
    // The document is the meeting title, people, title and text joined by spaces; a phrase may begin in one field
    // and end in the next, and the end of the fields may match the phrase's beginning in more than one way.
    struct Case {
        const char* meetingTitle;
        const char* people;
        const char* title;
        const char* text;
        const char* query;
    };
    // The phrase is compared by characters, not whole words: "Sync  x x xy" contains "x x x"
    // because the last x may be the start of "xy". Empty fields still add their joining space, so
    // the last row's document has three spaces between "Sync" and "red", and the query with two is
    // not found in it.
    const std::vector<Case> cases{
        {"Sync", "", "Notes", "red apples", "notes red"},          // from the title into the text
        {"Sync", "", "Notes", "xred red notes", "notes red"},      // every word, never in a row
        {"Sync", "", "x x", "xy", "x x x"},                        // the fields end with "x " and "x x "
        {"Sync", "", "x x", "y x", "x x y"},                       // only the shorter ending goes on
        {"Sync", "", "x x", "x", "x x x x"},                       // the text too short for the rest
        {"Weekly sync", "Ada", "Notes", "words", "sync ada"},      // within the fields
        {"Sync", "Ada", "Notes", "RED Apples", "Notes red apples"}, // case
        {"Sync", "Ada", "Notes", "red", "ada  notes red"},         // two spaces are not one
        {"Sync", "Ada", "Notes", "notes red", "notes red"},        // within the text
        {"Sync", "", "", "red", "sync  red"},                      // an empty people field and title
    };
    for (const Case& c : cases) {
        SearchPassage p;
        p.id = QStringLiteral("m:n:0");
        p.source = SearchSource(QStringLiteral("m:n"), QStringLiteral("m"), QString::fromUtf8(c.meetingTitle),
                                QDateTime::fromMSecsSinceEpoch(86400000, Qt::UTC), QString::fromUtf8(c.people),
                                SearchKind::note, QString::fromUtf8(c.title), QString(), std::nullopt, std::nullopt,
                                QStringLiteral("notes"));
        p.text = QString::fromUtf8(c.text);
        // The expected answer comes from the plain method: build the whole document, fold it and
        // search it. Rank must agree with this however it handles the boundaries between fields.
        const QString document = p.source.meetingTitle + QLatin1Char(' ') + p.source.people + QLatin1Char(' ')
                                 + p.source.title + QLatin1Char(' ') + p.text;
        const QString query = QString::fromUtf8(c.query);
        const bool phrase = SearchIndex::fold(document).contains(SearchIndex::fold(query));
        // Two copies of the passage and one without the words, so the ranking reads shared fields as it does
        // in a block.
        SearchPassage other = p;
        // Same source and fields as p but different text, so a phrase lying wholly in the fields
        // can match here while one that needs the text cannot.
        other.id = QStringLiteral("m:n:1");
        other.text = QStringLiteral("nothing");
        const auto hits = SearchIndex::rank(query, {p, p, other}, {});
        // At least two, not exactly two: for "sync ada" the words are in the shared fields, so the
        // third passage matches as well. Both copies of p must stay although their ids are equal.
        ASSERT_GE(hits.size(), 2u) << c.query;
        // Exact equality is intended, since identical passages must get the identical score
        // whatever their place in the list.
        EXPECT_EQ(hits[0].score, hits[1].score) << c.query;
        EXPECT_NEAR(hits[0].score, 0.65 + 0.06 + (phrase ? 0.04 : 0), 1e-9) << c.query << " in " << qPrintable(document);
    }
}

TEST(SearchRanking, ThreeTermsNeedEightyPercentOfTheWeight)
{
    // "alpha" is in every passage (low weight), so lacking it keeps most of the weight.
    const std::vector<SearchPassage> passages{
        passage(QStringLiteral("a:n:0"), QStringLiteral("alpha beta gamma delta")),
        passage(QStringLiteral("b:n:0"), QStringLiteral("beta gamma delta")),
        passage(QStringLiteral("c:n:0"), QStringLiteral("alpha")),
        passage(QStringLiteral("d:n:0"), QStringLiteral("alpha")),
        passage(QStringLiteral("e:n:0"), QStringLiteral("alpha beta")),
        passage(QStringLiteral("f:n:0"), QStringLiteral("alpha")),
        passage(QStringLiteral("g:n:0"), QStringLiteral("alpha")),
    };
    // With equal weights, b would hold three of four terms, or 75%, and be dropped. It is kept
    // because "alpha" occurs in six of the seven passages and counts for less than the rarer
    // terms. Passage e has "alpha" and "beta" but lacks both "gamma" and "delta", which is too
    // little.
    const auto hits = SearchIndex::rank(QStringLiteral("alpha beta gamma delta"), passages, {});
    EXPECT_EQ(ids(hits), (QStringList{QStringLiteral("a:n:0"), QStringLiteral("b:n:0")}));
}

TEST(SearchRanking, SimilarityBlendsWithKeywords)
{
    std::vector<SearchPassage> passages{
        passage(QStringLiteral("a:n:0"), QStringLiteral("quarterly revenue review")),
        passage(QStringLiteral("b:n:0"), QStringLiteral("money we made this season")),
        passage(QStringLiteral("c:n:0"), QStringLiteral("unrelated words")),
    };
    // Against unit(0) the similarities are 0.9, 0.75 and 0.5. Only a contains "revenue"; b gets in
    // by meaning alone, and c at 0.5 is too far off for a text passage.
    passages[0].vector = unit(0, 0.9);
    passages[1].vector = unit(0, 0.75);
    passages[2].vector = unit(0, 0.5);
    const auto hits = SearchIndex::rank(QStringLiteral("revenue"), passages, unit(0));
    ASSERT_EQ(ids(hits), (QStringList{QStringLiteral("a:n:0"), QStringLiteral("b:n:0")}));
    // A keyword match close in meaning scores by its similarity, not the keyword floor.
    EXPECT_NEAR(hits[0].score, 0.9 + 0.06 + 0.04, 1e-5);
    EXPECT_NEAR(hits[1].score, 0.75, 1e-5);
}

TEST(SearchRanking, PictureThresholdFollowsTheQuery)
{
    std::vector<SearchPassage> mixed{
        passage(QStringLiteral("a:n:0"), QStringLiteral("words")),
        passage(QStringLiteral("b:i"), QString(), SearchKind::image),
    };
    // The picture has no text and its vector goes in imageVector, not vector. Its similarity of
    // 0.6 lies between the two thresholds, so whether it is found shows which one was used.
    mixed[1].visual = true;
    mixed[1].imageVector = unit(0, 0.6);
    struct Case {
        const char* query;
        bool found;
    };
    // No query word occurs in the passages or their titles, so a keyword match cannot bring the
    // picture in. The last two rows both have seven words and differ only in "photo" for "seven".
    const std::vector<Case> cases{
        {"sunset beach", true},                                   // fewer than 6 words: 0.5
        {"who drew the sunset beach", false},                     // a question: 0.7
        {"one two three four five six seven", false},             // 6 words or more: 0.7
        {"one two three four five six photo", true},              // a visual word: 0.5
    };
    for (const Case& c : cases) {
        const auto hits = SearchIndex::rank(QString::fromUtf8(c.query), mixed, unit(0));
        EXPECT_EQ(ids(hits).contains(QStringLiteral("b:i")), c.found) << c.query;
    }
    // Only pictures: 0.5 whatever the query.
    const std::vector<SearchPassage> visual{mixed[1]};
    EXPECT_EQ(SearchIndex::rank(QStringLiteral("who drew the sunset beach"), visual, unit(0)).size(), 1u);
}

TEST(SearchRanking, NearDuplicateTranscriptWindowsAreDropped)
{
    const QString words = QStringLiteral("budget launch hiring roadmap design pricing revenue travel office plan");
    const QString nine = QStringLiteral("budget launch hiring roadmap design pricing revenue travel office party");
    // Gives every window the same source id and sets its position, so that only text and distance
    // in time differ between the calls.
    auto window = [](const QString& id, const QString& text, double seconds) {
        SearchPassage p = passage(id, text, SearchKind::transcript);
        p.source.id = QStringLiteral("m:transcript");
        p.seconds = seconds;
        return p;
    };
    // 60 s apart, 9 of 10 words shared: only the better (shorter, then by id) one stays.
    auto hits = SearchIndex::rank(QStringLiteral("budget"),
                                  {window(QStringLiteral("m:transcript:0"), words, 0),
                                   window(QStringLiteral("m:transcript:1"), nine, 60)},
                                  {});
    EXPECT_EQ(hits.size(), 1u);
    // 120 s apart: both stay.
    hits = SearchIndex::rank(QStringLiteral("budget"),
                             {window(QStringLiteral("m:transcript:0"), words, 0),
                              window(QStringLiteral("m:transcript:1"), nine, 120)},
                             {});
    EXPECT_EQ(hits.size(), 2u);
    // Four words besides stop words are never duplicates.
    hits = SearchIndex::rank(QStringLiteral("budget"),
                             {window(QStringLiteral("m:transcript:0"), QStringLiteral("the budget launch hiring plan"), 0),
                              window(QStringLiteral("m:transcript:1"), QStringLiteral("a budget launch hiring plan"), 10)},
                             {});
    EXPECT_EQ(hits.size(), 2u);
}

TEST(SearchRanking, TiesPutTheShorterPassageOfOneSourceFirst)
{
    // The longer passage has the lower id and is passed first, so neither id nor input order could
    // produce the expected result; only length can. Both have the same source and date and the
    // same score.
    SearchPassage longer = passage(QStringLiteral("m:n:0:0"), QStringLiteral("budget and much more text"));
    SearchPassage shorter = passage(QStringLiteral("m:n:0:1"), QStringLiteral("budget"));
    shorter.source = longer.source;
    const auto hits = SearchIndex::rank(QStringLiteral("zzz budget"), {longer, shorter}, {});
    // Neither holds "zzz": no keyword match.
    EXPECT_TRUE(hits.empty());
    const auto found = SearchIndex::rank(QStringLiteral("budget"), {longer, shorter}, {});
    EXPECT_EQ(ids(found), (QStringList{QStringLiteral("m:n:0:1"), QStringLiteral("m:n:0:0")}));
}

TEST(SearchRanking, PendingPlaceholdersMatchByMeetingTitle)
{
    SearchSource source(QStringLiteral("m:notes"), QStringLiteral("m"), QStringLiteral("Roadmap review"), QDateTime(),
                        QString(), SearchKind::note, QStringLiteral("Notes"), QStringLiteral("secret body"));
    // The placeholder takes its id from the source with ":pending" added, and carries the source
    // without its text. It can thus be found by the meeting title "Roadmap review" but not by
    // words of the body.
    const SearchPassage pending = SearchIndex::pendingPassage(source);
    EXPECT_EQ(pending.id, QStringLiteral("m:notes:pending"));
    EXPECT_TRUE(pending.source.text.isEmpty());
    EXPECT_EQ(SearchIndex::rank(QStringLiteral("roadmap"), {pending}, {}).size(), 1u);
    EXPECT_TRUE(SearchIndex::rank(QStringLiteral("secret"), {pending}, {}).empty());
}

TEST(SearchRanking, TokensSplitAtEverythingButLettersAndNumbers)
{
    // Tokens come back folded and sorted, not in the order typed: "final" precedes "q3" and
    // "report". Text without letters or numbers gives an empty list.
    EXPECT_EQ(SearchIndex::tokens(QStringLiteral("Q3-report, final")),
              (std::vector<QString>{QStringLiteral("final"), QStringLiteral("q3"), QStringLiteral("report")}));
    EXPECT_EQ(SearchIndex::tokens(QStringLiteral("Élan CAFÉ")),
              (std::vector<QString>{QStringLiteral("cafe"), QStringLiteral("elan")}));
    EXPECT_TRUE(SearchIndex::tokens(QStringLiteral("— 🙂 !")).empty());
}

TEST(SearchRanking, LargeListsRankTheSameInSlices)
{
    // 30,000 candidates are scored on several threads; the order must be the one the rules give.
    std::vector<SearchPassage> passages;
    // Every thousandth passage matches, which makes 30 hits spread over seven days, so many share
    // a date and need the id to settle the order. Ids are padded to five digits so that text order
    // equals number order: m01000 and m08000 both fall on day 6 and must come in that order.
    for (int i = 0; i < 30000; ++i)
        passages.push_back(passage(QStringLiteral("m%1:n:0").arg(i, 5, 10, QLatin1Char('0')),
                                   i % 1000 == 0 ? QStringLiteral("budget talk") : QStringLiteral("other words"),
                                   SearchKind::note, QStringLiteral("Sync"), i % 7));
    const auto hits = SearchIndex::rank(QStringLiteral("budget"), passages, {});
    ASSERT_EQ(hits.size(), 30u);
    // Checking each neighbouring pair is enough to prove the whole order: newer first, then the
    // lower id.
    for (size_t i = 1; i < hits.size(); ++i) {
        const SearchPassage& a = hits[i - 1].passage();
        const SearchPassage& b = hits[i].passage();
        EXPECT_TRUE(a.source.date > b.source.date || (a.source.date == b.source.date && a.id < b.id))
            << a.id.toStdString() << " before " << b.id.toStdString();
    }
}

TEST(SearchRanking, TiedIdsSortByCodePointWithinAndAcrossBlocks)
{
    // U+FF01 sorts before U+1F600 by code point, though its UTF-16 unit is above the emoji's surrogates.
    const QString fullwidth = QStringLiteral("x:n:\uFF01");
    const QString emoji = QString::fromUtf8("x:n:\U0001F600");
    const SearchPassage a = passage(emoji, QStringLiteral("budget"));
    const SearchPassage b = passage(fullwidth, QStringLiteral("budget"));
    // Score, date, source and text length are equal, so the id decides. The emoji is passed first,
    // so keeping the input order would fail.
    EXPECT_EQ(ids(SearchIndex::rank(QStringLiteral("budget"), {a, b}, {})), (QStringList{fullwidth, emoji}))
        << "one block";
    SearchPassage c = b;
    c.source.id = QStringLiteral("y:n"); // another source of the same day: the ids alone decide
    // One passage per block, so the tie has to be settled between blocks rather than inside one.
    const std::vector<PassageBlockRef> blocks{PassageBlock::make({a}), PassageBlock::make({c})};
    EXPECT_EQ(ids(SearchIndex::rank(QStringLiteral("budget"), SearchIndex::candidates(blocks), {})),
              (QStringList{fullwidth, emoji}))
        << "two blocks";
    // A prefix sorts before the longer string, and equal strings are not less than each other, as
    // a sort comparison requires.
    EXPECT_TRUE(SearchIndex::codePointLess(QStringLiteral("ab"), QStringLiteral("abc")));
    EXPECT_FALSE(SearchIndex::codePointLess(QStringLiteral("abc"), QStringLiteral("abc")));
}

TEST(SearchRanking, HitsKeepTheirPassagesAfterTheIndexDropsItsBlocks)
{
    // Declared outside the inner scope so that the hits outlive the block list, which is destroyed
    // at the closing brace.
    std::vector<SearchHit> hits;
    {
        std::vector<PassageBlockRef> blocks{PassageBlock::make({passage(QStringLiteral("a:n:0"), QStringLiteral("budget plan"))})};
        hits = SearchIndex::rank(QStringLiteral("budget"), SearchIndex::candidates(blocks), {});
    }
    ASSERT_EQ(hits.size(), 1u);
    // After the clear, this copy is the last hit left, so it alone must keep the passage alive. A
    // hit therefore has to share ownership of its block rather than point into it.
    const SearchHit copy = hits[0];
    hits.clear();
    EXPECT_EQ(copy.passage().text, QStringLiteral("budget plan"));
    EXPECT_EQ(copy.id(), QStringLiteral("a:n:0"));
    // A default-made hit has no block behind it, and passage() must still return an empty passage
    // that can be read.
    EXPECT_TRUE(SearchHit().passage().id.isEmpty());
}
