#include "core/HotKeyCenter.h"
#include "support/LogCapture.h"
#include "preferences/Settings.h"
#include "doubles/FakeKeyGrabber.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <map>

namespace {
using ID = HotKeyCenter::ID;
const KeyCombo optionC{8, {KeyCombo::Modifiers::option}};
const KeyCombo optionN{45, {KeyCombo::Modifiers::option}};

struct HotKeys : ::testing::Test {
    LogCapture log;
    FakeKeyGrabber grabber;
    HotKeyCenter center{&grabber};
    int fired = 0;
};
} // namespace

TEST_F(HotKeys, PressRunsTheHandlerOnceAfterTheEvent)
{
    ASSERT_TRUE(center.registerShortcut(optionC, ID::newMeeting, [this] { ++fired; }));
    grabber.press(8, 2);
    EXPECT_EQ(fired, 0) << "the handler is queued, never run inside the key event";
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
}

TEST_F(HotKeys, RegisteringAgainReplacesTheCombination)
{
    center.registerShortcut(optionC, ID::newMeeting, [this] { ++fired; });
    center.registerShortcut(optionN, ID::newMeeting, [this] { fired += 10; });
    EXPECT_EQ(grabber.grabCount(), 1u);
    grabber.press(8, 2);
    grabber.press(45, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 10);
    EXPECT_EQ(center.registered(ID::newMeeting), optionN);
}

TEST_F(HotKeys, RefusedCombinationIsLoggedAndLeavesOthersAlone)
{
    center.registerShortcut(optionC, ID::newMeeting, [] {});
    grabber.markTaken(8, 2);
    // A failed registration drops the earlier one of the same id too.
    EXPECT_FALSE(center.registerShortcut(optionC, ID::newMeeting, [this] { ++fired; }));
    EXPECT_TRUE(center.registerShortcut(optionN, ID::findTime, [this] { fired += 10; }));
    EXPECT_FALSE(center.registered(ID::newMeeting));
    grabber.press(8, 2);
    grabber.press(45, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 10);
    EXPECT_TRUE(log.contains(QStringLiteral("hotkey Alt+C FAILED to register (X error 10)"))) << log.messages().join('\n').toStdString();
}

TEST_F(HotKeys, UnregisterAllSilencesEverythingAndStartsAfresh)
{
    center.registerShortcut(optionC, ID::newMeeting, [this] { ++fired; });
    center.registerShortcut(KeyCombo{125, {6}}, ID::nextPrompt, [this] { ++fired; });
    center.unregisterAll();
    EXPECT_EQ(grabber.grabCount(), 0u);
    grabber.press(8, 2);
    grabber.press(125, 6);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(center.registerShortcut(optionC, ID::newMeeting, [this] { ++fired; }));
    grabber.press(8, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
}

TEST_F(HotKeys, HandlerMayUnregisterItself)
{
    center.registerShortcut(optionC, ID::record, [this] {
        ++fired;
        center.unregister(ID::record);
    });
    grabber.press(8, 2);
    QCoreApplication::processEvents();
    grabber.press(8, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
    center.unregister(ID::record); // nothing registered: nothing happens
}

TEST_F(HotKeys, CombinationWithoutModifiersRegisters)
{
    EXPECT_TRUE(center.registerShortcut(KeyCombo{96, {0}}, ID::screenshot, [this] { ++fired; }));
    grabber.press(96, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
}

TEST(HotKeyMessages, TakenCountReadsInSingularAndPlural)
{
    EXPECT_EQ(HotKeyCenter::takenMessage(1), QStringLiteral("1 shortcut is taken by another app — see Settings"));
    EXPECT_EQ(HotKeyCenter::takenMessage(2), QStringLiteral("2 shortcuts are taken by another app — see Settings"));
}

TEST_F(HotKeys, DefaultShortcutsWithTwoTakenLeaveNineWorking)
{
    const auto combos = HotKeyCenter::combos(Settings{});
    EXPECT_EQ(combos[0], optionC);
    EXPECT_EQ(combos[6], (KeyCombo{125, {6}}));
    EXPECT_EQ(combos[10], (KeyCombo{35, {6}}));
    grabber.markTaken(8, 2);   // ⌥C
    grabber.markTaken(126, 6); // ⌃⌥↑
    std::vector<HotKeyCenter::Shortcut> shortcuts;
    std::map<ID, int> runs;
    for (std::size_t i = 0; i < HotKeyCenter::allIDs.size(); ++i) {
        const ID id = HotKeyCenter::allIDs[i];
        shortcuts.push_back({combos[i], id, [&runs, id] { ++runs[id]; }});
    }
    const std::set<ID> refused = center.registerEach(shortcuts);
    EXPECT_EQ(refused, (std::set<ID>{ID::newMeeting, ID::previousPrompt}));
    EXPECT_EQ(HotKeyCenter::takenMessage(refused.size()), QStringLiteral("2 shortcuts are taken by another app — see Settings"));
    for (const KeyCombo& c : combos)
        grabber.press(c.keyCode, c.modifiers.rawValue);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs.size(), 9u);
    EXPECT_EQ(runs.count(ID::newMeeting), 0u);
    EXPECT_EQ(runs[ID::screenshot], 1);
}
