// The last-meeting brief over a real in-memory library: what counts as history, what the other side wanted and the
// user promised, the open tasks of every earlier meeting, today's points, ticking a task, and the owner rule.
#include "base/TimeSource.h"
#include "library/MeetingStore.h"
#include "workspace/MeetingBrief.h"

#include <gtest/gtest.h>

namespace {

const QString linkA = QStringLiteral("https://meet.google.com/abc-defg-hij");
const QString linkB = QStringLiteral("https://meet.google.com/zzz-yyyy-xxx");

QString encoded(const MeetingSummary& s) { return QString::fromUtf8(s.encode()); }

MeetingSummary sample()
{
    MeetingSummary s;
    s.overview = QStringLiteral("Reviewed the mobile flow.");
    s.asks = {QStringLiteral("A revised proposal"), QStringLiteral("Pricing for the annual plan")};
    s.keyPoints = {QStringLiteral("Mobile first"), QStringLiteral("Two releases"), QStringLiteral("Third point")};
    s.actionItems = {{QStringLiteral("Share the revised mobile flow"), QStringLiteral("Maya")},
                     {QStringLiteral("Send the pricing"), QStringLiteral("You")}};
    return s;
}

struct History {
    ScopedVirtualTime time;
    MeetingStore store{MeetingStore::Options{.inMemory = true, .autosave = false}};
    Meeting* current = nullptr;
    Meeting* history = nullptr;
    History()
    {
        current = store.adHocMeeting(QStringLiteral("Current fixture"));
        current->setUrl(linkA);
        current->setStartDate(time.clock.now());
        history = store.adHocMeeting(QStringLiteral("History fixture"));
        history->setUrl(linkA);
        history->setStartDate(time.clock.now().addSecs(-3600));
        history->setNotes(QStringLiteral("Notes alone are not meeting history."));
    }
    Meeting* older()
    {
        Meeting* m = store.adHocMeeting(QStringLiteral("Older fixture"));
        m->setUrl(linkA);
        m->setStartDate(time.clock.now().addSecs(-604800));
        MeetingSummary s;
        s.overview = QStringLiteral("First call.");
        s.actionItems = {{QStringLiteral("Send the proposal"), QStringLiteral("You")}};
        m->setSummaryJSON(encoded(s));
        return m;
    }
    std::optional<MeetingBrief> brief() { return MeetingBriefs::brief(*current, store, {}); }
};

QStringList tasks(const MeetingBrief& b)
{
    QStringList out;
    for (const auto& p : b.pending)
        out << p.task;
    return out;
}

} // namespace

// Notes alone, an empty summary and another link are no history; a summarised earlier meeting with the same
// link is, even one that starts with the current meeting but was made before it.
TEST(MeetingBrief, OnlyAnEarlierSummarisedMeetingOfTheSameSeriesIsHistory)
{
    History h;
    EXPECT_FALSE(h.brief().has_value()) << "notes alone";
    h.history->setSummaryJSON(QStringLiteral("{}"));
    EXPECT_FALSE(h.brief().has_value()) << "an empty summary";
    h.history->setSummaryJSON(encoded(sample()));
    ASSERT_TRUE(h.brief().has_value());
    EXPECT_EQ(h.brief()->previous, h.history);
    h.history->setStartDate(h.current->startDate());
    h.history->setCreatedAt(h.current->createdAt().addSecs(-3600));
    ASSERT_TRUE(h.brief().has_value()) << "an earlier take with a summary";
    h.history->setUrl(linkB);
    EXPECT_FALSE(h.brief().has_value()) << "another link";
    Meeting* lonely = h.store.adHocMeeting(QStringLiteral("No people, no link"));
    EXPECT_FALSE(MeetingBriefs::brief(*lonely, h.store, {}).has_value());
}

TEST(MeetingBrief, WantsPromisesPendingTodayAndTheTick)
{
    History h;
    h.history->setSummaryJSON(encoded(sample()));
    Meeting* older = h.older();
    h.current->setScript(QStringLiteral("Discuss pricing\nwith the numbers.\n\nConfirm the timeline."));
    std::optional<MeetingBrief> b = h.brief();
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->wanted, QStringList({QStringLiteral("A revised proposal"), QStringLiteral("Pricing for the annual plan")}));
    EXPECT_EQ(b->promised, QStringList({QStringLiteral("Send the pricing")}));
    EXPECT_EQ(tasks(*b), QStringList({QStringLiteral("Share the revised mobile flow"), QStringLiteral("Send the pricing"),
                                      QStringLiteral("Send the proposal")}));
    EXPECT_EQ(b->pending[0].owner, QStringLiteral("Maya"));
    EXPECT_EQ(b->pending[1].owner, QString()) << "the user's own task has no owner";
    EXPECT_EQ(b->today, QStringList({QStringLiteral("Discuss pricing"), QStringLiteral("Confirm the timeline.")}));
    EXPECT_EQ(b->who, QStringLiteral("History fixture")) << "no shared e-mail: the earlier meeting's title";
    EXPECT_FALSE(b->fallback.has_value());

    ASSERT_TRUE(MeetingBriefs::resolve(b->pending[2], true, h.store));
    EXPECT_EQ(older->resolvedTasks(), std::set<QString>({QStringLiteral("Send the proposal")}));
    EXPECT_TRUE(h.history->resolvedTasks().empty()) << "the tick lives on the meeting the task came from";
    const std::optional<MeetingBrief> b2 = h.brief();
    ASSERT_TRUE(b2.has_value());
    EXPECT_EQ(tasks(*b2), QStringList({QStringLiteral("Share the revised mobile flow"), QStringLiteral("Send the pricing")}));
    EXPECT_EQ(b2->headline(), QStringLiteral("You promised: Send the pricing"));

    h.current->setScript(QString());
    ASSERT_TRUE(h.brief().has_value());
    EXPECT_TRUE(h.brief()->today.isEmpty()) << "no prompts and no invite";
}

// Keys of two meetings tell equal tasks apart; a brief keeps five tasks, newest meeting first.
TEST(MeetingBrief, PendingKeepsFiveNewestFirstAndTellsEqualTasksApart)
{
    History h;
    MeetingSummary newest;
    newest.overview = QStringLiteral("Newest.");
    newest.actionItems = {{QStringLiteral("A"), QStringLiteral("Them")}, {QStringLiteral("B"), {}}, {QStringLiteral("Same"), QStringLiteral("I")}};
    h.history->setSummaryJSON(encoded(newest));
    Meeting* before = h.store.adHocMeeting(QStringLiteral("Before"));
    before->setUrl(linkA);
    before->setStartDate(h.time.clock.now().addSecs(-7200));
    MeetingSummary older;
    older.overview = QStringLiteral("Older.");
    older.actionItems = {{QStringLiteral("Same"), {}}, {QStringLiteral("D"), {}}, {QStringLiteral("E"), {}}, {QStringLiteral("F"), {}}};
    before->setSummaryJSON(encoded(older));
    const std::optional<MeetingBrief> b = h.brief();
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(tasks(*b), QStringList({"A", "B", "Same", "Same", "D"}));
    EXPECT_EQ(b->pending[0].owner, b->who) << "\"Them\" is who the meeting was with";
    EXPECT_NE(b->pending[2].id(), b->pending[3].id());
    EXPECT_EQ(b->headline(), QStringLiteral("You promised: Same"));
    ASSERT_TRUE(MeetingBriefs::resolve(b->pending[3], true, h.store));
    EXPECT_EQ(tasks(*h.brief()), QStringList({"A", "B", "Same", "D", "E"})) << "ticking one leaves the other";
}

// A summary with only an overview gives it as the fallback and the headline; a brief of today's points alone is
// empty.
TEST(MeetingBrief, FallbackHeadlineAndEmptiness)
{
    History h;
    MeetingSummary s;
    s.overview = QStringLiteral("Only an overview.");
    h.history->setSummaryJSON(encoded(s));
    h.current->setScript(QStringLiteral("Point"));
    const std::optional<MeetingBrief> b = h.brief();
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->fallback, QStringLiteral("Only an overview."));
    EXPECT_EQ(b->headline(), QStringLiteral("Only an overview."));
    EXPECT_FALSE(b->isEmpty());
    MeetingBrief todayOnly;
    todayOnly.today = {QStringLiteral("Point")};
    todayOnly.fallback = QString();
    EXPECT_TRUE(todayOnly.isEmpty());
}

// Without a script, today's points come from the invite's notes of the meeting's event, without addresses.
TEST(MeetingBrief, TodayFallsBackOnTheInvite)
{
    ScopedVirtualTime time;
    Meeting m(QStringLiteral("event:x"), QString(), QStringLiteral("M"), MeetingSource::calendar);
    m.setCalendarEventID(QStringLiteral("x"));
    CalendarMeeting e;
    e.id = QStringLiteral("x");
    e.notes = QStringLiteral("  Agenda\t\n\nJoin at HTTPS://meet.example\nBudget\r\nHiring\nFourth");
    EXPECT_EQ(MeetingBriefs::today(m, {e}, 3), QStringList({"Agenda", "Budget", "Hiring"}));
    e.id = QStringLiteral("other");
    EXPECT_TRUE(MeetingBriefs::today(m, {e}, 3).isEmpty());
}

TEST(MeetingBrief, GistKeepsTheFirstSentenceAndCutsAtAWord)
{
    EXPECT_EQ(MeetingBriefs::gist(QStringLiteral("Brio is a young company (2023). Smaller company generally means a smaller support team."), 90),
              QStringLiteral("Brio is a young company (2023)."));
    EXPECT_EQ(MeetingBriefs::gist(QStringLiteral("Ok. Then a long line"), 90), QStringLiteral("Ok. Then a long line"));
    EXPECT_EQ(MeetingBriefs::gist(QStringLiteral("Ask about the budget \u2014 and the dates"), 90), QStringLiteral("Ask about the budget"));
    const QString cut = MeetingBriefs::gist(QStringLiteral("word ").repeated(40), 90);
    EXPECT_LE(cut.size(), 91);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("\u2026")));
    EXPECT_FALSE(cut.contains(QStringLiteral(" \u2026")));
}

// One rule for "is this me", shared by the brief and the owner labels.
TEST(MeetingBrief, TheOwnerRuleAndLabels)
{
    const MailAccount account{QStringLiteral("rebecca@example.com"), QStringLiteral("Rebecca Walsh")};
    struct Case { const char* owner; bool signedIn; bool mine; };
    const Case cases[] = {
        {"You", false, true}, {" me ", false, true}, {"I", false, true}, {"\tyou", false, true},
        {"Rebecca Walsh", false, false}, {"rebecca walsh", true, true}, {"REBECCA", true, true},
        {"Rebecca W", true, false}, {"Them", true, false}, {"", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActionOwners::isMine(QLatin1String(c.owner), c.signedIn ? std::optional(account) : std::nullopt), c.mine) << c.owner;
    EXPECT_EQ(ActionOwners::label(QStringLiteral("Them"), QStringLiteral("Maya"), account), QStringLiteral("Maya"));
    EXPECT_EQ(ActionOwners::label(QStringLiteral("Them"), std::nullopt, account), QStringLiteral("Them"));
    EXPECT_EQ(ActionOwners::label(QStringLiteral("rebecca"), std::nullopt, account), QStringLiteral("You"));
    EXPECT_EQ(ActionOwners::label(QStringLiteral("Sam"), std::nullopt, account), QStringLiteral("Sam"));
}
