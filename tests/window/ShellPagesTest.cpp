// The detail column's pages in a live window: each section shows its own page, and a change brings the new page
// in while the old one leaves; once the animation is over only the new page is left.
#include "doubles/FixtureAppModel.h"
#include "files/ViewerState.h"
#include "library/MeetingStore.h"
#include "support/HeldIncubation.h"
#include "support/SpinUntil.h"
#include "ui/ViewEngine.h"
#include "window/ToastState.h"
#include "window/WindowModel.h"
#include "services/Navigation.h"
#include "services/StatusLine.h"
#include "recordings/RecordingsList.h"
#include "support/QuickPointer.h"
#include "support/SoftwareScene.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// What the two page slots (the Loaders sized to the detail column) hold: null for an empty slot.
std::vector<QObject*> slotPages(QQuickItem* shell)
{
    std::vector<QObject*> pages;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) {
            if (qstrcmp(child->metaObject()->className(), "QQuickLoader") == 0 && child->objectName().startsWith(QLatin1String("pageSlot")))
                pages.push_back(child->property("item").value<QObject*>());
            walk(child);
        }
    };
    walk(shell);
    return pages;
}

int slotsHolding(QQuickItem* shell)
{
    const auto pages = slotPages(shell);
    return int(std::count_if(pages.begin(), pages.end(), [](QObject* page) { return page != nullptr; }));
}

// The page shown once a change is over: the one slot holding one, else null.
QObject* shownPage(QQuickItem* shell)
{
    if (slotsHolding(shell) != 1)
        return nullptr;
    for (QObject* page : slotPages(shell)) {
        // A page read from its file when first shown sits in a Loader of its own: the page is that Loader's item.
        if (page && page->inherits("QQuickLoader"))
            return page->property("item").value<QObject*>();
        if (page)
            return page;
    }
    return nullptr;
}

// The shell over a fixture model in a shown window.
struct ShellFixture {
    ShellFixture()
    {
        window.setAppModel(&app.model());
        ViewEngine::prepare(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Mivo.Window\nShell { width: 900; height: 600 }",
                          QUrl::fromLocalFile(QStringLiteral("/nonexistent/Shell.qml")));
        root.reset(component.createWithInitialProperties(
            {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&window)},
             {QStringLiteral("toast"), QVariant::fromValue<QObject*>(&toast)}}));
        error = component.errorString();
        shell = qobject_cast<QQuickItem*>(root.get());
        if (!shell)
            return;
        view.resize(900, 600);
        shell->setParentItem(view.contentItem());
        view.show();
        QCoreApplication::processEvents();
    }
    FixtureAppModel app;
    WindowModel window;
    ToastState toast;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QString error;
    QQuickWindow view;
    QQuickItem* shell = nullptr;
};
} // namespace

TEST(ShellPages, ASectionChangeCrossFadesAndLeavesOnlyTheNewPage)
{
    ASSERT_TRUE(softwareScene);
    ShellFixture f;
    QQuickItem* shell = f.shell;
    ASSERT_TRUE(shell) << f.error.toStdString();
    WindowModel& window = f.window;
    FixtureAppModel& app = f.app;
    EXPECT_EQ(slotsHolding(shell), 1);

    window.selectSection(QStringLiteral("calendar"));
    QCoreApplication::processEvents();
    EXPECT_EQ(slotsHolding(shell), 2) << "the old page fades out while the new one comes in";
    ASSERT_TRUE(spinUntil([&] { return slotsHolding(shell) == 1; }, 3000));

    // Opening a meeting is a page change too; closing it brings the section back.
    Meeting* meeting = app.model().store().meetingStore()->adHocMeeting(QStringLiteral("Budget review"));
    app.model().navigation().setCurrentMeeting(meeting);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.pageKey(), QStringLiteral("meeting:") + meeting->key());
    ASSERT_TRUE(spinUntil([&] { return slotsHolding(shell) == 1; }, 3000));
    window.selectSection(QStringLiteral("calendar"));
    EXPECT_TRUE(window.pageKey().startsWith(QStringLiteral("section:calendar:")));
    ASSERT_TRUE(spinUntil([&] { return slotsHolding(shell) == 1; }, 3000));
}

// The shell picks each section's page by the section the model reports (an enumeration in QML), and the plain
// pages carry the section's name with a capital, as the sidebar writes it.
TEST(ShellPages, EverySectionShowsItsOwnPage)
{
    ASSERT_TRUE(softwareScene);
    ShellFixture f;
    ASSERT_TRUE(f.shell) << f.error.toStdString();
    struct Case {
        const char* section;
        const char* view;
        const char* title;
    };
    const Case cases[] = {
        {"calendar", "CalendarView", "Calendar"},
        {"recordings", "RecordingsView", nullptr},
        {"settings", "SettingsView", "Settings"},
        {"analytics", "AnalyticsView", "Analytics"},
        {"home", "HomeView", nullptr},
    };
    for (const Case& c : cases) {
        f.window.selectSection(QString::fromLatin1(c.section));
        QObject* page = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (page = shownPage(f.shell)) != nullptr; })) << c.section;
        EXPECT_TRUE(QString::fromLatin1(page->metaObject()->className()).startsWith(QLatin1String(c.view) + QLatin1Char('_')))
            << c.section << " shows " << page->metaObject()->className();
        if (c.title)
            EXPECT_EQ(page->property("title").toString(), QString::fromLatin1(c.title)) << c.section;
    }
}

// While the setup tour runs a page change is a plain fade in (no slide) and the old page goes at once; out of the
// tour the old page stays while it fades.
TEST(ShellPages, WhileTouringTheOldPageGoesAtOnceAndTheNewOneOnlyFadesIn)
{
    ASSERT_TRUE(softwareScene);
    ShellFixture f;
    ASSERT_TRUE(f.shell) << f.error.toStdString();
    Settings touring = f.app.model().settings();
    touring.hasCompletedOnboarding = false;
    touring.onboardingStep = 3;
    f.app.model().setSettings(touring);
    ASSERT_TRUE(f.app.model().isTouring());
    const auto incoming = [&] {
        QQuickItem* top = nullptr;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            for (QQuickItem* child : item->childItems()) {
                if (child->objectName().startsWith(QLatin1String("pageSlot")) && child->property("item").value<QObject*>() &&
                    (!top || child->z() > top->z()))
                    top = child;
                walk(child);
            }
        };
        walk(f.shell);
        return top;
    };

    f.window.selectSection(QStringLiteral("calendar"));
    QCoreApplication::processEvents();
    EXPECT_EQ(slotsHolding(f.shell), 1) << "the old page went at once";
    QQuickItem* page = incoming();
    ASSERT_NE(page, nullptr);
    EXPECT_LT(page->opacity(), 1) << "the new page fades in";
    ASSERT_TRUE(spinUntil([&] { return page->opacity() >= 1; }, 3000));

    // A meeting opening does not slide in while touring.
    Meeting* meeting = f.app.model().store().meetingStore()->adHocMeeting(QStringLiteral("Budget review"));
    f.app.model().navigation().setCurrentMeeting(meeting);
    QCoreApplication::processEvents();
    EXPECT_EQ(slotsHolding(f.shell), 1);
    ASSERT_NE(incoming(), nullptr);
    EXPECT_EQ(incoming()->x(), 0) << "no slide from the trailing edge";
}

// A row's buttons on the Recordings page show while the pointer is over the row; moving the pointer onto one must
// keep them, so a real click on the bin deletes the recording or the screenshot instead of falling through to the
// row and opening it.
TEST(ShellPages, ARecordingsPageRowsBinTakesARealPointersClick)
{
    ASSERT_TRUE(softwareScene);
    struct Case {
        const char* what;
        QLatin1String area, button;
    };
    for (const Case& c : {Case{"a recording", QLatin1String("recordingRowArea"), QLatin1String("deleteButton")},
                          Case{"a screenshot", QLatin1String("screenshotRowArea"), QLatin1String("deleteScreenshotButton")}}) {
        SCOPED_TRACE(c.what);
        ShellFixture f;
        ASSERT_TRUE(f.shell) << f.error.toStdString();
        Meeting* meeting = f.app.addMeeting(QStringLiteral("m1"), QStringLiteral("Design review"));
        meeting->setVideoFilename(QStringLiteral("review.mov"));
        meeting->setDurationSeconds(600);
        QImage still(64, 40, QImage::Format_RGB32);
        still.fill(Qt::blue);
        ASSERT_TRUE(f.app.model().store().meetingStore()->addScreenshot(still, meeting));
        f.app->recordingsList()->reload();
        f.window.selectSection(QStringLiteral("recordings"));
        QQuickItem* area = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            area = QuickPointer::find<QQuickItem>(f.view.contentItem(), c.area);
            return area && area->isVisible() && area->width() > 0 && shownPage(f.shell);
        }));
        QQuickItem* row = area->parentItem();
        QTest::mouseMove(&f.view, QuickPointer::centre(row).toPoint());
        ASSERT_TRUE(spinUntil([&] { return row->property("hovering").toBool(); })) << "the row is hovered";
        // A recording row makes its hover buttons as the pointer first comes over it.
        QQuickItem* bin = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (bin = QuickPointer::find<QQuickItem>(row, c.button)) != nullptr; }));
        const QPoint onBin = QuickPointer::centre(bin).toPoint();
        QTest::mouseMove(&f.view, onBin);
        // Longer than the buttons' fade: they would have gone by now.
        QElapsedTimer waited;
        waited.start();
        spinUntil([&] { return waited.elapsed() > 400; });
        EXPECT_TRUE(row->property("hovering").toBool()) << "the pointer is still over the row";
        EXPECT_TRUE(bin->isEnabled() && bin->parentItem()->isEnabled()) << "the bin under the pointer stays usable";
        QuickPointer::click(f.view, onBin);
        const bool recording = c.area == QLatin1String("recordingRowArea");
        EXPECT_TRUE(spinUntil([&] {
            if (recording)
                return f.app->statusLine()->hiddenMeetingKeys().contains(QStringLiteral("m1"));
            const auto& offer = f.app->statusLine()->statusUndo();
            return offer && offer->text == QLatin1String("Screenshot deleted");
        })) << "deleted, held for its undo";
        EXPECT_FALSE(f.app->navigationObject()->hasCurrentMeeting()) << "the click did not open the meeting";
        EXPECT_FALSE(f.app->viewer()->isOpen()) << "nor the screenshot";
    }
}

// The search panel is made ahead while the window is idle and kept off screen: opening shows that very panel
// (nothing is made at the key), it takes the keyboard only once shown, and each closing leaves a fresh one made
// ahead for the next opening. A key that comes before one is made makes it at once.
TEST(ShellPages, TheSearchPanelIsMadeAheadOffScreenAndOpeningShowsThatPanel)
{
    ASSERT_TRUE(softwareScene);
    ShellFixture f;
    ASSERT_TRUE(f.shell) << f.error.toStdString();
    auto* layer = f.shell->findChild<QQuickItem*>(QStringLiteral("searchLayer"));
    ASSERT_TRUE(layer);
    const auto overlay = [&] { return layer->property("item").value<QQuickItem*>(); };
    const auto input = [&] { return overlay() ? overlay()->findChild<QQuickItem*>(QStringLiteral("searchInput")) : nullptr; };
    Navigation& navigation = f.app->navigation();

    // Before any is made ahead: the key makes it.
    EXPECT_FALSE(overlay());
    navigation.setSearchOpen(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(overlay());
    EXPECT_TRUE(overlay()->isVisible());
    EXPECT_FALSE(overlay()->property("standby").toBool());
    navigation.setSearchOpen(false);
    ASSERT_TRUE(spinUntil([&] { return !overlay(); }, 3000)) << "the panel goes once its leaving motion is over";

    // Made ahead, off screen, without the keyboard.
    ASSERT_TRUE(spinUntil([&] { return overlay() && layer->property("status").toInt() == 1; }, 15'000));
    QPointer<QQuickItem> ahead = overlay();
    EXPECT_TRUE(ahead->property("standby").toBool());
    EXPECT_FALSE(ahead->isVisible());
    ASSERT_TRUE(input());
    EXPECT_FALSE(input()->hasActiveFocus());

    navigation.setSearchOpen(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay(), ahead.data()) << "opening shows the panel made ahead";
    EXPECT_TRUE(ahead->isVisible());
    EXPECT_TRUE(ahead->property("shown").toBool());
    ASSERT_TRUE(spinUntil([&] { return input() && input()->hasActiveFocus(); }, 5000));

    // Closed, it goes; the next is a new one, made ahead again.
    navigation.setSearchOpen(false);
    ASSERT_TRUE(spinUntil([&] { return ahead.isNull(); }, 3000));
    ASSERT_TRUE(spinUntil([&] { return overlay() && layer->property("status").toInt() == 1; }, 15'000));
    EXPECT_TRUE(overlay()->property("standby").toBool());
    navigation.setSearchOpen(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(overlay()->isVisible());
    EXPECT_FALSE(overlay()->property("standby").toBool());
    navigation.setSearchOpen(false);
    EXPECT_TRUE(spinUntil([&] { return !overlay(); }, 3000));
}


// The key that opens search while the panel made ahead is still on its way, its file being read or its objects
// being made: the panel shows at once, with its search host, and nothing comes up without its properties.
TEST(ShellPages, TheSearchKeyWhileThePanelIsBeingMadeAheadShowsAWholePanel)
{
    ASSERT_TRUE(softwareScene);
    for (const bool fileRead : {false, true}) {
        SCOPED_TRACE(fileRead ? "its objects being made" : "its file being read");
        ShellFixture f;
        ASSERT_TRUE(f.shell) << f.error.toStdString();
        HeldIncubation incubation;
        f.engine.setIncubationController(&incubation);
        QStringList warnings;
        QObject::connect(&f.engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& errors) {
            for (const QQmlError& e : errors)
                warnings << e.toString();
        });
        auto* layer = f.shell->findChild<QQuickItem*>(QStringLiteral("searchLayer"));
        ASSERT_TRUE(layer);
        const auto overlay = [&] { return layer->property("item").value<QQuickItem*>(); };

        // What the idle window does a few seconds after the last closing: the next panel, made ahead in steps.
        const QMetaObject* meta = layer->metaObject();
        int at = meta->indexOfMethod("make(bool)");
        if (at < 0)
            at = meta->indexOfMethod("make(QVariant)");
        const QMetaMethod make = meta->method(at);
        ASSERT_TRUE(make.isValid());
        ASSERT_TRUE(make.parameterType(0) == QMetaType::Bool ? make.invoke(layer, Q_ARG(bool, true))
                                                             : make.invoke(layer, Q_ARG(QVariant, QVariant(true))));
        ASSERT_EQ(layer->property("status").toInt(), 2) << "the panel is not on its way"; // Loader.Loading
        if (fileRead)
            ASSERT_TRUE(spinUntil([&] { return incubation.underway(); })) << "the panel is never begun";
        EXPECT_EQ(overlay(), nullptr);

        f.app->navigation().setSearchOpen(true);
        ASSERT_TRUE(spinUntil([&] {
            incubation.step();
            return overlay() != nullptr && !incubation.underway();
        })) << "the key shows no panel";
        for (int i = 0; i < 5; ++i) {
            incubation.step();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_TRUE(overlay());
        EXPECT_TRUE(overlay()->isVisible());
        EXPECT_TRUE(overlay()->property("shown").toBool());
        EXPECT_FALSE(overlay()->property("standby").toBool());
        EXPECT_NE(overlay()->property("host").value<QObject*>(), nullptr) << "the panel has no search host";
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
        f.app->navigation().setSearchOpen(false);
        f.engine.setIncubationController(nullptr);
    }
}

namespace {
// Every item under `item` named `name`.
int named(QQuickItem* item, const QString& name)
{
    int count = item->objectName() == name ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        count += named(child, name);
    return count;
}
} // namespace

// A recording row makes only the form it shows: the Recordings page's rows have no compact form, Home's compact
// rows no full form, until a rename needs the field (which the full form holds); the rename from a compact row
// then starts with the title and renames the recording.
TEST(ShellPages, ARecordingRowMakesOnlyTheFormItShows)
{
    ASSERT_TRUE(softwareScene);
    ShellFixture f;
    ASSERT_TRUE(f.shell) << f.error.toStdString();
    Meeting* meeting = f.app.addMeeting(QStringLiteral("m1"), QStringLiteral("Design review"));
    meeting->setStartDate(QDateTime::currentDateTime().addSecs(-3600));
    meeting->setVideoFilename(QStringLiteral("review.mov"));
    meeting->setDurationSeconds(600);
    f.app->recordingsList()->reload();

    // Home's recent recordings: the compact form alone.
    QQuickItem* shortDay = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        shortDay = QuickPointer::find<QQuickItem>(f.view.contentItem(), QLatin1String("recordingShortDay"));
        return shortDay && shortDay->isVisible() && shownPage(f.shell);
    }));
    QQuickItem* compact = shortDay;
    while (compact && !compact->property("compactForm").isValid())
        compact = compact->parentItem();
    ASSERT_TRUE(compact);
    EXPECT_EQ(named(compact, QStringLiteral("recordingTitle")), 1);
    EXPECT_EQ(named(compact, QStringLiteral("renameField")), 0);
    EXPECT_EQ(named(compact, QStringLiteral("renameButton")), 0);

    QMetaObject::invokeMethod(compact, "startRename");
    auto* field = QuickPointer::find<QQuickItem>(compact, QLatin1String("renameField"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Design review"));
    ASSERT_TRUE(spinUntil([&] { return field->hasActiveFocus(); }));
    field->setProperty("text", QStringLiteral("Design review, second"));
    QMetaObject::invokeMethod(compact, "commitRename");
    EXPECT_TRUE(spinUntil([&] { return meeting->title() == QStringLiteral("Design review, second"); }))
        << meeting->title().toStdString();
    EXPECT_TRUE(spinUntil([&] { return named(compact, QStringLiteral("renameField")) == 0; }))
        << "the full form goes with the rename";

    // The Recordings page's rows: the full form alone.
    f.window.selectSection(QStringLiteral("recordings"));
    QQuickItem* area = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        area = QuickPointer::find<QQuickItem>(f.view.contentItem(), QLatin1String("recordingRowArea"));
        return area && area->isVisible() && area->width() > 0 && shownPage(f.shell) && !area->parentItem()->property("compact").toBool();
    }));
    QQuickItem* row = area->parentItem();
    EXPECT_EQ(named(row, QStringLiteral("recordingTitle")), 1);
    EXPECT_EQ(named(row, QStringLiteral("recordingShortDay")), 0);
    EXPECT_EQ(named(row, QStringLiteral("compactDeleteButton")), 0);
    // Made only when wanted: the rename field as the renaming starts, the hover buttons at the first hover.
    EXPECT_EQ(named(row, QStringLiteral("renameField")), 0);
    EXPECT_EQ(named(row, QStringLiteral("deleteButton")), 0);
    QMetaObject::invokeMethod(row, "startRename");
    field = QuickPointer::find<QQuickItem>(row, QLatin1String("renameField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Design review, second"));
    ASSERT_TRUE(spinUntil([&] { return field->hasActiveFocus(); }));
    field->setProperty("text", QStringLiteral("Design review, third"));
    QTest::keyClick(&f.view, Qt::Key_Return);
    EXPECT_TRUE(spinUntil([&] { return meeting->title() == QStringLiteral("Design review, third"); }))
        << meeting->title().toStdString();
    // The renamed row may be made again: no field is left on the page.
    EXPECT_TRUE(spinUntil([&] { return named(f.view.contentItem(), QStringLiteral("renameField")) == 0; }))
        << "the field goes with the rename";
}
