// The model setup inside the application model: the summary queue owns it, a detected call pauses it and the
// call's end resumes it; the preparation runs over the queue's own summary service.
#include "services/SummaryQueue.h"
#include "doubles/FixtureAppModel.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

TEST(ModelSetupWiring, ACallPausesAndItsEndResumes)
{
    SummaryQueue* queue = nullptr;
    FixtureAppModel::Options o;
    o.makeSummaries = [&] {
        SummaryQueue::Options q;
        q.service.previewMode = true;
        q.service.complete = [](const QString&, const QString&) -> QCoro::Task<QString> { co_return QStringLiteral("- Look them up"); };
        auto made = std::make_unique<SummaryQueue>(q);
        queue = made.get();
        return made;
    };
    FixtureAppModel app(o);
    app->start();
    ASSERT_TRUE(queue->modelSetup());
    ASSERT_TRUE(queue->preparation());
    ModelSetup& setup = *queue->modelSetup();
    setup.setRequestedModels({OnDeviceModel::search}); // never ready without a search engine; starts nothing

    app.calls->setCurrent(DetectedCall{QStringLiteral("Meet"), QStringLiteral("https://meet.google.com/abc-defg-hij"), {}});
    EXPECT_EQ(setup.modelWait(), ModelWait::call());
    app.calls->setCurrent(std::nullopt);
    EXPECT_NE(setup.modelWait(), ModelWait::call());

    Meeting* m = app.addMeeting(QStringLiteral("k1"), QStringLiteral("Intro"));
    queue->preparation()->prepareForMeeting(m);
    ASSERT_TRUE(spinUntil([&] { return queue->preparation()->preparingPromptKeys().isEmpty(); }));
    ASSERT_TRUE(m->preparationPrompt());
    EXPECT_TRUE(m->preparationPrompt()->contains(QStringLiteral("MY STARTING ANGLES")));
    EXPECT_EQ(app->statusLine()->status().text, QStringLiteral("Meeting preparation is ready"));
}
