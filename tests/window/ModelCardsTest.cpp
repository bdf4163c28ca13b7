// Home's model cards and the quick panel's model warnings over a real model setup: which rows show for which
// state of the speech assets, downloads and waits, and the wiring from the application model's start.
#include "services/ModelSetup.h"
#include "services/NetworkWatch.h"
#include "services/SummaryQueue.h"
#include "doubles/FixtureAppModel.h"
#include "platform/PowerSource.h"
#include "platform/UserDefaults.h"
#include "search/SearchModelStore.h"
#include "summaries/SummaryService.h"
#include "support/QuickPointer.h"
#include "support/SpinUntil.h"
#include "window/CalendarFeed.h"
#include "window/ModelCards.h"
#include "window/WindowModel.h"
#include "support/SoftwareScene.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

class MainsPower final : public PowerSource {
public:
    [[nodiscard]] std::optional<BatteryReading> read() const override { return std::nullopt; }
};

// A model setup outside preview mode: the speech engine's download runs on the worker and waits to be let go,
// the search model's state is whatever the test says, the disk as large as the test says.
struct Rig {
    MemoryUserDefaults defaults;
    SummaryService summaries{[] {
        SummaryService::Options o;
        o.previewMode = true;
        return o;
    }()};
    NetworkWatch network{nullptr};
    MainsPower power;
    struct Whisper {
        std::atomic<bool> installed{false};
        std::atomic<bool> release{false};
    };
    std::shared_ptr<Whisper> whisper = std::make_shared<Whisper>();
    bool searchDownloading = false;
    std::optional<double> searchFraction;
    qint64 freeBytes = 100'000'000'000;
    std::unique_ptr<ModelSetup> setup;

    Rig()
    {
        ModelSetup::Hooks h;
        h.defaults = &defaults;
        h.summaries = &summaries;
        h.network = &network;
        h.power = &power;
        h.freeDiskBytes = [this] { return freeBytes; };
        auto w = whisper;
        h.whisperInstalled = [w] { return w->installed.load(); };
        h.whisperPreparedKey = [] { return QStringLiteral("whisper.prepared.cards"); };
        h.whisperDownload = [w](const std::function<void(double)>& progress, const std::function<bool()>&) {
            progress(0.5);
            while (!w->release)
                QThread::msleep(5);
            w->installed = true;
        };
        h.whisperPrepare = [] {};
        h.searchInstalled = [] { return false; };
        h.searchDownloading = [this] { return searchDownloading; };
        h.searchFraction = [this] { return searchFraction; };
        setup = std::make_unique<ModelSetup>(std::move(h));
    }
    ModelSetup& s() { return *setup; }
};

// The application model's summaries with the rig's model setup.
class RigSummaries final : public SummaryServicing {
public:
    explicit RigSummaries(Rig& rig) : m_rig(rig) {}
    [[nodiscard]] ModelSetup* modelSetup() const override { return m_rig.setup.get(); }
    void refreshModelStatus(std::function<void()> done) override { m_rig.s().refreshModelStatus(std::move(done)); }
    void continueModelSetup() override { m_rig.s().continueModelSetup(); }
    void refreshAvailability(std::function<void()> done) override { done(); }
    void resumePendingSummaries() override {}
    void openMailComposer(const QString&, const QString&, const QString&) override {}

private:
    Rig& m_rig;
};

QStringList titles(const std::vector<ActionRow>& rows)
{
    QStringList list;
    for (const ActionRow& r : rows)
        list << r.title + QStringLiteral(" | ") + r.detail;
    return list;
}

QStringList models(const std::vector<ModelRow>& rows)
{
    QStringList list;
    for (const ModelRow& r : rows)
        list << r.model + QLatin1Char(':') + r.state;
    return list;
}

} // namespace

TEST(ModelCards, TheChoiceCardAndTheTranscriptWarningWaitForTheSpeechAssetsAndGiveWayToADownload)
{
    Rig rig;
    // The speech assets not read yet: no choice, no warning; the speech row waits on the check and is not listed.
    EXPECT_FALSE(ModelCards::transcriptChoiceShown(rig.s()));
    EXPECT_TRUE(ModelCards::panelWarnings(rig.s()).empty());
    EXPECT_EQ(models(ModelCards::gettingStarted(rig.s())),
              QStringList({"whisper:download", "summaries:download", "search:download"}));

    // Read: none on this platform. Whisper alone is offered, the panel warns, and the speech models leave the
    // getting-started list to the choice card.
    rig.s().refreshModelStatus();
    ASSERT_EQ(rig.s().speechAssets(), SpeechAssets::unsupported);
    const auto choices = ModelCards::transcriptChoices(rig.s());
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].title, QStringLiteral("Whisper (recommended)"));
    EXPECT_EQ(choices[0].line, QStringLiteral("Writes your calls accurately, even with accents and names. 574 MB."));
    EXPECT_EQ(choices[0].symbol, QStringLiteral("waveform.badge.plus"));
    auto warnings = ModelCards::panelWarnings(rig.s());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].title, QStringLiteral("No transcripts yet"));
    EXPECT_EQ(warnings[0].detail, QStringLiteral("Choose a model"));
    EXPECT_TRUE(warnings[0].tinted);
    EXPECT_EQ(warnings[0].action, QStringLiteral("transcriptChoice"));
    EXPECT_EQ(models(ModelCards::gettingStarted(rig.s())), QStringList({"summaries:download", "search:download"}));

    // Whisper downloading: a download row without action takes the warning's place; the card's row shows it.
    rig.s().download(OnDeviceModel::whisper);
    ASSERT_TRUE(spinUntil([&] { return rig.s().modelProgress().count(QStringLiteral("whisper")) &&
                                       rig.s().modelProgress().at(QStringLiteral("whisper")) == 0.5; }));
    warnings = ModelCards::panelWarnings(rig.s());
    EXPECT_EQ(titles(warnings), QStringList({"Downloading more accurate transcripts | 50%"}));
    EXPECT_FALSE(warnings[0].tinted);
    EXPECT_TRUE(warnings[0].action.isEmpty());
    EXPECT_EQ(ModelCards::transcriptChoices(rig.s())[0].state, QStringLiteral("downloading"));
    EXPECT_EQ(ModelCards::transcriptChoices(rig.s())[0].percent, QStringLiteral("50%"));

    // Ready: both go.
    rig.whisper->release = true;
    ASSERT_TRUE(spinUntil([&] { return rig.s().isReady(OnDeviceModel::whisper); }));
    EXPECT_FALSE(ModelCards::transcriptChoiceShown(rig.s()));
    EXPECT_TRUE(ModelCards::transcriptChoices(rig.s()).empty());
    EXPECT_TRUE(ModelCards::panelWarnings(rig.s()).empty());
}

TEST(ModelCards, DownloadRowsShowTheTruncatedPercentAndAWaitingRowOffersCancelOnlyWhenAsked)
{
    Rig rig;
    rig.whisper->installed = true;
    rig.defaults.setValue(QStringLiteral("whisper.prepared.cards"), true);
    rig.s().refreshModelStatus();
    struct Case { std::optional<double> fraction; const char* detail; };
    const Case cases[] = {{std::nullopt, "Starting\u2026"}, {0.0, "0%"}, {0.427, "42%"}, {0.999, "99%"}};
    rig.searchDownloading = true;
    for (const Case& c : cases) {
        rig.searchFraction = c.fraction;
        EXPECT_EQ(titles(ModelCards::panelWarnings(rig.s())),
                  QStringList({QStringLiteral("Downloading smart search | ") + QString::fromUtf8(c.detail)}));
    }
    // The card's bar and percent keep within 0…100, and start at 0 without a fraction.
    for (const auto& [fraction, text] : std::vector<std::pair<std::optional<double>, QString>>{
             {std::nullopt, "0%"}, {-0.2, "0%"}, {0.427, "42%"}, {1.4, "100%"}})
        EXPECT_EQ(ModelCards::percent(fraction), text);
    rig.searchDownloading = false;

    // Too little disk: the summary model the user asked for waits and can be cancelled; the search model, not
    // asked for, only offers its download.
    rig.freeBytes = 1'000'000'000;
    rig.s().download(OnDeviceModel::summaries);
    const auto rows = ModelCards::gettingStarted(rig.s());
    ASSERT_EQ(models(rows), QStringList({"summaries:waiting", "search:download"}));
    EXPECT_TRUE(rows[0].stateText.startsWith(QStringLiteral("Needs "))) << rows[0].stateText.toStdString();
    EXPECT_TRUE(rows[0].cancellable);
    EXPECT_FALSE(rows[1].cancellable);
    EXPECT_EQ(rows[0].line, OnDeviceModels::purpose(OnDeviceModel::summaries) + QStringLiteral(" 2.7 GB."));
    EXPECT_EQ(rows[1].title, QStringLiteral("Smart search"));
    // Where the search model is offered, its terms are named beside it; no other model has any.
    EXPECT_EQ(rows[1].notice, SearchModelStore::licenceNotice);
    EXPECT_EQ(rows[1].noticeAddress, SearchModelStore::licenceAddress);
    EXPECT_TRUE(rows[0].notice.isEmpty());
}

TEST(ModelCards, TheWindowFollowsTheSetupMadeAtStartAndItsButtonsReachIt)
{
    SummaryQueue* queue = nullptr;
    FixtureAppModel::Options o;
    o.makeSummaries = [&] {
        SummaryQueue::Options q;
        q.service.previewMode = true;
        auto made = std::make_unique<SummaryQueue>(q);
        queue = made.get();
        return made;
    };
    FixtureAppModel app(o);
    CalendarFeed feed;
    WindowModel window;
    // The window is made before the model starts, as the application does.
    window.setAppModel(&app.model(), &feed);
    EXPECT_EQ(window.transcriptChoices()->count(), 0);
    app->start();
    ASSERT_TRUE(queue->modelSetup());
    ASSERT_TRUE(spinUntil([&] { return window.transcriptChoices()->count() == 1; }))
        << "the speech assets were read after start and the window heard of it";
    ASSERT_EQ(window.panelWarnings()->count(), 1);
    EXPECT_EQ(window.panelWarnings()->rows()[0].title, QStringLiteral("No transcripts yet"));

    // The warning's action leaves an open meeting for Home and brings the window forward.
    Meeting* m = app.addMeeting(QStringLiteral("k1"), QStringLiteral("Intro"));
    app->navigation().openMeeting(m, WorkspaceTab::Notes);
    app->navigation().setSection(AppSection::Calendar);
    const int shown = app.windows->mainShown;
    window.run(window.panelWarnings()->rows()[0].action);
    EXPECT_EQ(app->navigation().currentMeeting(), nullptr);
    EXPECT_EQ(app->navigation().section(), AppSection::Home);
    EXPECT_GT(app.windows->mainShown, shown);

    // Hide puts away what is listed now; Cancel on a waiting row takes the request back.
    ASSERT_EQ(models(window.gettingStarted()->rows()), QStringList({"summaries:download", "search:download"}));
    window.hideGettingStarted();
    EXPECT_EQ(window.gettingStarted()->count(), 0);
    EXPECT_EQ(app.defaults.value(QStringLiteral("home.gettingStartedHidden")).toStringList(),
              QStringList({"summaries", "search"}));
    window.downloadModel(QStringLiteral("search"));
    EXPECT_TRUE(queue->modelSetup()->requestedModels().count(OnDeviceModel::search));
    window.cancelModelDownload(QStringLiteral("search"));
    EXPECT_FALSE(queue->modelSetup()->requestedModels().count(OnDeviceModel::search));
    window.downloadModel(QStringLiteral("no such model"));
}

// The rows Home builds as the model starts are already the ones the launch's status refresh leaves: that refresh
// runs before the first frame, and a changed row list makes the views destroy and rebuild their cards.
TEST(ModelCards, TheRowsMadeAtStartAreTheOnesTheLaunchsStatusRefreshLeaves)
{
    FixtureAppModel::Options o;
    o.makeSummaries = [] {
        SummaryQueue::Options q;
        q.service.previewMode = true;
        return std::make_unique<SummaryQueue>(q);
    };
    FixtureAppModel app(o);
    CalendarFeed feed;
    WindowModel window;
    window.setAppModel(&app.model(), &feed);
    app->start();
    EXPECT_EQ(window.transcriptChoices()->count(), 1) << "the speech assets are known as the setup is attached";
    EXPECT_EQ(models(window.gettingStarted()->rows()), QStringList({"summaries:download", "search:download"}));
    int resets = 0;
    for (QAbstractItemModel* list : std::initializer_list<QAbstractItemModel*>{
             window.transcriptChoices(), window.gettingStarted(), window.panelWarnings()})
        QObject::connect(list, &QAbstractItemModel::modelReset, [&] { ++resets; });
    ASSERT_TRUE(spinUntil([&] { return app.capture->waitingTranscriptions > 0; }))
        << "the launch's status refresh ran to its end";
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(window.transcriptChoices()->count(), 1);
}

TEST(ModelCards, TheCardsButtonsDownloadCancelAndHideThroughRealClicks)
{
    ASSERT_TRUE(softwareScene);
    Rig rig;
    rig.s().refreshModelStatus();
    FixtureAppModel::Options o;
    o.makeSummaries = [&] { return std::make_unique<RigSummaries>(rig); };
    FixtureAppModel app(o);
    CalendarFeed feed;
    WindowModel window;
    window.setAppModel(&app.model(), &feed);
    QuickView quick; // last: the view goes before the models it shows
    ASSERT_TRUE(quick.show("import QtQuick\nimport Mivo.Window\nColumn { required property WindowModel model; width: 760; spacing: 20\n"
                           "TranscriptChoiceCard { width: 760; model: parent.model }\n"
                           "GettingStartedCard { width: 760; model: parent.model } }",
                           {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&window)}}, QSize(800, 900)))
        << quick.error.toStdString();
    const auto button = [&](const QString& text, size_t which = 0) -> QQuickItem* {
        const auto found = QuickPointer::itemsWith(quick.view, "text", text);
        std::vector<QQuickItem*> buttons;
        for (QQuickItem* item : found)
            if (item->metaObject()->indexOfSignal("clicked()") >= 0)
                buttons.push_back(item);
        return which < buttons.size() ? buttons[which] : nullptr;
    };
    // Whisper's row comes first on the choice card; the getting-started card lists the summary and search models.
    ASSERT_TRUE(spinUntil([&] { return button(QStringLiteral("Download"), 2) != nullptr; }))
        << "three Download buttons: Whisper, Summaries, Smart search";
    QuickPointer::click(quick.view, QuickPointer::centre(button(QStringLiteral("Download"), 0)));
    ASSERT_TRUE(spinUntil([&] { return !QuickPointer::itemsWith(quick.view, "text", QStringLiteral("50%")).empty(); }))
        << "the Whisper row shows its download";
    QQuickItem* cancel = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (cancel = button(QStringLiteral("Cancel"))) != nullptr; }));
    QuickPointer::click(quick.view, QuickPointer::centre(cancel));
    EXPECT_FALSE(rig.s().requestedModels().count(OnDeviceModel::whisper));
    rig.whisper->release = true;
    ASSERT_TRUE(spinUntil([&] { return !rig.s().isDownloading(OnDeviceModel::whisper); }));
    EXPECT_FALSE(rig.s().isReady(OnDeviceModel::whisper)) << "a cancelled download is not made ready";

    QQuickItem* hide = button(QStringLiteral("Hide"));
    ASSERT_NE(hide, nullptr);
    QuickPointer::click(quick.view, QuickPointer::centre(hide));
    EXPECT_EQ(window.gettingStarted()->count(), 0);
    EXPECT_EQ(rig.defaults.value(QStringLiteral("home.gettingStartedHidden")).toStringList(), QStringList({"summaries", "search"}));
}

// The system speech model's row on this desktop: its status says it is not on this computer, so its line says what
// writes the transcripts instead, without saying "on this computer" a second time beside it.
TEST(ModelCards, TheMissingSystemSpeechModelIsSaidMissingOnce)
{
    Rig rig;
    rig.s().refreshModelStatus();
    ASSERT_EQ(rig.s().speechAssets(), SpeechAssets::unsupported);
    const ModelRowState speech = rig.s().rowState(OnDeviceModel::speech);
    EXPECT_EQ(speech.kind, ModelRowState::Kind::unavailable);
    EXPECT_EQ(speech.text, QStringLiteral("Not on this computer"));
    const QString line = OnDeviceModels::purpose(OnDeviceModel::speech);
    EXPECT_FALSE(line.contains(QStringLiteral("this computer"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("Whisper"))) << line.toStdString();
}
