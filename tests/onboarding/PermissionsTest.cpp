// The permission watcher over a fake desktop: how answers become states, the polling and its silence, each
// kind's request path, the screen-recording flags, the relaunch, and the model's start, stop and grant.
#include "support/LogCapture.h"
#include "core/PermissionWatch.h"
#include "base/Log.h"
#include "base/TimeSource.h"
#include "doubles/FakePermissionProbe.h"
#include "doubles/FixtureAppModel.h"
#include "onboarding/Permissions.h"
#include "platform/UserDefaults.h"
#include "support/SpinUntil.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace {
using Kind = Permissions::Kind;
using State = Permissions::State;
using G = DesktopGrant;

// Permissions over scripted answers, with each outside effect recorded instead of carried out. The
// answers are shared with the probe, so a test can change what the desktop says after the probe
// has been handed over. permissions is declared last and so destroyed first, while the members its
// callbacks write to still exist. Those callbacks capture this, so a Watcher has to stay where it
// was built.
struct Watcher {
    std::shared_ptr<FakePermissionAnswers> answers = std::make_shared<FakePermissionAnswers>();
    MemoryUserDefaults defaults;
    std::vector<SystemSettings::Pane> panes;
    std::vector<QStringList> launches;
    int releases = 0, reclaims = 0, quits = 0;
    // What startDetached answers. It is looked up at the time of the launch, so a test may set it
    // after construction.
    bool launchWorks = true;
    std::unique_ptr<Permissions> permissions;

    Watcher()
    {
        Permissions::Options o;
        o.openPane = [this](SystemSettings::Pane p) { panes.push_back(p); };
        o.startDetached = [this](const QString& program, const QStringList& arguments) {
            // The program and its arguments share one list: first() is the program and mid(1) the
            // arguments, which is how the restart test compares them.
            launches.push_back(QStringList{program} + arguments);
            return launchWorks;
        };
        o.releaseInstance = [this] { ++releases; };
        o.reclaimInstance = [this] { ++reclaims; };
        o.quit = [this] { ++quits; };
        permissions = std::make_unique<Permissions>(std::make_unique<FakePermissionProbe>(answers), defaults, std::move(o));
    }
    // The arrow reaches the Permissions object and the dot the fixture's own members: w->refresh()
    // reads, w.panes lists the pages opened.
    Permissions* operator->() { return permissions.get(); }
    // Waits for a read on the pool thread to hand its answers back.
    void settle() { ASSERT_TRUE(spinUntil([this] { return !permissions->reading(); })); }
};

// GoogleTest builds a new fixture for each test, so no test shares its capture with another.
class Logged : public ::testing::Test {
protected:
    QStringList messages() const { return log.messages(); }
    LogCapture log;
};

// Keeps the order of the kinds, so comparing the result checks the order as well as the contents.
QStringList names(const std::vector<Kind>& kinds)
{
    QStringList out;
    for (Kind k : kinds)
        out << Permissions::rawValue(k);
    return out;
}
} // namespace

TEST(Permissions, DesktopAnswersBecomeStatesAndOutstandingKeepsKindOrder)
{
    struct Case {
        const char* what;
        G calendar, screen, mic, accessibility, contacts;
        // Indexed by the kind's number, with calendar at 0, screenRecording at 1, microphone at 2,
        // accessibility at 3 and contacts at 4. In the fourth row the denied answers at 1 and 3
        // both become needed, while a denied calendar or microphone in the rows before stays
        // denied.
        std::array<State, 5> states;
        QStringList outstanding;
    };
    const Case cases[] = {
        {"all granted", G::granted, G::granted, G::granted, G::granted, G::granted,
         {State::granted, State::granted, State::granted, State::granted, State::granted}, {}},
        {"calendar denied, contacts needed", G::denied, G::granted, G::granted, G::granted, G::needed,
         {State::denied, State::granted, State::granted, State::granted, State::needed}, {"calendar", "contacts"}},
        {"a refused microphone stays refused", G::granted, G::granted, G::denied, G::granted, G::granted,
         {State::granted, State::granted, State::denied, State::granted, State::granted}, {"microphone"}},
        {"screen and accessibility are never denied", G::granted, G::denied, G::granted, G::denied, G::granted,
         {State::granted, State::needed, State::granted, State::needed, State::granted}, {"screenRecording", "accessibility"}},
        {"nothing yet", G::needed, G::needed, G::needed, G::needed, G::needed,
         {State::needed, State::needed, State::needed, State::needed, State::needed},
         {"calendar", "screenRecording", "microphone", "accessibility", "contacts"}},
    };
    for (const Case& c : cases) {
        Watcher w;
        w.answers->calendar = c.calendar;
        w.answers->screenRecording = c.screen;
        w.answers->microphone = c.mic;
        w.answers->accessibility = c.accessibility;
        w.answers->contacts = c.contacts;
        // refresh() reads on the calling thread, so the states can be checked at once, without the
        // settle() that polls and requests need.
        w->refresh();
        for (Kind k : Permissions::allKinds)
            EXPECT_EQ(w->state(k), c.states[size_t(k)]) << c.what << ": " << Permissions::rawValue(k).toStdString();
        EXPECT_EQ(names(w->outstanding()), c.outstanding) << c.what;
        // The same list read by name through the Qt property, as a caller without the C++ type
        // gets it.
        EXPECT_EQ(w->property("outstanding").toStringList(), c.outstanding) << c.what;
    }
}

TEST(Permissions, NothingIsReadBeforeStartAndRawValuesRoundTrip)
{
    Watcher w;
    // The desktop would grant everything, yet all five kinds are reported as needed with no read
    // counted: building a watcher must not touch the probe.
    w.answers->all(G::granted);
    EXPECT_EQ(w->outstanding().size(), 5u) << "every state starts needed";
    EXPECT_EQ(w.answers->reads.load(), 0);
    for (Kind k : Permissions::allKinds)
        EXPECT_EQ(Permissions::kindFrom(Permissions::rawValue(k)), k);
    // The lookup is case-sensitive, and a name it does not know, the empty one included, gives no
    // kind instead of a default.
    EXPECT_FALSE(Permissions::kindFrom(QStringLiteral("ScreenRecording")));
    EXPECT_FALSE(Permissions::kindFrom(QString()));
}

TEST_F(Logged, PollingReadsEveryTwoSecondsLogsOnlyChangesAndStopEndsIt)
{
    // Advancing this clock fires the poll timer, but the read it starts runs on a pool thread in
    // real time. That is why settle() follows each advance whose result is checked.
    ScopedVirtualTime time;
    Watcher w;
    int notices = 0;
    // Connected before start(), so the notice of the first read is counted too.
    QObject::connect(w.permissions.get(), &Permissions::changed, [&] { ++notices; });
    w.answers->all(G::granted);
    w.answers->contacts = G::needed;
    w->start();
    EXPECT_EQ(w->state(Kind::calendar), State::granted) << "start reads at once";
    EXPECT_EQ(notices, 1);
    time.clock.advance(2000);
    w.settle();
    time.clock.advance(2000);
    w.settle();
    // One read from start() and one each at 2000 and 4000 ms. Only the first changed a state,
    // hence the single notice.
    EXPECT_EQ(w.answers->reads.load(), 3);
    EXPECT_EQ(notices, 1) << "unchanged polls tell nobody";

    w.answers->microphone = G::denied;
    // The last poll was at 4000 ms, so the next is due at 6000. One millisecond earlier the old
    // answer must still stand.
    time.clock.advance(1999);
    w.settle();
    EXPECT_EQ(w->state(Kind::microphone), State::granted);
    time.clock.advance(1);
    w.settle();
    EXPECT_EQ(w->state(Kind::microphone), State::denied);
    EXPECT_EQ(notices, 2);

    w->stop();
    w.answers->microphone = G::granted;
    // Long enough for five polls, and the answer was changed just before, so a poll that survived
    // stop() would have something new to report.
    time.clock.advance(10000);
    EXPECT_EQ(w->state(Kind::microphone), State::denied) << "no polling after stop";
    EXPECT_FALSE(w->running());

    const QStringList lines = messages().filter(QStringLiteral("permissions: calendar="));
    // Four reads were made, at 0, 2000, 4000 and 6000 ms, but only the first and the last changed
    // a state, so two lines are logged.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("permissions: calendar=granted screen=granted mic=granted accessibility=granted contacts=needed"));
    EXPECT_EQ(lines[1], QStringLiteral("permissions: calendar=granted screen=granted mic=denied accessibility=granted contacts=needed"));
}

TEST(Permissions, BecomingActiveReadsAgainUntilStopped)
{
    ScopedVirtualTime time; // no polling in between
    Watcher w;
    w->start();
    // Emits the application's signal by hand, so no window has to gain or lose focus. Both
    // directions are sent each time, and the count of reads below shows which of them causes one.
    auto activate = [] {
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    };
    w.answers->microphone = G::granted;
    activate();
    w.settle();
    EXPECT_EQ(w->state(Kind::microphone), State::granted) << "back from the settings: read at once";
    EXPECT_EQ(w.answers->reads.load(), 2) << "only becoming active reads, not going inactive";
    w->stop();
    // Differs from the state last read, so a read made after stop() would show as needed.
    w.answers->microphone = G::needed;
    activate();
    w.settle();
    EXPECT_EQ(w->state(Kind::microphone), State::granted);
}

TEST(Permissions, ASecondStartReplacesThePollingInsteadOfDoublingIt)
{
    ScopedVirtualTime time;
    Watcher w;
    w->start();
    w->start();
    // Taken after both starts, because start() reads by itself. Only the reads from the timer and
    // from the activation are to be compared.
    const int before = w.answers->reads.load();
    time.clock.advance(2000);
    w.settle();
    EXPECT_EQ(w.answers->reads.load(), before + 1);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    w.settle();
    EXPECT_EQ(w.answers->reads.load(), before + 2) << "one activation observer, not two";
}

TEST(Permissions, ADesktopThatStopsAnsweringHoldsUpNeitherTheWindowsNorANewerRead)
{
    ScopedVirtualTime time;
    Watcher w;
    w.answers->all(G::granted);
    // The first read is made here, before the gate below is in place, and gives the granted state
    // that must last through the hang.
    w->start();
    int notices = 0;
    QObject::connect(w.permissions.get(), &Permissions::changed, [&] { ++notices; });

    // The sound server hangs on the next microphone read; the main thread goes on polling and drawing.
    std::promise<void> answer;
    // Shared, because the hook may run more than once and each run has to be able to wait for the
    // same promise.
    std::shared_future<void> answered = answer.get_future().share();
    std::atomic<int> waiting{0};
    // Called within the probe's microphone read, on the pool thread. The counter goes up before
    // the wait, so the test can tell that the read has reached the gate.
    w.answers->beforeMicrophone = [&waiting, answered] {
        ++waiting;
        answered.wait();
    };
    w.answers->microphone = G::needed;
    time.clock.advance(2000);
    ASSERT_TRUE(spinUntil([&] { return waiting.load() == 1; }));
    EXPECT_TRUE(w->reading());
    // Five more polls come due within 10 virtual seconds, and then an activation. Each has to be
    // dropped while the first read is out, or each would leave another pool thread waiting.
    for (int i = 0; i < 5; ++i)
        time.clock.advance(2000);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QCoreApplication::processEvents();
    EXPECT_EQ(waiting.load(), 1) << "no second read piles up behind the one that hangs";
    EXPECT_EQ(w->state(Kind::microphone), State::granted) << "nothing changes until the desktop answers";

    answer.set_value();
    w.settle();
    EXPECT_EQ(w->state(Kind::microphone), State::needed);
    // Counted from after start(), so the late answer is the only change that was announced.
    EXPECT_EQ(notices, 1);

    // Answers that reach the main thread after a newer read made there are dropped as older.
    w.answers->beforeMicrophone = nullptr;
    w.answers->microphone = G::denied;
    // Builds the race on purpose. waitForDone() blocks this thread without running its events, so
    // the pool read has finished with denied while its hand-over is still queued. refresh() then
    // reads granted here. When settle() runs the queue, the older denied must be dropped, or it
    // would replace the newer answer.
    time.clock.advance(2000);
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000)); // read and handed back, not yet taken
    w.answers->microphone = G::granted;
    w->refresh();
    EXPECT_EQ(w->state(Kind::microphone), State::granted);
    w.settle();
    EXPECT_EQ(w->state(Kind::microphone), State::granted) << "the pool read began before the refresh";
    w.answers->beforeMicrophone = nullptr;
}

TEST(Permissions, AClickReturnsAtOnceWhileTheDesktopHangsAndItsAnswerLandsLater)
{
    ScopedVirtualTime time;
    Watcher w;
    w.answers->all(G::granted);
    w->start();

    // The sound server hangs on every microphone read from now on, until the test lets it answer. A read on the
    // main thread would wait here (and the gate would give up on it, which the test sees).
    const std::thread::id mainThread = std::this_thread::get_id();
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    // waiting counts the reads that reached the gate, onMain those made on the test's own thread,
    // and gaveUp those that were not released within the limit.
    std::atomic<int> waiting{0}, onMain{0}, gaveUp{0};
    w.answers->beforeMicrophone = [&, answered] {
        ++waiting;
        if (std::this_thread::get_id() == mainThread)
            ++onMain;
        // The limit turns a deadlock into a failure. If a click read here on the main thread, it
        // would wait for a promise that only this same thread can fulfil; after 20 seconds it goes
        // on, and gaveUp tells the test.
        if (answered.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            ++gaveUp;
    };
    // Changed only in the desktop's answers. The watcher still holds granted for both kinds from
    // start(), and must keep it until a read comes back.
    w.answers->microphone = G::needed;
    w.answers->accessibility = G::needed;

    // A poll is stuck inside the probe, holding its lock; then the user clicks.
    time.clock.advance(2000);
    ASSERT_TRUE(spinUntil([&] { return waiting.load() == 1; }));
    w->request(Kind::microphone);
    w->request(Kind::accessibility);
    EXPECT_EQ(onMain.load(), 0) << "the click read the probe on the main thread";
    EXPECT_EQ(gaveUp.load(), 0) << "the click waited for the hung read";
    EXPECT_TRUE(w.panes.empty()) << "no answer yet, so no page yet";
    EXPECT_EQ(w->state(Kind::microphone), State::granted);
    EXPECT_TRUE(w->reading());

    answer.set_value();
    // reading() has to stay true until the two clicks are dealt with as well as the stuck poll,
    // because the results of both are checked right after this.
    w.settle();
    EXPECT_EQ(w->state(Kind::microphone), State::needed) << "the answer is applied when it comes";
    EXPECT_EQ(w.answers->accessibilityRequests.load(), 1);
    // Only the microphone has a page so far. A refused accessibility request opens its page after
    // a delay, and the virtual clock is not moved here.
    ASSERT_EQ(w.panes.size(), 1u);
    EXPECT_EQ(w.panes[0], SystemSettings::Pane::microphone);
    w.answers->beforeMicrophone = nullptr;
}

// The calendar and contacts services' asking as a test drives it: each ask is recorded, and answered at once
// unless the test holds the answers back.
struct RecordingAsker final : Permissions::ServiceAsker {
    explicit RecordingAsker(Permissions& p) : permissions(p) {}
    // The order counts: serviceAnswered() sets off the read, so beforeAnswer has to change the
    // desktop's answers first for that read to find them.
    void askService(Kind kind) override
    {
        asked.push_back(kind);
        if (beforeAnswer)
            beforeAnswer(kind);
        if (!holdAnswers)
            permissions.serviceAnswered(kind);
    }
    Permissions& permissions;
    std::vector<Kind> asked;
    std::function<void(Kind)> beforeAnswer;
    // When true, the request stays open until the test calls serviceAnswered() itself.
    bool holdAnswers = false;
};

TEST(Permissions, DeniedKindsOpenTheirPaneOthersRunTheirRequestThenRefresh)
{
    Watcher w;
    w.answers->calendar = G::denied;
    w.answers->contacts = G::needed;
    w.answers->microphone = G::denied;
    // A request goes by the state last read, not by a new look at the desktop, so the denied
    // answers have to be read in before the first click.
    w->refresh();
    RecordingAsker asker(*w.permissions);
    // Grants contacts only. The calendar request further down goes through the same asker and
    // still finds no calendar.
    asker.beforeAnswer = [&](Kind kind) {
        if (kind == Kind::contacts)
            w.answers->contacts = G::granted;
    };
    w->setServiceAsker(&asker);

    // A denied kind opens its page within the call, so no settle() is needed before the checks.
    w->request(Kind::calendar);
    EXPECT_TRUE(asker.asked.empty()) << "a refused calendar is not asked again";
    ASSERT_EQ(w.panes.size(), 1u);
    EXPECT_EQ(w.panes[0], SystemSettings::Pane::calendar);

    w->request(Kind::contacts);
    w.settle(); // the read after the request runs off the main thread
    EXPECT_EQ(names(asker.asked), QStringList{QStringLiteral("contacts")});
    EXPECT_EQ(w->state(Kind::contacts), State::granted) << "the refresh after the request reads the answer";
    EXPECT_EQ(w.panes.size(), 1u) << "granted: no page opens";

    // A calendar request the service could not satisfy: the page where calendars are added opens.
    w.answers->calendar = G::needed;
    // Takes the calendar from denied to needed, so the next request goes to the asker instead of
    // straight to the page.
    w->refresh();
    w->request(Kind::calendar);
    w.settle();
    EXPECT_EQ(names(asker.asked), (QStringList{QStringLiteral("contacts"), QStringLiteral("calendar")}));
    ASSERT_EQ(w.panes.size(), 2u);
    EXPECT_EQ(w.panes[1], SystemSettings::Pane::calendar);
    // Drops the second calendar page, so that the microphone's page is again expected at index 1
    // of two.
    w.panes.pop_back();

    w->request(Kind::microphone);
    ASSERT_EQ(w.panes.size(), 2u);
    EXPECT_EQ(w.panes[1], SystemSettings::Pane::microphone);
    EXPECT_EQ(asker.asked.size(), 2u) << "the services ask only for their own kinds";

    // A microphone that is merely missing: looked for again, and the sound settings open while there is none.
    w.answers->microphone = G::needed;
    w->refresh();
    w->request(Kind::microphone);
    w.settle();
    EXPECT_EQ(w.panes.size(), 3u);
    w.answers->microphone = G::granted;
    // The watcher still believes the microphone is needed. The request reads again before it
    // decides about the page, and that read finds it granted.
    w->request(Kind::microphone);
    w.settle();
    EXPECT_EQ(w.panes.size(), 3u) << "a microphone that answers now opens nothing";
    EXPECT_EQ(w->state(Kind::microphone), State::granted);
}

TEST(Permissions, AServiceRequestReadsTheStatesOnlyOnceItsServiceAnswered)
{
    Watcher w;
    w->refresh();
    RecordingAsker asker(*w.permissions);
    asker.holdAnswers = true;
    w->setServiceAsker(&asker);
    // Taken after the refresh, so the difference is what the request alone causes: 0 while the
    // service is asking and 1 once it has answered.
    const int reads = w.answers->reads.load();
    w->request(Kind::contacts);
    EXPECT_EQ(names(asker.asked), QStringList{QStringLiteral("contacts")});
    EXPECT_EQ(w.answers->reads.load(), reads) << "nothing is read while the service asks";
    EXPECT_FALSE(w->reading());
    w->serviceAnswered(Kind::contacts);
    w.settle();
    EXPECT_EQ(w.answers->reads.load(), reads + 1);
    ASSERT_EQ(w.panes.size(), 1u) << "still no address books: their page opens";
    EXPECT_EQ(w.panes[0], SystemSettings::Pane::contacts);

    // Without an asker the request reads at once.
    w->setServiceAsker(nullptr);
    w.answers->calendar = G::granted;
    w->request(Kind::calendar);
    w.settle();
    // The list keeps its one entry from contacts, which shows that the calendar request went round
    // the removed asker.
    EXPECT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(w->state(Kind::calendar), State::granted);
    EXPECT_EQ(w.panes.size(), 1u);
}

TEST(Permissions, AccessibilityRequestRecordsTheAskSetsRepairAndOpensThePaneUnlessGrantedInTime)
{
    struct Case {
        const char* what;
        bool turnsOn;
        // Applied after the refusal but before the 800 ms are over, so only the re-check can
        // notice it.
        bool grantedWithin; // the user switches it on before the re-check
        bool repairAtOnce;
        size_t panes;
    };
    const Case cases[] = {
        {"the desktop turns it on", true, false, false, 0},
        {"refused, still off at the re-check", false, false, true, 1},
        {"refused, switched on by the user in time", false, true, true, 0},
    };
    for (const Case& c : cases) {
        ScopedVirtualTime time;
        Watcher w;
        w.answers->accessibilityTurnsOn = c.turnsOn;
        w->refresh();
        w->request(Kind::accessibility);
        // Checked before settle(): the ask must be stored by the time request() returns, whatever
        // the desktop answers later.
        EXPECT_TRUE(w.defaults.value(QLatin1String(Permissions::accessibilityAskedKey)).toBool()) << c.what;
        w.settle(); // the desktop is asked off the main thread
        // Repair means asked and still off. The first row was turned on by the desktop and needs
        // none; the other two were refused and show it at once, even the third, whose grant comes
        // a moment later.
        EXPECT_EQ(w->accessibilityNeedsRepair(), c.repairAtOnce) << c.what;
        if (c.grantedWithin)
            w.answers->accessibility = G::granted;
        // The re-check is due 800 ms after the refusal. At 799 no row may have a page; at 800 the
        // second row finds the switch still off and opens one, while the third finds it granted
        // and opens none.
        time.clock.advance(799);
        w.settle();
        EXPECT_TRUE(w.panes.empty()) << c.what;
        time.clock.advance(1);
        w.settle();
        EXPECT_EQ(w.panes.size(), c.panes) << c.what;
        if (c.panes)
            EXPECT_EQ(w.panes[0], SystemSettings::Pane::accessibility);
        // The repair flag follows the stored ask at every refresh: gone once it is on.
        w.answers->accessibility = G::granted;
        w->refresh();
        EXPECT_FALSE(w->accessibilityNeedsRepair()) << c.what;
        // The ask stays stored after a grant, so switching accessibility off later brings the flag
        // back, even in the row where the desktop had turned it on at first.
        w.answers->accessibility = G::needed;
        w->refresh();
        EXPECT_TRUE(w->accessibilityNeedsRepair()) << c.what << ": asked once, off again";
    }
}

TEST(Permissions, ScreenRecordingRequestSetsBlockedOrRelaunchFromTheProbeAndOpensThePane)
{
    struct Case {
        const char* what;
        G before;
        // What the state reads as once the grab has been tried; empty leaves it as it was before.
        std::optional<G> afterProbe;
        bool probeBlocked;
        // The flags expected at the end, where a grant outweighs a block: in the second row the
        // grab was blocked, but the state then reads granted, so blocked is false and relaunch
        // true. In the third it stays needed, so blocked is true and relaunch false.
        bool blocked, relaunch;
        size_t panes;
    };
    const Case cases[] = {
        {"granted by the check: nothing else", G::granted, {}, false, false, false, 0},
        {"refused, blocked, granted afterwards: relaunch", G::needed, G::granted, true, false, true, 1},
        {"refused and blocked", G::needed, {}, true, true, false, 1},
        {"refused for another reason", G::needed, {}, false, false, false, 1},
    };
    for (const Case& c : cases) {
        Watcher w;
        w.answers->screenRecording = c.before;
        w.answers->screenAfterProbe = c.afterProbe;
        w.answers->screen.code = c.probeBlocked ? 10 : 0;
        w.answers->screen.blocked = c.probeBlocked;
        w->refresh();
        w->request(Kind::screenRecording);
        // Where a page is due, its opening marks the end of the request. The granted row opens
        // none, and a count of 0 would hold before anything had happened, so it waits for a second
        // read instead: the first was refresh(), the second belongs to the request.
        ASSERT_TRUE(spinUntil([&] { return w.panes.size() == c.panes && (c.panes > 0 || w.answers->reads.load() >= 2); }, 3000))
            << c.what;
        QCoreApplication::processEvents();
        EXPECT_EQ(w->screenRecordingBlocked(), c.blocked) << c.what;
        EXPECT_EQ(w->screenRecordingNeedsRelaunch(), c.relaunch) << c.what;
        // Counted again after the remaining events, so a page opened twice fails here.
        EXPECT_EQ(w.panes.size(), c.panes) << c.what;
    }
}

TEST(Permissions, RefreshClearsStaleScreenFlags)
{
    Watcher w;
    w.answers->screenRecording = G::granted;
    w->refresh();
    // Takes effect only while the state is granted, as the same call shows further down, where the
    // state is needed and the flag stays off.
    w->markScreenRecordingStale();
    EXPECT_TRUE(w->screenRecordingNeedsRelaunch());
    w->refresh();
    EXPECT_TRUE(w->screenRecordingNeedsRelaunch()) << "stays until the relaunch while the check says granted";
    w.answers->screenRecording = G::needed;
    w->refresh();
    EXPECT_FALSE(w->screenRecordingNeedsRelaunch()) << "revoked: the flag goes";
    w->markScreenRecordingStale();
    EXPECT_FALSE(w->screenRecordingNeedsRelaunch()) << "not granted: nothing is stale";

    // Sets both repair flags directly, with no request made and no ask stored. That is why the
    // next refresh can clear them: blocked because the screen is granted by then, and the
    // accessibility flag because nothing was ever asked.
    w->seedRepairForPreview(true, true);
    EXPECT_TRUE(w->screenRecordingBlocked());
    w.answers->screenRecording = G::granted;
    w->refresh();
    EXPECT_FALSE(w->screenRecordingBlocked()) << "a later grant clears blocked";
    EXPECT_FALSE(w->accessibilityNeedsRepair()) << "a refresh recomputes repair from the stored ask (never made here)";
}

TEST(Permissions, RestartStartsOurOwnProgramAndQuitsOnlyWhenItStarted)
{
    ScopedVirtualTime time;
    {
        Watcher w;
        w->restart();
        ASSERT_EQ(w.launches.size(), 1u);
        EXPECT_EQ(w.launches[0].first(), QCoreApplication::applicationFilePath());
        // arguments() has the program at index 0, so mid(1) on both sides compares only what was
        // passed to it.
        EXPECT_EQ(w.launches[0].mid(1), QCoreApplication::arguments().mid(1));
        // Only counts the release. That it comes before the launch is checked against the real bus
        // in PermissionsSessionTest.
        EXPECT_EQ(w.releases, 1) << "the single-instance name is given up before the new copy claims it";
        EXPECT_EQ(w.reclaims, 0);
        // The old copy quits 400 ms after a launch that worked: not yet at 399, and exactly once
        // at 400.
        time.clock.advance(399);
        EXPECT_EQ(w.quits, 0);
        time.clock.advance(1);
        EXPECT_EQ(w.quits, 1);
    }
    {
        Watcher w;
        w.launchWorks = false;
        QStringList reasons;
        QObject::connect(w.permissions.get(), &Permissions::relaunchFailed, [&](const QString& why) { reasons << why; });
        w->restart();
        // Well past the 400 ms of a normal relaunch, so a quit that was scheduled despite the
        // failure would have shown.
        time.clock.advance(5000);
        EXPECT_EQ(w.quits, 0) << "a copy that did not start leaves this one running";
        EXPECT_EQ(w.reclaims, 1) << "and it takes its single-instance name back";
        ASSERT_EQ(reasons.size(), 1) << "the status line is told why";
        EXPECT_FALSE(reasons[0].isEmpty());
    }
}

TEST(Permissions, TheModelStartsAndStopsTheWatcherAndGrantGoesThroughIt)
{
    auto answers = std::make_shared<FakePermissionAnswers>();
    answers->all(G::granted);
    answers->accessibility = G::needed;
    FixtureAppModel::Options options;
    // Held by shared pointer and captured by value, as the model keeps the callback beyond the
    // call that makes it.
    auto panes = std::make_shared<int>(0);
    // The model builds its watch through this factory, so the fake probe takes the place of the
    // real desktop while the model's own wiring stays under test.
    options.makePermissions = [answers, panes] {
        Permissions::Options o;
        o.openPane = [panes](SystemSettings::Pane) { ++*panes; };
        return std::make_unique<PermissionWatch>(std::make_unique<FakePermissionProbe>(answers), UserDefaults::standard(), std::move(o));
    };
    FixtureAppModel app(options);
    auto* watcher = qobject_cast<Permissions*>(app->property("permissions").value<QObject*>());
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(watcher, app->permissions().watcher()) << "one watcher";
    app->start();
    EXPECT_TRUE(watcher->running());
    EXPECT_TRUE(app->permissions().mayCaptureScreen());
    EXPECT_EQ(watcher->state(Kind::accessibility), State::needed);

    // Every request asks the desktop off the main thread; its answer lands a moment later. The settings page's
    // rows, the first run's and the application's own requests all go through the model's one set of requests.
    auto settle = [watcher] { ASSERT_TRUE(spinUntil([watcher] { return !watcher->reading(); })); };
    // Called by name through the meta-object, so it works only while grant is invokable. The count
    // of requests below would stay at 0 otherwise.
    QMetaObject::invokeMethod(app->settingsPage(), "grant", Q_ARG(QString, QStringLiteral("accessibility")));
    settle();
    EXPECT_EQ(answers->accessibilityRequests.load(), 1);
    EXPECT_EQ(watcher->state(Kind::accessibility), State::granted);
    // A name that matches no kind must be ignored: the count stays at the 1 left by the request
    // before.
    app->settingsPage()->grant(QStringLiteral("nonsense"));
    EXPECT_EQ(answers->accessibilityRequests.load(), 1);

    // The contacts request is the application's own (the address books); it ends with a refresh either way.
    answers->contacts = G::needed;
    app->settingsPage()->grant(QStringLiteral("contacts"));
    settle();
    EXPECT_EQ(watcher->state(Kind::contacts), State::needed);
    EXPECT_EQ(*panes, 1) << "no address books came: the page where they are added opens";
    answers->contacts = G::granted;
    // The application's own way in, past the settings page. The watcher still has contacts as
    // needed, so the request goes ahead and its read finds them granted.
    app->accessRequests().grant(Permissions::Kind::contacts);
    settle();
    EXPECT_EQ(watcher->state(Kind::contacts), State::granted);

    // The first run's calendar request: still no calendars afterwards, so the page where they are added opens.
    answers->calendar = G::needed;
    // The watcher still has the calendar as granted from an earlier read, so the new answer is
    // read in before the first run asks.
    watcher->refresh();
    app->firstRun()->requestCalendarAccess();
    settle();
    // One page for contacts and one for the calendar. The contacts request in between was granted
    // and added none.
    EXPECT_EQ(*panes, 2);

    // Stopping the model has to stop the watcher as well, or it would go on polling the desktop.
    app->stop();
    EXPECT_FALSE(watcher->running());
}

TEST_F(Logged, AWaylandDesktopsScreenIsAskedAtTheFirstRecordingAndItsRequestOpensNothing)
{
    struct Case {
        const char* what;
        bool askedAtRecording;
        G screen;
        // The whole line the request must log. The two rows expect different texts, so neither can
        // pass on a line left in the capture by the other.
        const char* logged;
    };
    const Case cases[] = {
        {"the portal offers ScreenCast", true, G::granted,
         "permissions: screen recording is asked by the desktop at the first recording — nothing to open"},
        {"no ScreenCast on this desktop", false, G::needed, "permissions: this desktop offers no screen sharing — nothing to open"},
    };
    for (const Case& c : cases) {
        Watcher w;
        w.answers->screenRecording = c.screen;
        w.answers->screenAskedAtRecording = c.askedAtRecording;
        w.answers->screen.wayland = true;
        // Set in two places because the watcher gets it in two ways: from the probe's own answer,
        // and as part of the result of trying the screen.
        w.answers->screen.askedAtRecording = c.askedAtRecording;
        // An X11 grab that XWayland would refuse is not what the probe reports on Wayland: never blocked.
        w.answers->screen.code = -1;
        w->refresh();
        EXPECT_EQ(w->screenAskedAtRecording(), c.askedAtRecording) << c.what;
        w->request(Kind::screenRecording);
        // No page will open, so the log line is the sign that the request has been dealt with. The
        // expected text holds a dash outside ASCII, hence fromUtf8.
        ASSERT_TRUE(spinUntil([&] { return messages().contains(QString::fromUtf8(c.logged)); }, 3000))
            << c.what << "\n" << messages().join(QLatin1Char('\n')).toStdString();
        // Lets a read that is still out come back first, so a page or flag it might bring is seen
        // by the checks below.
        w.settle();
        EXPECT_TRUE(w.panes.empty()) << c.what << ": no settings page exists for it";
        EXPECT_FALSE(w->screenRecordingBlocked()) << c.what;
        EXPECT_FALSE(w->screenRecordingNeedsRelaunch()) << c.what;
    }
}
