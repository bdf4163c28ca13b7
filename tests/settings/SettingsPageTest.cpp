#include "settings/SettingsPage.h"
#include "settings/ShortcutRecording.h"

#include "base/AppVariant.h"
#include "doubles/FixtureAppModel.h"
#include "onboarding/FirstRun.h"
#include "platform/StatusNotifierItem.h"
#include "preferences/DesktopTexts.h"
#include "support/QuickPointer.h"
#include "support/SpinUntil.h"
#include "support/Ticking.h"
#include "ui/ViewEngine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>
#include <memory>

namespace {

SettingsPage::Desktop desktop(QStringList screens = {QStringLiteral("screen")})
{
    SettingsPage::Desktop d;
    d.screenNames = [screens] { return screens; };
    d.browserName = [] { return std::optional<QString>(); };
    d.showInFiles = [](const QString&, std::function<void(bool)>) {};
    d.noticesFolder = QStringLiteral("/nonexistent");
    return d;
}

// The desktop's settings folder, a fresh one for the test's life: the login item's autostart entry goes there.
struct ScopedConfigHome {
    ScopedConfigHome() : before(qgetenv("XDG_CONFIG_HOME")) { qputenv("XDG_CONFIG_HOME", folder.path().toUtf8()); }
    ~ScopedConfigHome()
    {
        if (before.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", before);
    }
    [[nodiscard]] QString path(const QString& name) const { return folder.filePath(name); }
    // The autostart folder turned into a file: no entry can be written there.
    void blockAutostart() const
    {
        QDir(path(QStringLiteral("autostart"))).removeRecursively();
        QFile blocker(path(QStringLiteral("autostart")));
        blocker.open(QIODevice::WriteOnly);
    }
    QTemporaryDir folder;
    QByteArray before;
};

QQuickItem* named(QuickView& quick, const char* name) { return QuickPointer::find<QQuickItem>(quick.view.contentItem(), QLatin1String(name)); }

// The visible item with `text` that takes clicks (a button or a row), else null.
QQuickItem* clickable(QuickView& quick, const QString& text)
{
    for (QQuickItem* item : QuickPointer::itemsWith(quick.view, "text", text))
        if (item->metaObject()->indexOfSignal("clicked()") >= 0)
            return item;
    for (QQuickItem* item : QuickPointer::itemsWith(quick.view, "title", text))
        if (item->metaObject()->indexOfSignal("toggled(bool)") >= 0)
            return item;
    return nullptr;
}

bool showSettings(QuickView& quick, FixtureAppModel& app)
{
    return quick.show("import QtQuick\nimport Mivo.Settings\n"
                      "SettingsView { required property SettingsPage settings; page: settings; width: 900; height: 1400 }",
                      {{QStringLiteral("settings"), QVariant::fromValue<QObject*>(app->settingsPage())}}, QSize(900, 1400));
}

} // namespace

TEST(SettingsPage, TheTabIsRememberedAndAnUnknownStoredTabShowsGeneralUntilOneIsPicked)
{
    FixtureAppModel app;
    app.defaults.setValue(QStringLiteral("settings.section"), QStringLiteral("advanced"));
    SettingsPage& page = *app->settingsPage();
    page.setDesktop(desktop());
    EXPECT_EQ(page.section(), QStringLiteral("general"));
    page.setSection(QStringLiteral("nonsense"));
    EXPECT_EQ(app.defaults.value(QStringLiteral("settings.section")).toString(), QStringLiteral("advanced"));
    page.setSection(QStringLiteral("general"));
    EXPECT_EQ(app.defaults.value(QStringLiteral("settings.section")).toString(), QStringLiteral("general"));
    page.setSection(QStringLiteral("teleprompter"));

    // A page made later (the next launch) opens on the stored tab.
    SettingsPage again;
    again.attach(page.services());
    EXPECT_EQ(again.section(), QStringLiteral("teleprompter"));
}

TEST(SettingsPage, WritesGoThroughTheWholeRecordAndRefuseOtherKeys)
{
    FixtureAppModel app;
    SettingsPage& page = *app->settingsPage();
    page.setDesktop(desktop());
    int changes = 0;
    QObject::connect(&app.model(), &AppModel::settingsChanged, [&] { ++changes; });

    page.set(QStringLiteral("callDetection"), false);
    EXPECT_FALSE(app->settings().callDetection);
    EXPECT_EQ(changes, 1);
    page.set(QStringLiteral("callDetection"), false);
    EXPECT_EQ(changes, 1) << "an equal value changes nothing";
    page.set(QStringLiteral("hasCompletedOnboarding"), true);
    EXPECT_FALSE(app->settings().hasCompletedOnboarding) << "a field the page does not edit";
    page.set(QStringLiteral("workdayStartHour"), QStringLiteral("not a number"));
    EXPECT_EQ(app->settings().workdayStartHour, 9) << "a value of the wrong kind keeps the stored one";
    page.set(QStringLiteral("prompterPace"), QStringLiteral("fast"));
    EXPECT_EQ(app->settings().prompterPace, PrompterPace::fast);

    // Following the system, the moon stores light-off-dark-on in two writes; following again keeps dark.
    changes = 0;
    page.chooseAppearance(1);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(app->settings().followSystemAppearance);
    EXPECT_TRUE(app->settings().darkMode);
    page.chooseAppearance(-1);
    EXPECT_TRUE(app->settings().followSystemAppearance);
    EXPECT_TRUE(app->settings().darkMode);

    // The glass: 0.03 switches it off and keeps the amount; 0.5 switches it on at 0.5.
    Settings s = app->settings();
    s.notchGlassAmount = 0.7;
    app->setSettings(s);
    page.setGlass(0.03);
    EXPECT_FALSE(app->settings().notchGlass);
    EXPECT_DOUBLE_EQ(app->settings().notchGlassAmount, 0.7);
    EXPECT_DOUBLE_EQ(page.glassValue(), 0.0);
    page.setGlass(0.5);
    EXPECT_TRUE(app->settings().notchGlass);
    EXPECT_DOUBLE_EQ(app->settings().notchGlassAmount, 0.5);

    // Replaying the setup stores its first step and nothing else.
    s = app->settings();
    s.hasCompletedOnboarding = true;
    s.onboardingStep = 6;
    app->setSettings(s);
    page.replaySetup();
    EXPECT_EQ(app->settings().onboardingStep, 0);
    EXPECT_TRUE(app->settings().hasCompletedOnboarding);
}

TEST(SettingsPage, AFailedLoginItemSaysSoAndTheSwitchShowsTheDesktopsState)
{
    ScopedConfigHome config;
    config.blockAutostart();
    FixtureAppModel app;
    SettingsPage& page = *app->settingsPage();
    page.setDesktop(desktop());
    page.setOpensAtLogin(true);
    EXPECT_FALSE(page.opensAtLogin());
    EXPECT_EQ(app->statusLine()->status().kind, StatusMessage::Kind::error);
    QFile::remove(config.path(QStringLiteral("autostart")));
    page.setOpensAtLogin(true);
    EXPECT_TRUE(page.opensAtLogin());
}

TEST(SettingsPage, ASettingThatCannotBeSavedSaysSoAndHoldsForTheRun)
{
    FixtureAppModel::Options o;
    o.persistSettings = true;
    FixtureAppModel app(o);
    SettingsPage& page = *app->settingsPage();
    page.setDesktop(desktop());
    // The store's folder is taken by a file: its writes fail (also for root).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("config"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FileUserDefaults file(folder + QStringLiteral("/mivo.conf"));
    UserDefaults::setStandard(&file);

    page.set(QStringLiteral("callDetection"), false);
    const StatusMessage failed = StatusMessage::error(QStringLiteral("Couldn't save your settings. Check that ~/.config can be written."));
    EXPECT_TRUE(spinUntil([&] { return app->statusLine()->status() == failed; })) << "told once the write failed";
    EXPECT_FALSE(app->settings().callDetection) << "the change holds in memory";
    EXPECT_FALSE(page.values().value(QStringLiteral("callDetection")).toBool());

    // Writable again: the next change is saved without a word.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    app->statusLine()->setStatus(StatusMessage::neutral(QStringLiteral("Ready")));
    page.set(QStringLiteral("use24HourTime"), true);
    EXPECT_TRUE(file.sync());
    QCoreApplication::processEvents();
    EXPECT_EQ(app->statusLine()->status(), StatusMessage::neutral(QStringLiteral("Ready")));
    EXPECT_TRUE(Settings::load().use24HourTime);
    EXPECT_FALSE(Settings::load().callDetection) << "the whole record is written, the earlier change too";
    UserDefaults::setStandard(&app.defaults);
}

TEST(SettingsPage, ShortcutPressesAreStoredCheckedOrRefused)
{
    FixtureAppModel::Options o;
    o.persistSettings = true;
    FixtureAppModel app(o);
    app->start();
    SettingsPage& page = *app->settingsPage();
    page.setDesktop(desktop());
    // Row 0 is "New meeting link" (Alt+C); Alt+S is "Find a time".
    page.startRecording();
    EXPECT_TRUE(app.hotKeys->registered.empty()) << "nothing is registered while a key cap records";
    const auto press = [&](int key, int mods, quint32 sym) { return page.pressKey(0, key, mods, 0, sym); };
    EXPECT_EQ(press(Qt::Key_S, Qt::AltModifier, 's').value(QStringLiteral("warning")).toString(), QStringLiteral("Already used"));
    EXPECT_EQ(press(Qt::Key_K, Qt::MetaModifier, 'k').value(QStringLiteral("warning")).toString(), QStringLiteral("Use Alt or Ctrl"));
    EXPECT_EQ(press(Qt::Key_K, 0, 'k').value(QStringLiteral("outcome")).toString(), QStringLiteral("ignore"));
    EXPECT_EQ(press(Qt::Key_Alt, Qt::AltModifier, 0).value(QStringLiteral("outcome")).toString(), QStringLiteral("ignore"));
    EXPECT_EQ(press(Qt::Key_Escape, Qt::AltModifier, 0xff1b).value(QStringLiteral("outcome")).toString(), QStringLiteral("stop"));
    // The desktop's own combinations are taken: Alt+Tab, Alt+F4, Alt+Space, Ctrl+Alt+Delete.
    EXPECT_EQ(press(Qt::Key_Tab, Qt::AltModifier, 0xff09).value(QStringLiteral("warning")).toString(), QStringLiteral("Already used"));
    EXPECT_EQ(press(Qt::Key_F4, Qt::AltModifier, 0xffc1).value(QStringLiteral("warning")).toString(), QStringLiteral("Already used"));
    EXPECT_EQ(press(Qt::Key_Space, Qt::AltModifier, ' ').value(QStringLiteral("warning")).toString(), QStringLiteral("Already used"));
    EXPECT_EQ(press(Qt::Key_Delete, Qt::AltModifier | Qt::ControlModifier, 0xffff).value(QStringLiteral("warning")).toString(),
              QStringLiteral("Already used"));
    EXPECT_EQ(app->settings().newMeetingShortcut, (KeyCombo{8, {2}})) << "nothing stored so far";
    // Its own combination is accepted (and changes nothing); Alt+Super+K is stored with the bits 3.
    EXPECT_EQ(press(Qt::Key_C, Qt::AltModifier, 'c').value(QStringLiteral("outcome")).toString(), QStringLiteral("stored"));
    EXPECT_EQ(press(Qt::Key_K, Qt::AltModifier | Qt::MetaModifier, 'K').value(QStringLiteral("outcome")).toString(),
              QStringLiteral("stored"));
    EXPECT_EQ(app->settings().newMeetingShortcut, (KeyCombo{40, {3}}));
    page.stopRecording();
    EXPECT_EQ(app.hotKeys->registered.size(), 11u);
    EXPECT_EQ(page.shortcutRows().front().toMap().value(QStringLiteral("text")).toString(), QStringLiteral("Alt+Super+K"));

    // A refused registration marks its row.
    app.hotKeys->taken = {HotKeyCenter::ID::findTime};
    page.stopRecording();
    EXPECT_TRUE(page.shortcutRows().at(1).toMap().value(QStringLiteral("failed")).toBool());
    EXPECT_FALSE(page.shortcutRows().at(0).toMap().value(QStringLiteral("failed")).toBool());
    EXPECT_EQ(app->statusLine()->status().text, QStringLiteral("1 shortcut is taken by another app \u2014 see Settings"));

    // On a Wayland desktop a registration waits for the desktop's answer; one refused then marks its row too.
    app.hotKeys->taken.clear();
    page.stopRecording();
    EXPECT_FALSE(page.shortcutRows().at(1).toMap().value(QStringLiteral("failed")).toBool());
    app.hotKeys->refuseLater(HotKeyCenter::ID::findTime);
    EXPECT_TRUE(page.shortcutRows().at(1).toMap().value(QStringLiteral("failed")).toBool()) << "a late refusal is only logged";
    EXPECT_FALSE(page.shortcutRows().at(0).toMap().value(QStringLiteral("failed")).toBool());
    EXPECT_EQ(app->statusLine()->status().text, QStringLiteral("1 shortcut is taken by another app \u2014 see Settings"));
    app->stop();
}

TEST(SettingsPage, TheViewSwitchesTabsAndItsRowsWriteThroughRealClicks)
{
    FixtureAppModel app;
    QuickView quick; // last: the view goes before the model it shows
    ASSERT_TRUE(showSettings(quick, app)) << quick.error.toStdString();
    SettingsPage* page = app->settingsPage();
    page->setDesktop(desktop());
    ASSERT_TRUE(spinUntil([&] { return clickable(quick, QStringLiteral("Replay setup")) != nullptr; })) << "the General tab first";

    // The Meetings tab: call detection off greys out the automatic recording, whose value stays.
    QQuickItem* tabs = named(quick, "settingsTabs");
    ASSERT_NE(tabs, nullptr);
    QMetaObject::invokeMethod(tabs, "picked", Q_ARG(QVariant, QStringLiteral("meetings")));
    EXPECT_EQ(app.defaults.value(QStringLiteral("settings.section")).toString(), QStringLiteral("meetings"));
    QQuickItem* detection = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (detection = clickable(quick, QStringLiteral("Call detection"))) != nullptr; }));

    // The search block stands between the on-device models and the instant link.
    const auto top = [&](const QString& text) {
        const auto items = QuickPointer::itemsWith(quick.view, "text", text);
        return items.empty() ? -1.0 : items.front()->mapToScene(QPointF()).y();
    };
    ASSERT_TRUE(spinUntil([&] { return named(quick, "searchIndexDetail") != nullptr; })) << "the search block shows";
    const double search = named(quick, "searchIndexDetail")->mapToScene(QPointF()).y();
    EXPECT_LT(top(QStringLiteral("On-device models")), search);
    EXPECT_LT(search, top(QStringLiteral("Instant link")));
    QuickPointer::click(quick.view, QuickPointer::centre(detection));
    EXPECT_FALSE(app->settings().callDetection);
    QQuickItem* autoRecord = named(quick, "autoRecordRow");
    ASSERT_NE(autoRecord, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !autoRecord->isEnabled(); }));
    // The tray is named only while a tray host shows the item.
    TrayPresence::shared().setShown(false);
    EXPECT_EQ(autoRecord->property("detail").toString(), QStringLiteral("Needs call detection."));
    TrayPresence::shared().setShown(true);
    EXPECT_EQ(autoRecord->property("detail").toString(), QStringLiteral("Needs call detection. Without it, record from the tray."));
    TrayPresence::shared().setShown(false);
    QuickPointer::click(quick.view, QuickPointer::centre(autoRecord));
    EXPECT_TRUE(app->settings().autoRecordMeetings) << "a disabled row is not written";

    // The tray's red dot: without a tray host its row says why it has no effect and keeps the stored choice.
    QQuickItem* dot = named(quick, "recordingDotRow");
    ASSERT_NE(dot, nullptr);
    const bool dotOn = app->settings().menuBarRecordingDot;
    EXPECT_FALSE(dot->isEnabled());
    EXPECT_EQ(dot->property("detail").toString(), QStringLiteral("Needs a tray. This desktop shows none."));
    QuickPointer::click(quick.view, QuickPointer::centre(dot));
    EXPECT_EQ(app->settings().menuBarRecordingDot, dotOn);
    TrayPresence::shared().setShown(true);
    ASSERT_TRUE(spinUntil([&] { return dot->isEnabled(); }));
    EXPECT_EQ(dot->property("detail").toString(), QStringLiteral("Shows on Mivo's icon while a recording runs."));
    QuickPointer::click(quick.view, QuickPointer::centre(dot));
    EXPECT_NE(app->settings().menuBarRecordingDot, dotOn);
    TrayPresence::shared().setShown(false);

    // Opening links in the browser off: the quiet row goes.
    QQuickItem* quiet = named(quick, "openQuietlyRow");
    ASSERT_NE(quiet, nullptr);
    EXPECT_TRUE(quiet->isVisible());
    QQuickItem* browser = clickable(quick, QStringLiteral("Open shortcut links in my browser"));
    ASSERT_NE(browser, nullptr);
    QuickPointer::click(quick.view, QuickPointer::centre(browser));
    EXPECT_FALSE(app->settings().openInBrowser);
    EXPECT_TRUE(spinUntil([&] { return !quiet->isVisible(); }));

    // A reversed working day is stored as chosen and only warned about.
    page->set(QStringLiteral("workdayStartHour"), 18);
    page->set(QStringLiteral("workdayEndHour"), 9);
    QQuickItem* hours = named(quick, "workingHoursRow");
    ASSERT_NE(hours, nullptr);
    EXPECT_TRUE(hours->property("warning").toBool());

    // The Shortcuts tab lists the eleven commands, first to last.
    QMetaObject::invokeMethod(tabs, "picked", Q_ARG(QVariant, QStringLiteral("shortcuts")));
    ASSERT_TRUE(spinUntil([&] { return named(quick, "shortcutRow:Play / pause scrolling") != nullptr; }));
    EXPECT_NE(named(quick, "shortcutRow:New meeting link"), nullptr);
}

// No window can be kept out of a capture on this desktop: the notch's capture row shows the notch as shown in shares
// whatever is stored, takes no click, and promises no privacy.
TEST(SettingsPage, TheNotchCaptureRowSaysTheNotchShowsInSharesAndCannotBeTurnedOff)
{
    FixtureAppModel app;
    QuickView quick;
    ASSERT_TRUE(showSettings(quick, app)) << quick.error.toStdString();
    app->settingsPage()->setDesktop(desktop());
    QMetaObject::invokeMethod(named(quick, "settingsTabs"), "picked", Q_ARG(QVariant, QStringLiteral("teleprompter")));
    QQuickItem* row = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (row = clickable(quick, QStringLiteral("Show the notch in recordings and shares"))) != nullptr; }));
    ASSERT_FALSE(app->settings().islandVisibleInCapture);
    EXPECT_TRUE(row->property("checked").toBool());
    EXPECT_FALSE(row->isEnabled());
    const QString detail = row->property("detail").toString();
    EXPECT_FALSE(detail.contains(QStringLiteral("private"))) << detail.toStdString();
    EXPECT_TRUE(detail.contains(QStringLiteral("anyone you share your screen with can see your script"))) << detail.toStdString();
    QuickPointer::click(quick.view, QuickPointer::centre(row));
    EXPECT_FALSE(app->settings().islandVisibleInCapture) << "a fixed row is not written";
}

TEST(SettingsPage, ATabChosenInCodeAfterAClickStillMovesTheUnderline)
{
    FixtureAppModel app;
    QuickView quick;
    ASSERT_TRUE(showSettings(quick, app)) << quick.error.toStdString();
    SettingsPage* page = app->settingsPage();
    QQuickItem* tabs = named(quick, "settingsTabs");
    ASSERT_NE(tabs, nullptr);
    const auto items = QuickPointer::itemsWith(quick.view, "text", QStringLiteral("Meetings"));
    ASSERT_FALSE(items.empty());
    QuickPointer::click(quick.view, QuickPointer::centre(items.front()));
    ASSERT_TRUE(spinUntil([&] { return page->section() == QStringLiteral("meetings"); })) << "the click picks the tab";
    EXPECT_EQ(tabs->property("selection").toString(), QStringLiteral("meetings"));

    // A click must not take the selection over from the page: a tab chosen later in code shows too.
    page->setSection(QStringLiteral("general"));
    EXPECT_EQ(tabs->property("selection").toString(), QStringLiteral("general"));
}

TEST(SettingsPage, AKeyCapRecordsThroughRealKeyEventsAndRegistersTheShortcutsAgain)
{
    FixtureAppModel::Options o;
    o.persistSettings = true;
    FixtureAppModel app(o);
    app->start();
    app.defaults.setValue(QStringLiteral("settings.section"), QStringLiteral("shortcuts"));
    QuickView quick; // last: the view goes before the model it shows
    ASSERT_TRUE(showSettings(quick, app)) << quick.error.toStdString();
    QQuickItem* cap = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (cap = named(quick, "shortcutCap:New meeting link")) != nullptr; }));
    QuickPointer::click(quick.view, QuickPointer::centre(cap));
    ASSERT_TRUE(cap->property("recording").toBool());
    EXPECT_TRUE(app.hotKeys->registered.empty()) << "the shortcuts are let go while a key cap records";

    const auto key = [&](int k, Qt::KeyboardModifiers mods, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QCoreApplication::sendEvent(&quick.view, &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods, text);
        QCoreApplication::sendEvent(&quick.view, &release);
        QCoreApplication::processEvents();
    };
    // Super+K asks for Alt or Ctrl and goes on recording; Ctrl+Alt+N is stored and ends it.
    key(Qt::Key_K, Qt::MetaModifier, QStringLiteral("k"));
    EXPECT_EQ(cap->property("warning").toString(), QStringLiteral("Use Alt or Ctrl"));
    EXPECT_TRUE(cap->property("recording").toBool());
    key(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("n"));
    EXPECT_EQ(app->settings().newMeetingShortcut, (KeyCombo{45, {6}}));
    EXPECT_FALSE(cap->property("recording").toBool());
    EXPECT_EQ(app.hotKeys->registered.size(), 11u);
    EXPECT_TRUE(spinUntil([&] { return cap->property("text").toString() == QStringLiteral("Ctrl+Alt+N"); }))
        << "the same key cap shows the stored shortcut";
    app->stop();
}

// The settings switch and the all-set card write the login item through the application's one writer: the entry
// in the desktop's autostart folder; a folder that cannot be written is reported by both the same way.
TEST(SettingsPage, TheSwitchAndTheAllSetCardShareTheLoginItemsWriter)
{
    ScopedConfigHome config;
    FixtureAppModel app;
    SettingsPage& page = *app->settingsPage();
    page.setDesktop(desktop());
    const QString entry = config.path(QStringLiteral("autostart/") + AppVariant::bundleIdentifier() + QStringLiteral(".desktop"));

    page.setOpensAtLogin(true);
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(page.opensAtLogin());
    ASSERT_TRUE(app->firstRun());
    EXPECT_TRUE(app->firstRun()->opensAtLogin()) << "the card reads what the switch wrote";
    EXPECT_FALSE(app->firstRun()->setOpensAtLogin(false));
    EXPECT_FALSE(QFile::exists(entry));
    page.readOpensAtLogin(); // as the Meetings tab does when it shows
    EXPECT_FALSE(page.opensAtLogin());

    // The folder turned into a file: both say so on the status line.
    config.blockAutostart();
    for (const auto& turnOn : std::vector<std::function<void()>>{[&] { page.setOpensAtLogin(true); },
                                                                 [&] { app->firstRun()->setOpensAtLogin(true); }}) {
        app->statusLine()->setStatus(StatusMessage::neutral(QStringLiteral("Ready")));
        turnOn();
        EXPECT_EQ(app->statusLine()->status().kind, StatusMessage::Kind::error);
        EXPECT_EQ(app->statusLine()->status().text, DesktopTexts::loginItemRefused());
    }
    EXPECT_FALSE(page.opensAtLogin());
}

// A model row's estimate while the model is made ready is redrawn twice a second only while it can be seen: the
// settings window keeps its rows while it is hidden, and their own `visible` stays true there.
TEST(SettingsPage, AModelRowsEstimateTicksOnlyWhileItsWindowShows)
{
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Mivo.Settings\nModelRow { width: 500; title: \"Transcription\" }",
                      QUrl::fromLocalFile(QStringLiteral("/nonexistent/Row.qml")));
    std::unique_ptr<QObject> row(component.createWithInitialProperties(
        {{"state", QStringLiteral("preparing")}, {"since", QDateTime::currentDateTime().addSecs(-20)}}));
    ASSERT_TRUE(row) << component.errorString().toStdString();
    const WindowTicks ticks = ticksInAWindow(qobject_cast<QQuickItem*>(row.get()), {500, 120});
    EXPECT_FALSE(ticks.neverShown) << "in a window never shown";
    EXPECT_TRUE(ticks.shown) << "once the window shows";
    EXPECT_FALSE(ticks.hidden) << "once the window is hidden";
}
