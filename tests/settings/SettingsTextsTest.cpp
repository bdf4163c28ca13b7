/*
 * Checks the functions that turn settings state into row texts, button states and menu entries,
 * and the rules that decide what a pressed shortcut leads to. Most tests pass plain values in and
 * compare the returned text or struct exactly, so a change of wording has to be made here as well.
 * Where several rules compete, a local Case table puts inputs beside expected results and one loop
 * runs through it, with rows chosen to show which rule wins. Two tests reach further: the storage
 * one writes real files into a temporary folder, and the hours one changes the process-wide
 * default locale and must set it back.
 */
#include "settings/SettingsTexts.h"
#include "settings/ShortcutKeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace SettingsTexts;

TEST(SettingsTexts, OnlyTheFiveRawValuesNameATab)
{
    // The round trip only holds if no two sections share a raw value, and a section added to
    // allSections is covered without touching this test.
    for (Section s : allSections)
        EXPECT_EQ(sectionFromRaw(rawValue(s)), s);
    EXPECT_EQ(title(Section::teleprompter), QStringLiteral("Teleprompter & notch"));
    // Matching is exact: a different case or a leading space gives no section, not a nearest match
    // or a default.
    for (const char* other : {"advanced", "General", "", " general"})
        EXPECT_FALSE(sectionFromRaw(QLatin1String(other))) << other;
}

TEST(SettingsTexts, AccountCalendarAndGoogleWords)
{
    // With neither a name nor an address the row falls back to the service name and the sign-in
    // prompt. Once an address is passed it takes the prompt's place.
    EXPECT_EQ(accountRow(std::nullopt, {}).title, QStringLiteral("Google"));
    EXPECT_EQ(accountRow(std::nullopt, {}).detail, QStringLiteral("Sign in to create Meet links and send invites."));
    EXPECT_EQ(accountRow(QStringLiteral("Sam"), QStringLiteral("sam@example.com")).detail, QStringLiteral("sam@example.com"));
    EXPECT_EQ(signInTitle(true), QStringLiteral("Opening Google..."));
    EXPECT_EQ(googlePermissionsDetail({QStringLiteral("contacts")}),
              QStringLiteral("Missing: contacts. Reconnect and tick every box."));
    // Nothing missing is a case of its own with its own sentence, not the "Missing:" text with a
    // blank list.
    EXPECT_EQ(googlePermissionsDetail({}), QStringLiteral("Invitations, calendar and contact photos are allowed."));
    // Access granted reads the same whether or not an account is signed in.
    EXPECT_EQ(calendarsDetail(true, false), calendarsDetail(true, true));
    EXPECT_EQ(calendarsDetail(false, false), QStringLiteral("Allow access to show your meetings."));
    // The second flag matters only while access is not granted, where it has to change the
    // wording.
    EXPECT_NE(calendarsDetail(false, true), calendarsDetail(false, false));
}

TEST(SettingsTexts, VersionRowAndItsButton)
{
    EXPECT_EQ(versionTitle(QStringLiteral("Mivo"), QStringLiteral("1.4"), QStringLiteral("212")), QStringLiteral("Mivo 1.4 (212)"));
    // This call and the next pass the same version, so the flag alone picks the sentence: a source
    // build says so even when a version is given.
    EXPECT_TRUE(versionDetail(true, QStringLiteral("1.5")).startsWith(QStringLiteral("Built from source.")));
    EXPECT_TRUE(versionDetail(false, QStringLiteral("1.5")).startsWith(QStringLiteral("Version 1.5 is downloaded.")));
    EXPECT_EQ(versionDetail(false, std::nullopt), QStringLiteral("Checks for a new version once a day, never during a call."));
    struct Case { bool service, canCheck, ready; const char* title; bool enabled; };
    // The first row shows that a ready update wins even when checking is not possible. Without a
    // service the title stays the ordinary one and only the button is disabled. A service that can
    // neither check nor is ready reads as a download in progress.
    const Case cases[] = {
        {true, false, true, "Restart to Update", true},
        {true, true, false, "Check for Updates\u2026", true},
        {false, false, false, "Check for Updates\u2026", false},
        {true, false, false, "Downloading\u2026", false},
    };
    for (const Case& c : cases) {
        const UpdateButton b = updateButton(c.service, c.canCheck, c.ready);
        // The ellipsis sits in a narrow literal, so fromUtf8 gets it right only when the compiler
        // encodes such literals as UTF-8, the default in GCC and Clang.
        EXPECT_EQ(b.title, QString::fromUtf8(c.title));
        EXPECT_EQ(b.enabled, c.enabled) << c.title;
    }
}

TEST(SettingsTexts, PermissionRowsTakeTheFirstRuleThatHolds)
{
    using K = Permissions::Kind;
    using S = Permissions::State;
    struct Case { K kind; S state; bool relaunch, blocked, repair; PermissionControl control; bool warning; };
    // The rows fix the order of the rules: relaunch, then granted, then the kind's own repair
    // flag, then the state. In that last step needed leads to grant and denied leads to
    // openSettings. The blocked flag counts for screenRecording and the repair flag for
    // accessibility, which is why the microphone row with both set still gets grant.
    const Case cases[] = {
        // A relaunch wins over every state.
        {K::screenRecording, S::granted, true, false, false, PermissionControl::reopen, true},
        {K::screenRecording, S::denied, true, true, false, PermissionControl::reopen, true},
        {K::microphone, S::granted, false, false, false, PermissionControl::granted, false},
        // A granted kind shows the pill even while another kind needs repair.
        {K::accessibility, S::granted, false, false, true, PermissionControl::granted, false},
        {K::accessibility, S::needed, false, false, true, PermissionControl::repair, false},
        {K::screenRecording, S::denied, false, true, false, PermissionControl::repair, false},
        // The repair flags belong to their own kind only.
        {K::microphone, S::needed, false, true, true, PermissionControl::grant, false},
        {K::microphone, S::denied, false, false, false, PermissionControl::openSettings, false},
        {K::contacts, S::needed, false, false, false, PermissionControl::grant, false},
    };
    for (const Case& c : cases) {
        // The braces fill the facts by position, so swapping two of the bools in PermissionFacts
        // would still compile but test something else.
        const PermissionFacts f{c.kind, c.state, c.relaunch, c.blocked, c.repair};
        EXPECT_EQ(permissionControl(f), c.control) << Permissions::rawValue(c.kind).toStdString();
        EXPECT_EQ(permissionWarning(f), c.warning);
    }
    EXPECT_EQ(permissionDetail({K::microphone, S::denied}), QStringLiteral("Records your own voice. Turn it back on in Settings."));
    EXPECT_EQ(permissionControlTitle(PermissionControl::openSettings), QStringLiteral("Open Settings"));
    // The third value is the relaunch flag. It overrides the state in the text as well, so a kind
    // still reported as denied reads as allowed.
    EXPECT_TRUE(permissionDetail({K::screenRecording, S::denied, true}).startsWith(QStringLiteral("Allowed in Settings.")));
}

TEST(SettingsTexts, AScreenTheDesktopAsksForAtTheFirstRecordingSaysSoAndOffersNothingToDo)
{
    using K = Permissions::Kind;
    using S = Permissions::State;
    // The state is granted on purpose: without the extra fact these values would give the granted
    // control, so the checks prove that the fact is looked at first.
    PermissionFacts f{K::screenRecording, S::granted};
    f.askedAtRecording = true;
    EXPECT_EQ(permissionControl(f), PermissionControl::askedAtRecording);
    EXPECT_EQ(permissionControlTitle(PermissionControl::askedAtRecording), QStringLiteral("Asked at recording"));
    EXPECT_EQ(permissionDetail(f), QStringLiteral("Asked by the desktop at the first recording."));
    EXPECT_FALSE(permissionWarning(f));
    // Only the kind changes and the fact stays set, so the result must drop back to what the state
    // says.
    f.kind = K::microphone;
    EXPECT_EQ(permissionControl(f), PermissionControl::granted) << "the fact belongs to the screen only";
}

TEST(SettingsTexts, TheShortcutsNoteSaysWhereThisDesktopLetsThemFire)
{
    struct Case {
        ShortcutReach reach;
        const char* note;
        const char* warning;
    };
    const Case cases[] = {
        {ShortcutReach::everywhere, "They work in any app.", ""},
        {ShortcutReach::x11WindowsOnly, "",
         "This desktop offers apps no global shortcuts, so these work only while a Mivo window or another X11 app is in "
         "front \u2014 not while your call's window is."},
        {ShortcutReach::waitingForDesktop, "", "Waiting for the desktop to allow these shortcuts."},
        {ShortcutReach::refusedByDesktop, "", "The desktop did not allow these shortcuts, so they do not work. Change one to ask again."},
        {ShortcutReach::nowhere, "", "This desktop offers apps no global shortcuts, so these do not work."},
    };
    // Both fields are compared for each reach, so a sentence that moves from warning to note fails
    // even if its words stay the same.
    for (const Case& c : cases) {
        const ShortcutsReach texts = shortcutsReach(c.reach);
        EXPECT_EQ(texts.note, QString::fromUtf8(c.note));
        EXPECT_EQ(texts.warning, QString::fromUtf8(c.warning));
    }
}

TEST(SettingsTexts, StorageLineCountsTheFolderAndNamesItUnderHome)
{
    // The arguments are count, bytes, folder and home. Checking only the start and the end leaves
    // the wording for a size of zero bytes open.
    const QString one = storageLine(1, 0, QStringLiteral("/home/sam/.local/share/Mivo"), QStringLiteral("/home/sam"));
    EXPECT_TRUE(one.startsWith(QStringLiteral("1 recording \u00B7 "))) << one.toStdString();
    EXPECT_TRUE(one.endsWith(QStringLiteral(" in ~/.local/share/Mivo"))) << one.toStdString();
    EXPECT_TRUE(storageLine(0, 0, QStringLiteral("/data/Mivo"), QStringLiteral("/home/sam")).startsWith(QStringLiteral("0 recordings")));
    // Sizes use decimal units: 1,400,000,000 bytes is 1.4 GB, while dividing by 1024 three times
    // would give about 1.3.
    EXPECT_TRUE(storageLine(12, 1'400'000'000, QStringLiteral("/home/sam/x"), QStringLiteral("/home/sam"))
                    .endsWith(QStringLiteral("1.4 GB in ~/x")));
    // A folder beside the home folder that only starts with its name is not under it.
    EXPECT_TRUE(storageLine(2, 0, QStringLiteral("/home/samuel/Mivo"), QStringLiteral("/home/sam")).endsWith(QStringLiteral(" in /home/samuel/Mivo")));

    QTemporaryDir dir;
    QFile a(dir.filePath(QStringLiteral("a.mov"))), b(dir.filePath(QStringLiteral("b.json")));
    // Comparing the written count stops the test on a short write, which would otherwise look like
    // a wrong sum further down.
    ASSERT_TRUE(a.open(QIODevice::WriteOnly) && a.write(QByteArray(1000, 'x')) == 1000);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly) && b.write(QByteArray(24, 'y')) == 24);
    // QFile buffers its writes, so the files are closed before their sizes are read from disk.
    a.close();
    b.close();
    // Opening a file for writing does not create its parent folder, so this has to come first.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("inner")));
    QFile deep(dir.filePath(QStringLiteral("inner/deep.bin")));
    ASSERT_TRUE(deep.open(QIODevice::WriteOnly) && deep.write(QByteArray(5000, 'z')) == 5000);
    deep.close();
    // 1000 + 24 = 1024. Counting the 5000 bytes in the inner folder too would give 6024.
    EXPECT_EQ(folderBytes(dir.path()), 1024) << "entries directly inside, not the folders below";
    // A folder that does not exist counts as zero bytes and is not an error.
    EXPECT_EQ(folderBytes(dir.filePath(QStringLiteral("missing"))), 0);
}

TEST(SettingsTexts, ScreenChoicesKeepAnUnpluggedScreen)
{
    const auto call = Choice{QStringLiteral("call"), QStringLiteral("The screen with the call")};
    EXPECT_EQ(screenChoices({QStringLiteral("eDP-1")}, QStringLiteral("call")),
              (std::vector<Choice>{call, {QStringLiteral("eDP-1"), QStringLiteral("eDP-1")}}));
    // A saved screen that is absent is added last with its value unchanged and only its text
    // marked, so the menu can still show the current choice.
    EXPECT_EQ(screenChoices({QStringLiteral("eDP-1")}, QStringLiteral("HDMI-1")),
              (std::vector<Choice>{call, {QStringLiteral("eDP-1"), QStringLiteral("eDP-1")},
                                   {QStringLiteral("HDMI-1"), QStringLiteral("HDMI-1 (not connected)")}}));
    // A saved screen that is connected is not listed twice: the call entry plus two screens makes
    // 3.
    EXPECT_EQ(screenChoices({QStringLiteral("eDP-1"), QStringLiteral("HDMI-1")}, QStringLiteral("HDMI-1")).size(), 3u);
    EXPECT_EQ(screenDetail(1), QStringLiteral("This computer has one screen, so that's the one."));
    // No screens reported reads the same as one.
    EXPECT_EQ(screenDetail(0), screenDetail(1));
    EXPECT_NE(screenDetail(2), screenDetail(1));
}

TEST(SettingsTexts, HoursWorkingDayAndLinkWords)
{
    EXPECT_EQ(hourLabel(0, true), QStringLiteral("00:00"));
    EXPECT_EQ(hourLabel(17, true), QStringLiteral("17:00"));
    // The 12-hour labels follow the default locale, so it is pinned here to get the same words on
    // any machine. Hour 13 becomes 1 PM and hour 0 becomes 12 AM.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(hourLabel(13, false), QStringLiteral("1 PM"));
    EXPECT_EQ(hourLabel(0, false), QStringLiteral("12 AM"));
    // The default locale belongs to the whole process, so it is put back for later tests. The
    // checks above are EXPECT, not ASSERT, so a failing label still reaches this line.
    QLocale::setDefault(QLocale::system());

    EXPECT_FALSE(workingHours(9, 18).warning);
    // The end must be strictly later than the start: 9 to 9 is an empty day and warns just like 18
    // to 9.
    for (auto [start, end] : {std::pair{18, 9}, std::pair{9, 9}}) {
        EXPECT_TRUE(workingHours(start, end).warning);
        EXPECT_EQ(workingHours(start, end).detail, QStringLiteral("The day ends before it starts \u2014 nothing can be suggested."));
    }
    EXPECT_EQ(openQuietlyDetail(false, std::nullopt), QStringLiteral("Your browser comes forward each time."));
    EXPECT_EQ(openQuietlyDetail(false, QStringLiteral("Firefox")), QStringLiteral("Firefox comes forward each time."));
    EXPECT_EQ(openInBrowserDetail(QStringLiteral("Alt+C")), QStringLiteral("Controls Alt+C. Buttons in Mivo always open the meeting."));
    EXPECT_EQ(confirmDetail(QStringLiteral("Alt+C")), QStringLiteral("A one-line notice after Alt+C."));
    // The second flag decides whether the tray is mentioned, and only while detection is missing.
    // With detection on, the full sentence appears even without a tray.
    EXPECT_EQ(autoRecordDetail(false, true), QStringLiteral("Needs call detection. Without it, record from the tray."));
    EXPECT_EQ(autoRecordDetail(false, false), QStringLiteral("Needs call detection.")) << "no tray to record from";
    EXPECT_EQ(autoRecordDetail(true, false), QStringLiteral("Screen, call audio and your mic, from the first second."));
}

TEST(SettingsTexts, GlassSliderSwitchesOffAtTheThresholdAndKeepsTheAmount)
{
    EXPECT_EQ(glassValue(false, 0.7), 0.0);
    EXPECT_EQ(glassValue(true, 0.7), 0.7);
    struct Case { double v; bool on; std::optional<double> amount; };
    // The threshold itself counts as off: 0.04 switches the glass off, 0.0401 switches it on. When
    // off, no amount is returned, so a caller has nothing to overwrite the stored one with.
    for (const Case& c : {Case{0.03, false, std::nullopt}, Case{0.04, false, std::nullopt}, Case{0.0401, true, 0.0401},
                          Case{0.5, true, 0.5}}) {
        EXPECT_EQ(glassWrite(c.v).glass, c.on) << c.v;
        // Exact comparison of doubles works because the amount is expected back unrounded.
        EXPECT_EQ(glassWrite(c.v).amount, c.amount) << c.v;
    }
}

TEST(SettingsTexts, LanguageRowNeverClaimsEnglishForAuto)
{
    const LanguageRow autoWithout = languageRow(QStringLiteral("auto"), false);
    EXPECT_TRUE(autoWithout.offer);
    // The sentence for the other flag value does mention English, for summaries, so the two cases
    // cannot share one text.
    EXPECT_FALSE(autoWithout.detail.contains(QStringLiteral("English")));
    const LanguageRow autoWith = languageRow(QStringLiteral("auto"), true);
    EXPECT_FALSE(autoWith.offer);
    EXPECT_EQ(autoWith.detail, QStringLiteral("Every call is written in the language it is spoken in. Summaries are in English."));
    EXPECT_EQ(languageRow(QStringLiteral("hi"), true).detail, QStringLiteral("Every call is written in Hindi. Summaries are in English."));
    EXPECT_TRUE(languageRow(QStringLiteral("fr"), false).detail.contains(QStringLiteral("French")));

    const std::vector<Choice> menu = languageChoices();
    // An ASSERT, because the fixed indexes below would read past the end of a shorter menu. More
    // than 5 entries also gives the closing loop at least two to check.
    ASSERT_GT(menu.size(), 5u);
    EXPECT_EQ(menu[0].value, QStringLiteral("auto"));
    EXPECT_EQ(menu[0].text, QStringLiteral("Auto-detect"));
    EXPECT_EQ(menu[1].value, QStringLiteral("en"));
    EXPECT_EQ(menu[2].value, QStringLiteral("hi"));
    EXPECT_TRUE(menu[3].value.isEmpty()) << "the separator";
    // The languages pinned to the top must not appear again below the separator.
    for (size_t i = 4; i < menu.size(); ++i)
        EXPECT_TRUE(menu[i].value != QStringLiteral("en") && menu[i].value != QStringLiteral("hi") && menu[i].value != QStringLiteral("auto"));
}

TEST(ShortcutKeys, APressIsStoredOnlyWithAltOrCtrl)
{
    using O = ShortcutKeys::Outcome;
    using M = KeyCombo::Modifiers;
    struct Case { bool escape; uint32_t bits; bool taken; O outcome; };
    // The rows fix the order: Escape, then no modifier, then the need for Alt or Ctrl, then taken,
    // then store. Command with Shift is marked taken yet still gets needsAltOrCtrl, so that rule
    // comes before the taken check.
    const Case cases[] = {
        {false, 0, false, O::ignore},
        {false, M::command, false, O::needsAltOrCtrl},
        {false, M::shift, false, O::needsAltOrCtrl},
        {false, M::command | M::shift, true, O::needsAltOrCtrl},
        {false, M::option, true, O::taken},
        {false, M::option | M::command, false, O::store},
        {false, M::control | M::shift, false, O::store},
        // Escape ends the recording whatever is held, so it can never be stored.
        {true, M::option, false, O::stop},
        {true, 0, false, O::stop},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutKeys::classify(c.escape, c.bits, c.taken), c.outcome) << c.bits;
    EXPECT_EQ(ShortcutKeys::warningText(O::needsAltOrCtrl), QStringLiteral("Use Alt or Ctrl"));
    EXPECT_EQ(ShortcutKeys::warningMs(O::needsAltOrCtrl), 1600);
    EXPECT_EQ(ShortcutKeys::warningText(O::taken), QStringLiteral("Already used"));
    EXPECT_EQ(ShortcutKeys::warningMs(O::taken), 1400);

    // Alt maps to option and Meta to command. The next line shows that the keypad flag is dropped,
    // so it cannot become part of a combination.
    EXPECT_EQ(ShortcutKeys::modifierBits(Qt::AltModifier | Qt::MetaModifier), uint32_t(M::option | M::command));
    EXPECT_EQ(ShortcutKeys::modifierBits(Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier), uint32_t(M::control | M::shift));
    // Qt reports Shift as a key press of its own, so it has to be told apart from a key that can
    // complete a combination.
    EXPECT_TRUE(ShortcutKeys::isModifierKey(Qt::Key_Shift));
    EXPECT_FALSE(ShortcutKeys::isModifierKey(Qt::Key_K));
}
