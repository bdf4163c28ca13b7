/*
 * Checks the theme from raw hex values up to the colours an item gets inside a window. A token
 * name is looked up as a light and dark pair, the pair is resolved for an appearance, and the
 * resulting QColor is compared as hex, with alpha compared apart. The Env tests then let a
 * window's "appearance" property choose the side, with the application's setting as the fallback.
 * That setting lives in the process-wide Theme::shared(), so each Env test sets it before reading
 * any colour.
 */
#include "ui/Theme.h"
#include "ui/ThemeColor.h"
#include "ui/ThemeTokens.h"
#include "ui/TokenLists.h"

#include "support/ModelCheck.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QPointer>
#include <gtest/gtest.h>

using ThemeColor::Appearance;

namespace {
// Alpha is dropped here, so a translucent token needs its own alphaF() check. QColor::name() gives
// lower-case digits, hence the upper-casing to match the expected strings.
QString hexOf(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }
QColor resolved(const char* token, Appearance a) { return ThemeColor::resolve(ThemeTokens::color(token), a); }
} // namespace

TEST(ThemeColor, HexKeepsOnlyTheLowest24Bits)
{
    EXPECT_EQ(ThemeColor::fromHex(0x4B84F3), ThemeColor::fromHex(0xFF4B84F3));
    // The top byte is neither kept nor read as alpha: 0x12345678 gives #345678, fully opaque.
    EXPECT_EQ(hexOf(ThemeColor::fromHex(0x12345678)), QStringLiteral("#345678"));
    EXPECT_EQ(ThemeColor::fromHex(0x12345678).alphaF(), 1.0f);
}

TEST(ThemeColor, BestMatchIsDarkOnlyForDarkAppearances)
{
    // "darkish" shows that starting with "dark" is not enough, while "dark-high-contrast" still
    // counts as dark. An empty name falls to light.
    const std::vector<std::pair<QString, Appearance>> cases = {
        {QStringLiteral("dark"), Appearance::Dark},          {QStringLiteral("Dark"), Appearance::Dark},
        {QStringLiteral("dark-high-contrast"), Appearance::Dark}, {QStringLiteral("light"), Appearance::Light},
        {QString(), Appearance::Light},                      {QStringLiteral("darkish"), Appearance::Light},
        {QStringLiteral("high-contrast"), Appearance::Light},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ThemeColor::bestMatch(name), expected) << name.toStdString();
}

TEST(ThemeTokens, PairsResolvePerAppearance)
{
    struct Case {
        const char* token;
        const char* light;
        const char* dark;
    };
    const Case cases[] = {
        {"bg", "#FFFFFF", "#1C1C1E"},        {"surface", "#FFFFFF", "#2C2C2E"},   {"ink", "#1C1C1E", "#F2F2F4"},
        {"accent", "#4B84F3", "#5B8EF5"},    {"accentHover", "#3F77E6", "#6B99F6"},
        {"accentDisabled", "#B9CDF8", "#2E3F63"}, {"red", "#D6504A", "#F06A63"}, {"marker", "#FFE680", "#6B5810"},
        {"highlightTint", "#FBE3C0", "#FBE3C0"},  {"hairShadow", "#000000", "#000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hexOf(resolved(c.token, Appearance::Light)), QLatin1String(c.light)) << c.token;
        EXPECT_EQ(hexOf(resolved(c.token, Appearance::Dark)), QLatin1String(c.dark)) << c.token;
    }
    // Adding or removing a colour token means changing this count. The first and last names pin
    // the declaration order, which the TokenLists test relies on too.
    EXPECT_EQ(ThemeTokens::colors().size(), 36u);
    EXPECT_STREQ(ThemeTokens::colors().front().name, "bg");
    EXPECT_STREQ(ThemeTokens::colors().back().name, "hairShadow");
}

TEST(ThemeTokens, RingIsWhiteOnDarkAndBlackOnLightAtSevenPercent)
{
    const QColor dark = resolved("ring", Appearance::Dark);
    const QColor light = resolved("ring", Appearance::Light);
    EXPECT_EQ(hexOf(dark), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(hexOf(light), QStringLiteral("#000000"));
    // The tolerance leaves room for alpha rounded to 8 bits, where 0.07 would become 18/255, about
    // 0.0706.
    EXPECT_NEAR(dark.alphaF(), 0.07, 0.005);
    EXPECT_NEAR(light.alphaF(), 0.07, 0.005);
    EXPECT_NEAR(resolved("floatShadow", Appearance::Light).alphaF(), 0.10, 0.005);
}

TEST(ThemeTokens, MutedTwoOnLightEqualsMutedOnDark)
{
    // Whole colours are compared, alpha included, so changing one of the two tokens means changing
    // the other.
    EXPECT_EQ(resolved("muted2", Appearance::Light), resolved("muted", Appearance::Dark));
}

TEST(ThemeTokens, FixedTokensHuesAvatarsAndIslandIgnoreTheAppearance)
{
    for (const char* token : {"highlightTint", "highlightInk", "attachmentLink", "attachmentFile", "inkOnAccent"})
        EXPECT_TRUE(ThemeTokens::color(token).isFixed()) << token;
    for (const auto& c : ThemeTokens::islandColors())
        EXPECT_TRUE(c.pair.isFixed()) << c.name;
    // A hue's tint is a pair and does change with the appearance; its avatar colour is a single
    // hex value, turned into a colour with no appearance involved.
    const auto& blue = ThemeTokens::hue(ThemeTokens::Hue::Blue);
    EXPECT_EQ(hexOf(ThemeColor::resolve(blue.tint, Appearance::Dark)), QStringLiteral("#1E2A44"));
    EXPECT_EQ(hexOf(ThemeColor::resolve(blue.tint, Appearance::Light)), QStringLiteral("#E8F0FE"));
    EXPECT_EQ(hexOf(ThemeColor::fromHex(ThemeTokens::hue(ThemeTokens::Hue::Slate).avatar)), QStringLiteral("#7C8799"));
    const auto island = ThemeTokens::find(QStringLiteral("island.muted"));
    ASSERT_TRUE(island.has_value());
    EXPECT_NEAR(ThemeColor::resolve(*island, Appearance::Light).alphaF(), 0.62, 0.005);
}

TEST(ThemeTokens, TypeScaleUsesTheInstalledFamilyAtPointSizes)
{
    EXPECT_EQ(ThemeTokens::fonts().size(), 15u);
    const QFont caption = Theme::font("caption");
    EXPECT_EQ(caption.family(), QStringLiteral("Inter"));
    EXPECT_EQ(Theme::font("heading").weight(), QFont::DemiBold);
    EXPECT_TRUE(Theme::font("mono").styleHint() == QFont::Monospace);
}

// A window that imposes an appearance draws every pair with that appearance's value, whatever the
// application's; a window that imposes none follows the application.
TEST(Env, ColoursFollowTheAppearanceOfTheDrawingWindow)
{
    Theme* theme = Theme::shared();
    // Dark for the application and light for one window, so the two sources disagree and each
    // result shows which one was used.
    theme->setApplicationDark(true);
    QQuickWindow lightWindow;
    lightWindow.setProperty("appearance", QStringLiteral("light"));
    QQuickWindow plainWindow;
    auto* inLight = new QQuickItem(lightWindow.contentItem());
    auto* inPlain = new QQuickItem(plainWindow.contentItem());
    // Declared after the windows, so these are destroyed first. An EnvAttached goes with its item,
    // and an item still holding one on the stack would try to delete it.
    EnvAttached light(inLight);
    EnvAttached plain(inPlain);
    EXPECT_FALSE(light.dark());
    EXPECT_TRUE(plain.dark());
    EXPECT_EQ(hexOf(plain.colors()->property("bg").value<QColor>()), QStringLiteral("#1C1C1E"));
    EXPECT_EQ(hexOf(light.colors()->property("bg").value<QColor>()), QStringLiteral("#FFFFFF"));

    // Moving the item to the other window, or the window changing its own appearance, resolves again.
    inLight->setParentItem(plainWindow.contentItem());
    // The item has left the window that imposed light, and plainWindow imposes nothing yet, so the
    // application's dark applies.
    EXPECT_TRUE(light.dark());
    plainWindow.setProperty("appearance", QStringLiteral("light"));
    EXPECT_FALSE(plain.dark());
    plainWindow.setProperty("unscrolled", true);
    EXPECT_TRUE(plain.unscrolled());
    // The theme outlives this test, so the light setting is put back for whatever runs next in the
    // process.
    theme->setApplicationDark(false);
}

// Every item of a window follows the window's appearance however many there are, as items are made, dropped and
// moved between windows (one watcher per window serves them all), and after a window they passed through is gone.
TEST(Env, EveryItemFollowsItsWindowAsItemsComeGoAndMove)
{
    Theme* theme = Theme::shared();
    theme->setApplicationDark(false);
    QQuickWindow first;
    QQuickWindow second;
    // QPointer turns null when its object is deleted, which lets the loops below skip dropped
    // items and see that their EnvAttached went too.
    std::vector<QPointer<QQuickItem>> items;
    std::vector<QPointer<EnvAttached>> envs;
    for (int i = 0; i < 120; ++i) {
        auto* item = new QQuickItem(first.contentItem());
        items.emplace_back(item);
        envs.emplace_back(new EnvAttached(item)); // goes with its item
    }
    // Drops indices 0, 3, ... 117: 40 of the 120 items.
    for (int i = 0; i < 120; i += 3)
        delete items[size_t(i)].data();
    // Picks 1, 6, 11, ... 116, skipping those already deleted, such as 6 and 21. Only the visual
    // parent changes: the items stay owned by the first window's content item.
    for (int i = 1; i < 120; i += 5)
        if (items[size_t(i)])
            items[size_t(i)]->setParentItem(second.contentItem());
    {
        // Item 2 survived the deletion and was not moved to the second window. It returns to the
        // first before this window is destroyed, and must still follow the first afterwards.
        QQuickWindow passing;
        items[2]->setParentItem(passing.contentItem());
        EXPECT_TRUE(envs[2]);
        items[2]->setParentItem(first.contentItem());
    }
    // Repeats the step of the moving loop. It is also true for deleted indices such as 6, so it
    // means something only for live items.
    const auto onSecond = [](size_t i) { return i % 5 == 1; };
    first.setProperty("appearance", QStringLiteral("dark"));
    int live = 0;
    for (size_t i = 0; i < envs.size(); ++i) {
        EXPECT_EQ(envs[i].isNull(), i % 3 == 0) << i;
        if (!envs[i])
            continue;
        ++live;
        // Only the first window is dark so far; the second imposes nothing and follows the light
        // application.
        EXPECT_EQ(envs[i]->dark(), !onSecond(i)) << i;
    }
    // 120 less the 40 dropped, so the loop cannot pass by skipping items that should be alive.
    EXPECT_EQ(live, 80);
    second.setProperty("appearance", QStringLiteral("dark"));
    first.setProperty("appearance", QStringLiteral("light"));
    for (size_t i = 0; i < envs.size(); ++i)
        if (envs[i])
            EXPECT_EQ(envs[i]->dark(), onSecond(i)) << i;
}

// The lists views draw token swatches from: every colour token by a name the palettes resolve, in declaration
// order, and the hues by their Theme.Hue value and name.
TEST(TokenLists, NameEveryTokenAndHueByRole)
{
    ColorTokenList tokens;
    ModelCheck tokensCheck(&tokens);
    const QHash<int, QByteArray> tokenRoles = tokens.roleNames();
    ASSERT_EQ(tokenRoles.size(), 1);
    // The role number is looked up by its name, as a view would use it, so the test depends on no
    // numeric value.
    const int nameRole = tokenRoles.key("name");
    ASSERT_EQ(tokens.rowCount(), int(ThemeTokens::colors().size()));
    EXPECT_EQ(tokens.data(tokens.index(0), nameRole).toString(), QStringLiteral("bg"));
    EXPECT_EQ(tokens.data(tokens.index(tokens.rowCount() - 1), nameRole).toString(), QStringLiteral("hairShadow"));
    // One row past the end must give an invalid value, not a repeat of the last token.
    EXPECT_FALSE(tokens.data(tokens.index(tokens.rowCount()), nameRole).isValid());
    // Magenta is taken as the sign of a name that did not resolve, so a token whose own colour was
    // #FF00FF would fail here as well.
    const QColor magenta(255, 0, 255);
    for (int row = 0; row < tokens.rowCount(); ++row) {
        const QString name = tokens.data(tokens.index(row), nameRole).toString();
        EXPECT_NE(Theme::shared()->light()->token(name), magenta) << name.toStdString();
        EXPECT_NE(Theme::shared()->dark()->token(name), magenta) << name.toStdString();
    }

    HueList hues;
    ModelCheck huesCheck(&hues);
    const QHash<int, QByteArray> hueRoles = hues.roleNames();
    ASSERT_EQ(hues.rowCount(), 9);
    const std::vector<std::pair<Theme::Hue, QString>> expected = {
        {Theme::Blue, QStringLiteral("blue")}, {Theme::Teal, QStringLiteral("teal")}, {Theme::Slate, QStringLiteral("slate")}};
    for (const auto& [hue, name] : expected) {
        // The hue's enum value is used as the row number, so the list has to keep the order of
        // Theme.Hue.
        const QModelIndex at = hues.index(int(hue));
        EXPECT_EQ(hues.data(at, hueRoles.key("hue")).toInt(), int(hue));
        EXPECT_EQ(hues.data(at, hueRoles.key("name")).toString(), name);
    }
}
