#include "core/AppDelegate.h"
#include "core/AppLifecycle.h"
#include "core/AppMenu.h"
#include "base/LaunchBatch.h"
#include "support/LogCapture.h"
#include "base/TimeSource.h"
#include "core/WindowCoordinator.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>

namespace {
// A model that records what the entry asks of it. The capture's flush completes when the test says so.
struct FakeModel final : AppLifecycle {
    explicit FakeModel(QStringList& calls) : calls(calls) {}
    void start() override
    {
        calls << QStringLiteral("start");
        heldAtStart = LaunchBatch::held();
        if (askAtStart)
            LaunchBatch::atRelease(&coordinator, [this] { calls << QStringLiteral("held change announced"); });
    }
    void stop() override { calls << QStringLiteral("stop"); }
    bool isCaptureBusy() const override { return busy; }
    void flushRecordingForQuit(std::function<void()> done) override
    {
        calls << QStringLiteral("flush");
        pendingFlush = std::move(done);
    }
    void commitPendingUndos() override { calls << QStringLiteral("commit undos"); }
    WindowCoordinator& windows() override { return coordinator; }
    bool captureAvailable() const override { return available; }
    void createMeeting() override { calls << QStringLiteral("createMeeting"); }
    void openFindTime() override { calls << QStringLiteral("openFindTime"); }
    void openSearch() override { calls << QStringLiteral("openSearch"); }
    void toggleRecording() override { calls << QStringLiteral("toggleRecording"); }
    void toggleTeleprompter() override { calls << QStringLiteral("toggleTeleprompter"); }
    void toggleWhiteboard() override { calls << QStringLiteral("toggleWhiteboard"); }
    void openCurrentMeeting() override { calls << QStringLiteral("openCurrentMeeting"); }
    void startCrashReports() override { calls << QStringLiteral("crash reports"); }
    void startUpdates() override { calls << QStringLiteral("model updates"); }
    void releaseIndexing() override
    {
        if (onReleaseIndexing)
            onReleaseIndexing();
    }

    // The capture finished stopping: the take is filed.
    void fileTheTake()
    {
        calls << QStringLiteral("take filed");
        busy = false;
        auto done = std::move(pendingFlush);
        pendingFlush = nullptr;
        done();
    }

    QStringList& calls;
    bool busy = false;
    bool available = false;
    bool heldAtStart = false;
    // The start asks for a change to be announced at the hold's release, as the views' models do.
    bool askAtStart = false;
    std::function<void()> pendingFlush;
    std::function<void()> onReleaseIndexing;
    WindowCoordinator coordinator;
};

struct Launch : ::testing::Test {
    LaunchHooks hooks()
    {
        LaunchHooks h;
        h.accessibilityTrusted = [this] { calls << QStringLiteral("trust"); return true; };
        h.createMenuBarItem = [this] { calls << QStringLiteral("menu-bar item"); return false; };
        h.startUpdates = [this] { calls << QStringLiteral("updates"); };
        h.listenLabVoice = [this] { calls << QStringLiteral("lab voice"); };
        h.applyOnboardingStep = [this](const QString& s) { calls << QStringLiteral("onboarding ") + s; return true; };
        h.showPermissionGuideDemo = [this](const QString& k) { calls << QStringLiteral("guide ") + k; };
        return h;
    }
    std::unique_ptr<AppDelegate> make(bool owner = false, QStringList arguments = {QStringLiteral("Mivo")},
                                      bool withSignals = false, QQuickWindow* firstFrameOf = nullptr)
    {
        auto m = std::make_unique<FakeModel>(calls);
        model = m.get();
        AppDelegate::Options options;
        options.arguments = std::move(arguments);
        options.owner = owner;
        options.loadMainWindow = false;
        options.handleSignals = withSignals;
        options.exit = [this](int status) { calls << QStringLiteral("exit %1").arg(status); };
        options.firstFrameOf = firstFrameOf;
        return std::make_unique<AppDelegate>(std::move(m), hooks(), options);
    }

    LogCapture log;
    ScopedVirtualTime time;
    QStringList calls;
    FakeModel* model = nullptr;
};
} // namespace

TEST_F(Launch, StepsRunInOrder)
{
    auto delegate = make();
    delegate->didFinishLaunching();
    EXPECT_EQ(calls, (QStringList{"trust", "menu-bar item", "start", "model updates", "updates", "crash reports"}));
    EXPECT_TRUE(log.contains(QStringLiteral("──── launch — accessibility=true ────")));

    calls.clear();
    auto owner = make(true);
    owner->didFinishLaunching();
    EXPECT_EQ(calls, (QStringList{"trust", "menu-bar item", "start", "model updates", "crash reports", "lab voice"}))
        << "the owner build starts no updates";
}

// The views' models gather their changes while the model starts and announce them before anything after it.
TEST_F(Launch, TheModelStartsUnderTheViewsHoldWhichEndsBeforeTheRestOfTheLaunch)
{
    for (const bool withWindow : {false, true}) {
        SCOPED_TRACE(withWindow ? "waiting for a window's first frame" : "no window");
        calls.clear();
        QQuickWindow window;
        auto delegate = make(false, {QStringLiteral("Mivo")}, false, withWindow ? &window : nullptr);
        model->askAtStart = true;
        delegate->didFinishLaunching();
        EXPECT_TRUE(model->heldAtStart);
        EXPECT_FALSE(LaunchBatch::held()) << "the hold ends with the launch's synchronous steps";
        ASSERT_TRUE(calls.contains(QStringLiteral("held change announced")));
        EXPECT_EQ(calls.indexOf(QStringLiteral("held change announced")), calls.indexOf(QStringLiteral("start")) + 1)
            << calls.join(QStringLiteral(", ")).toStdString();
    }
}

// With a window, what it does not show waits for its first frame: the model starts before it (in its order with
// the window), the update check, the crash-report watch and the developer arguments after it, in the same order.
TEST_F(Launch, WorkTheFirstFrameDoesNotShowWaitsForIt)
{
    QQuickWindow window;
    window.resize(200, 100);
    auto delegate = make(false, {"Mivo", "--permission-guide-demo"}, false, &window);
    delegate->didFinishLaunching();
    EXPECT_EQ(calls, (QStringList{"trust", "menu-bar item", "start"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.size(), 3) << "nothing more before the window is drawn";

    std::atomic<int> frames{0};
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; }, Qt::DirectConnection);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return calls.contains(QStringLiteral("guide screenRecording")); }));
    EXPECT_EQ(calls, (QStringList{"trust", "menu-bar item", "start", "model updates", "updates", "crash reports",
                                  "guide screenRecording"}));
    // Later frames start nothing again.
    const int drawn = frames;
    window.update();
    ASSERT_TRUE(spinUntil([&] { return frames > drawn; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.count(QStringLiteral("crash reports")), 1);
}

// After the first frame, the index's read of the library, the update check and the rest each take a turn of
// the event loop: what came in during one (here a queued call, as input would) is handled before the next starts.
// Without a window they run at once, in the same order.
TEST_F(Launch, TheWorkAfterTheFirstFrameTakesTurns)
{
    const auto queueOnRelease = [this] {
        model->onReleaseIndexing = [this] {
            calls << QStringLiteral("indexing released");
            QMetaObject::invokeMethod(qApp, [this] { calls << QStringLiteral("input"); }, Qt::QueuedConnection);
        };
    };
    QQuickWindow window;
    window.resize(200, 100);
    auto delegate = make(false, {"Mivo", "--permission-guide-demo"}, false, &window);
    queueOnRelease();
    delegate->didFinishLaunching();
    window.show();
    ASSERT_TRUE(spinUntil([&] { return calls.contains(QStringLiteral("guide screenRecording")); }));
    EXPECT_EQ(calls.mid(3), (QStringList{"indexing released", "input", "model updates", "updates", "crash reports",
                                         "guide screenRecording"}));

    calls.clear();
    auto bare = make(false, {"Mivo", "--permission-guide-demo"});
    queueOnRelease();
    bare->didFinishLaunching();
    EXPECT_EQ(calls.mid(3), (QStringList{"indexing released", "model updates", "updates", "crash reports",
                                         "guide screenRecording"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.last(), QStringLiteral("input"));
}

TEST_F(Launch, DeveloperArgumentsAppliedLast)
{
    auto delegate = make(false, {"Mivo", "--dev-onboarding-step", "permissions", "--permission-guide-demo"});
    delegate->didFinishLaunching();
    ASSERT_GE(calls.size(), 2);
    EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList{"onboarding permissions", "guide screenRecording"}));

    calls.clear();
    auto other = make(false, {"Mivo", "--permission-guide-demo", "microphone", "--dev-onboarding-step"});
    other->didFinishLaunching();
    EXPECT_EQ(calls.last(), QStringLiteral("guide microphone"));
    EXPECT_FALSE(calls.contains(QStringLiteral("onboarding "))) << "without a step name nothing happens";
}

TEST_F(Launch, IdleQuitEndsAtOnce)
{
    auto delegate = make();
    delegate->didFinishLaunching();
    calls.clear();
    delegate->requestQuit(QStringLiteral("menu"));
    EXPECT_EQ(calls, (QStringList{"commit undos", "stop", "exit 0"}));
    EXPECT_EQ(delegate->quitState(), AppDelegate::QuitState::terminated);
}

TEST_F(Launch, QuitWhileCapturingFilesTheTakeBeforeExit)
{
    auto delegate = make();
    delegate->didFinishLaunching();
    calls.clear();
    model->busy = true;
    delegate->requestQuit(QStringLiteral("SIGTERM"));
    delegate->requestQuit(QStringLiteral("menu")); // a second request while waiting starts nothing new
    EXPECT_EQ(calls, QStringList{"flush"});
    EXPECT_EQ(delegate->quitState(), AppDelegate::QuitState::flushing);
    time.clock.advance(3'600'000); // no time limit: still waiting
    EXPECT_EQ(calls, QStringList{"flush"});
    model->fileTheTake();
    EXPECT_EQ(calls, (QStringList{"flush", "take filed", "commit undos", "stop", "exit 0"}));
    EXPECT_TRUE(log.contains(QStringLiteral("app: quit (menu) while quitting is already under way")));
}

TEST_F(Launch, SigtermGoesThroughTheQuitPath)
{
    auto delegate = make(false, {QStringLiteral("Mivo")}, true);
    delegate->didFinishLaunching();
    calls.clear();
    model->busy = true;
    ASSERT_EQ(std::raise(SIGTERM), 0);
    for (int i = 0; i < 50 && calls.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(calls, QStringList{"flush"});
    model->fileTheTake();
    EXPECT_EQ(calls.last(), QStringLiteral("exit 0"));
    EXPECT_TRUE(log.contains(QStringLiteral("app: quit requested (SIGTERM)")));
}

TEST_F(Launch, MenuFollowsTheCapture)
{
    auto delegate = make();
    AppMenu& menu = delegate->menu();
    int changes = 0;
    QObject::connect(&menu, &AppMenu::stateChanged, [&] { ++changes; });
    EXPECT_EQ(menu.recordTitle(), QStringLiteral("Start Recording"));
    EXPECT_FALSE(menu.recordEnabled());
    menu.toggleRecording();
    EXPECT_FALSE(calls.contains(QStringLiteral("toggleRecording"))) << "disabled item does nothing";

    model->busy = true;
    model->available = true;
    model->onCaptureStateChanged();
    EXPECT_EQ(menu.recordTitle(), QStringLiteral("Stop Recording"));
    EXPECT_TRUE(menu.recordEnabled());
    EXPECT_EQ(changes, 1);
    model->onCaptureStateChanged(); // nothing differs: no notification
    EXPECT_EQ(changes, 1);
    menu.toggleRecording();
    menu.newMeetingLink();
    menu.findTime();
    menu.searchMeetings();
    menu.showTeleprompter();
    menu.whiteboard();
    menu.openCurrentMeeting();
    EXPECT_EQ(calls, (QStringList{"toggleRecording", "createMeeting", "openFindTime", "openSearch",
                                  "toggleTeleprompter", "toggleWhiteboard", "openCurrentMeeting"}));
    model->busy = false;
    menu.quit();
    EXPECT_EQ(calls.last(), QStringLiteral("exit 0"));
}

TEST(AppMenuUpdates, UpdateItemFollowsTheUpdateService)
{
    QStringList calls;
    FakeModel model(calls);
    QString ready;
    bool canCheck = false;
    int checks = 0;
    AppMenu::Updates updates{[&] { return ready; }, [&] { return canCheck; }, [&] { ++checks; }};
    AppMenu menu(model, updates, false, [] {});
    EXPECT_TRUE(menu.showsUpdateItem());
    EXPECT_EQ(menu.updateTitle(), QStringLiteral("Check for Updates…"));
    EXPECT_FALSE(menu.updateEnabled());
    menu.checkForUpdates();
    EXPECT_EQ(checks, 0);
    ready = QStringLiteral("1.2");
    menu.refresh();
    EXPECT_EQ(menu.updateTitle(), QStringLiteral("Restart to Update…"));
    EXPECT_TRUE(menu.updateEnabled());
    menu.checkForUpdates();
    EXPECT_EQ(checks, 1);

    AppMenu owner(model, updates, true, [] {});
    EXPECT_FALSE(owner.showsUpdateItem());
}
