// The preparation card's states over the application's meeting preparation and summary service (the engine
// answers in turn, or fails): not started, ready with the prompt once written; a failed regeneration keeps the
// older prompt; a failure without one offers to try again.
#include "QueueApp.h"

#include "workspace/WorkspacePage.h"

#include <gtest/gtest.h>

TEST(PreparationCard, TheFourStatesFollowThePreparation)
{
    QueueApp f(false);
    Meeting* m = f.app->addMeeting(QStringLiteral("event:prep"), QStringLiteral("Intro call"));
    f.model().navigation().openMeeting(m, WorkspaceTab::Overview);
    WorkspacePage* page = f.page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->prepState(), QStringLiteral("notStarted"));
    EXPECT_EQ(page->prepTitle(), QStringLiteral("Let's prepare for this meeting"));
    EXPECT_EQ(page->prepContext(), QStringLiteral("Invite details and meeting history"));

    f.replies = {QStringLiteral("- Look them up\n- Ask about the budget")};
    page->prepare();
    ASSERT_TRUE(spinUntil([&] { return f.page()->prepState() != QStringLiteral("preparing"); }, 30000));
    EXPECT_EQ(page->prepState(), QStringLiteral("ready"));
    EXPECT_EQ(page->prepTitle(), QStringLiteral("Your preparation prompt"));
    const QString prompt = page->prepPrompt();
    EXPECT_FALSE(prompt.isEmpty());

    // Regenerating with an engine that fails leaves the older prompt in place.
    page->prepare();
    ASSERT_TRUE(spinUntil([&] { return f.page()->prepState() != QStringLiteral("preparing"); }, 30000));
    EXPECT_EQ(page->prepState(), QStringLiteral("ready"));
    EXPECT_EQ(page->prepPrompt(), prompt);

    // Without a prompt, the failure shows with its message and "Try again".
    Meeting* other = f.app->addMeeting(QStringLiteral("event:prep2"), QStringLiteral("Second call"));
    f.model().navigation().openMeeting(other, WorkspaceTab::Overview);
    page = f.page();
    page->prepare();
    ASSERT_TRUE(spinUntil([&] { return f.page()->prepState() == QStringLiteral("failed"); }, 30000));
    EXPECT_FALSE(page->prepError().isEmpty());
}
