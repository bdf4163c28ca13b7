// The first run: how a requested step resolves (clamping, the numbers of no step, the tour between the access
// page and the appearance card), the
// pages' refusal to leave the account step without a sign-in or a choice to go on without Google,
// the access rows, the next item to allow and the caption of what is missing, and the model's side: the routing
// of a fresh install, the developer step argument, the appearance choice, the all-set card's finish and the
// relaunch that could not start.
#include "core/PermissionWatch.h"
#include "base/TimeSource.h"
#include "doubles/FakeNotifications.h"
#include "doubles/FakePermissionProbe.h"
#include "core/AppSearchHost.h"
#include "doubles/FixtureAppModel.h"
#include "doubles/ServiceFakes.h"
#include "onboarding/FirstRun.h"
#include "onboarding/OnboardingSteps.h"
#include "platform/UserDefaults.h"
#include "services/AppSettings.h"
#include "services/GoogleAccountState.h"
#include "services/Notifier.h"
#include "services/StatusLine.h"
#include "support/QuickPointer.h"
#include "support/SpinUntil.h"
#include "support/Ticking.h"
#include "ui/ViewEngine.h"

#include <QDateTime>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
using Step = OnboardingSteps::Step;
using G = DesktopGrant;
using Item = AccessItems::Item;

TEST(OnboardingSteps, ARequestResolvesToAStepInTheDirectionOfTheMove)
{
    struct Case {
        qint64 n;
        Step from, expected;
        const char* what;
    };
    const Case cases[] = {
        {1, Step::welcome, Step::account, "a stored number is its step"},
        {-4, Step::account, Step::welcome, "below 0 is welcome"},
        {40, Step::appearance, Step::ready, "above 6 is ready"},
        {5, Step::appearance, Step::ready, "5 names no step: ahead, the next one"},
        {5, Step::ready, Step::appearance, "5 from ready: back, the one before"},
        {3, Step::access, Step::tour, "the tour follows the access page"},
        {3, Step::appearance, Step::tour, "and the appearance card's Back returns to it"},
        {2, Step::access, Step::access, "its own number stays"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnboardingSteps::resolve(c.n, c.from), c.expected) << c.what;
    EXPECT_EQ(OnboardingSteps::current(7), Step::welcome) << "a stored number of no step reads as welcome";
    EXPECT_EQ(OnboardingSteps::current(-1), Step::welcome);
    EXPECT_EQ(OnboardingSteps::named(QStringLiteral("access")), Step::access);
    EXPECT_EQ(OnboardingSteps::named(QStringLiteral("permissions")), std::nullopt);
    for (Step s : OnboardingSteps::allCases)
        EXPECT_EQ(OnboardingSteps::isPage(s), s == Step::welcome || s == Step::account || s == Step::access);
}

// A first run over real services of its own: the settings record, the status line, the account over a fake
// Google, the notifier over fake notifications, and a watcher over fake desktop answers.
struct Steps {
    std::shared_ptr<FakePermissionAnswers> answers = std::make_shared<FakePermissionAnswers>();
    MemoryUserDefaults defaults;
    std::unique_ptr<Permissions> permissions;
    AppSettings settings{{.initial = Settings(false, false)}};
    StatusLine status;
    FakeGoogle google;
    GoogleAccountState account{{.google = &google, .defaults = &defaults, .settings = &settings}};
    FakeNotifications notifications;
    Notifier notifier{notifications};
    FakeSummaries summaries;
    std::unique_ptr<FirstRun> run;
    std::vector<int> stored;
    std::vector<Permissions::Kind> grants;

    Steps()
    {
        Permissions::Options o;
        o.openPane = [](SystemSettings::Pane) {};
        permissions = std::make_unique<Permissions>(std::make_unique<FakePermissionProbe>(answers), defaults, std::move(o));
        QObject::connect(&settings, &AppSettings::changed, [this](const Settings& previous) {
            if (settings.current().onboardingStep != previous.onboardingStep)
                stored.push_back(int(settings.current().onboardingStep));
        });
        run = std::make_unique<FirstRun>(FirstRun::Services{.settings = settings,
                                                            .status = status,
                                                            .account = account,
                                                            .notifier = notifier,
                                                            .summaries = summaries});
        run->setPermissions(permissions.get());
        QObject::connect(run.get(), &FirstRun::grantWanted, [this](Permissions::Kind k) { grants.push_back(k); });
    }
    void at(Step step, bool signedIn = false)
    {
        settings.edit([&](Settings& s) { s.onboardingStep = OnboardingSteps::number(step); });
        account.setAccount(signedIn ? std::optional(GoogleAccount{QStringLiteral("ada@example.com"), {}, {}}) : std::nullopt);
    }
};

TEST(FirstRun, TheAccountStepLetsGoOnlyAfterASignInOrAChoiceToGoWithoutGoogle)
{
    Steps r;
    r.at(Step::welcome);
    r.run->forward();
    EXPECT_EQ(r.run->step(), Step::account);
    r.run->forward();
    EXPECT_EQ(r.run->step(), Step::account) << "refused silently: nobody signed in";
    r.run->go(2);
    EXPECT_EQ(r.run->step(), Step::account);

    r.run->continueWithoutGoogle();
    EXPECT_EQ(r.run->step(), Step::access);
    EXPECT_TRUE(r.run->forwardMove());
    r.run->back();
    EXPECT_EQ(r.run->step(), Step::account);
    EXPECT_FALSE(r.run->forwardMove()) << "Back slides the other way";
    r.run->forward();
    EXPECT_EQ(r.run->step(), Step::access) << "the choice holds for this showing of the pages";

    r.run->pagesShown();
    r.run->back();
    r.run->forward();
    EXPECT_EQ(r.run->step(), Step::account) << "a new showing asks again";
    r.at(Step::account, true);
    r.run->forward();
    EXPECT_EQ(r.run->step(), Step::access) << "signed in: on";
    r.run->forward();
    EXPECT_EQ(r.run->step(), Step::tour) << "the access page leads to the tour";
    EXPECT_FALSE(r.run->showsPages());
    EXPECT_FALSE(r.run->showsCards()) << "the tour's own layer shows the tour step";
    r.run->goFirstRun(r.run->stepNumber() + 1);
    EXPECT_EQ(r.run->step(), Step::appearance);
    EXPECT_TRUE(r.run->showsCards());
    r.run->goFirstRun(r.run->stepNumber() - 1);
    EXPECT_EQ(r.run->step(), Step::tour) << "the appearance card's Back lands on the tour";
    const size_t before = r.stored.size();
    r.run->goFirstRun(r.run->stepNumber());
    EXPECT_EQ(r.stored.size(), before) << "a move to the current step stores nothing";
}

TEST(FirstRun, TheAccessStepAsksMicrophoneThenAccessibilityThenScreenAndNamesWhatIsMissing)
{
    struct Case {
        G mic, screen, accessibility;
        const char* pending;
        int allowed;
        const char* caption;
    };
    const Case cases[] = {
        {G::needed, G::needed, G::needed, "microphone", 0, "Without these, Mivo can't record calls or paste links."},
        {G::granted, G::needed, G::needed, "accessibility", 1, "Without these, Mivo can't record calls or paste links."},
        {G::granted, G::needed, G::granted, "screen", 2, "Without these, Mivo can't record your calls."},
        {G::granted, G::granted, G::needed, "accessibility", 2, "Without Accessibility, Alt+C can't paste links and recording may start in a lobby."},
        {G::granted, G::granted, G::granted, "", 3, nullptr},
    };
    for (const Case& c : cases) {
        Steps r;
        r.answers->microphone = c.mic;
        r.answers->screenRecording = c.screen;
        r.answers->accessibility = c.accessibility;
        r.permissions->refresh();
        r.at(Step::access);
        EXPECT_EQ(r.run->pendingItem(), QString::fromLatin1(c.pending));
        EXPECT_EQ(r.run->onboardingAllowed(), c.allowed);
        if (c.caption)
            EXPECT_EQ(r.run->skipCost(), QString::fromUtf8(c.caption)) << c.pending;
        const QVariantList rows = r.run->onboardingRows();
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0].toMap().value(QStringLiteral("id")), QStringLiteral("microphone"));
        EXPECT_EQ(rows[1].toMap().value(QStringLiteral("id")), QStringLiteral("screen"));
        EXPECT_EQ(rows[2].toMap().value(QStringLiteral("id")), QStringLiteral("accessibility"));
        if (c.allowed < 3) {
            r.run->allowPending();
            ASSERT_EQ(r.grants.size(), 1u);
            EXPECT_EQ(Permissions::rawValue(r.grants[0]), QString::fromLatin1(c.pending) == QLatin1String("screen")
                                                              ? QStringLiteral("screenRecording")
                                                              : QString::fromLatin1(c.pending));
        }
    }
}

TEST(FirstRun, RowActionsFollowTheWatchersFlags)
{
    Steps r;
    r.answers->microphone = G::denied;
    r.answers->screenRecording = G::granted;
    r.permissions->refresh();
    const AccessState& access = *r.run->access();
    EXPECT_EQ(AccessItems::action(Item::microphone, *r.permissions, access).label, QStringLiteral("Open Settings"));
    EXPECT_EQ(AccessItems::action(Item::accessibility, *r.permissions, access).label, QStringLiteral("Allow"));
    r.permissions->markScreenRecordingStale();
    EXPECT_EQ(AccessItems::state(Item::screen, *r.permissions, access), Permissions::State::needed)
        << "a grant only a relaunch makes effective keeps the row open";
    EXPECT_EQ(AccessItems::action(Item::screen, *r.permissions, access).label, QStringLiteral("Reopen"));
    r.at(Step::access);
    EXPECT_TRUE(r.run->relaunchNeeded());

    Steps blocked;
    blocked.permissions->seedRepairForPreview(true, true);
    const AccessState& a = *blocked.run->access();
    EXPECT_EQ(AccessItems::action(Item::screen, *blocked.permissions, a).label, QStringLiteral("Show me"));
    EXPECT_EQ(AccessItems::action(Item::accessibility, *blocked.permissions, a).label, QStringLiteral("Repair"));
    EXPECT_NE(AccessItems::detailLine(Item::screen, *blocked.permissions, a), AccessItems::look(Item::screen).detail);
    EXPECT_EQ(AccessItems::action(Item::notifications, *blocked.permissions, a).operation, AccessItems::Operation::requestNotifications);
}

TEST(FirstRun, TheScreenRowSaysADesktopThatAsksAtTheFirstRecordingDoesSo)
{
    Steps r;
    r.answers->screenRecording = G::granted;
    r.answers->screenAskedAtRecording = true;
    r.permissions->refresh();
    const AccessState& access = *r.run->access();
    const QVariantMap row = AccessItems::row(Item::screen, *r.permissions, access);
    EXPECT_TRUE(row.value(QStringLiteral("granted")).toBool()) << "nothing to allow ahead: the step goes on";
    EXPECT_EQ(row.value(QStringLiteral("detail")).toString(), QStringLiteral("Asked by the desktop at the first recording."));
    EXPECT_EQ(row.value(QStringLiteral("grantedText")).toString(), QStringLiteral("Asked at recording"));
    EXPECT_EQ(AccessItems::row(Item::microphone, *r.permissions, access).value(QStringLiteral("grantedText")).toString(),
              QStringLiteral("Allowed"));
}

TEST(FirstRun, TheAllSetCardsFinishEndsTheFirstRunAndReportsARefusedSignUp)
{
    struct Case {
        const char* what;
        const char* email; // signed in with this address; nobody when null
        bool emailUpdates;
        const char* status; // the status line afterwards; unchanged when null
    };
    const Case cases[] = {
        {"no updates asked for", "ada", false, nullptr},
        {"nobody signed in: no address to sign up", nullptr, true, nullptr},
        {"the address is refused at once", "ada", true, "Couldn't sign you up for update emails: Enter a valid email address."},
    };
    for (const Case& c : cases) {
        Steps r;
        r.at(Step::ready, c.email != nullptr);
        if (c.email)
            r.account.setAccount(GoogleAccount{QString::fromLatin1(c.email), {}, {}});
        r.run->setReplaying(true);
        const QString before = r.status.status().text;
        r.run->finish(c.emailUpdates);
        EXPECT_EQ(r.status.status().text, c.status ? QString::fromUtf8(c.status) : before) << c.what;
        EXPECT_TRUE(r.settings.current().hasCompletedOnboarding) << c.what;
        EXPECT_EQ(r.settings.current().onboardingStep, 6) << c.what;
        EXPECT_FALSE(r.run->replaying()) << c.what;
        EXPECT_FALSE(r.run->showsCards()) << c.what;
    }
}

TEST(FirstRunModel, TheStepArgumentReplaysTheFirstRunAndTheCardsFinishIt)
{
    ScopedVirtualTime time;
    FixtureAppModel::Options options;
    Settings done;
    done.hasCompletedOnboarding = true;
    done.onboardingStep = 6;
    options.settings = done;
    FixtureAppModel f(options);
    FirstRun* run = f->firstRun();
    EXPECT_FALSE(run->showsPages());
    EXPECT_FALSE(run->replayFrom(QStringLiteral("permissions"))) << "a name of no step changes nothing";
    EXPECT_EQ(f->settings().onboardingStep, 6);
    EXPECT_FALSE(f->isReplayingOnboarding());

    ASSERT_TRUE(run->replayFrom(QStringLiteral("access")));
    EXPECT_TRUE(f->isReplayingOnboarding());
    EXPECT_TRUE(run->showsPages());
    EXPECT_EQ(run->stepName(), QStringLiteral("access"));
    f->appSearchHost().openSearch(QStringLiteral("all"), false);
    EXPECT_FALSE(f->navigation().searchOpen()) << "no search while the first run shows";

    run->forward();
    EXPECT_EQ(run->stepName(), QStringLiteral("tour"));
    EXPECT_TRUE(f->isTouring());
    EXPECT_TRUE(run->forcesLight()) << "the tour draws light";
    f->tourDriver()->finish(true);
    EXPECT_EQ(run->stepName(), QStringLiteral("appearance"));
    EXPECT_TRUE(run->showsCards());
    EXPECT_FALSE(run->forcesLight()) << "from the appearance card the window takes the chosen look";
    run->chooseAppearance(QStringLiteral("dark"));
    EXPECT_EQ(run->appearanceChoice(), FirstRun::Appearance::dark);
    EXPECT_FALSE(f->settings().followSystemAppearance);
    EXPECT_TRUE(f->settings().darkMode);
    run->chooseAppearance(QStringLiteral("system"));
    EXPECT_TRUE(f->settings().darkMode) << "following the system keeps the fixed look for later";
    run->chooseAppearance(QStringLiteral("light"));
    EXPECT_FALSE(f->settings().darkMode);
    run->goFirstRun(5);
    EXPECT_EQ(run->stepName(), QStringLiteral("ready"));

    run->finish(false);
    EXPECT_TRUE(f->settings().hasCompletedOnboarding);
    EXPECT_EQ(f->settings().onboardingStep, 6);
    EXPECT_FALSE(f->isReplayingOnboarding());
    EXPECT_FALSE(run->showsCards());
}

TEST(FirstRunModel, AStoredTourStepIsTheTourAndItsEndLeadsToTheAppearanceCard)
{
    ScopedVirtualTime time;
    FixtureAppModel::Options options;
    Settings touring;
    touring.onboardingStep = 3;
    options.settings = touring;
    FixtureAppModel f(options);
    EXPECT_TRUE(f->isTouring());
    EXPECT_FALSE(f->firstRun()->showsCards()) << "the tour's own layer shows the tour step";
    EXPECT_TRUE(f->tourEvent().has_value()) << "Home and the calendar show the tour's pretend event";
    f->tourDriver()->finish(true);
    EXPECT_EQ(f->settings().onboardingStep, 4);
    EXPECT_TRUE(f->settings().tourOffered) << "a skipped tour is offered again on Home";
    EXPECT_FALSE(f->isTouring());
    EXPECT_FALSE(f->tourEvent().has_value());
    EXPECT_TRUE(f->firstRun()->showsCards());

    f->replayTour();
    EXPECT_TRUE(f->isTouring()) << "a replay stands on the tour again";
    EXPECT_TRUE(f->isReplayingOnboarding());
    EXPECT_TRUE(f->tour()->replayOnly());
    f->tourDriver()->finish(false);
    EXPECT_TRUE(f->settings().hasCompletedOnboarding) << "a finished replay completes onboarding";
    EXPECT_FALSE(f->settings().tourOffered);
    f->dismissTourOffer();
    EXPECT_FALSE(f->settings().tourOffered);
}

TEST(FirstRunModel, ARelaunchThatCannotStartSaysWhyInTheStatusLine)
{
    auto answers = std::make_shared<FakePermissionAnswers>();
    FixtureAppModel::Options options;
    options.makePermissions = [answers] {
        Permissions::Options o;
        o.openPane = [](SystemSettings::Pane) {};
        o.startDetached = [](const QString&, const QStringList&) { return false; };
        o.quit = [] { ADD_FAILURE() << "a copy that did not start must not quit"; };
        return std::make_unique<PermissionWatch>(std::make_unique<FakePermissionProbe>(answers), UserDefaults::standard(), std::move(o));
    };
    FixtureAppModel f(options);
    f->firstRun()->restart();
    EXPECT_EQ(f->statusLine()->status().kind, StatusMessage::Kind::error);
    EXPECT_TRUE(f->statusLine()->status().text.contains(QStringLiteral("couldn't reopen"))) << f->statusLine()->status().text.toStdString();
}
} // namespace

namespace {
// The account page's help for a sign-in that fails, opened in a main window of its smallest size: all of it lies
// inside the window, and its way on without Google is reached by a click.
TEST(FirstRunPages, TheSignInHelpStaysInsideASmallWindowAndItsWayOnIsReached)
{
    Steps r;
    r.at(Step::account);
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Mivo.Onboarding\nOnboardingView { width: 820; height: 560 }",
                      QUrl::fromLocalFile(QStringLiteral("/nonexistent/Pages.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"run", QVariant::fromValue<QObject*>(r.run.get())}}));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QQuickWindow view;
    view.resize(820, 560);
    qobject_cast<QQuickItem*>(root.get())->setParentItem(view.contentItem());
    view.show();
    ASSERT_TRUE(spinUntil([&] { return view.isExposed(); }));

    auto* help = QuickPointer::find<QQuickItem>(view.contentItem(), QLatin1String("cantSignIn"));
    ASSERT_NE(help, nullptr);
    QuickPointer::click(view, QuickPointer::centre(help));
    QQuickItem* goOn = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        goOn = QuickPointer::find<QQuickItem>(view.contentItem(), QLatin1String("continueWithoutGoogle"));
        return goOn && goOn->isVisible() && goOn->width() > 0;
    }));
    // The popup moves as it opens: its place is read once it stands still.
    QRectF at;
    ASSERT_TRUE(spinUntil([&] {
        const QRectF now = goOn->mapRectToScene(QRectF(0, 0, goOn->width(), goOn->height()));
        const bool still = now == at;
        at = now;
        return still;
    }));
    EXPECT_TRUE(QRectF(0, 0, 820, 560).contains(at)) << "the button lies at " << at.x() << "," << at.y() << " "
                                                     << at.width() << "×" << at.height() << ", outside the window";
    QuickPointer::click(view, at.center());
    EXPECT_TRUE(spinUntil([&] { return r.run->step() == Step::access; })) << "the click did not reach the button";
}

// The first run's clocks run only while they can be seen: the access page's poll of the notification permission
// and the all-set card's estimate for a model being made ready keep still in a window that is hidden or was
// never shown (their items' own `visible` is true there), and run while it shows.
TEST(FirstRunPages, ThePagesClocksTickOnlyWhileTheirWindowShows)
{
    Steps r;
    r.at(Step::access);
    struct Case {
        const char* what;
        const char* qml;
        QVariantMap properties;
    };
    const Case cases[] = {
        {"the access page's poll", "OnboardingView { width: 820; height: 560 }",
         {{"run", QVariant::fromValue<QObject*>(r.run.get())}}},
        {"the all-set row's estimate", "AllSetDownloadRow { width: 400 }",
         {{"row", QVariantMap{{"id", "speech"}, {"kind", "preparing"}, {"title", "Transcription"},
                              {"line", "Speech to text"}, {"text", "Optimising"},
                              {"since", QDateTime::currentDateTime().addSecs(-20)}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QQmlEngine engine;
        ViewEngine::prepare(engine);
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Mivo.Onboarding\n") + c.qml,
                          QUrl::fromLocalFile(QStringLiteral("/nonexistent/Clocks.qml")));
        std::unique_ptr<QObject> root(component.createWithInitialProperties(c.properties));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        const WindowTicks ticks = ticksInAWindow(qobject_cast<QQuickItem*>(root.get()), {820, 560});
        EXPECT_FALSE(ticks.neverShown) << "in a window never shown";
        EXPECT_TRUE(ticks.shown) << "once the window shows";
        EXPECT_FALSE(ticks.hidden) << "once the window is hidden";
    }
}
} // namespace

// The appearance card over a window whose page has controls of its own, used with the keyboard alone: Tab and
// Shift+Tab go round the card's looks and buttons and never reach the page behind the dim, and Space on a look
// chooses it, with the ring on the focused look.
TEST(FirstRunCards, TheKeyboardStaysInTheAppearanceCardAndChoosesALook)
{
    Steps r;
    r.at(Step::appearance);
    ASSERT_TRUE(r.run->showsCards());
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Mivo.Ui\nimport Mivo.Onboarding\n"
                      "Item { id: top; required property FirstRun run; width: 1060; height: 720\n"
                      "  Column { TertiaryButton { objectName: 'behind-first'; text: 'Calendar' }\n"
                      "           TertiaryButton { objectName: 'behind-second'; text: 'Settings' } }\n"
                      "  FirstRunLayer { objectName: 'cards'; anchors.fill: parent; run: top.run } }",
                      QUrl::fromLocalFile(QStringLiteral("/nonexistent/Cards.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"run", QVariant::fromValue<QObject*>(r.run.get())}}));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QQuickWindow view;
    view.resize(1060, 720);
    qobject_cast<QQuickItem*>(root.get())->setParentItem(view.contentItem());
    view.show();
    view.requestActivate();
    ASSERT_TRUE(spinUntil([&] { return view.isExposed() && view.isActive(); }));
    auto* cards = QuickPointer::find<QQuickItem>(view.contentItem(), QLatin1String("cards"));
    ASSERT_TRUE(cards);
    cards->forceActiveFocus(); // as the layer takes it when it comes on screen (here it was made before its window)
    // The card's looks are a repeater's rows: found by walking the item tree.
    auto look = [&](const char* name) {
        std::vector<QQuickItem*> found;
        QuickPointer::collectWith(cards, "objectName", QString::fromLatin1(name), found);
        return found.empty() ? nullptr : found.front();
    };
    QQuickItem* dark = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dark = look("appearance-dark")) && cards->hasActiveFocus(); }));
    auto inCards = [&](QQuickItem* item) {
        for (QQuickItem* at = item; at; at = at->parentItem())
            if (at == cards)
                return true;
        return false;
    };

    for (const Qt::KeyboardModifiers direction : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        SCOPED_TRACE(direction ? "Shift+Tab" : "Tab");
        QSet<QString> visited;
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(&view, direction ? Qt::Key_Backtab : Qt::Key_Tab, direction);
            QQuickItem* focused = view.activeFocusItem();
            ASSERT_TRUE(focused);
            EXPECT_TRUE(inCards(focused)) << "press " << i + 1 << " reached " << focused->objectName().toStdString()
                                          << " behind the card";
            visited.insert(focused->objectName());
        }
        // Every look is a stop both ways; forward, so is the main button.
        for (const char* look : {"appearance-system", "appearance-light", "appearance-dark", "appearanceContinue"})
            if (!direction || QLatin1String(look) != QLatin1String("appearanceContinue"))
                EXPECT_TRUE(visited.contains(QLatin1String(look))) << look << " is not a stop";
    }

    for (int i = 0; i < 12 && view.activeFocusItem() != dark; ++i)
        QTest::keyClick(&view, Qt::Key_Tab);
    ASSERT_EQ(view.activeFocusItem(), dark);
    EXPECT_TRUE(QuickPointer::focusRing(dark)) << "the focused look shows the ring";
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(r.run->appearance(), QStringLiteral("dark"));
    EXPECT_EQ(r.run->step(), Step::appearance) << "choosing a look does not move on";
    // Return is the card's main button's, also with a look focused: on to the next card, the look kept.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(r.run->appearance(), QStringLiteral("dark"));
    EXPECT_NE(r.run->step(), Step::appearance) << "Return on a focused look goes on";
}
