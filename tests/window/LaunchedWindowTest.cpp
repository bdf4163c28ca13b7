// The main window as the application's launch makes it: the real application model and its services behind the
// real delegate, which makes the window first and starts the model after. Views that read what the model's start
// makes (the calendar model) must follow it; nothing here is wired before the window exists.
#include "calendarmodel/CalendarModel.h"
#include "core/AppDelegate.h"
#include "core/AppMenu.h"
#include "core/AppModel.h"
#include "core/AppModelLifecycle.h"
#include "services/RecordingActivity.h"
#include "google/GoogleConfig.h"
#include "onboarding/FirstRun.h"
#include "platform/DesktopCalendar.h"
#include "platform/UserDefaults.h"
#include "search/SearchModelStore.h"
#include "tour/TourDriver.h"
#include "tour/TourStops.h"
#include "window/WindowCards.h"
#include "window/WindowModel.h"
#include "base/TimeSource.h"
#include "support/LaunchedApp.h"
#include "support/LogCapture.h"
#include "support/QuickPointer.h"
#include "support/SpinUntil.h"
#include "support/TestPaths.h"
#include "support/X11InputLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QGuiApplication>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>

namespace {

// What is drawn on top at `at` (scene coordinates): the deepest visible item that draws something there,
// children tried from the top of their stacking order (z, then the later sibling) down. Items that only hold
// others (an idle loader, a plain item) draw nothing and are passed through.
QQuickItem* topmostAt(QQuickItem* item, QPointF at)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return nullptr;
    const QPointF local = item->mapFromScene(at);
    if (item->clip() && !item->contains(local))
        return nullptr;
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (QQuickItem* hit = topmostAt(*it, at))
            return hit;
    return item->flags().testFlag(QQuickItem::ItemHasContents) && item->contains(local) ? item : nullptr;
}

bool isWithin(QQuickItem* item, const QQuickItem* ancestor)
{
    for (; item; item = item->parentItem())
        if (item == ancestor)
            return true;
    return false;
}

} // namespace

TEST(LaunchedWindow, FindATimeOpensTheSheetOverTheWindow)
{
    LaunchedWindow app;
    ASSERT_NE(app.window, nullptr);
    ASSERT_NE(app.model->calendar().calendarModel(), nullptr) << "the model's start made the calendar model";
    auto* sheet = app.find("findTimeSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->property("active").toBool());
    app.delegate->menu().findTime();
    ASSERT_TRUE(spinUntil([&] { return app.find("timeField") != nullptr; })) << "the sheet is over the window";
    EXPECT_TRUE(sheet->property("active").toBool());
}

TEST(LaunchedWindow, TheStatusToastIsAboveThePage)
{
    LaunchedWindow app;
    ASSERT_NE(app.window, nullptr);
    // At the window's smallest size Home's cards reach down to the toast's place.
    app.window->resize(app.window->minimumSize());
    ASSERT_TRUE(spinUntil([&] { return app.window->height() == app.window->minimumHeight(); }));
    app.model->statusLine()->setStatus(StatusMessage::error(QStringLiteral("Google sign-in is not set up in this build")));
    auto* toast = app.find("statusToast");
    ASSERT_NE(toast, nullptr);
    ASSERT_TRUE(spinUntil([&] { return toast->isVisible() && toast->opacity() == 1; }));
    auto* text = app.find("statusToastText");
    ASSERT_NE(text, nullptr);
    const QPointF at = QuickPointer::centre(text);
    QQuickItem* hit = topmostAt(app.window->contentItem(), at);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(isWithin(hit, toast)) << "reached first at the toast's text: " << hit->metaObject()->className() << " "
                                      << hit->objectName().toStdString() << " (parent "
                                      << (hit->parentItem() ? hit->parentItem()->objectName().toStdString() : "none") << ")";
}

namespace {
// The test session's desktop calendar (tests/calendar/fixtures/desktop-calendar.ics) seen from the morning of its
// fixture week, when its meetings are the next two weeks'.
struct FixtureWeek {
    ScopedVirtualTime time;
    FixtureWeek() { time.clock.setNow(QDateTime::fromString(QStringLiteral("2030-03-04T08:00:00Z"), Qt::ISODate)); }
};

// Lays out what is waiting to be laid out, innermost first: rows made again a moment ago stand where the next
// frame draws them (a column places its rows only when it is polished).
void polishAll(QQuickItem* item)
{
    for (QQuickItem* child : item->childItems())
        polishAll(child);
    item->ensurePolished();
}

void collectRows(QQuickItem* item, std::vector<QQuickItem*>& rows)
{
    if (item->objectName().startsWith(QLatin1String("calendarRow:")))
        rows.push_back(item);
    for (QQuickItem* child : item->childItems())
        collectRows(child, rows);
}
} // namespace

// The calendars open in the background after the launch's first read: the invitations already in them on the
// first launch are recorded as seen once they are read, and none is announced.
TEST(LaunchedWindow, InvitationsPresentAtTheFirstLaunchAreNotAnnounced)
{
    if (qEnvironmentVariableIsEmpty("MIVO_TEST_EDS"))
        GTEST_SKIP() << "needs the calendar services of scripts/test-session";
    // A first launch: nothing recorded of invitations yet.
    for (const char* key : {"invitations.seeded", "invitations.seen", "invitations.dismissed"})
        UserDefaults::standard().remove(QString::fromLatin1(key));
    LogCapture log;
    FixtureWeek week;
    LaunchedWindow app;
    CalendarModel* calendar = app.model->calendar().calendarModel();
    ASSERT_NE(calendar, nullptr);
    const auto listed = [&] {
        // The model's start queues its tasks (the calendars' first load among them) on the time source.
        week.time.clock.advance(0);
        return std::any_of(calendar->invitations().begin(), calendar->invitations().end(),
                           [](const CalendarMeeting& m) { return m.title == QStringLiteral("Partner call"); });
    };
    ASSERT_TRUE(spinUntil(listed, 15'000)) << "the fixture's invitation is on Home";
    EXPECT_TRUE(calendar->newInvitationIDs().isEmpty()) << "nothing is marked new at the first launch";
    for (const QString& line : log.messages())
        EXPECT_FALSE(line.contains(QStringLiteral("new — "))) << line.toStdString();
}

// "…" on a calendar row opens the removal dialog and nothing else: the row's own click (open the meeting) does
// not act on the same press.
TEST(LaunchedWindow, RowOptionsAskToRemoveWithoutOpeningTheMeeting)
{
    if (qEnvironmentVariableIsEmpty("MIVO_TEST_EDS"))
        GTEST_SKIP() << "needs the calendar services of scripts/test-session";
    FixtureWeek week;
    LaunchedWindow app;
    ASSERT_NE(app.window, nullptr);
    app.model->navigation().setSection(AppSection::Calendar);
    CalendarModel* calendar = app.model->calendar().calendarModel();
    ASSERT_NE(calendar, nullptr);
    // The calendars have opened and their invitations are read: the rows are those of the whole calendar.
    ASSERT_TRUE(spinUntil([&] {
        week.time.clock.advance(0);
        return !calendar->calendar().store().opening() && !calendar->invitations().empty();
    }, 15'000));
    std::vector<QQuickItem*> rows;
    ASSERT_TRUE(spinUntil([&] {
        rows.clear();
        collectRows(app.window->contentItem(), rows);
        return !rows.empty();
    }, 15'000)) << "the fixture week's meetings are listed";
    // The rows are made again while the calendars finish opening: a click goes to the rows of the moment.
    QPointer<QQuickItem> row;
    QPointer<QObject> confirmation;
    for (int attempt = 0; attempt < 20 && !(confirmation && confirmation->property("visible").toBool()); ++attempt) {
        polishAll(app.window->contentItem());
        rows.clear();
        collectRows(app.window->contentItem(), rows);
        ASSERT_FALSE(rows.empty());
        row = rows.front();
        QQuickItem* options = QuickPointer::find<QQuickItem>(row, QLatin1String("optionsButton"));
        ASSERT_NE(options, nullptr);
        QuickPointer::click(*app.window, QuickPointer::centre(options));
        // The row makes its question at the first click on "…".
        spinUntil([&] {
            if (!row)
                return true;
            confirmation = QuickPointer::find<QObject>(row, QLatin1String("removalConfirmation"));
            return confirmation && confirmation->property("visible").toBool();
        });
    }
    ASSERT_TRUE(confirmation && confirmation->property("visible").toBool()) << "the removal dialog is open";
    EXPECT_FALSE((app.model->navigation().currentMeeting() != nullptr)) << "the meeting did not open under the dialog";
    // A click on the row beside its buttons still opens the meeting (once the dialog is gone).
    QMetaObject::invokeMethod(confirmation, "close");
    ASSERT_TRUE(spinUntil([&] { return !confirmation || !confirmation->property("visible").toBool(); }));
    ASSERT_TRUE(row);
    QuickPointer::click(*app.window, row->mapToScene(QPointF(row->width() / 3, row->height() / 2)));
    EXPECT_TRUE(spinUntil([&] { return (app.model->navigation().currentMeeting() != nullptr); }));
}

// Signing in on a copy without a Google client id: the toast says so in the user's words, above the page; how a
// build gets a client id is the account row's help, not the message.
TEST(LaunchedWindow, SignInWithoutAClientIdSaysSoWithoutSettingsWords)
{
    LaunchedWindow app;
    ASSERT_NE(app.window, nullptr);
    if (GoogleConfig::isConfigured(app.model->google().clientIdentifier()))
        GTEST_SKIP() << "this build carries a Google client id";
    app.model->googleAccount().signIn();
    auto* text = app.find("statusToastText");
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(spinUntil([&] { return text->property("text").toString() == GoogleConfig::notConfiguredMessage(); }));
    const QString shown = text->property("text").toString();
    for (const char* word : {"google.clientID", "MIVO_GOOGLE_CLIENT_ID", "README"})
        EXPECT_FALSE(shown.contains(QLatin1String(word))) << shown.toStdString();
    auto* toast = app.find("statusToast");
    ASSERT_TRUE(spinUntil([&] { return toast->isVisible() && toast->opacity() == 1; }));
    EXPECT_TRUE(isWithin(topmostAt(app.window->contentItem(), QuickPointer::centre(text)), toast));
    std::vector<QQuickItem*> tips = QuickPointer::itemsWith(*app.window, "text", GoogleConfig::setupHelp());
    EXPECT_FALSE(tips.empty()) << "the account row's help tells how to set sign-in up";
}

using QuickPointer::sceneRect;

// Every card the activity decision makes, in the launched window's sidebar: the title is never cut, and the
// button or chevron stays inside the card without covering the text.
TEST(LaunchedWindow, TheActivityChipGivesItsTitleRoomBesideEveryControl)
{
    LaunchedWindow app;
    ASSERT_NE(app.window, nullptr);
    auto* chip = app.find("activityChip");
    ASSERT_NE(chip, nullptr);
    auto* card = chip->property("card").value<ActivityCard*>();
    ASSERT_NE(card, nullptr);
    auto* title = app.find("activityTitle");
    auto* detail = app.find("activityDetail");
    auto* button = app.find("activityButton");
    auto* content = app.find("activityContent");
    ASSERT_TRUE(title && detail && button && content);

    const DetectedCall call{QStringLiteral("Google Meet"), QString(), QString()};
    auto with = [&](auto change) {
        RecordingActivity::Inputs in;
        in.meetingTitle = QStringLiteral("Quarterly planning with the design team");
        in.meetingKey = QStringLiteral("k");
        in.elapsed = QStringLiteral("12:47");
        change(in);
        return in;
    };
    using I = RecordingActivity::Inputs;
    const std::vector<I> inputs = {
        with([&](I& i) { i.call = call; }),
        with([&](I& i) { i.call = call; i.autoRecord = true; }),
        with([&](I& i) { i.call = call; i.recovery = CaptureRecovery::startFailed(QStringLiteral("The screen can't be recorded right now.")); }),
        with([&](I& i) { i.call = call; i.captureState = CaptureState::failed(QStringLiteral("The screen stream ended unexpectedly.")); }),
        with([](I& i) { i.recovery = CaptureRecovery::interrupted(QStringLiteral("k"), QStringLiteral("Mivo quit during the take.")); }),
        with([](I& i) { i.recovery = CaptureRecovery::screenRecording(); i.screenNeedsRelaunch = true; }),
        with([](I& i) { i.recovery = CaptureRecovery::screenRecording(); }),
        with([](I& i) { i.isStarting = true; i.notesOnly = true; i.captureState = CaptureState::downloadingModel(0.42); }),
        with([](I& i) { i.isStarting = true; }),
        with([](I& i) { i.captureState = CaptureState::downloadingModel(0.42); }),
        with([](I& i) { i.captureState = CaptureState::recording(); i.microphoneLimited = true; }),
        with([](I& i) { i.captureState = CaptureState::paused(); i.notesOnly = true; i.microphoneLimited = true; }),
        with([](I& i) { i.captureState = CaptureState::recording(); i.transcriptWaitsForModel = true; }),
        with([](I& i) { i.captureState = CaptureState::processing(); }),
        with([](I& i) { i.justSavedKey = QStringLiteral("k"); i.notesOnly = true; }),
    };
    for (const I& in : inputs) {
        const auto activity = RecordingActivity::resolve(in);
        ASSERT_TRUE(activity.has_value());
        // Laid out and measured before the event loop runs again: the model's own refresh puts back its card
        // (none).
        card->setValues(ActivityCard::of(activity));
        title->parentItem()->ensurePolished();
        const std::string name = activity->title.toStdString() + " / " + card->actionTitle().toStdString();
        ASSERT_TRUE(chip->isVisible()) << name;
        EXPECT_EQ(title->property("text").toString(), activity->title);
        EXPECT_LE(title->implicitWidth(), title->width() + 0.5)
            << name << ": the title needs " << title->implicitWidth() << " and has " << title->width();
        EXPECT_LE(title->property("lineCount").toInt(), 1) << name;
        const QRectF inside = sceneRect(content);
        const QRectF text = sceneRect(title).united(sceneRect(detail));
        EXPECT_TRUE(inside.contains(text)) << name;
        if (button->isVisible()) {
            const QRectF b = sceneRect(button);
            EXPECT_TRUE(inside.contains(b)) << name << ": the button leaves the card";
            EXPECT_FALSE(b.intersects(text)) << name << ": the button covers the text";
            EXPECT_EQ(button->width(), button->implicitWidth()) << name << ": the button keeps its size";
        }
    }
}

// The whiteboard's command, from the menu or the tray panel, opens the board in its own window and closes it again.
TEST(LaunchedWindow, TheWhiteboardCommandOpensAndClosesTheBoard)
{
    LaunchedWindow app;
    ASSERT_NE(app.window, nullptr);
    auto* windowModel = app.window->findChild<WindowModel*>();
    ASSERT_NE(windowModel, nullptr);
    const auto boardShown = [] {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isVisible() && w->title() == QStringLiteral("Whiteboard"))
                return true;
        return false;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"menu", [&] { app.delegate->menu().whiteboard(); }},
        {"tray panel", [&] { windowModel->run(QStringLiteral("whiteboard")); }},
    };
    for (const auto& [way, ask] : ways) {
        ask();
        EXPECT_TRUE(spinUntil(boardShown)) << way;
        EXPECT_TRUE(app.model->island().whiteboardVisible()) << way;
        ask();
        EXPECT_TRUE(spinUntil([&] { return !boardShown(); })) << way;
        EXPECT_FALSE(app.model->island().whiteboardVisible()) << way;
    }
}

namespace {
QList<QObject*> listOf(QObject* object, const char* property)
{
    QQmlListReference list(object, property);
    QList<QObject*> items;
    for (qsizetype i = 0; i < list.count(); ++i)
        items.push_back(list.at(i));
    return items;
}
} // namespace

// Every item of the window's menus that has a key shows it at its trailing end, beside a title that is not cut,
// and the key works from the menu bar's own shortcut.
TEST(LaunchedWindow, EveryMenuItemWithAKeyShowsIt)
{
    LaunchedWindow app;
    ASSERT_NE(app.window, nullptr);
    QQuickItem* bar = nullptr;
    for (QQuickItem* child : app.window->contentItem()->childItems())
        if (child->objectName() == QLatin1String("appMenuBar"))
            bar = child;
    ASSERT_NE(bar, nullptr);
    const std::map<QString, QString> keys = {
        {QStringLiteral("Quit Mivo"), QStringLiteral("Ctrl+Q")},
        {QStringLiteral("New Meeting Link"), QStringLiteral("Ctrl+N")},
        {QStringLiteral("Find a Time…"), QStringLiteral("Ctrl+Shift+T")},
        {QStringLiteral("Search Meetings…"), QStringLiteral("Ctrl+K")},
        {QStringLiteral("Start Recording"), QStringLiteral("Ctrl+Shift+R")},
        {QStringLiteral("Show Teleprompter"), QStringLiteral("Ctrl+Shift+P")},
        {QStringLiteral("Whiteboard"), QStringLiteral("Ctrl+Shift+W")},
        {QStringLiteral("Open Current Meeting"), QStringLiteral("Ctrl+Shift+M")},
    };
    QStringList sequences;
    for (QObject* child : bar->findChildren<QObject*>())
        if (qstrcmp(child->metaObject()->className(), "QQuickShortcut") == 0)
            sequences << child->property("sequence").toString();
    std::set<QString> seen;
    for (QObject* menu : listOf(bar, "menus")) {
        QMetaObject::invokeMethod(menu, "open");
        ASSERT_TRUE(spinUntil([&] { return menu->property("opened").toBool(); })) << menu->property("title").toString().toStdString();
        for (QObject* object : listOf(menu, "contentData")) {
            auto* item = qobject_cast<QQuickItem*>(object);
            if (!item || !item->isVisible() || item->property("text").toString().isEmpty())
                continue;
            const QString title = item->property("text").toString();
            auto* label = QuickPointer::find<QQuickItem>(item, QLatin1String("menuItemText"));
            auto* hint = QuickPointer::find<QQuickItem>(item, QLatin1String("menuItemShortcut"));
            ASSERT_TRUE(label && hint) << title.toStdString();
            EXPECT_LE(label->implicitWidth(), label->width() + 0.5) << title.toStdString() << " is cut";
            const auto key = keys.find(title);
            if (key == keys.end()) {
                EXPECT_FALSE(hint->isVisible()) << title.toStdString() << " has no key";
                continue;
            }
            seen.insert(title);
            EXPECT_TRUE(hint->isVisible()) << title.toStdString();
            EXPECT_EQ(hint->property("text").toString(), key->second) << title.toStdString();
            const QRectF labelRect = label->mapRectToItem(item, QRectF(0, 0, label->width(), label->height()));
            const QRectF hintRect = hint->mapRectToItem(item, QRectF(0, 0, hint->width(), hint->height()));
            EXPECT_GE(hintRect.left(), labelRect.right() + 8) << title.toStdString() << ": the key crowds the title";
            EXPECT_LE(hintRect.right(), item->width()) << title.toStdString() << ": the key leaves the item";
            EXPECT_TRUE(sequences.contains(key->second)) << title.toStdString() << ": no shortcut takes " << key->second.toStdString();
        }
        QMetaObject::invokeMethod(menu, "close");
        ASSERT_TRUE(spinUntil([&] { return !menu->property("visible").toBool(); }));
    }
    EXPECT_EQ(seen.size(), keys.size()) << "every command with a key is in a menu";

    // The key the find-a-time item shows opens the sheet, with no menu open.
    auto* sheet = app.find("findTimeSheet");
    ASSERT_NE(sheet, nullptr);
    ASSERT_FALSE(sheet->property("active").toBool());
    app.window->requestActivate();
    ASSERT_TRUE(spinUntil([&] { return app.window->isActive(); }));
    QTest::keyClick(app.window, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(spinUntil([&] { return sheet->property("active").toBool(); })) << "Ctrl+Shift+T opened the sheet";
}

// A copy without a Google client id says at launch that sign-in needs setting up: the model's start sets the
// status after the window was made, and the toast shows it over the page.
TEST(LaunchedWindow, ALaunchWithoutAClientIdSaysSetupIsNeeded)
{
    LaunchedWindow app;
    ASSERT_NE(app.window, nullptr);
    if (GoogleConfig::isConfigured(app.model->google().clientIdentifier()))
        GTEST_SKIP() << "this build carries a Google client id";
    auto* text = app.find("statusToastText");
    auto* toast = app.find("statusToast");
    ASSERT_TRUE(text && toast);
    ASSERT_TRUE(spinUntil([&] { return text->property("text").toString() == QStringLiteral("Setup needed"); }));
    EXPECT_EQ(app.model->statusLine()->status(), StatusMessage::error(QStringLiteral("Setup needed")));
    ASSERT_TRUE(spinUntil([&] { return toast->isVisible() && toast->opacity() == 1; }));
    EXPECT_TRUE(isWithin(topmostAt(app.window->contentItem(), QuickPointer::centre(text)), toast));
}

// A fresh first run, on its pages and then on its cards over the window, as a launch that resumes at a card: no
// view reads what is gone or feeds its own binding, and the all-set card names the terms of the search model it
// offers, as every other place that offers it does.
TEST(LaunchedWindow, AFreshFirstRunShowsItsPagesAndCardsCleanlyAndTheAllSetCardNamesTheSearchModelsTerms)
{
    LaunchedWindow app(false);
    ASSERT_NE(app.window, nullptr);
    FirstRun* run = app.model->firstRun();
    ASSERT_TRUE(run);
    ASSERT_TRUE(spinUntil([&] { return run->showsPages(); }));
    QTest::qWait(200);
    EXPECT_TRUE(app.faults().isEmpty()) << app.faults().join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(app.model->firstRun()->replayFrom(QStringLiteral("appearance")));
    auto* layer = app.window->findChild<QQuickItem*>(QStringLiteral("firstRunLayer"));
    ASSERT_TRUE(layer);
    ASSERT_TRUE(spinUntil([&] { return run->showsCards() && layer->isVisible(); }));
    QTest::qWait(200);
    EXPECT_TRUE(app.faults().isEmpty()) << app.faults().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(layer->findChild<QQuickItem*>(QStringLiteral("allSetNotice")), nullptr) << "no all-set card under the appearance card";

    app.model->firstRun()->goFirstRun(5);
    std::vector<QQuickItem*> notices;
    ASSERT_TRUE(spinUntil([&] {
        notices.clear();
        QuickPointer::collectWith(layer, "text", SearchModelStore::licenceNotice, notices);
        return !notices.empty();
    })) << "the search model's row names its terms";
    EXPECT_EQ(notices.front()->objectName(), QStringLiteral("allSetNotice"));
    EXPECT_EQ(notices.front()->property("address").toString(), SearchModelStore::licenceAddress);
    QTest::qWait(200);
    EXPECT_TRUE(app.faults().isEmpty()) << app.faults().join(QLatin1Char('\n')).toStdString();
}

TEST(LaunchedWindow, ReplayingTheTourWalksEveryStopWithoutAFault)
{
    // The tour's sample meeting is made from the Sample folder beside the program, as the install puts it.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Sample"));
    if (!QFileInfo::exists(beside))
        QFile::link(TestPaths::sampleFolder(), beside);
    ASSERT_TRUE(QFileInfo(beside).isDir());
    LaunchedWindow app;
    ASSERT_NE(app.window, nullptr);
    TourDriver* driver = app.model->tourDriver();
    ASSERT_TRUE(driver);
    // The replay is offered on the Settings page.
    app.model->navigation().setSection(AppSection::Settings);
    QTest::qWait(300);
    app.model->replayTour();
    ASSERT_TRUE(spinUntil([&] { return app.model->isTouring(); }));
    QTest::qWait(300);
    EXPECT_TRUE(app.faults().isEmpty()) << "starting: " << app.faults().join(QLatin1Char('\n')).toStdString();
    // Each stop moves the window to its page (Home, the calendar, the sample meeting's tabs, the search).
    for (int stop = 1; stop <= tourStopCount; ++stop) {
        driver->goTo(stop);
        QTest::qWait(250);
        EXPECT_TRUE(app.faults().isEmpty()) << "stop " << stop << ": " << app.faults().join(QLatin1Char('\n')).toStdString();
    }
    driver->finish(true);
    ASSERT_TRUE(spinUntil([&] { return !app.model->isTouring(); }));
    QTest::qWait(200);
    EXPECT_TRUE(app.faults().isEmpty()) << "finishing: " << app.faults().join(QLatin1Char('\n')).toStdString();
}
