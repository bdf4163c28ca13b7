#include "base/OutsideText.h"

#include <algorithm>

namespace OutsideText {
namespace {

bool directionControl(char16_t c) { return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069); }

} // namespace

QString withoutOverrides(const QString& text)
{
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return directionControl(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!directionControl(c.unicode()))
            out += c;
    return out;
}

QString isolated(const QString& text)
{
    const QString clean = withoutOverrides(text);
    // QString::isRightToLeft answers for the first strong letter; any right-to-left one needs the isolate.
    const bool rightToLeft = std::any_of(clean.cbegin(), clean.cend(), [](QChar c) {
        const QChar::Direction d = c.direction();
        return d == QChar::DirR || d == QChar::DirAL;
    });
    if (!rightToLeft)
        return clean;
    return QChar(0x2068) + clean + QChar(0x2069);
}

} // namespace OutsideText
