/*
 * Names a shortcut for display, translates its modifier bits to the Carbon mask, and converts it
 * to and from JSON. The display text joins the modifier symbols to a key name looked up in two
 * tables. Reading JSON is strict: both numbers must pass the same whole-number check, or no
 * shortcut results.
 */
#include "core/base/KeyCombo.h"

#include <QJsonValue>
#include <cmath>

namespace {

struct Named {
    uint32_t code;
    const char16_t* name;
};

// Consulted first.
constexpr Named specialKeys[] = {
    {49, u"Space"}, {36, u"\u21A9"}, {48, u"\u21E5"}, {53, u"\u238B"}, {51, u"\u232B"}, {47, u"."},  {43, u","},
    {44, u"/"},     {41, u";"},      {39, u"'"},      {33, u"["},      {30, u"]"},      {27, u"-"},  {24, u"="},
    {50, u"`"},     {123, u"\u2190"}, {124, u"\u2192"}, {126, u"\u2191"}, {125, u"\u2193"}, {122, u"F1"}, {120, u"F2"},
    {99, u"F3"},    {118, u"F4"},    {96, u"F5"},     {97, u"F6"},     {98, u"F7"},     {100, u"F8"}, {101, u"F9"},
    {109, u"F10"},  {103, u"F11"},   {111, u"F12"},
};

// Codes follow no alphabetical order, so a name cannot be computed from its code and is searched
// for instead. No code appears in both tables.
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
    // The range is checked before the cast because converting an out-of-range double to an
    // unsigned integer is undefined. 4294967295 is accepted; -1 and 1.5 are not.
    if (!std::isfinite(d) || d < 0 || d > 4294967295.0 || std::floor(d) != d)
        return std::nullopt;
    return static_cast<uint32_t>(d);
}

} // namespace

uint32_t KeyCombo::Modifiers::carbon() const
{
    // The two bit layouts differ, so each modifier is translated separately: control with option
    // (raw 6) gives 4096 + 2048 = 6144. Unknown bits add nothing.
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

QString KeyCombo::Modifiers::display() const
{
    QString out;
    // The order of these tests fixes the order of the symbols, whatever the bit values: raw 9
    // shows shift, then command.
    if (contains(control))
        out += QChar(0x2303);
    if (contains(option))
        out += QChar(0x2325);
    if (contains(shift))
        out += QChar(0x21E7);
    if (contains(command))
        out += QChar(0x2318);
    return out;
}

QString KeyCombo::name(uint32_t keyCode)
{
    for (const auto& k : specialKeys)
        if (k.code == keyCode)
            return QString::fromUtf16(k.name);
    for (const auto& k : letterKeys)
        if (k.code == keyCode)
            return QString::fromUtf16(k.name);
    return QStringLiteral("Key") + QString::number(keyCode);
}

QString KeyCombo::display() const { return modifiers.display() + name(keyCode); }

QJsonObject KeyCombo::toJson() const
{
    // A double holds every 32-bit value exactly, so fromJson reads back the same numbers.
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
    // A missing key reads as an undefined value, which is no number, so it fails here too. Zero is
    // valid for both: key code 0 is A.
    if (!code || !mods)
        return std::nullopt;
    // Modifier bits outside the four known ones are kept, and they count when two shortcuts are
    // compared.
    return KeyCombo{*code, Modifiers{*mods}};
}
