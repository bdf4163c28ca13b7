#include "TestSearchHost.h"
#include "base/DateFormat.h"
#include "searchui/SearchPanel.h"
#include "searchui/SearchPanelModel.h"
#include "support/SpinUntil.h"

#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>

namespace {

std::vector<double> scoresOf(const std::vector<SearchHit>& hits)
{
    std::vector<double> out;
    for (const SearchHit& h : hits)
        out.push_back(h.score);
    return out;
}

std::vector<SearchHit> scored(std::initializer_list<double> scores)
{
    std::vector<SearchHit> out;
    int i = 0;
    for (double s : scores)
        out.push_back(makeHit(QStringLiteral("h%1").arg(i++), SearchKind::transcript, s));
    return out;
}

QStringList ids(const std::vector<SearchHit>& hits)
{
    QStringList out;
    for (const SearchHit& h : hits)
        out << h.id();
    return out;
}

} // namespace

TEST(SearchPanelTest, StrongKeepsTheFirstThreeAndThoseNearTheBest)
{
    struct Case {
        std::vector<SearchHit> hits;
        std::vector<double> kept;
    };
    for (const Case& c : {Case{scored({1.0, 0.95, 0.71, 0.70, 0.60}), {1.0, 0.95, 0.71}},
                          Case{scored({0.80, 0.60, 0.55, 0.50}), {0.80, 0.60, 0.55}},
                          Case{scored({0.1, 0.05, 0.01}), {0.1, 0.05, 0.01}},
                          Case{scored({1.0, 0.2, 0.2, 0.85, 0.84}), {1.0, 0.2, 0.2, 0.85}}, Case{{}, {}}})
        EXPECT_EQ(scoresOf(SearchPanel::strong(c.hits)), c.kept);
}

TEST(SearchPanelTest, CollapsedDropsRepeatedNotesAndScreensOfOneSource)
{
    const std::vector<SearchHit> hits{
        makeHit("n1", SearchKind::note, 1, "m1", false, "m1:notes"),
        makeHit("n2", SearchKind::note, 0.9, "m1", false, "m1:notes"),
        makeHit("t1", SearchKind::transcript, 0.8, "m1", false, "m1:transcript"),
        makeHit("t2", SearchKind::transcript, 0.7, "m1", false, "m1:transcript"),
        makeHit("f1", SearchKind::video, 0.6, "m1", true, "m1:video"),
        makeHit("f2", SearchKind::video, 0.5, "m1", true, "m1:video"),
        makeHit("s1", SearchKind::video, 0.4, "m1", false, "m1:video"),
    };
    const std::vector<SearchHit> kept = SearchPanel::collapsed(hits);
    EXPECT_EQ(ids(kept), (QStringList{"n1", "t1", "t2", "f1", "s1"}));
    const auto groups = SearchPanel::grouped(kept);
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[2].id, QStringLiteral("screen"));
    EXPECT_EQ(groups[2].title, QStringLiteral("On screen"));
    EXPECT_EQ(groups[3].id, QStringLiteral("video"));
    EXPECT_EQ(groups[3].title, QStringLiteral("Recordings"));
}

namespace {

// Passages that stay in the index file until a hit is shown: the reader counts the passages read.
struct CountingReader : SearchPassageReader {
    std::vector<SearchPassage> passages;
    mutable std::atomic<int> reads{0};
    std::shared_ptr<const SearchPassage> readPassage(uint32_t index) const override
    {
        ++reads;
        return std::make_shared<const SearchPassage>(passages[index]);
    }
    const SearchSource& sourceAt(uint32_t index) const override { return passages[index].source; }
    bool visualAt(uint32_t index) const override { return passages[index].visual; }
};

} // namespace

TEST(SearchPanelTest, CollapsingAndGroupingReadNoPassageOfTheFile)
{
    auto reader = std::make_shared<CountingReader>();
    std::vector<SearchHit> hits;
    for (const SearchHit& hit : {makeHit("n1", SearchKind::note, 1, "m1", false, "m1:notes"),
                                 makeHit("n2", SearchKind::note, 0.9, "m1", false, "m1:notes"),
                                 makeHit("f1", SearchKind::video, 0.6, "m1", true, "m1:video"),
                                 makeHit("f2", SearchKind::video, 0.5, "m1", true, "m1:video"),
                                 makeHit("s1", SearchKind::video, 0.4, "m1", false, "m1:video")}) {
        reader->passages.push_back(hit.passage());
        hits.emplace_back(reader, uint32_t(reader->passages.size() - 1), hit.score);
    }
    const std::vector<SearchHit> kept = SearchPanel::collapsed(hits);
    const auto groups = SearchPanel::grouped(kept);
    EXPECT_EQ(reader->reads.load(), 0) << "filters and groups read the columns, not the file";
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[1].id, QStringLiteral("screen"));
    EXPECT_EQ(groups[2].id, QStringLiteral("video"));
    EXPECT_EQ(ids(kept), (QStringList{"n1", "f1", "s1"}));
    EXPECT_EQ(reader->reads.load(), 3) << "a shown hit reads its passage once";
}

TEST(SearchPanelTest, GroupsFollowTheirBestHitAndFoldPastFive)
{
    std::vector<SearchHit> hits{makeHit("d", SearchKind::document, 1)};
    for (int i = 0; i < 6; ++i)
        hits.push_back(makeHit(QStringLiteral("t%1").arg(i), SearchKind::transcript, 0.9));
    hits.push_back(makeHit("d2", SearchKind::document, 0.8));
    const auto groups = SearchPanel::grouped(hits);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].title, QStringLiteral("Files"));
    EXPECT_EQ(groups[0].items.size(), 2);
    EXPECT_EQ(groups[1].title, QStringLiteral("Transcripts"));

    auto folded = SearchPanel::folded(groups, {});
    EXPECT_EQ(folded[1].items.size(), 5);
    EXPECT_EQ(folded[1].more, 1);
    EXPECT_EQ(folded[0].more, 0);
    folded = SearchPanel::folded(groups, {QStringLiteral("transcript")});
    EXPECT_EQ(folded[1].items.size(), 6);
    EXPECT_EQ(folded[1].more, 0);
}

TEST(SearchPanelTest, PeopleMergeByFullNameAndCountTheirMeetings)
{
    TestSearchHost host;
    Meeting* a = host.meeting("a", "Alpha", QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    Meeting* b = host.meeting("b", "Beta", QDateTime(QDate(2026, 12, 10), QTime(9, 0)));
    Meeting* c = host.meeting("c", "Gamma", QDateTime(QDate(2026, 12, 12), QTime(9, 0)));
    const std::vector<SearchPanel::PersonEntry> merged = SearchPanel::merged({
        {"ada@one.example", "Ada Lovelace", {b}},
        {"ada@two.example", "ada lovelace", {a, b}},
        {"sam@one.example", "Sam", {c}},
        {"sam@two.example", "Sam", {a}},
    });
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0].email, QStringLiteral("ada@one.example"));
    EXPECT_EQ(merged[0].name, QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(merged[0].meetings, (std::vector<Meeting*>{a, b}));
    EXPECT_EQ(merged[1].meetings, (std::vector<Meeting*>{c}));

    DateFormat::setLocaleForTesting("en_GB");
    EXPECT_EQ(SearchPanel::together({"x", "X", {a, c, b}}), QStringLiteral("3 meetings \u00B7 last 14 Dec"));
    EXPECT_EQ(SearchPanel::together({"x", "X", {b}}), QStringLiteral("1 meeting \u00B7 last 10 Dec"));
    EXPECT_EQ(SearchPanel::together({"x", "X", {}}), QStringLiteral("0 meetings"));
    DateFormat::setLocaleForTesting(nullptr);
}
