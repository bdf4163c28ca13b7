// The texts of a hit's row in the quick panel, and whether and where a hit still opens.
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "window/SearchHits.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {
// Builds a passage with a fixed meeting title and date, so the expected texts can be written out
// as "Budget review" and "12 Mar". Page, seconds, file id, destination and the visual flag keep
// their defaults until a test sets them.
SearchPassage passage(SearchKind kind, const QString& title, const QString& meetingKey = QStringLiteral("event:a"))
{
    SearchPassage p;
    p.id = meetingKey + QStringLiteral(":x");
    p.source.meetingKey = meetingKey;
    p.source.meetingTitle = QStringLiteral("Budget review");
    p.source.date = QDateTime(QDate(2026, 3, 12), QTime(10, 0));
    p.source.kind = kind;
    p.source.title = title;
    return p;
}
} // namespace

TEST(SearchHits, RowTextsFollowTheKindOfSource)
{
    struct Case {
        SearchKind kind;
        const char* title;
        bool visual;
        const char* rowTitle;
        const char* subtitle;
    };
    // Documents and images lead with their own name and put the meeting in the second line.
    // Videos, transcripts and notes lead with the meeting and name the source below it. A meeting
    // would only repeat its own title, so just the date is left. The two video rows differ only in
    // the visual flag, which must not change either text.
    const Case cases[] = {
        {SearchKind::document, "Q3 plan.pdf", false, "Q3 plan.pdf", "Budget review \u00B7 12 Mar"},
        {SearchKind::video, "Recording", false, "Budget review", "Recording \u00B7 12 Mar"},
        {SearchKind::video, "Recording", true, "Budget review", "Recording \u00B7 12 Mar"},
        {SearchKind::image, "Whiteboard.png", false, "Whiteboard.png", "Budget review \u00B7 12 Mar"},
        {SearchKind::transcript, "Transcript", false, "Budget review", "Transcript \u00B7 12 Mar"},
        {SearchKind::note, "Notes", false, "Budget review", "Notes \u00B7 12 Mar"},
        {SearchKind::meeting, "Budget review", false, "Budget review", "12 Mar"},
    };
    for (const Case& c : cases) {
        SearchPassage p = passage(c.kind, QString::fromUtf8(c.title));
        p.visual = c.visual;
        EXPECT_EQ(SearchHits::title(p), QString::fromUtf8(c.rowTitle)) << c.title;
        EXPECT_EQ(SearchHits::subtitle(p), QString::fromUtf8(c.subtitle)) << c.title;
    }
    // The sample meeting is recognised by its key, not its title: the same kind with another key
    // gave the date alone above.
    EXPECT_EQ(SearchHits::subtitle(passage(SearchKind::meeting, QStringLiteral("Tour"), SampleMeeting::key)),
              QStringLiteral("Sample \u00B7 12 Mar"));

    // The moment wins over the page; minutes are not wrapped into hours; nonsense counts as 0.
    SearchPassage timed = passage(SearchKind::transcript, QStringLiteral("Transcript"));
    EXPECT_FALSE(SearchHits::badge(timed));
    timed.page = 3;
    EXPECT_EQ(SearchHits::badge(timed), QStringLiteral("p.3"));
    // The page is still 3 here, so this shows which of the two wins. 754.2 seconds are 12 minutes
    // (720) and 34.2 seconds, and the fraction is dropped.
    timed.seconds = 754.2;
    EXPECT_EQ(SearchHits::badge(timed), QStringLiteral("12:34"));
    // Seconds are cut, not rounded, so 59.9 stays at 0:59. 3725 is 62 times 60 plus 5. NaN needs
    // its own case because every ordering comparison with it is false, so a plain "less than 0"
    // test would let it through.
    const std::pair<double, const char*> clocks[] = {{-5, "0:00"}, {std::numeric_limits<double>::infinity(), "0:00"},
                                                     {std::nan(""), "0:00"}, {59.9, "0:59"}, {60, "1:00"}, {3725, "62:05"}};
    for (const auto& [seconds, text] : clocks)
        EXPECT_EQ(SearchHits::clock(seconds), QLatin1String(text)) << seconds;
}

TEST(SearchHits, AGoneMeetingOrFileIsNamedAndAMomentOpensTheRecording)
{
    FixtureAppModel app;
    Meeting* m = app.addMeeting(QStringLiteral("event:a"), QStringLiteral("Budget review"));
    Resource* file = app.store->insert(std::make_unique<Resource>(Resource::Kind::document, QStringLiteral("Q3 plan.pdf"),
                                                                  QStringLiteral("q3-plan.pdf"), 1200));
    file->setMeeting(m);
    SearchPassage filed = passage(SearchKind::document, QStringLiteral("Q3 plan.pdf"));
    // The passage refers to the stored file by id, which is how the same hit can later be found to
    // point at a removed file.
    filed.source.resourceID = file->id();
    filed.source.destination = QStringLiteral("files");
    const SearchHit doc{filed, 1};
    EXPECT_FALSE(SearchHits::problem(app.model(), doc));
    SearchHit note{passage(SearchKind::note, QStringLiteral("Notes")), 1};
    EXPECT_FALSE(SearchHits::problem(app.model(), note)) << "a source without a file never names one";

    // A moment of the transcript opens the recording there.
    SearchPassage moment = passage(SearchKind::transcript, QStringLiteral("Transcript"));
    moment.seconds = 754.2;
    // The destination differs from the Recording tab on purpose: the tab that opens then tells
    // whether the moment or the destination decided.
    moment.source.destination = QStringLiteral("summary");
    const SearchHit said{moment, 1};
    SearchHits::open(app.model(), said, false);
    EXPECT_EQ(app->navigation().currentMeeting(), m);
    EXPECT_EQ(app->navigation().tab(), WorkspaceTab::Recording);
    EXPECT_EQ(app->navigation().pendingSeek(), 754.2);
    // Cleared by hand, so that the check after the second opening cannot be met or spoiled by the
    // seek left from the first.
    app->navigation().setPendingSeek(std::nullopt);
    SearchHits::open(app.model(), said, true);
    EXPECT_EQ(app->navigation().tab(), WorkspaceTab::Summary) << "the meeting itself opens on the source's tab";
    EXPECT_FALSE(app->navigation().pendingSeek());

    // The file removed: the file message; a caller opening it anyway lands on the source's tab.
    app.store->remove(file, false);
    EXPECT_EQ(SearchHits::problem(app.model(), doc), QStringLiteral("This file was removed. Update search and try again."));
    SearchHits::open(app.model(), doc, false);
    EXPECT_EQ(app->navigation().tab(), WorkspaceTab::Files);

    // The meeting deleted: its message comes first, and nothing opens.
    app->navigation().setCurrentMeeting(nullptr);
    app.store->deleteMeeting(m, false);
    // Both the file and the meeting are gone for this hit, so the message shows which is checked
    // first.
    EXPECT_EQ(SearchHits::problem(app.model(), doc), QStringLiteral("This meeting was removed. Update search and try again."));
    SearchHits::open(app.model(), said, false);
    EXPECT_EQ(app->navigation().currentMeeting(), nullptr);
}
