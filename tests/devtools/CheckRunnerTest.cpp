#include "devtools/CheckRunner.h"

#include <gtest/gtest.h>

TEST(CheckRunner, FailureReportForm)
{
    EXPECT_EQ(CheckRunner::failureReport(QString(), "Mivo/PreviewRenderer", 42),
              QStringLiteral("CHECK FAILED at Mivo/PreviewRenderer:42\n"));
    EXPECT_EQ(CheckRunner::failureReport(QStringLiteral("Voices are Speaker 2, 3\u2026 in the order they first spoke"),
                                         "Mivo/PreviewRenderer", 7),
              QStringLiteral("CHECK FAILED at Mivo/PreviewRenderer:7 \u2014 Voices are Speaker 2, 3\u2026 in the order "
                             "they first spoke\n"));
}

TEST(CheckRunner, PassingCheckNeverBuildsItsMessage)
{
    int built = 0;
    CheckRunner::precondition(true, [&] {
        ++built;
        return QStringLiteral("unused");
    });
    MIVO_CHECK(1 + 1 == 2, (++built, QStringLiteral("arithmetic")));
    EXPECT_EQ(built, 0);
}

TEST(CheckRunnerDeathTest, FirstFailingCheckReportsAndExitsWithOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<int> ran;
    const std::vector<CheckRunner::Group> groups = {
        {1, QStringLiteral("first"), [&] { ran.push_back(1); }},
        {2, QStringLiteral("failing"),
         [] { CheckRunner::precondition(false, [] { return QStringLiteral("Sizes add up: ") + QString::number(3); },
                                        CheckRunner::checkFile, 99); }},
        {3, QStringLiteral("never"), [] { std::abort(); }},
    };
    EXPECT_EXIT(CheckRunner::verifyBehavior(groups), testing::ExitedWithCode(1),
                "CHECK FAILED at Mivo/PreviewRenderer:99 \xE2\x80\x94 Sizes add up: 3\n");
    EXPECT_EXIT(CheckRunner::preconditionFailure(QString(), CheckRunner::checkFile, 5), testing::ExitedWithCode(1),
                "CHECK FAILED at Mivo/PreviewRenderer:5\n");
    // Without a line the report names the line of the call, never 0.
    const std::string here = "CHECK FAILED at Mivo/PreviewRenderer:" + std::to_string(__LINE__ + 1) + " \xE2\x80\x94 Placed";
    EXPECT_EXIT(CheckRunner::precondition(false, [] { return QStringLiteral("Placed"); }), testing::ExitedWithCode(1), here);
}

TEST(CheckRunner, AllPassingWritesTheSuccessLineOnce)
{
    std::vector<int> order;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CheckRunner::verifyBehavior({{1, QStringLiteral("a"), [&] { order.push_back(1); }},
                                 {2, QStringLiteral("b"), [&] { order.push_back(2); }}});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, std::string(CheckRunner::successLine) + "\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(CheckRunner, WithoutAnyCheckGroupItSaysNoChecksRan)
{
    for (const std::vector<CheckRunner::Group>& groups :
         {std::vector<CheckRunner::Group>{}, std::vector<CheckRunner::Group>{{4, QStringLiteral("empty"), {}}}}) {
        testing::internal::CaptureStdout();
        CheckRunner::verifyBehavior(groups);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, std::string(CheckRunner::noChecksLine) + "\n");
        EXPECT_EQ(out.find("passed"), std::string::npos);
    }
}

TEST(CheckRunner, GroupsRunInStepOrderWhateverTheRegistrationOrder)
{
    const auto before = CheckRunner::groups().size();
    CheckRunner::addGroup({27, QStringLiteral("home"), {}});
    CheckRunner::addGroup({3, QStringLiteral("models"), {}});
    CheckRunner::addGroup({27, QStringLiteral("home, second"), {}});
    const auto groups = CheckRunner::groups();
    ASSERT_EQ(groups.size(), before + 3);
    std::vector<QString> names;
    for (const auto& g : groups)
        names.push_back(g.name);
    const auto models = std::find(names.begin(), names.end(), QStringLiteral("models"));
    const auto home = std::find(names.begin(), names.end(), QStringLiteral("home"));
    const auto second = std::find(names.begin(), names.end(), QStringLiteral("home, second"));
    EXPECT_LT(models, home);
    EXPECT_LT(home, second);
}

TEST(CheckRunner, RuleGroupsRunInTheFixedOrderWithTheirSplitRowsApart)
{
    // Registered out of order: the summaries run between the two halves of the whiteboard and history group,
    // and the stored-settings row after Home and the calendar.
    const std::vector<CheckRunner::Group> registered{
        {127, QStringLiteral("home"), {}},         {121, QStringLiteral("history"), {}, true},
        {124, QStringLiteral("summaries"), {}},    {121, QStringLiteral("board frame"), {}},
        {102, QStringLiteral("crash reports"), {}}, {123, QStringLiteral("stored settings"), {}, true},
        {123, QStringLiteral("defaults"), {}},     {199, QStringLiteral("unlisted"), {}},
    };
    const auto before = CheckRunner::groups();
    for (const auto& g : registered)
        CheckRunner::addGroup(g);
    std::vector<QString> names;
    for (const auto& g : CheckRunner::groups())
        if (std::none_of(before.begin(), before.end(), [&](const CheckRunner::Group& b) { return b.name == g.name; }))
            names.push_back(g.name);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("crash reports"), QStringLiteral("board frame"),
                                           QStringLiteral("summaries"), QStringLiteral("history"),
                                           QStringLiteral("defaults"), QStringLiteral("home"),
                                           QStringLiteral("stored settings"), QStringLiteral("unlisted")}));
    EXPECT_EQ(CheckRunner::runOrder(102), 1);
    EXPECT_EQ(CheckRunner::runOrder(123, true), 28);
}
