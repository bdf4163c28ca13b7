#include "library/SafeFileName.h"

#include <QList>
#include <algorithm>

namespace SafeFileName {

namespace {
constexpr int maxBytes = 255;

bool control(QChar c) { return c.category() == QChar::Other_Control; }

int utf8Bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
} // namespace

QString make(const QString& name, int reserveBytes)
{
    QString s;
    s.reserve(name.size());
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char(':'))
            s += QLatin1Char('-');
        else if (!control(c))
            s += c;
    }
    s = s.trimmed();
    // Cut whole characters (a surrogate pair stays together) until the name and its reserve fit.
    const int room = std::max(1, maxBytes - std::max(0, reserveBytes));
    int bytes = 0;
    const QList<uint> points = s.toUcs4();
    QString cut;
    for (uint point : points) {
        const int size = utf8Bytes(char32_t(point));
        if (bytes + size > room)
            break;
        bytes += size;
        cut += QString::fromUcs4(reinterpret_cast<const char32_t*>(&point), 1);
    }
    s = cut.trimmed();
    if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."))
        return QStringLiteral("Mivo");
    return s;
}

bool isSafe(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.toUtf8().size() > maxBytes)
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QChar(0) || control(c))
            return false;
    return true;
}

} // namespace SafeFileName
