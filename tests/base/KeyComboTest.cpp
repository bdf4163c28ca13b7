/*
 * Checks the text, number and JSON forms of key combinations, and the raw numbers of the hot key
 * IDs. Most tests run a table of cases through one conversion. Key codes, modifier bits and IDs
 * are pinned as plain numbers, so renumbering any of those listed fails here.
 */
#include "core/HotKeyCenter.h"
#include "base/KeyCombo.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(KeyCombo, NamesFromBothTables)
{
    struct Case { uint32_t code; const char* name; };
    // Code 105 gets no name of its own and comes out as "Key" and its number.
    for (const Case& c : {Case{49, "Space"}, Case{0, "A"}, Case{105, "Key105"}, Case{125, "Down"}, Case{36, "Return"},
                          Case{47, "."}, Case{50, "`"}, Case{29, "0"}, Case{111, "F12"}, Case{53, "Esc"}}) {
        EXPECT_EQ(KeyCombo::name(c.code), QString::fromUtf8(c.name)) << c.code;
    }
}

TEST(KeyCombo, ModifierMasksAndDisplayOrder)
{
    struct Case { uint32_t bits; uint32_t carbon; const char* display; };
    // Bit 1 is Super (256), 2 Alt (2048), 4 Ctrl (4096) and 8 Shift (512). So 10 is 8 + 2, giving
    // 512 + 2048 = 2560. The text follows a fixed order, not that of the bits: Alt comes before
    // Shift, and Super is last.
    for (const Case& c : {Case{0, 0, ""}, Case{1, 256, "Super"}, Case{10, 2560, "Alt+Shift"}, Case{6, 6144, "Ctrl+Alt"},
                          Case{15, 256 + 2048 + 4096 + 512, "Ctrl+Alt+Shift+Super"}}) {
        KeyCombo::Modifiers m{c.bits};
        EXPECT_EQ(m.carbon(), c.carbon) << c.bits;
        EXPECT_EQ(m.display(), QString::fromUtf8(c.display)) << c.bits;
    }
    EXPECT_EQ((KeyCombo{125, {4 | 2}}).display(), QStringLiteral("Ctrl+Alt+Down"));
    EXPECT_EQ((KeyCombo{8, {0}}).display(), QStringLiteral("C")) << "a combination without modifiers";
    EXPECT_EQ((KeyCombo{8, {2}}).toJson(), (QJsonObject{{QStringLiteral("keyCode"), 8}, {QStringLiteral("modifiers"), 2}})) << "stored values stay";
}

TEST(KeyCombo, GlyphShortcutsAreShownAsTheDesktopWritesThem)
{
    struct Case { const char* in; const char* out; };
    // Both ⌘ and ⌃ become Ctrl, and the order of the glyphs doesn't matter. A lone "↓" stays as it
    // is, while after modifiers it is written "Down".
    for (const Case& c : {Case{"⌘⇧R", "Ctrl+Shift+R"}, Case{"⇧⌘R", "Ctrl+Shift+R"}, Case{"⌃⌥P", "Ctrl+Alt+P"},
                          Case{"⌘K", "Ctrl+K"}, Case{"⌃⌥↓", "Ctrl+Alt+Down"}, Case{"⌘⌫", "Ctrl+Backspace"},
                          Case{"⌘z", "Ctrl+Z"}, Case{"Ctrl+N", "Ctrl+N"}, Case{"", ""}, Case{"↓", "↓"}}) {
        EXPECT_EQ(KeyCombo::desktopText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(KeyCombo, JsonNeedsBothKeys)
{
    EXPECT_EQ(KeyCombo::fromJson(QJsonDocument::fromJson(R"({"keyCode":8,"modifiers":2})").object()), (KeyCombo{8, {2}}));
    // A missing key, a negative code and a number stored as a string each give no combination,
    // rather than one with a default.
    EXPECT_FALSE(KeyCombo::fromJson(QJsonDocument::fromJson(R"({"keyCode":8})").object()));
    EXPECT_FALSE(KeyCombo::fromJson(QJsonDocument::fromJson(R"({"keyCode":-1,"modifiers":2})").object()));
    EXPECT_FALSE(KeyCombo::fromJson(QJsonDocument::fromJson(R"({"keyCode":"8","modifiers":2})").object()));
}

TEST(HotKeyCenterID, RawValues)
{
    EXPECT_EQ(static_cast<uint32_t>(HotKeyCenter::ID::newMeeting), 1u);
    EXPECT_EQ(static_cast<uint32_t>(HotKeyCenter::ID::prompterPlay), 11u);
    // 0 and 12 lie just outside the raw values 1 to 11.
    EXPECT_FALSE(HotKeyCenter::idFromRaw(0));
    EXPECT_FALSE(HotKeyCenter::idFromRaw(12));
    EXPECT_EQ(HotKeyCenter::idFromRaw(3), HotKeyCenter::ID::record);
}
