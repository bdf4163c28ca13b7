#include "base/ByteCount.h"

#include <QLocale>

namespace ByteCount {

QString text(qint64 bytes)
{
    static const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    const QLocale locale;
    if (unit == 0)
        return locale.toString(bytes) + QLatin1Char(' ') + QLatin1String(units[0]);
    // Whole kilobytes, one decimal above (as the desktop's file sizes read), without a trailing ".0".
    QString number = locale.toString(value, 'f', unit == 1 ? 0 : 1);
    const QString zero = QString(locale.decimalPoint()) + QLatin1Char('0');
    if (number.endsWith(zero))
        number.chop(zero.size());
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace ByteCount
