/*
 * Checks how a search passage becomes the parts of a result row: query terms, marked words,
 * snippet, badge, titles and the moment a transcript hit points to. Most tests build a passage by
 * hand through rowPassage and compare the returned text, reading marks back as the words they
 * cover. The last test goes the long way: it writes a transcript file, has SearchIndex cut it into
 * passages, and asks SearchRow for the moment in each passage that matches the query. There the
 * same line list must go to the file and to the moment lookup, because the two are compared.
 */
#include "base/DateFormat.h"
#include "library/TranscriptLine.h"
#include "search/SearchIndex.h"
#include "searchui/SearchRow.h"

#include <QTemporaryDir>
#include "support/TranscriptLines.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

// The source is the same for each passage: meeting "Budget review" on 14 December 2026, which is
// where the "14 Dec" in the expected subtitles comes from. Seconds and page stay unset, so a test
// that needs a badge sets them itself.
SearchPassage rowPassage(SearchKind kind, QString text, QString title = QStringLiteral("Notes"), bool visual = false)
{
    SearchPassage p;
    p.id = QStringLiteral("m:1#0");
    p.source = SearchSource(QStringLiteral("m:1"), QStringLiteral("m"), QStringLiteral("Budget review"),
                            QDateTime(QDate(2026, 12, 14), QTime(10, 0)), QString(), kind, std::move(title), QString());
    p.text = std::move(text);
    p.visual = visual;
    return p;
}

// Cuts each mark out of the text by its start and length, so a mark that is one character off
// shows up as a wrong word and not just as a wrong number.
std::vector<QString> markedWords(const MarkedText& t)
{
    std::vector<QString> out;
    for (const auto& r : t.marks)
        out.push_back(t.text.mid(r.start, r.length));
    return out;
}

} // namespace

TEST(SearchRowTest, TermsKeepLongPiecesAndPiecesWithANumber)
{
    struct Case {
        const char* query;
        QStringList terms;
    };
    // Terms come back in lower case and without punctuation. "of" is dropped while the equally
    // short "q3" stays for its digit, and "the" is long enough to stay. "a-b c++" breaks into
    // single letters and leaves no term at all.
    for (const Case& c : {Case{"Q3 budget, of the plan", {"q3", "budget", "the", "plan"}}, Case{"a-b c++", {}},
                          Case{"2024 plan", {"2024", "plan"}}, Case{"Q4", {"q4"}}})
        EXPECT_EQ(SearchRow::terms(QString::fromUtf8(c.query)), c.terms) << c.query;
}

TEST(SearchRowTest, OnlyWholeWordsCountAndAreMarked)
{
    const QStringList budget{QStringLiteral("budget")};
    // "Budget" and the "budget" before the full stop count; "budgets" and "rebudget" have a letter
    // against the word and do not, which leaves 2.
    EXPECT_EQ(SearchRow::matchCount(QStringLiteral("Budget budgets rebudget budget."), budget), 2);
    EXPECT_EQ(SearchRow::matchCount(QStringLiteral("budget"), {}), 0);
    // An empty term would be found at every position by a plain text search, so it has to count as
    // no match.
    EXPECT_EQ(SearchRow::matchCount(QStringLiteral("budget"), {QString()}), 0);
    // A digit next to the word does not make it part of a longer word, unlike a letter: both
    // "budget2" and "3budget" count.
    EXPECT_EQ(SearchRow::matchCount(QStringLiteral("budget2 and 3budget"), budget), 2);

    const MarkedText t = SearchRow::marked(QStringLiteral("Budget review: budgets, rebudget, budget."), budget);
    EXPECT_EQ(markedWords(t), (std::vector<QString>{QStringLiteral("Budget"), QStringLiteral("budget")}));
    // The offset is into the original text, past the two rejected words: "budgets," starts at 15,
    // "rebudget," at 24 and the last "budget" at 34.
    EXPECT_EQ(t.marks.back().start, 34);
    // Marks are ranges over the text as it is: nothing in it is read as markup.
    const MarkedText html = SearchRow::marked(QStringLiteral("<b>budget</b> &amp;"), budget);
    EXPECT_EQ(html.text, QStringLiteral("<b>budget</b> &amp;"));
    EXPECT_EQ(markedWords(html), (std::vector<QString>{QStringLiteral("budget")}));
    // Lower-casing that changes the length leaves the text unmarked.
    EXPECT_TRUE(SearchRow::marked(QStringLiteral("\u0130stanbul budget"), budget).marks.empty());
}

TEST(SearchRowTest, SnippetsStartNearTheFirstMatch)
{
    const QString sixty(60, QLatin1Char('x'));
    // 60 characters before the match: from the start, no ellipsis.
    auto s = SearchRow::snippet(rowPassage(SearchKind::transcript, sixty + QStringLiteral("budget")), QStringLiteral("budget"));
    // Stops the test here on an empty result, because the next line dereferences it.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text, sixty + QStringLiteral("budget"));
    // 61 or more: just after the last space at or before 40 characters ahead of the match.
    const QString words = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu budget is fine");
    s = SearchRow::snippet(rowPassage(SearchKind::transcript, words), QStringLiteral("budget"));
    ASSERT_TRUE(s);
    // The match is at 67, so the search for a space runs back from 27 and finds the one at 22. The
    // snippet therefore starts at 23, with "epsilon".
    const qsizetype match = words.indexOf(QStringLiteral("budget"));
    const qsizetype space = words.lastIndexOf(QLatin1Char(' '), match - 40);
    // The ellipsis stands for the dropped beginning only; the text after the match is kept to its
    // end.
    EXPECT_EQ(s->text, QChar(0x2026) + words.mid(space + 1));
    EXPECT_EQ(markedWords(*s), (std::vector<QString>{QStringLiteral("budget")}));
    // No space before that point: from the start.
    const QString solid = QString(70, QLatin1Char('y')) + QStringLiteral(" budget");
    // The match is at 71 and the only space before it is at 70, later than 71 - 40 = 31. With no
    // word boundary to cut at, the whole text is returned without an ellipsis.
    EXPECT_EQ(SearchRow::snippet(rowPassage(SearchKind::transcript, solid), QStringLiteral("budget"))->text, solid);
    // Lines become spaces.
    EXPECT_EQ(SearchRow::snippet(rowPassage(SearchKind::note, QStringLiteral(" a\nb ")), QString())->text, QStringLiteral("a b"));
    // A document's direction controls (an index made before they were dropped still holds them) do not reach the
    // row, and the mark stays on the word.
    s = SearchRow::snippet(rowPassage(SearchKind::document, QStringLiteral("Invoice \u202Efdp.exe\u202C budget")), QStringLiteral("budget"));
    ASSERT_TRUE(s);
    // Two control characters go, so "budget" moves from 18 to 16. Marks worked out on the text
    // before the removal would sit two characters too far right, which the next check would show.
    EXPECT_EQ(s->text, QStringLiteral("Invoice fdp.exe budget"));
    EXPECT_EQ(markedWords(*s), (std::vector<QString>{QStringLiteral("budget")}));

    // From here on a row gets no snippet: a meeting's own passage, a visual one, a note whose
    // whole text is its title, and a text of nothing but white space.
    EXPECT_FALSE(SearchRow::snippet(rowPassage(SearchKind::meeting, QStringLiteral("budget")), QStringLiteral("budget")));
    EXPECT_FALSE(SearchRow::snippet(rowPassage(SearchKind::video, QStringLiteral("budget"), QStringLiteral("Recording"), true),
                                    QStringLiteral("budget")));
    EXPECT_FALSE(SearchRow::snippet(rowPassage(SearchKind::note, QStringLiteral("Notes")), QStringLiteral("budget")));
    EXPECT_FALSE(SearchRow::snippet(rowPassage(SearchKind::note, QStringLiteral("  \n ")), QStringLiteral("budget")));
}

TEST(SearchRowTest, ClockBadgeTitleAndSubtitle)
{
    // Fractions are cut, not rounded, so 59.9 stays at 0:59. Minutes run on past the hour: 3725 is
    // 62 × 60 + 5 and reads "62:05". Negative and non-finite times fall back to "0:00".
    for (const auto& [seconds, text] : std::vector<std::pair<double, QString>>{
             {-5, "0:00"}, {std::numeric_limits<double>::infinity(), "0:00"}, {std::nan(""), "0:00"},
             {59.9, "0:59"}, {60, "1:00"}, {3725, "62:05"}})
        EXPECT_EQ(SearchRow::clock(seconds), text) << seconds;

    SearchPassage both = rowPassage(SearchKind::document, QStringLiteral("x"), QStringLiteral("Roadmap.pdf"));
    // With both a time and a page set, the time wins: 61 seconds read "1:01". The page shows only
    // once the time is gone, and without either there is no badge.
    both.seconds = 61;
    both.page = 3;
    EXPECT_EQ(SearchResultRow::badge(both), QStringLiteral("1:01"));
    both.seconds.reset();
    EXPECT_EQ(SearchResultRow::badge(both), QStringLiteral("p.3"));
    both.page.reset();
    EXPECT_FALSE(SearchResultRow::badge(both));

    // Fixes the day-before-month form the expected subtitles use, whatever the machine's own
    // locale is.
    DateFormat::setLocaleForTesting("en_GB");
    struct Case {
        SearchKind kind;
        QString title;
        bool visual;
        QString rowTitle, scoped, subtitle;
    };
    // A document is titled by its own name and its subtitle names the meeting; the other kinds are
    // titled by the meeting and name themselves in the subtitle. The visual flag changes only the
    // scoped title, to "On screen". A meeting's own row has just the date as its subtitle.
    for (const Case& c : {
             Case{SearchKind::document, "Roadmap.pdf", false, "Roadmap.pdf", "Roadmap.pdf", "Budget review · 14 Dec"},
             Case{SearchKind::video, "Recording", false, "Budget review", "Recording", "Recording · 14 Dec"},
             Case{SearchKind::video, "Recording", true, "Budget review", "On screen", "Recording · 14 Dec"},
             Case{SearchKind::transcript, "Transcript", false, "Budget review", "Transcript", "Transcript · 14 Dec"},
             Case{SearchKind::note, "Notes", false, "Budget review", "Notes", "Notes · 14 Dec"},
             Case{SearchKind::meeting, "Budget review", false, "Budget review", "Meeting details", "14 Dec"},
         }) {
        const SearchPassage p = rowPassage(c.kind, QStringLiteral("x"), c.title, c.visual);
        EXPECT_EQ(SearchRow::title(p), c.rowTitle) << c.title.toStdString();
        EXPECT_EQ(SearchResultRow::scopedTitle(p), c.scoped) << c.title.toStdString();
        EXPECT_EQ(SearchResultRow::subtitle(p), c.subtitle) << c.title.toStdString();
    }
    SearchPassage sample = rowPassage(SearchKind::meeting, QStringLiteral("x"));
    // Only the key differs from an ordinary meeting passage, whose subtitle would be "14 Dec"
    // alone.
    sample.source.meetingKey = QStringLiteral("sample:mivo-tour");
    EXPECT_EQ(SearchResultRow::subtitle(sample), QStringLiteral("Sample · 14 Dec"));
    // Clears the override, so that tests run later in the same process do not inherit the British
    // dates.
    DateFormat::setLocaleForTesting(nullptr);
}


// A transcript cut into windows by the real index: a hit's moment is the matched word's own time where the line has
// word times, else its line's start; never the window's first line when the word is said later.
TEST(SearchRowTest, ATranscriptHitsMomentIsTheMatchedWordsOwn)
{
    // One line of 120 words a quarter of a second apart, long enough to be split over several
    // windows. "zeppelin" is word 100, so its time is 30 + 100 × 0.25 = 55, clearly apart from the
    // line's start of 40.
    QString longLine;
    std::vector<double> longTimes;
    for (int i = 0; i < 120; ++i) {
        longLine += (i ? QStringLiteral(" ") : QString()) + (i == 100 ? QStringLiteral("zeppelin") : QStringLiteral("word%1").arg(i));
        longTimes.push_back(30 + i * 0.25);
    }
    // The word times pair up with the words in order: "budget," is the fifth word and gets 2.5,
    // "Marmalade" the third and gets 17.0. The blank line at 9.0 stands in the middle to check
    // that the lines after it are still matched to their own times.
    const std::vector<TranscriptLine> lines{
        saidWithWords(1.0, QStringLiteral("We looked at the budget, finally."), std::nullopt, {1.0, 1.3, 1.6, 2.0, 2.5, 3.1}),
        saidWithWords(5.5, QStringLiteral("The numbers are close."), QStringLiteral("Grace")),
        saidWithWords(9.0, QStringLiteral("   ")),
        saidWithWords(12.0, QStringLiteral("Then the Marmalade order came up again."), std::nullopt, {12.0, 12.4, 17.0, 17.6, 18.0, 18.2, 18.5}),
        saidWithWords(40.0, longLine, std::nullopt, longTimes),
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.json"));
    // The source below only names the path, so the file has to exist before the index extracts
    // from it.
    ASSERT_TRUE(TranscriptFile::write(path, lines).written);
    const SearchSource source(QStringLiteral("m:transcript"), QStringLiteral("m"), QStringLiteral("Budget review"),
                              QDateTime(QDate(2026, 12, 14), QTime(10, 0)), QString(), SearchKind::transcript,
                              QStringLiteral("Transcript"), QString(), QUrl::fromLocalFile(path), std::nullopt,
                              QStringLiteral("recording"));
    SearchIndex index(dir.filePath(QStringLiteral("index-v1.plist")), dir.filePath(QStringLiteral("no-model")));
    const std::vector<SearchPassage> passages = index.extract(source, false, {});
    ASSERT_FALSE(passages.empty());

    const struct {
        const char* query;
        double moment;
    } cases[] = {
        {"marmalade", 17.0}, // said at 0:17 in a window that starts at 0:01
        {"budget", 2.5},
        {"numbers", 5.5},    // no word times: the line's start
        {"grace", 5.5},      // the speaker's name: the line's start
        {"zeppelin", 55.0},  // a piece of a line too long for one window
    };
    for (const auto& c : cases) {
        const QStringList terms = SearchRow::terms(QString::fromLatin1(c.query));
        // Counts the windows that hold the word. Without the check after the loop, a query found
        // in no window would skip every passage and pass.
        int windows = 0;
        for (const SearchPassage& p : passages) {
            if (SearchRow::matchCount(p.text, terms) == 0)
                continue;
            ++windows;
            const auto at = SearchRow::moment(p, terms, lines);
            ASSERT_TRUE(at.has_value()) << c.query << " in " << p.text.left(60).toStdString();
            // The moment has to be the same in each window that holds the word, wherever that
            // window starts. The -1 only fills the failure message for a window without a time.
            EXPECT_DOUBLE_EQ(*at, c.moment) << c.query << " in the window at " << p.seconds.value_or(-1);
        }
        EXPECT_GT(windows, 0) << c.query;
    }

    // The lines changed since the index cut them, another kind of passage, no match: nothing to say.
    std::vector<TranscriptLine> changed = lines;
    // Index 3 is the "Marmalade" line. The passages still carry the old words, and a time taken
    // from the new line would point at something else that was said.
    changed[3].text = QStringLiteral("Something else was said.");
    const QStringList marmalade{QStringLiteral("marmalade")};
    for (const SearchPassage& p : passages) {
        if (SearchRow::matchCount(p.text, marmalade) > 0)
            EXPECT_FALSE(SearchRow::moment(p, marmalade, changed).has_value());
    }
    SearchPassage note = passages.front();
    // Word times belong to transcripts alone, so changing nothing but the kind of a copied passage
    // is enough to lose the moment.
    note.source.kind = SearchKind::note;
    EXPECT_FALSE(SearchRow::moment(note, {QStringLiteral("budget")}, lines).has_value());
    EXPECT_FALSE(SearchRow::moment(passages.front(), {QStringLiteral("absent")}, lines).has_value());
}
