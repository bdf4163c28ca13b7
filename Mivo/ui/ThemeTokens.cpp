#include "ui/ThemeTokens.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace ThemeTokens {

using ThemeColor::Pair;

const std::vector<NamedColor>& colors()
{
    // Pair{light, dark, light alpha, dark alpha}.
    static const std::vector<NamedColor> table = {
    {"bg", ThemeColor::Pair{0xFFFFFF, 0x1C1C1E, 1.0, 1.0}},
    {"surface", ThemeColor::Pair{0xFFFFFF, 0x2C2C2E, 1.0, 1.0}},
    {"card", ThemeColor::Pair{0xF7F7F8, 0x242426, 1.0, 1.0}},
    {"cardHover", ThemeColor::Pair{0xF2F2F4, 0x2C2C2F, 1.0, 1.0}},
    {"surface2", ThemeColor::Pair{0xEFEFF1, 0x2E2E31, 1.0, 1.0}},
    {"surface3", ThemeColor::Pair{0xE6E6E9, 0x3A3A3D, 1.0, 1.0}},
    {"sidebar", ThemeColor::Pair{0xF9F9FA, 0x202022, 1.0, 1.0}},
    {"sidebarSelected", ThemeColor::Pair{0xEEEEF0, 0x323235, 1.0, 1.0}},
    {"ink", ThemeColor::Pair{0x1C1C1E, 0xF2F2F4, 1.0, 1.0}},
    {"muted", ThemeColor::Pair{0x6B6B72, 0xA1A1A8, 1.0, 1.0}},
    {"muted2", ThemeColor::Pair{0xA1A1A8, 0x6E6E75, 1.0, 1.0}},
    {"inkOnAccent", ThemeColor::Pair{0xFFFFFF, 0xFFFFFF, 1.0, 1.0}},
    {"line", ThemeColor::Pair{0xEDEDF0, 0x333336, 1.0, 1.0}},
    {"lineStrong", ThemeColor::Pair{0xE0E0E4, 0x404044, 1.0, 1.0}},
    {"ring", ThemeColor::Pair{0x000000, 0xFFFFFF, 0.07, 0.07}},
    {"accent", ThemeColor::Pair{0x4B84F3, 0x5B8EF5, 1.0, 1.0}},
    {"accentHover", ThemeColor::Pair{0x3F77E6, 0x6B99F6, 1.0, 1.0}},
    {"accentPressed", ThemeColor::Pair{0x346AD6, 0x4A7FE8, 1.0, 1.0}},
    {"accentDisabled", ThemeColor::Pair{0xB9CDF8, 0x2E3F63, 1.0, 1.0}},
    {"accentTint", ThemeColor::Pair{0xEDF3FE, 0x1F2C45, 1.0, 1.0}},
    {"accentInk", ThemeColor::Pair{0x2B5FC7, 0x8DB0FF, 1.0, 1.0}},
    {"green", ThemeColor::Pair{0x2E9E66, 0x4CC38A, 1.0, 1.0}},
    {"greenTint", ThemeColor::Pair{0xE7F5ED, 0x1D3328, 1.0, 1.0}},
    {"red", ThemeColor::Pair{0xD6504A, 0xF06A63, 1.0, 1.0}},
    {"redHover", ThemeColor::Pair{0xC8443E, 0xF47C76, 1.0, 1.0}},
    {"redPressed", ThemeColor::Pair{0xB43A35, 0xD85A54, 1.0, 1.0}},
    {"redTint", ThemeColor::Pair{0xFBEBEA, 0x3A2221, 1.0, 1.0}},
    {"amber", ThemeColor::Pair{0xD28C1E, 0xE3A043, 1.0, 1.0}},
    {"amberTint", ThemeColor::Pair{0xFCF3E3, 0x3A2F1C, 1.0, 1.0}},
    {"marker", ThemeColor::Pair{0xFFE680, 0x6B5810, 1.0, 1.0}},
    {"highlightTint", ThemeColor::Pair{0xFBE3C0, 0xFBE3C0, 1.0, 1.0}},
    {"highlightInk", ThemeColor::Pair{0x8A5A12, 0x8A5A12, 1.0, 1.0}},
    {"attachmentLink", ThemeColor::Pair{0x3B82F6, 0x3B82F6, 1.0, 1.0}},
    {"attachmentFile", ThemeColor::Pair{0xF59E0B, 0xF59E0B, 1.0, 1.0}},
    {"floatShadow", ThemeColor::Pair{0x000000, 0x000000, 0.10, 0.10}},
    {"hairShadow", ThemeColor::Pair{0x000000, 0x000000, 0.05, 0.05}}
    };
    return table;
}

std::optional<Pair> find(const QString& name)
{
    for (const auto& c : colors())
        if (name == QLatin1String(c.name))
            return c.pair;
    for (const auto& c : islandColors())
        if (name == QLatin1String("island.") + QLatin1String(c.name))
            return c.pair;
    return std::nullopt;
}

Pair color(const char* name)
{
    return find(QLatin1String(name)).value_or(Pair::fixed(0xFF00FF));
}

const HueColors& hue(Hue h)
{
    // tint, ink, fill as Pair::make(light, dark), then the avatar colour.
    static const std::array<HueColors, hueCount> table = {
        HueColors{Pair::make(0xE8F0FE, 0x1E2A44), Pair::make(0x1D4ED8, 0x93C5FD), Pair::make(0x3B82F6, 0x60A5FA), 0x5B8DEF}, // blue
        HueColors{Pair::make(0xF1EAFE, 0x2A2242), Pair::make(0x6D28D9, 0xC4B5FD), Pair::make(0x8B5CF6, 0xA78BFA), 0x9B7BF0}, // violet
        HueColors{Pair::make(0xFCE8F3, 0x3D1F31), Pair::make(0xBE185D, 0xF9A8D4), Pair::make(0xEC4899, 0xF472B6), 0xE66BAA}, // pink
        HueColors{Pair::make(0xFFEDDF, 0x3D2718), Pair::make(0xC2410C, 0xFDBA74), Pair::make(0xF97316, 0xFB923C), 0xF08A4B}, // orange
        HueColors{Pair::make(0xFEF3D7, 0x3A2E14), Pair::make(0xA16207, 0xFCD34D), Pair::make(0xF59E0B, 0xFBBF24), 0xE0A21A}, // amber
        HueColors{Pair::make(0xE2F5E8, 0x183322), Pair::make(0x15803D, 0x86EFAC), Pair::make(0x16A34A, 0x4ADE80), 0x3FAF6C}, // green
        HueColors{Pair::make(0xDDF4F1, 0x163532), Pair::make(0x0F766E, 0x5EEAD4), Pair::make(0x0D9488, 0x2DD4BF), 0x2BA89A}, // teal
        HueColors{Pair::make(0xFDE7E7, 0x3D1D1D), Pair::make(0xB91C1C, 0xFCA5A5), Pair::make(0xEF4444, 0xF87171), 0xE86464}, // red
        HueColors{Pair::make(0xEDEFF3, 0x262B33), Pair::make(0x475569, 0xCBD5E1), Pair::make(0x64748B, 0x94A3B8), 0x7C8799}, // slate
    };
    return table[std::size_t(h)];
}

QString hueName(Hue h)
{
    static const char* names[] = {"blue", "violet", "pink", "orange", "amber", "green", "teal", "red", "slate"};
    return QLatin1String(names[int(h)]);
}

const std::vector<NamedColor>& islandColors()
{
    static const std::vector<NamedColor> table = {
        {"surface", Pair::fixed(0x0B0B0C)},
        {"surface2", Pair::fixed(0x1C1C1E)},
        {"control", Pair::fixed(0x2A2A2D)},
        {"ink", Pair::fixed(0xFFFFFF)},
        {"muted", Pair::fixed(0xFFFFFF, 0.62)},
        {"muted2", Pair::fixed(0xFFFFFF, 0.38)},
        {"line", Pair::fixed(0xFFFFFF, 0.10)},
        {"highlight", Pair::fixed(0x7A4A10)},
        {"highlightInk", Pair::fixed(0xFFC978)},
        {"link", Pair::fixed(0x6FA0FF)},
    };
    return table;
}

const std::vector<FontToken>& fonts()
{
    static const std::vector<FontToken> table = {
        {"display", 30, QFont::DemiBold, false},
        {"title", 26, QFont::DemiBold, false},
        {"cardTitle", 18, QFont::Medium, false},
        {"heading", 15, QFont::DemiBold, false},
        {"bodyStrong", 14, QFont::Medium, false},
        {"body", 14, QFont::Normal, false},
        {"callout", 13, QFont::Normal, false},
        {"caption", 12.5, QFont::Normal, false},
        {"captionStrong", 12.5, QFont::Medium, false},
        {"overline", 13, QFont::DemiBold, false},
        {"mono", 11.5, QFont::Medium, true},
        {"islandBody", 13, QFont::Normal, false},
        {"islandSecondary", 12.5, QFont::Medium, false},
        {"islandMeta", 10.5, QFont::Medium, false},
        {"islandControl", 11.5, QFont::DemiBold, false},
    };
    return table;
}

QString installedUiFamily()
{
    // Some installs of the family name it by its variable font only; a name fontconfig does not know falls back
    // to the desktop's sans font, so the name found installed is used.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QLatin1String(uiFamily);
    static const QString found = [] {
        for (const char* name : {uiFamily, "Inter Variable"})
            if (QFontDatabase::hasFamily(QLatin1String(name)))
                return QString::fromLatin1(name);
        return QString::fromLatin1(uiFamily);
    }();
    return found;
}

QFont makeFont(double points, QFont::Weight weight, bool mono)
{
    QFont f(mono ? QString::fromLatin1(monoFamily) : installedUiFamily());
    if (mono)
        f.setStyleHint(QFont::Monospace);
    // Sizes are device-independent pixels, so they are set as pixels, not as typographic points (which would
    // scale with the screen's logical DPI). Pixel sizes are whole numbers in QFont; fractional sizes go through
    // the point size at the screen's logical DPI, which Qt Quick renders at the same logical pixel size.
    double dpi = 96.0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
        dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    f.setPointSizeF(points * 72.0 / dpi);
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

} // namespace ThemeTokens
