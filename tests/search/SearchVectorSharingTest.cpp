/*
 * Tests how search passages are paired up for embedding and in what order sources are indexed. One
 * test writes a transcript to a temporary folder, cuts it through the index and checks the vector
 * assignment on the real windows; a table test feeds hand-made windows to the same static
 * function, so each rule is seen alone. In both, entry i of the result is the index of the passage
 * whose vector passage i uses, and i itself means it is embedded. The last test watches the index
 * from its progress callback while it is being prepared.
 */
#include "search/SearchIndex.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

SearchSource recording(const QString& path = QStringLiteral("/tmp/none.json"))
{
    return SearchSource(QStringLiteral("m:transcript"), QStringLiteral("m"), QStringLiteral("Weekly sync"),
                        QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC), QStringLiteral("Ada, Grace"),
                        SearchKind::transcript, QStringLiteral("Transcript"), QString(), QUrl::fromLocalFile(path),
                        std::nullopt, QStringLiteral("recording"));
}

SearchPassage window(const QString& text, std::optional<double> seconds, SearchKind kind = SearchKind::transcript)
{
    SearchPassage passage;
    passage.source = recording();
    passage.source.kind = kind;
    // An untimed window gets the id "m:-1", so two untimed ones share an id; the expectations
    // therefore go by index, not by id.
    passage.id = QStringLiteral("m:%1").arg(seconds.value_or(-1));
    passage.text = text;
    passage.seconds = seconds;
    return passage;
}

// A line of its own words (no two lines alike).
QString line(int i)
{
    static const QStringList words{QStringLiteral("budget"), QStringLiteral("vendor"), QStringLiteral("pilot"),
                                   QStringLiteral("launch"), QStringLiteral("hiring"), QStringLiteral("venue"),
                                   QStringLiteral("contract"), QStringLiteral("roadmap"), QStringLiteral("review")};
    QStringList out;
    for (int w = 0; w < 12 + i % 7; ++w)
        out << words[(i * 7 + w * 3) % words.size()];
    return QStringLiteral("Ada: line %1 ").arg(i) + out.join(QLatin1Char(' '));
}

} // namespace

// A real cut: the windows of the 1000-character pass are embedded, and every window of the 500-character pass
// (which repeats their lines) takes the vector of the one holding most of it.
TEST(SearchVectorSharing, ShorterWindowsTakeTheVectorOfTheLongerWindowHoldingThem)
{
    QTemporaryDir dir;
    QJsonArray lines;
    // mid(5) drops the "Ada: " prefix, as the speaker goes in "who". Starts run from 0 to 499.8 s.
    for (int i = 0; i < 120; ++i)
        lines.append(QJsonObject{{QStringLiteral("text"), line(i).mid(5)},
                                 {QStringLiteral("start"), i * 4.2},
                                 {QStringLiteral("who"), QStringLiteral("Ada")}});
    const QString path = TestFiles::write(dir.filePath(QStringLiteral("t.json")), QJsonDocument(lines).toJson());
    SearchIndex index(dir.filePath(QStringLiteral("index")));
    const std::vector<SearchPassage> passages = index.extract(
        SearchSource(QStringLiteral("m:transcript"), QStringLiteral("m"), QStringLiteral("Weekly sync"),
                     QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC), QStringLiteral("Ada"), SearchKind::transcript,
                     QStringLiteral("Transcript"), QString(), QUrl::fromLocalFile(path), std::nullopt,
                     QStringLiteral("recording")),
        true, {});
    // The second pass starts again at the first line.
    size_t second = 1;
    // Passage 0 also starts at 0.0, so the scan begins at 1 and stops at the next window with that
    // start. From here on, indices below second are short windows and the rest are long ones.
    while (second < passages.size() && passages[second].seconds != 0.0)
        ++second;
    // Must come before the subtraction below: with no passages, second is 1 and 0 - 1 would wrap
    // to a huge size_t.
    ASSERT_LT(second, passages.size());
    ASSERT_GT(second, passages.size() - second); // more short windows than long ones

    const std::vector<uint32_t> takes = SearchIndex::vectorSharing(passages);
    ASSERT_EQ(takes.size(), passages.size());
    for (size_t i = second; i < passages.size(); ++i)
        EXPECT_EQ(takes[i], i) << "a long window embeds itself";
    for (size_t i = 0; i < second; ++i) {
        const uint32_t taken = takes[i];
        ASSERT_GE(taken, second) << "short window " << i << " takes a long window's vector";
        // Reads both times without a check, so it relies on transcript windows being timed.
        EXPECT_LE(std::abs(*passages[taken].seconds - *passages[i].seconds), 90.0);
        // Its first line is in the window it takes, or it begins at the end of the one before.
        const QString first = passages[i].text.section(QLatin1Char('\n'), 0, 0);
        const bool inside = passages[taken].text.split(QLatin1Char('\n')).contains(first);
        // The bound on taken keeps taken - 1 among the long windows; without it, the first long
        // window would be compared with the last short one.
        const bool straddles = taken > second && passages[taken - 1].text.split(QLatin1Char('\n')).contains(first);
        EXPECT_TRUE(inside || straddles) << i;
    }
}

TEST(SearchVectorSharing, WhatIsNotRepeatedEmbedsItself)
{
    const QString a = line(1) + QLatin1Char('\n') + line(2) + QLatin1Char('\n') + line(3) + QLatin1Char('\n') + line(4);
    const QString b = line(3) + QLatin1Char('\n') + line(4);
    const QString c = line(4) + QLatin1Char('\n') + line(5) + QLatin1Char('\n') + line(6) + QLatin1Char('\n') + line(7);
    struct Case {
        const char* name;
        std::vector<SearchPassage> passages;
        std::vector<uint32_t> takes;
    };
    // Identical text is exempt from the time limit: the two notes are 900 s apart and still share,
    // with the first one embedded.
    const std::vector<Case> cases{
        {"a window inside a longer one shares", {window(a, 0), window(b, 8.4)}, {0, 0}},
        {"the longer one is embedded even when it comes second", {window(b, 8.4), window(a, 0)}, {1, 1}},
        {"the same text shares whatever its kind or time", {window(b, 0, SearchKind::note), window(b, 900, SearchKind::note)}, {0, 0}},
        {"further than 90 s apart embeds itself", {window(a, 0), window(b, 120)}, {0, 1}},
        {"less than half in one window embeds itself", {window(a, 0), window(c, 12.6)}, {0, 1}},
        {"chunks of a note are not windows", {window(a, std::nullopt, SearchKind::note), window(b, std::nullopt, SearchKind::note)}, {0, 1}},
        {"an untimed transcript chunk is not a window", {window(a, 0), window(b, std::nullopt)}, {0, 1}},
        {"nothing", {}, {}},
    };
    // This c is a Case and hides the text c above.
    for (const Case& c : cases)
        EXPECT_EQ(SearchIndex::vectorSharing(c.passages), c.takes) << c.name;
}

// However the snapshot lists them, the newest sources are cut (and, in meaning mode, embedded) first: the last
// meetings become searchable first while a large library is indexed.
TEST(SearchIndexOrder, NewestSourcesAreCutFirst)
{
    QTemporaryDir dir;
    std::vector<SearchSource> sources;
    // Neither ascending nor descending, so keeping or reversing the given order would not pass.
    for (const int day : {3, 1, 7, 5}) {
        const QString key = QStringLiteral("m%1").arg(day);
        sources.emplace_back(key + QStringLiteral(":notes"), key, QStringLiteral("Sync"),
                             QDateTime::fromMSecsSinceEpoch(1700000000000 + qint64(day) * 86400000, Qt::UTC), QString(),
                             SearchKind::note, QStringLiteral("Notes"), QStringLiteral("Venue for day %1").arg(day),
                             std::nullopt, std::nullopt, QStringLiteral("notes"));
    }
    // An invalid date has no place in time; such a source is expected after the dated ones.
    sources.emplace_back(QStringLiteral("undated:notes"), QStringLiteral("undated"), QStringLiteral("Sync"), QDateTime(),
                         QString(), SearchKind::note, QStringLiteral("Notes"), QStringLiteral("Venue"), std::nullopt,
                         std::nullopt, QStringLiteral("notes"));
    SearchIndex index(dir.filePath(QStringLiteral("Search/index-v1.plist")));
    std::vector<QString> order;
    // The callback runs inside prepare and reads the index's published blocks at that moment, so
    // the order builds up step by step.
    index.prepare(sources, false, [&](int done, int) {
        if (done == 0)
            return;
        // The source cut last is the one published with its passages that was pending before.
        for (const PassageBlockRef& block : index.published()) {
            const QString id = block->sourceOfPassage(0).id;
            // Blocks stay listed on later calls, so an id is recorded only the first time its
            // block is no longer pending.
            if (!block->passage(0)->id.endsWith(QStringLiteral(":pending"))
                && std::find(order.begin(), order.end(), id) == order.end())
                order.push_back(id);
        }
    }, {});
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("m7:notes"), QStringLiteral("m5:notes"), QStringLiteral("m3:notes"),
                                           QStringLiteral("m1:notes"), QStringLiteral("undated:notes")}));
}
