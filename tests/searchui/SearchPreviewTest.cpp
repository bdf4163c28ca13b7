#include "TestSearchHost.h"
#include "base/DateFormat.h"
#include "searchui/SearchPreview.h"
#include "searchui/SearchRow.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

SearchPassage passage(SearchKind kind, QString text, std::optional<double> seconds = std::nullopt,
                      std::optional<int> page = std::nullopt, bool visual = false, QString title = QStringLiteral("Notes"))
{
    SearchPassage p;
    p.id = QStringLiteral("m1:x#") + text.left(4);
    p.source = SearchSource(QStringLiteral("m1:x"), QStringLiteral("m1"), QStringLiteral("Budget review"),
                            QDateTime(QDate(2026, 12, 14), QTime(10, 0)), QString(), kind, title, QString());
    p.text = std::move(text);
    p.seconds = seconds;
    p.page = page;
    p.visual = visual;
    return p;
}

TranscriptLine line(double start, const QString& text)
{
    TranscriptLine l;
    l.start = start;
    l.text = text;
    return l;
}

} // namespace

TEST(SearchPreviewTest, ReasonsAndButtonTitlesByKind)
{
    struct Case {
        SearchPassage passage;
        QString symbol, reason, button;
    };
    const std::vector<Case> cases{
        {passage(SearchKind::transcript, "the budget is fine", 761), "waveform", "Has your words, said at 12:41", "Open at 12:41"},
        {passage(SearchKind::transcript, "money talk"), "waveform", "Matches what was said", "Open recording"},
        {passage(SearchKind::video, "x", 5, std::nullopt, true, "Recording"), "eye", "Matches what was on screen at 0:05", "Open at 0:05"},
        {passage(SearchKind::video, "x", 5, std::nullopt, false, "Recording"), "play.rectangle", "Matches the recording at 0:05", "Open at 0:05"},
        {passage(SearchKind::note, "budget"), "text.alignleft", "Has your words in the notes", "Open notes"},
        {passage(SearchKind::note, "money", std::nullopt, std::nullopt, false, "Summary"), "text.alignleft", "Matches the summary", "Open summary"},
        {passage(SearchKind::document, "budget", std::nullopt, 2), "doc.text.magnifyingglass", "Has your words on page 2", "Open file"},
        {passage(SearchKind::document, "money"), "doc.text.magnifyingglass", "Matches the text", "Open file"},
        {passage(SearchKind::image, "BUDGET"), "photo", "Has your words in the picture", "Open file"},
        {passage(SearchKind::image, "cat"), "photo", "Matches the picture", "Open file"},
        {passage(SearchKind::meeting, "budget"), "calendar", "Matches the meeting details", "Open meeting"},
    };
    for (const Case& c : cases) {
        const auto r = SearchPreviewPane::reason(c.passage, QStringLiteral("budget"));
        EXPECT_EQ(r.symbol, c.symbol) << c.reason.toStdString();
        EXPECT_EQ(r.text, c.reason);
        EXPECT_EQ(SearchPreviewPane::primaryTitle(c.passage), c.button) << c.reason.toStdString();
    }
    // Short words that hold a digit are no literal words here.
    EXPECT_FALSE(SearchPreviewPane::hasWords(QStringLiteral("q3 plan"), QStringLiteral("Q3")));
    EXPECT_TRUE(SearchPreviewPane::hasWords(QStringLiteral("the Q3 plan"), QStringLiteral("plan!")));
}

TEST(SearchPreviewTest, RelatedMediaPrefersARankedMomentThenTheBestTranscriptLine)
{
    const QStringList terms = SearchRow::terms(QStringLiteral("budget"));
    const SearchPassage note = passage(SearchKind::note, QStringLiteral("budget, budget"));
    const SearchPassage said = passage(SearchKind::transcript, QStringLiteral("the budget is fine"), 40);
    const SearchPassage frame = passage(SearchKind::video, QStringLiteral("budget"), 12, std::nullopt, true);
    int reads = 0;
    const auto transcript = [&] {
        ++reads;
        return std::vector<TranscriptLine>{line(12, "hello"), line(30, "budget, then budget again"),
                                           line(50, "budget budget"), line(60, "budget")};
    };
    auto related = SearchPreviewPane::relatedMedia(note, terms, {note, frame, said}, transcript, true);
    ASSERT_TRUE(related);
    EXPECT_EQ(related->id, said.id);
    EXPECT_EQ(reads, 0) << "the transcript is read only when no hit serves";

    related = SearchPreviewPane::relatedMedia(note, terms, {frame}, transcript, true);
    ASSERT_TRUE(related);
    EXPECT_EQ(related->seconds, 30.0) << "equal scores: the earlier line";
    EXPECT_TRUE(related->id.endsWith(QStringLiteral("#said")));
    EXPECT_EQ(related->source.kind, SearchKind::transcript);
    EXPECT_EQ(related->source.destination, QStringLiteral("recording"));
    EXPECT_FALSE(SearchPreviewPane::relatedMedia(note, terms, {}, transcript, false));
}

TEST(SearchPreviewTest, ContentsGistRecordingAddressAndPercent)
{
    TestSearchHost host;
    Meeting* m = host.meeting("m1", "Budget review");
    EXPECT_TRUE(SearchPreviewPane::contents(*m).empty());
    m->setAudioFilename(QStringLiteral("a.m4a"));
    m->setScript(QStringLiteral("Ask about it"));
    host.library->addLink(QUrl(QStringLiteral("https://example.com")), QStringLiteral("Example"), m);
    const auto contents = SearchPreviewPane::contents(*m);
    ASSERT_EQ(contents.size(), 3);
    EXPECT_EQ(contents[0].text, QStringLiteral("Recorded"));
    EXPECT_EQ(contents[1].text, QStringLiteral("Talking points"));
    EXPECT_EQ(contents[2].text, QStringLiteral("1 file"));

    const SearchPassage p = passage(SearchKind::transcript, QStringLiteral("x"));
    EXPECT_EQ(SearchPreviewPane::recordingURL(p, m, QStringLiteral("/media"))->toLocalFile(), QStringLiteral("/media/a.m4a"));
    m->setVideoFilename(QStringLiteral("v.mov"));
    EXPECT_EQ(SearchPreviewPane::recordingURL(p, m, QStringLiteral("/media"))->toLocalFile(), QStringLiteral("/media/v.mov"));
    SearchPassage withUrl = p;
    withUrl.source.url = QUrl::fromLocalFile(QStringLiteral("/elsewhere/movie.mp4"));
    EXPECT_EQ(SearchPreviewPane::recordingURL(withUrl, nullptr, QStringLiteral("/media")), withUrl.source.url);

    EXPECT_FALSE(SearchPreviewPane::gist(*m, {}));
    EXPECT_FALSE(SearchPreviewPane::gist(*m, {line(0, QStringLiteral("\u2026")), line(2, QStringLiteral(" , , "))}))
        << "lines without a word say nothing";
    EXPECT_EQ(SearchPreviewPane::gist(*m, {line(0, QStringLiteral(", Hello,, , there ")), line(2, QStringLiteral("...")),
                                           line(3, QStringLiteral("Bye."))})->text,
              QStringLiteral("Hello, there Bye.")) << "each line as the transcript shows it";
    EXPECT_EQ(SearchPreviewPane::gist(*m, {line(0, QString(280, QLatin1Char('a')))})->text.size(), 280);
    const auto said = SearchPreviewPane::gist(*m, {line(0, QString(300, QLatin1Char('a')))});
    ASSERT_TRUE(said);
    EXPECT_EQ(said->label, QStringLiteral("What was said"));
    EXPECT_EQ(said->text.size(), 281);
    m->setSummaryJSON(QStringLiteral("{\"overview\":\"We agreed.\"}"));
    EXPECT_EQ(SearchPreviewPane::gist(*m, {})->label, QStringLiteral("Summary"));

    for (const auto& [fraction, shown] : std::vector<std::pair<std::optional<double>, int>>{
             {0.427, 42}, {0.999, 99}, {0.29, 29}, {1.5, 100}, {-1, 0}, {std::nan(""), 0},
             {std::numeric_limits<double>::infinity(), 0}, {std::nullopt, 0}})
        EXPECT_EQ(SearchPreviewPane::percent(fraction), shown);

    DateFormat::setLocaleForTesting("en_GB");
    const QDateTime thisYear(QDate(QDate::currentDate().year(), 3, 2), QTime(14, 30));
    EXPECT_FALSE(SearchPreviewPane::when(thisYear, true).contains(QString::number(thisYear.date().year())));
    EXPECT_TRUE(SearchPreviewPane::when(thisYear, true).endsWith(QStringLiteral(" \u00B7 14:30")));
    EXPECT_TRUE(SearchPreviewPane::when(QDateTime(QDate(2020, 3, 2), QTime(9, 5)), true).contains(QStringLiteral("2020")));
    DateFormat::setLocaleForTesting(nullptr);
}
