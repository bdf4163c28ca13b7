// Home's "Finish setting up" card on the real view, over the application model with the permission watcher
// reading a fake desktop: which rows and extras show, their texts and buttons, the progress and its bar, the
// hiding rules, and buttons pressed with the pointer. Also the quick panel's setup warning.
#include "core/PermissionWatch.h"
#include "doubles/FakePermissionProbe.h"
#include "doubles/FixtureAppModel.h"
#include "doubles/WatchedPermissions.h"
#include "support/QuickPointer.h"
#include "support/SpinUntil.h"
#include "ui/Theme.h"
#include "window/PermissionWarnings.h"
#include "window/SetupCardModel.h"
#include "window/WindowModel.h"
#include "support/SoftwareScene.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using G = DesktopGrant;
using QuickPointer::centre;
using QuickPointer::click;

// The caller keeps its own shared pointer to the answers, so a test can still change them after
// the model has been built on them.
FixtureAppModel::Options withWatcher(std::shared_ptr<FakePermissionAnswers> answers) { return watchedPermissions(std::move(answers)); }

// One card with everything under it. The answers are shared with the watcher's fake desktop: a
// test changes a grant in them and calls refresh() on the watcher, and the card's model and view
// follow. Members are built from top to bottom and destroyed in reverse, so their order matters.
struct Card {
    std::shared_ptr<FakePermissionAnswers> answers;
    FixtureAppModel app;
    QuickView quick; // last: the view goes before the models it shows

    // The extras setting and, unless readFirst is false, the first permission read are in place
    // before the view is made, so the card starts from its final state. With readFirst false the
    // watcher stays unread until the test refreshes it.
    explicit Card(std::shared_ptr<FakePermissionAnswers> a, bool extrasHidden = false, bool readFirst = true)
        : answers(a), app(withWatcher(a))
    {
        Settings s = app->settings();
        s.setupExtrasHidden = extrasHidden;
        app->setSettings(s);
        if (readFirst)
            watcher()->refresh();
        quick.show("import QtQuick\nimport Mivo.Window\nSetupCard { width: 640 }",
                   {{QStringLiteral("appModel"), QVariant::fromValue<QObject*>(&app.model())}}, QSize(700, 700));
    }
    Permissions* watcher() { return app->permissions().watcher(); }
    // The card creates its model itself and hands it out through its "card" property. The result
    // is null when the view failed to load, which is why tests check quick.root first.
    SetupCardModel* model() { return quick.root ? quick.root->property("card").value<SetupCardModel*>() : nullptr; }
    // Keeps the order of the rows, so comparing the list with an expected one checks the order as
    // well as the content.
    QStringList ids(SetupRows* rows)
    {
        QStringList out;
        for (const SetupRow& r : rows->rows())
            out << r.id;
        return out;
    }
    QQuickItem* item(const char* name) { return quick.find<QQuickItem>(name); }
    // False both for an item that was never made and for one that is made but hidden, also when
    // only a parent of it is hidden.
    bool shows(const char* name)
    {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    }
};

// Starts from everything granted and then applies the listed exceptions, so a test names only what
// is missing: desktop({}) is a fully allowed desktop, and one entry for the microphone leaves the
// other four granted. Each call makes a new object, so a change in one case does not reach
// another. If a kind is listed twice, the last entry counts.
std::shared_ptr<FakePermissionAnswers> desktop(std::initializer_list<std::pair<Permissions::Kind, G>> grants)
{
    auto a = std::make_shared<FakePermissionAnswers>();
    a->all(G::granted);
    for (auto [k, g] : grants) {
        switch (k) {
        case Permissions::Kind::calendar: a->calendar = g; break;
        case Permissions::Kind::screenRecording: a->screenRecording = g; break;
        case Permissions::Kind::microphone: a->microphone = g; break;
        case Permissions::Kind::accessibility: a->accessibility = g; break;
        case Permissions::Kind::contacts: a->contacts = g; break;
        }
    }
    return a;
}
} // namespace

TEST(SetupCard, RowsProgressAndExtrasFollowThePermissions)
{
    ASSERT_TRUE(softwareScene);
    using K = Permissions::Kind;
    // An empty progress means that the progress text must not show. headerHide and optionalLine
    // say where the hide button belongs; with both false the test makes no check on the button.
    struct Case {
        const char* what;
        std::shared_ptr<FakePermissionAnswers> answers;
        bool extrasHidden;
        bool visible;
        QStringList rows, extras;
        QString progress;
        double barWidth;
        bool headerHide, optionalLine;
    };
    // Screen recording, microphone and accessibility are the essentials; contacts and calendar are
    // extras and do not count in the progress. The bar widths follow from a full width of 96: two
    // of three give 64, one of three gives 32. The second case lists a denied calendar beside
    // contacts still to be asked, and both become extras.
    const Case cases[] = {
        {"screen missing, extras hidden", desktop({{K::screenRecording, G::needed}}), true, true, {"screenRecording"}, {},
         "2 of 3 ready", 64, false, false},
        {"only extras left", desktop({{K::contacts, G::needed}, {K::calendar, G::denied}}), false, true, {}, {"contacts", "calendar"},
         {}, 0, true, false},
        {"essentials and extras", desktop({{K::microphone, G::needed}, {K::accessibility, G::needed}, {K::contacts, G::needed}}), false,
         true, {"microphone", "accessibility"}, {"contacts"}, "1 of 3 ready", 32, false, true},
        {"everything granted", desktop({}), false, false, {}, {}, {}, 0, false, false},
        {"extras hidden, essentials granted", desktop({{K::contacts, G::needed}}), true, false, {}, {}, {}, 0, false, false},
    };
    for (const Case& c : cases) {
        Card card(c.answers, c.extrasHidden);
        ASSERT_TRUE(card.quick.root) << card.quick.error.toStdString();
        ASSERT_NE(card.model(), nullptr);
        // Lets the view handle pending events before its visibility and sizes are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(card.quick.root->property("visible").toBool(), c.visible) << c.what;
        EXPECT_EQ(card.ids(card.model()->rows()), c.rows) << c.what;
        EXPECT_EQ(card.ids(card.model()->extras()), c.extras) << c.what;
        // A hidden card has no expected texts or sizes in the table, so the checks on its parts
        // end here.
        if (!c.visible)
            continue;
        EXPECT_EQ(card.shows("setupProgress"), !c.progress.isEmpty()) << c.what;
        if (!c.progress.isEmpty()) {
            EXPECT_EQ(card.item("setupProgress")->property("text").toString(), c.progress) << c.what;
            EXPECT_NEAR(card.item("setupBarFill")->width(), c.barWidth, 0.5) << c.what;
        }
        // The header depends on the essentials alone: as soon as one is missing it explains why
        // Mivo asks, whether or not extras are listed too.
        EXPECT_EQ(card.item("setupHeaderDetail")->property("text").toString(),
                  c.rows.isEmpty() ? QStringLiteral("Optional extras. Add any, or hide them.")
                                   : QStringLiteral("Allow what Mivo needs to record both sides of a call and paste meeting links."))
            << c.what;
        // One hide button, in the header when only extras are left, else on the "Optional" line.
        QQuickItem* hide = card.item("setupHide");
        if (c.headerHide || c.optionalLine) {
            ASSERT_NE(hide, nullptr) << c.what;
            EXPECT_TRUE(hide->isVisible()) << c.what;
            // The two items may sit under different parents, so their positions are compared in
            // scene coordinates. A button that starts less than 40 below the top of the detail
            // text counts as being in the header, anything lower as being on the "Optional" line.
            const qreal top = card.item("setupHeaderDetail")->mapToScene(QPointF(0, 0)).y();
            EXPECT_EQ(hide->mapToScene(QPointF(0, 0)).y() < top + 40, c.headerHide) << c.what;
        }
    }
}

// The launch builds the window before it first reads the permissions. Until then the card makes no rows (each
// would be one more item built and thrown away before the first frame); the first read fills it once, also when
// its answers equal the states assumed before it (then nothing in the states changes but the card must still show).
TEST(SetupCard, WaitsForTheFirstReadAndThenFillsOnce)
{
    ASSERT_TRUE(softwareScene);
    using K = Permissions::Kind;
    struct Case {
        const char* what;
        std::shared_ptr<FakePermissionAnswers> answers;
        QStringList rows, extras;
    };
    // Set directly, since desktop() would begin with everything granted.
    auto nothingGranted = std::make_shared<FakePermissionAnswers>();
    nothingGranted->all(G::needed);
    const Case cases[] = {
        {"nothing granted (the assumed states)", nothingGranted, {"screenRecording", "microphone", "accessibility"}, {"contacts", "calendar"}},
        {"accessibility missing", desktop({{K::accessibility, G::needed}}), {"accessibility"}, {}},
        {"everything granted", desktop({}), {}, {}},
    };
    for (const Case& c : cases) {
        Card card(c.answers, false, false);
        ASSERT_TRUE(card.quick.root) << card.quick.error.toStdString();
        ASSERT_NE(card.model(), nullptr);
        // Showing the view and handling its events must not cause a read by itself, which the next
        // check on hasRead() confirms.
        QCoreApplication::processEvents();
        EXPECT_FALSE(card.watcher()->hasRead()) << c.what;
        EXPECT_TRUE(card.model()->rows()->rows().empty()) << c.what;
        EXPECT_TRUE(card.model()->extras()->rows().empty()) << c.what;
        EXPECT_FALSE(card.model()->shown()) << c.what;
        EXPECT_FALSE(card.quick.root->property("visible").toBool()) << c.what;

        // The spies are attached only after the view is up, so they count nothing but the resets
        // caused by the reads below. A reset makes the view build all rows of that list again,
        // hence the two lists are counted apart.
        QSignalSpy rowResets(card.model()->rows(), &QAbstractItemModel::modelReset);
        QSignalSpy extraResets(card.model()->extras(), &QAbstractItemModel::modelReset);
        card.watcher()->refresh();
        QCoreApplication::processEvents();
        EXPECT_TRUE(card.watcher()->hasRead()) << c.what;
        EXPECT_EQ(card.ids(card.model()->rows()), c.rows) << c.what;
        EXPECT_EQ(card.ids(card.model()->extras()), c.extras) << c.what;
        EXPECT_EQ(card.quick.root->property("visible").toBool(), !c.rows.isEmpty() || !c.extras.isEmpty()) << c.what;
        // A list that is empty before and after the read needs no reset. With only accessibility
        // missing, the essentials reset once and the extras not at all; with everything granted
        // both counts stay at 0.
        EXPECT_EQ(rowResets.count(), c.rows.isEmpty() ? 0 : 1) << c.what;
        EXPECT_EQ(extraResets.count(), c.extras.isEmpty() ? 0 : 1) << c.what;

        // A later read with the same answers changes nothing.
        card.watcher()->refresh();
        QCoreApplication::processEvents();
        // The spies are not cleared between the reads, so these are totals: the same numbers as
        // before mean that the second read added no reset.
        EXPECT_EQ(rowResets.count(), c.rows.isEmpty() ? 0 : 1) << c.what;
        EXPECT_EQ(extraResets.count(), c.extras.isEmpty() ? 0 : 1) << c.what;
    }
}

TEST(SetupCard, SpecialStatesReplaceTheDetailAndTheButton)
{
    using K = Permissions::Kind;
    Card card(desktop({{K::screenRecording, G::granted}, {K::microphone, G::denied}, {K::accessibility, G::needed}}), true);
    ASSERT_TRUE(card.quick.root) << card.quick.error.toStdString();
    Permissions* p = card.watcher();
    // Looks the row up in the model afresh on each call, so it reflects the latest state, and
    // returns a copy that outlives a rebuild of the rows. An unknown id gives a default row with
    // an empty id, which is how the test sees that a row is absent.
    auto row = [&](const QString& id) {
        for (const SetupRow& r : card.model()->rows()->rows())
            if (r.id == id)
                return r;
        return SetupRow{};
    };
    // A denied permission sends the user to Settings, while one that was not yet decided can still
    // be asked for with "Allow".
    EXPECT_EQ(row("microphone").detail, QStringLiteral("Records your own voice. It was turned down — switch it on in Settings."));
    EXPECT_EQ(row("microphone").button, QStringLiteral("Open Settings"));
    EXPECT_TRUE(row("microphone").primary);
    EXPECT_EQ(row("accessibility").button, QStringLiteral("Allow"));

    // Screen recording granted but stale: "Reopen"; blocked as well: the blocked text wins, symbol and hue
    // still say relaunch.
    p->markScreenRecordingStale();
    // Being stale does not bring back the row of a granted permission; the row returns only once
    // the answer changes to needed.
    ASSERT_EQ(row("screenRecording").id, QString()) << "granted, so not a row yet";
    card.answers->screenRecording = G::needed;
    p->refresh(); // revoked: the relaunch flag goes
    // Sets the repair states directly on the watcher, after the refresh, as this test has no fake
    // answer for them. Both rows then offer a repair step in place of the plain request, and
    // neither button is the primary one.
    p->seedRepairForPreview(true, true);
    EXPECT_EQ(row("screenRecording").button, QStringLiteral("Show me"));
    EXPECT_FALSE(row("screenRecording").primary);
    EXPECT_EQ(row("screenRecording").hue, int(Theme::Amber));
    EXPECT_EQ(row("accessibility").button, QStringLiteral("Repair"));
    EXPECT_FALSE(row("accessibility").primary);
    EXPECT_EQ(row("screenRecording").symbol, QStringLiteral("rectangle.inset.filled.badge.record"));
    // The checks above read the model directly; the view needs its events handled before its text
    // can be compared.
    QCoreApplication::processEvents();
    // The view names each detail text after the id of its row, so a changed id breaks this lookup.
    auto* detail = card.item("setupDetail-screenRecording");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->property("text").toString(), row("screenRecording").detail) << "the view shows the model's text";
}

TEST(SetupCard, TheAlertsExtraWaitsForTheNotificationCheck)
{
    auto answers = desktop({});
    Card card(answers, false);
    ASSERT_TRUE(card.quick.root);
    // Switched off before appeared() is called, so that the check started there finds alerts
    // unavailable and has something to offer.
    card.app.notifications->available = false;
    EXPECT_FALSE(card.quick.root->property("visible").toBool()) << "nothing else to show, and alerts not read yet";
    card.model()->appeared();
    // The answer to the notification check does not have to be there when appeared() returns, so
    // the test waits for the row instead of reading it at once.
    ASSERT_TRUE(spinUntil([&] { return card.model()->extras()->count() == 1; }, 2000));
    EXPECT_EQ(card.model()->extras()->rows()[0].id, QStringLiteral("alerts"));
    EXPECT_EQ(card.model()->extras()->rows()[0].button, QStringLiteral("Allow"));
    EXPECT_TRUE(card.quick.root->property("visible").toBool());
}

TEST(SetupCard, PressingAllowAndHideWorksThroughTheView)
{
    using K = Permissions::Kind;
    // One essential and one extra are missing: once the essential is allowed, the extra keeps the
    // card on screen, so there is still a hide button to press.
    Card card(desktop({{K::accessibility, G::needed}, {K::contacts, G::needed}}), false);
    ASSERT_TRUE(card.quick.root) << card.quick.error.toStdString();
    QCoreApplication::processEvents();
    QQuickItem* allow = card.item("setupButton-accessibility");
    ASSERT_NE(allow, nullptr);
    click(card.quick.view, centre(allow));
    // The test does not call refresh() here: pressing the button must itself lead to the new state
    // being read and the row being removed.
    ASSERT_TRUE(spinUntil([&] { return card.model()->rows()->count() == 0; }, 2000))
        << "the desktop switched accessibility on and the row went";
    // One press makes exactly one request to the desktop.
    EXPECT_EQ(card.answers->accessibilityRequests.load(), 1);
    EXPECT_TRUE(card.model()->extras()->count() == 1);

    // With the last essential gone the hide button belongs in the header, so the view is brought
    // up to date before the button is looked up and its centre taken. A position read earlier
    // could miss it.
    QCoreApplication::processEvents();
    QQuickItem* hide = card.item("setupHide");
    ASSERT_NE(hide, nullptr);
    click(card.quick.view, centre(hide));
    ASSERT_TRUE(spinUntil([&] { return !card.quick.root->property("visible").toBool(); }, 2000));
    // The choice is written to the settings, not just held by the card, and that is what keeps the
    // extras away below.
    EXPECT_TRUE(card.app->settings().setupExtrasHidden);

    // Hidden extras stay hidden; a missing essential brings the card back.
    card.answers->microphone = G::needed;
    card.watcher()->refresh();
    EXPECT_TRUE(card.quick.root->property("visible").toBool());
    EXPECT_EQ(card.model()->extras()->count(), 0);
}

TEST(PanelWarnings, OnlyEssentialPermissionsRaiseTheSetupRowAndItShowsHome)
{
    using K = Permissions::Kind;
    struct Case {
        const char* what;
        std::shared_ptr<FakePermissionAnswers> answers;
        QString detail; // empty: no row
    };
    // The detail counts the same three essentials as the card. With only the microphone denied,
    // two of three are allowed; missing calendar and contacts alone leave all three allowed and so
    // raise no warning.
    const Case cases[] = {
        {"calendar and contacts missing only", desktop({{K::calendar, G::denied}, {K::contacts, G::needed}}), {}},
        {"one essential missing", desktop({{K::microphone, G::denied}}), "2 of 3 allowed"},
        {"all essentials missing", desktop({{K::screenRecording, G::needed}, {K::microphone, G::needed}, {K::accessibility, G::needed}}),
         "0 of 3 allowed"},
    };
    for (const Case& c : cases) {
        FixtureAppModel app(withWatcher(c.answers));
        WindowModel window;
        // The window gets its model before the first read, so the warning has to appear through
        // the change the refresh brings.
        window.setAppModel(&app.model());
        app->permissions().watcher()->refresh();
        const auto& rows = window.panelWarnings()->rows();
        if (c.detail.isEmpty()) {
            EXPECT_TRUE(rows.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(rows.size(), 1u) << c.what;
        EXPECT_EQ(rows[0].title, QStringLiteral("Finish setting up"));
        EXPECT_EQ(rows[0].detail, c.detail) << c.what;
        EXPECT_EQ(rows[0].symbol, QStringLiteral("exclamationmark.triangle"));
        EXPECT_EQ(rows[0].hue, int(Theme::Amber));
        EXPECT_TRUE(rows[0].tinted);

        // Moves away from Home in two ways, with another section and with an open meeting, because
        // the action has to undo both to make Home visible.
        app->navigation().setSection(AppSection::Settings);
        Meeting* meeting = app.addMeeting(QStringLiteral("m1"), QStringLiteral("Standup"));
        app->navigation().setCurrentMeeting(meeting);
        // The count is compared with its value just before the action, so earlier showings of the
        // main window do not matter.
        const int shown = app.windows->mainShown;
        // Runs the row's action directly, without a view; the tests further down reach it by
        // pointer and by keyboard.
        window.run(rows[0].action);
        EXPECT_EQ(app->navigation().currentMeeting(), nullptr) << c.what;
        EXPECT_EQ(app->navigation().section(), AppSection::Home) << c.what;
        EXPECT_EQ(app.windows->mainShown, shown + 1) << c.what;
    }
}

namespace {
// The quick panel with the setup row (the microphone is still to be allowed), while the Calendar page shows.
struct PanelWithSetupRow {
    // Declared before the window and the view, which both use it: the view is destroyed first,
    // then the window, then this model.
    FixtureAppModel app{withWatcher(desktop({{Permissions::Kind::microphone, G::needed}}))};
    WindowModel window;
    QuickView quick;
    // The permissions are read before the panel is shown, so the warning row is there from its
    // first layout. The Calendar section makes a later change to Home visible.
    PanelWithSetupRow()
    {
        window.setAppModel(&app.model());
        app->permissions().watcher()->refresh();
        app->navigation().setSection(AppSection::Calendar);
        quick.show("import QtQuick\nimport Mivo.Window\nMenuBarQuick {}",
                   {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&window)}}, QSize(380, 560));
    }
};
} // namespace

TEST(PanelWarnings, ClickingTheSetupRowInThePanelShowsHome)
{
    PanelWithSetupRow panel;
    ASSERT_TRUE(panel.quick.root) << panel.quick.error.toStdString();
    FixtureAppModel& app = panel.app;
    QuickView& quick = panel.quick;
    QCoreApplication::processEvents();
    const int shown = app.windows->mainShown;
    // The warning is the first row under the search field.
    click(quick.view, QPointF(160, 73));
    ASSERT_TRUE(spinUntil([&] { return app.windows->mainShown == shown + 1; }, 2000));
    EXPECT_EQ(app->navigation().section(), AppSection::Home);
}

// The panel by keyboard alone: Tab from the search field reaches the warning row, then the quick actions, then
// the footer; Up and Down move within a group and stop at its ends; Return on the warning row shows Home.
TEST(PanelKeyboard, TabReachesEachGroupAndTheArrowsMoveWithinIt)
{
    PanelWithSetupRow panel;
    ASSERT_TRUE(panel.quick.root) << panel.quick.error.toStdString();
    FixtureAppModel& app = panel.app;
    WindowModel& window = panel.window;
    QQuickWindow* view = &panel.quick.view;
    // The walk starts from the search field, so no key is sent before the field has the focus; an
    // earlier Tab would start from somewhere else.
    ASSERT_TRUE(spinUntil([&] { return view->activeFocusItem() && view->activeFocusItem()->inherits("QQuickTextInput"); }, 5000))
        << "the field takes the keyboard";
    // Reads whichever item has the focus at the moment of the call, and gives an empty text if
    // there is none, so a lost focus shows up as a failed comparison and not as a crash.
    const auto title = [&] { return view->activeFocusItem() ? view->activeFocusItem()->property("title").toString() : QString(); };
    const auto ringShown = [&] { return QuickPointer::focusRing(view->activeFocusItem()) != nullptr; };

    QTest::keyClick(view, Qt::Key_Tab);
    ASSERT_EQ(title().toStdString(), "Finish setting up");
    EXPECT_TRUE(ringShown());
    EXPECT_EQ(QuickPointer::ringCutBy(view->activeFocusItem()), nullptr) << "the first row's ring is whole under the field";
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(title().toStdString(), "Finish setting up") << "the only warning is a group of its own";

    // The expected titles come from the model, so the walk stays right when actions are added,
    // renamed or reordered.
    QStringList actions;
    for (const ActionRow& row : window.panelActions()->rows())
        actions << row.title;
    // With a single action, Down could never be seen to move.
    ASSERT_GE(actions.size(), 2);
    QTest::keyClick(view, Qt::Key_Tab);
    // Holds the action that Tab landed on, then one entry for each press of Down. There are as
    // many presses as actions, one more than needed to reach the end: with three actions the list
    // has four entries, the last one twice, which shows that Down stops there.
    QStringList walked{title()};
    for (int i = 0; i < actions.size(); ++i) {
        QTest::keyClick(view, Qt::Key_Down);
        walked << title();
        EXPECT_TRUE(ringShown()) << title().toStdString();
        EXPECT_EQ(QuickPointer::ringCutBy(view->activeFocusItem()), nullptr) << title().toStdString();
    }
    // Joined into one text, so a failure prints the whole path walked and not just the first
    // difference.
    EXPECT_EQ(walked.join(QLatin1String(", ")).toStdString(),
              (actions + QStringList{actions.last()}).join(QLatin1String(", ")).toStdString());
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(title().startsWith(QLatin1String("Open "))) << title().toStdString();
    // Going back from the footer returns to the action next to it, the last one, not to the start
    // of the group.
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(title(), actions.last());

    // Back to the warning: Shift+Tab past the actions, and Return acts on it.
    for (int i = 0; i < actions.size(); ++i)
        QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    // Shift+Tab stops at each action, so the loop makes one press for every action: with three,
    // two presses lead from the last to the first and the third reaches the warning.
    ASSERT_EQ(title().toStdString(), "Finish setting up");
    const int shown = app.windows->mainShown;
    // Goes to the focused row, so this also confirms that the focus is really on the warning and
    // not just drawn there.
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return app.windows->mainShown == shown + 1; }, 2000));
    EXPECT_EQ(app->navigation().section(), AppSection::Home);
}
