#include "library/SafeFileName.h"

#include <algorithm>

namespace SafeFileName {

namespace {

QString cleaned(const QString& text)
{
    // "/" and ":" first, so they never vanish with the trimming; then white space at both ends; then what is left
    // of NUL and the other control characters.
    QString out = text;
    out.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    out = out.trimmed();
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            c = QLatin1Char('-');
    }
    return out;
}

// The longest prefix of `text` whose UTF-8 form fits in `bytes`, never ending inside a surrogate pair.
QString fitted(const QString& text, int bytes)
{
    if (text.toUtf8().size() <= bytes)
        return text;
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QString piece = pair ? text.mid(i, 2) : text.mid(i, 1);
        const int size = static_cast<int>(piece.toUtf8().size());
        if (used + size > bytes)
            break;
        out += piece;
        used += size;
        if (pair)
            ++i;
    }
    return out.trimmed();
}

} // namespace

QString make(const QString& stem, const QString& extension, const QString& fallback)
{
    const QString ext = cleaned(extension);
    const int room = maxBytes - static_cast<int>(ext.toUtf8().size());
    QString name = fitted(cleaned(stem), std::max(room, 1));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = fitted(cleaned(fallback), std::max(room, 1));
    if (name.isEmpty())
        name = QStringLiteral("Mivo");
    return room > 0 ? name + ext : fitted(name, maxBytes);
}

bool isSafe(const QString& name) { return !name.isEmpty() && make(name, {}, QString()) == name; }

QString withoutExtension(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= slash + 1 ? name : name.left(dot);
}

} // namespace SafeFileName
