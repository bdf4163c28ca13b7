// The summary model's row as the settings page and the Summary tab show it: its words and control for each state
// the summary service reports, the download button carrying the size of the file this build fetches, and a real
// click on it asking the application's model setup for the summary model. The row follows the service's changes.
#include "QueueApp.h"
#include "WorkspaceFixture.h"

#include "services/ModelSetup.h"
#include "services/OnDeviceModels.h"
#include "support/QuickPointer.h"
#include "ui/ViewEngine.h"
#include "workspace/SummaryModelRowModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>
#include <memory>

TEST(SummaryModelRow, WordsAndControlFollowTheServiceState)
{
    QStringList calls;
    PageQueue queue(calls);
    SummaryModelRowModel row;
    int changes = 0;
    QObject::connect(&row, &SummaryModelRowModel::changed, [&] { ++changes; });
    row.setSummaries(&queue);
    struct Case {
        SummaryAvailability availability;
        const char* control;
        const char* detail;
        const char* percent;
    };
    const Case cases[] = {
        {SummaryAvailability::needsDownload(), "download",
         "Needs a free on-device model: one download, then it works offline.", "0%"},
        {SummaryAvailability::unavailable(QStringLiteral("The model file is damaged.")), "download",
         "The model file is damaged.", "0%"},
        {SummaryAvailability::downloading(0.427), "downloading",
         "Downloading once; summaries work the moment it finishes.", "42%"},
        {SummaryAvailability::downloading(1.4), "downloading",
         "Downloading once; summaries work the moment it finishes.", "100%"},
        {SummaryAvailability::ready(), "ready", "A free model that runs on this computer.", "0%"},
    };
    for (const Case& c : cases) {
        queue.ready = c.availability;
        const int before = changes;
        emit queue.availabilityChanged();
        EXPECT_GT(changes, before) << "the row follows the service";
        EXPECT_EQ(row.control(), QLatin1String(c.control)) << c.detail;
        EXPECT_EQ(row.detail(), QString::fromUtf8(c.detail));
        EXPECT_EQ(row.percent(), QLatin1String(c.percent)) << c.detail;
    }

    // The button names what this build downloads, never a size of its own.
    const qint64 bytes = OnDeviceModels::downloadBytes(OnDeviceModel::summaries);
    ASSERT_GT(bytes, 1'000'000'000) << "the summary model's file is pinned with its size";
    EXPECT_EQ(SummaryModelRowModel::downloadTitle(), QStringLiteral("Download \u00B7 ") + OnDeviceModels::byteCount(bytes));

    // Without a service the row offers the download and its button does nothing.
    row.setSummaries(nullptr);
    EXPECT_EQ(row.control(), QStringLiteral("download"));
    row.download();
    row.appeared();
}

namespace {

// The row in a window as the pages show it, over `row`; QML warnings are collected.
struct RowWindow {
    QList<QQmlError> warnings;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow window;
    QQuickItem* item = nullptr;

    explicit RowWindow(SummaryModelRowModel& row)
    {
        ViewEngine::prepare(engine);
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& more) { warnings += more; });
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Mivo.Workspace\nSummaryModelRow { width: 640 }",
                          QUrl::fromLocalFile(QStringLiteral("/nonexistent/RowProbe.qml")));
        root.reset(component.createWithInitialProperties({{"row", QVariant::fromValue<QObject*>(&row)}}));
        if (!root) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        window.resize(640, 120);
        item = qobject_cast<QQuickItem*>(root.get());
        item->setParentItem(window.contentItem());
        window.show();
        QCoreApplication::processEvents();
    }
    QQuickItem* find(const char* name) const { return QuickPointer::find<QQuickItem>(item, QLatin1String(name)); }
    [[nodiscard]] QString warningTexts() const
    {
        QStringList texts;
        for (const QQmlError& warning : warnings)
            texts << warning.toString();
        return texts.join(QLatin1Char('\n'));
    }
};

} // namespace

// The row in a window over the application's own summary queue: the button a user clicks asks the model setup for
// the summary model; once the service reports it downloading the bar replaces the button, once ready the pill.
TEST(SummaryModelRow, ClickingDownloadAsksTheModelSetupForTheSummaryModel)
{
    QueueApp app(false);
    ModelSetup* setup = app.queue->modelSetup();
    ASSERT_NE(setup, nullptr);
    setup->setRequestedModels({});
    // During a call the download waits for its end: the request is what the click must leave.
    app.app->calls->setCurrent(DetectedCall{QStringLiteral("Meet"), QStringLiteral("https://meet.google.com/abc-defg-hij"), {}});
    QStringList calls;
    PageQueue queue(calls);
    queue.setup = setup;
    queue.ready = SummaryAvailability::needsDownload();
    SummaryModelRowModel row;
    row.setSummaries(&queue);
    RowWindow shown(row);
    ASSERT_NE(shown.item, nullptr);

    auto* button = shown.find("summaryModelDownload");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->property("text").toString(), SummaryModelRowModel::downloadTitle());
    QuickPointer::click(shown.window, QuickPointer::centre(button));
    EXPECT_EQ(setup->requestedModels().count(OnDeviceModel::summaries), 1u) << "the click asks for the summary model";
    EXPECT_TRUE(setup->modelWait().has_value());

    auto* progress = shown.find("summaryModelProgress");
    auto* pill = shown.find("summaryModelReady");
    ASSERT_NE(progress, nullptr);
    ASSERT_NE(pill, nullptr);
    queue.ready = SummaryAvailability::downloading(0.5);
    emit queue.availabilityChanged();
    QCoreApplication::processEvents();
    EXPECT_FALSE(button->isVisible());
    EXPECT_TRUE(progress->isVisible());
    EXPECT_LE(progress->x() + progress->width(), shown.item->width() + 0.5) << "the bar stays inside the row";
    queue.ready = SummaryAvailability::ready();
    emit queue.availabilityChanged();
    QCoreApplication::processEvents();
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(pill->isVisible());
    EXPECT_EQ(pill->property("text").toString(), QStringLiteral("Ready"));
    EXPECT_TRUE(shown.warnings.isEmpty()) << shown.warningTexts().toStdString();
}

// With no call the click starts the preparation at once; the application's scripted engine needs no model, so it
// ends before the click returns. The row then shows the model ready, the request is done with and the user is
// told, and the application goes on working.
TEST(SummaryModelRow, ClickingDownloadWithNoCallReadiesAModelThatNeedsNoDownload)
{
    QueueApp app(false);
    ModelSetup* setup = app.queue->modelSetup();
    ASSERT_NE(setup, nullptr);
    setup->setRequestedModels({});
    ASSERT_FALSE(app.app->calls->current().has_value());
    QStringList notices;
    QObject::connect(app.queue, &SummaryServicing::notificationReported, [&](const QString& title) { notices << title; });
    SummaryModelRowModel row;
    row.setSummaries(app.queue);
    RowWindow shown(row);
    ASSERT_NE(shown.item, nullptr);

    auto* button = shown.find("summaryModelDownload");
    auto* pill = shown.find("summaryModelReady");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(pill, nullptr);
    // The scripted engine counts as ready from the start; the row is shown as a user meets it before a download.
    app.queue->service().setAvailability(SummaryAvailability::needsDownload());
    QCoreApplication::processEvents();
    ASSERT_TRUE(button->isVisible());
    QuickPointer::click(shown.window, QuickPointer::centre(button));
    ASSERT_TRUE(spinUntil([&] { return pill->isVisible(); })) << row.control().toStdString();
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(setup->requestedModels().count(OnDeviceModel::summaries), 0u) << "the request is done with";
    EXPECT_FALSE(setup->modelWait().has_value());
    EXPECT_FALSE(setup->retryPending());
    EXPECT_EQ(notices, QStringList{QStringLiteral("Summaries are ready")});
    EXPECT_TRUE(shown.warnings.isEmpty()) << shown.warningTexts().toStdString();
}
