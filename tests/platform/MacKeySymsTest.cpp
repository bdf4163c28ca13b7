#include "base/KeyCombo.h"
#include "platform/MacKeySyms.h"

#include <gtest/gtest.h>

#include <xcb/xproto.h>

TEST(MacKeySyms, EveryNamedKeyHasAnX11Key)
{
    // Every code the shortcut names know (anything not named "Key<code>") must be grabbable.
    for (uint32_t code = 0; code < 128; ++code) {
        if (KeyCombo::name(code).startsWith(QStringLiteral("Key")))
            continue;
        const auto sym = MacKeySyms::keysym(code);
        ASSERT_TRUE(sym) << "key code " << code << " (" << KeyCombo::name(code).toStdString() << ")";
        EXPECT_EQ(MacKeySyms::macKeyCode(*sym), code) << "round trip of " << code;
    }
}

TEST(MacKeySyms, SampleKeys)
{
    struct Case { uint32_t code; uint32_t keysym; };
    for (const Case& c : {Case{8, 'c'}, Case{0, 'a'}, Case{29, '0'}, Case{49, ' '}, Case{36, 0xff0d},
                          Case{125, 0xff54}, Case{126, 0xff52}, Case{122, 0xffbe}, Case{111, 0xffc9}, Case{50, '`'}})
        EXPECT_EQ(MacKeySyms::keysym(c.code), c.keysym) << c.code;
    EXPECT_FALSE(MacKeySyms::keysym(105));
}

TEST(MacKeySyms, ModifierBits)
{
    EXPECT_EQ(MacKeySyms::x11Modifiers(0), 0);
    EXPECT_EQ(MacKeySyms::x11Modifiers(1), XCB_MOD_MASK_4);
    EXPECT_EQ(MacKeySyms::x11Modifiers(2), XCB_MOD_MASK_1);
    EXPECT_EQ(MacKeySyms::x11Modifiers(6), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    EXPECT_EQ(MacKeySyms::x11Modifiers(15), XCB_MOD_MASK_4 | XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
}
