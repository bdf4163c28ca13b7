/*
 * Names key codes and modifier bits, stores them as JSON, and judges whether a combination may be
 * grabbed. Two constant tables feed name(), whose result display() appends to the modifier names.
 * desktopText() works apart from this, rewriting glyph text without going through key codes.
 * fromJson() checks only the form of the numbers, while usable() decides whether the result can be
 * grabbed, asking reservedByDesktop() last.
 */
#include "base/KeyCombo.h"

#include <QJsonValue>
#include <algorithm>
#include <cmath>

namespace {

struct Named {
    uint32_t code;
    const char16_t* name;
};

// Consulted first.
constexpr Named specialKeys[] = {
    {49, u"Space"}, {36, u"Return"}, {48, u"Tab"}, {53, u"Esc"}, {51, u"Backspace"}, {47, u"."},  {43, u","},
    {44, u"/"},     {41, u";"},      {39, u"'"},      {33, u"["},      {30, u"]"},      {27, u"-"},  {24, u"="},
    {50, u"`"},     {123, u"Left"}, {124, u"Right"}, {126, u"Up"}, {125, u"Down"}, {122, u"F1"}, {120, u"F2"},
    {99, u"F3"},    {118, u"F4"},    {96, u"F5"},     {97, u"F6"},     {98, u"F7"},     {100, u"F8"}, {101, u"F9"},
    {109, u"F10"},  {103, u"F11"},   {111, u"F12"},
};

// The codes follow no alphabetical or numeric order (A is 0, B is 11; 5 is 23, 6 is 22), so a name
// has to be looked up and can't be computed.
constexpr Named letterKeys[] = {
    {0, u"A"},  {11, u"B"}, {8, u"C"},  {2, u"D"},  {14, u"E"}, {3, u"F"},  {5, u"G"},  {4, u"H"},  {34, u"I"},
    {38, u"J"}, {40, u"K"}, {37, u"L"}, {46, u"M"}, {45, u"N"}, {31, u"O"}, {35, u"P"}, {12, u"Q"}, {15, u"R"},
    {1, u"S"},  {17, u"T"}, {32, u"U"}, {9, u"V"},  {13, u"W"}, {7, u"X"},  {16, u"Y"}, {6, u"Z"},  {29, u"0"},
    {18, u"1"}, {19, u"2"}, {20, u"3"}, {21, u"4"}, {23, u"5"}, {22, u"6"}, {26, u"7"}, {28, u"8"}, {25, u"9"},
};

// A JSON number that is a whole value within unsigned 32 bits.
std::optional<uint32_t> asUInt32(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The range is tested before the cast because converting a double outside it is undefined.
    // 4294967295 passes; 4294967296, -1 and 8.5 are refused.
    if (!std::isfinite(d) || d < 0 || d > 4294967295.0 || std::floor(d) != d)
        return std::nullopt;
    return static_cast<uint32_t>(d);
}

} // namespace

uint32_t KeyCombo::Modifiers::carbon() const
{
    // Each bit adds its own power of two at most once, so adding equals or-ing: option and control
    // (raw value 6) give 2048 + 4096 = 6144.
    uint32_t mask = 0;
    if (contains(command))
        mask += 256;
    if (contains(option))
        mask += 2048;
    if (contains(control))
        mask += 4096;
    if (contains(shift))
        mask += 512;
    return mask;
}

QStringList KeyCombo::Modifiers::names() const
{
    // With no known bit set the list stays empty, so display() of a bare key shows the key name
    // alone.
    QStringList out;
    if (contains(control))
        out << QStringLiteral("Ctrl");
    if (contains(option))
        out << QStringLiteral("Alt");
    if (contains(shift))
        out << QStringLiteral("Shift");
    // The grab puts the command bit on Mod4, the Super key.
    if (contains(command))
        out << QStringLiteral("Super");
    return out;
}

QString KeyCombo::Modifiers::display() const { return names().join(QLatin1Char('+')); }

QString KeyCombo::name(uint32_t keyCode)
{
    for (const auto& k : specialKeys)
        if (k.code == keyCode)
            return QString::fromUtf16(k.name);
    for (const auto& k : letterKeys)
        if (k.code == keyCode)
            return QString::fromUtf16(k.name);
    // A code in neither table still gets a distinct text: 117 becomes "Key117".
    return QStringLiteral("Key") + QString::number(keyCode);
}

QString KeyCombo::display() const { return (modifiers.names() << name(keyCode)).join(QLatin1Char('+')); }

QString KeyCombo::desktopText(const QString& shortcut)
{
    struct Glyph {
        char16_t glyph;
        const char* name;
        // True for glyphs that may form the leading run, false for those that can only be the key
        // after it.
        bool modifier;
    };
    // In-window shortcuts use Ctrl where the original platform used its command key.
    static constexpr Glyph glyphs[] = {
        {u'\u2303', "Ctrl", true}, {u'\u2318', "Ctrl", true}, {u'\u2325', "Alt", true}, {u'\u21E7', "Shift", true},
        {u'\u21A9', "Return", false}, {u'\u21E5', "Tab", false}, {u'\u238B', "Esc", false},
        {u'\u232B', "Backspace", false}, {u'\u2190', "Left", false}, {u'\u2192', "Right", false},
        {u'\u2191', "Up", false}, {u'\u2193', "Down", false},
    };
    auto find = [](QChar c) -> const Glyph* {
        for (const Glyph& g : glyphs)
            if (c.unicode() == g.glyph)
                return &g;
        return nullptr;
    };
    // Only a text that opens with a modifier glyph is a shortcut in glyphs; anything else is shown as given.
    if (shortcut.isEmpty() || !find(shortcut.front()) || !find(shortcut.front())->modifier)
        return shortcut;
    QStringList parts;
    qsizetype i = 0;
    // Stops at the first character that is no modifier glyph, which leaves i at the start of the
    // key: 2 for "⌘⇧R".
    for (; i < shortcut.size(); ++i) {
        const Glyph* g = find(shortcut.at(i));
        if (!g || !g->modifier)
            break;
        const QString name = QString::fromLatin1(g->name);
        // Two glyphs map to "Ctrl", so "⌃⌘R" gives "Ctrl+R" and not "Ctrl+Ctrl+R".
        if (!parts.contains(name))
            parts << name;
    }
    // The modifiers in the desktop's order, whatever order the glyphs came in.
    static const QStringList order{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Shift")};
    // The table's modifier names are exactly the three in the order list, so indexOf finds each
    // one. A new modifier name must be added to both.
    std::sort(parts.begin(), parts.end(), [](const QString& a, const QString& b) { return order.indexOf(a) < order.indexOf(b); });
    QString key = shortcut.mid(i).trimmed();
    // Only a single character is translated or upper-cased; a longer key such as "F5" stays as
    // written.
    if (key.size() == 1) {
        if (const Glyph* g = find(key.front()))
            key = QString::fromLatin1(g->name);
        else
            key = key.toUpper();
    }
    if (!key.isEmpty())
        parts << key;
    return parts.join(QLatin1Char('+'));
}

bool KeyCombo::usable() const
{
    // The mask is 2 | 4 = 6, so Shift (8) or Super (1) alone fails before the desktop's list is
    // asked. The Super-only case there therefore matters only to direct callers.
    return (modifiers.rawValue & (Modifiers::option | Modifiers::control)) != 0 && !reservedByDesktop();
}

bool KeyCombo::reservedByDesktop() const
{
    // Shift changes none of these (Alt+Shift+Tab goes back through the windows).
    const uint32_t held = modifiers.rawValue & (Modifiers::command | Modifiers::option | Modifiers::control);
    constexpr uint32_t tab = 48, space = 49, backtick = 50, backspace = 51, escape = 53, forwardDelete = 117;
    constexpr uint32_t f1 = 122, f2 = 120, f4 = 118, f7 = 98, f8 = 100, f10 = 109, l = 37, t = 17;
    // F1 to F12 in order; their codes are scattered, so a range test could not replace the list.
    constexpr uint32_t functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    const auto among = [&](std::initializer_list<uint32_t> codes) {
        return std::find(codes.begin(), codes.end(), keyCode) != codes.end();
    };
    // The held modifiers must match a case exactly: Ctrl+Alt+Super+Tab gives 7 and falls to the
    // default, as does Ctrl alone (4).
    switch (held) {
    case Modifiers::option:
        return among({tab, backtick, space, f1, f2, f4, f7, f8, f10, escape});
    case Modifiers::option | Modifiers::control:
        return among({tab, forwardDelete, backspace, escape, l, t}) ||
               std::find(std::begin(functionKeys), std::end(functionKeys), keyCode) != std::end(functionKeys);
    case Modifiers::command:
        return among({tab, space});
    default:
        return false;
    }
}

QJsonObject KeyCombo::toJson() const
{
    // A double holds each unsigned 32-bit value exactly, so fromJson() reads back the same
    // numbers.
    return QJsonObject{{QStringLiteral("keyCode"), static_cast<double>(keyCode)},
                       {QStringLiteral("modifiers"), static_cast<double>(modifiers.rawValue)}};
}

std::optional<KeyCombo> KeyCombo::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto code = asUInt32(o.value(QStringLiteral("keyCode")));
    const auto mods = asUInt32(o.value(QStringLiteral("modifiers")));
    // One missing or malformed field refuses the whole value, so no half-filled combination gets
    // out.
    if (!code || !mods)
        return std::nullopt;
    return KeyCombo{*code, Modifiers{*mods}};
}
