/*
 * Turns raw dashboard numbers, codes and UTC times into display text. change() and moneyChange()
 * share one path: settle the none and "Same" cases, choose a plain difference or a percentage by
 * the size of the previous value, then let arrowed() put the arrow in front. ICU writes currency,
 * country names, short days and relative times, QLocale the grouped counts. Only compiled patterns
 * are kept between calls.
 */
#include "owner/AnalyticsFormat.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

icu::UnicodeString toIcu(const QString& s)
{
    // The length is in UTF-16 units, which both string classes count in, and the constructor
    // copies them, so the result does not depend on s afterwards.
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), static_cast<int32_t>(s.size()));
}

QString fromIcu(const icu::UnicodeString& s) { return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length()); }

// ICU's name of the user's locale ("de_DE").
icu::Locale icuLocale() { return icu::Locale(AnalyticsFormat::locale().name().toLatin1().constData()); }

QString arrowed(double d, const QString& number)
{
    // The arrow is the only sign of direction, so number must come without a minus. A d of 0 would
    // get the down arrow; the callers return "Same" before that.
    return QString::fromUtf16(d > 0 ? AnalyticsFormat::up : AnalyticsFormat::down) + QLatin1Char(' ') + number;
}

bool whole(double v) { return std::floor(v) == v; }

QString percentOf(double d, double before)
{
    // before must be above 0. Both callers send small previous values, below 10 or below 1000,
    // down their other branch.
    return QString::number(AnalyticsFormat::rounded(std::fabs(d) / before * 100)) + QLatin1Char('%');
}

} // namespace

namespace AnalyticsFormat {

QLocale locale()
{
    const QLocale l;
    return l.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : l;
}

qint64 rounded(double value)
{
    if (std::isnan(value))
        return 0;
    const double r = std::round(value); // halves away from zero
    // The largest qint64 is about 9.22e18, and casting a double beyond it is undefined. The check
    // stops a little short of that and also catches infinity.
    if (r >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (r <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(r);
}

QString count(double value) { return locale().toString(rounded(value)); }

QString oneDecimal(double value) { return QString::asprintf("%.1f", value); }

QString share(double part, double total)
{
    // Written as negated comparisons so that NaN, for which > is false, reads "0%" too.
    if (!(total > 0) || !(part > 0))
        return QStringLiteral("0%");
    const double p = part / total * 100;
    if (p < 1)
        return QStringLiteral("<1%");
    return QString::number(rounded(p)) + QLatin1Char('%');
}

QString average(double value)
{
    if (value < 10) {
        // Rounding comes before the choice of form: 9.96 becomes 10.0, which is whole and reads
        // "10", while 2.34 reads "2.3".
        const double r = std::round(value * 10) / 10;
        return whole(r) ? count(r) : oneDecimal(r);
    }
    return count(value);
}

std::optional<Change> change(double now, double before, bool lowerIsBetter)
{
    if (now == 0 && before == 0)
        return std::nullopt;
    const double d = now - before;
    if (d == 0)
        return Change{QStringLiteral("Same"), std::nullopt};
    QString number;
    // On a small base a percentage would look dramatic: from 2 to 5 reads "▲ 3" rather than 150%,
    // while from 40 to 30 reads "▼ 25%".
    if (before < 10) {
        const double a = std::fabs(d);
        number = whole(a) ? count(a) : oneDecimal(a);
    } else {
        number = percentOf(d, before);
    }
    return Change{arrowed(d, number), lowerIsBetter ? d < 0 : d > 0};
}

std::optional<Change> positionChange(double now, double before)
{
    if (!(now > 0) || !(before > 0))
        return std::nullopt;
    // The operands are swapped against change(), because a smaller position is better: from 5.3 to
    // 3.5 gives +1.8 and an up arrow. Rounding first lets a difference such as 0.04 read "Same".
    const double d = std::round((before - now) * 10) / 10;
    if (d == 0)
        return Change{QStringLiteral("Same"), std::nullopt};
    return Change{arrowed(d, oneDecimal(std::fabs(d)) + QStringLiteral(" places")), d > 0};
}

QString money(double amount, const QString& currency)
{
    const double value = amount / 100;
    const int decimals = std::fmod(amount, 100) == 0 ? 0 : 2;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createCurrencyInstance(icu::Locale("en_US"), status));
    icu::UnicodeString code = toIcu(currency.toUpper());
    static const QRegularExpression isoCode(QStringLiteral("^[A-Za-z]{3}$"));
    if (format && U_SUCCESS(status) && isoCode.match(currency).hasMatch()) {
        // setCurrency() reads up to the terminating NUL, hence getTerminatedBuffer(). Both digit
        // limits are then set, so that neither the currency's usual digits nor a dropped trailing
        // zero changes the text.
        format->setCurrency(code.getTerminatedBuffer(), status);
        format->setMinimumFractionDigits(decimals);
        format->setMaximumFractionDigits(decimals);
        icu::UnicodeString out;
        format->format(value, out);
        if (U_SUCCESS(status))
            return fromIcu(out);
    }
    // Not a currency code: the amount in American English after the code as it came.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return currency + QLatin1Char(' ') + english.toString(value, 'f', decimals);
}

std::optional<Change> moneyChange(double now, double before, const QString& currency)
{
    if (now == 0 && before == 0)
        return std::nullopt;
    const double d = now - before;
    if (d == 0)
        return Change{QStringLiteral("Same"), std::nullopt};
    // The limit is in hundredths: for USD, from 900 to 1400 reads "▲ $5", from 2000 to 2500 "▲
    // 25%".
    const QString number = before < 1000 ? money(std::fabs(d), currency) : percentOf(d, before);
    return Change{arrowed(d, number), d > 0};
}

QString country(const QString& code)
{
    if (code.size() == 2 && code != QLatin1String("??")) {
        const QString upper = code.toUpper();
        static const QRegularExpression region(QStringLiteral("^[A-Z0-9]{2}$"));
        // Past this check the text is plain ASCII, so toLatin1() below loses nothing.
        if (!region.match(upper).hasMatch())
            return upper;
        const icu::Locale place("und", upper.toLatin1().constData());
        icu::UnicodeString name;
        place.getDisplayCountry(icu::Locale("en_US"), name);
        const QString text = fromIcu(name);
        // ICU gives the code back when it knows no name.
        return text.isEmpty() ? upper : text;
    }
    if (code.size() < 3)
        return QStringLiteral("Unknown");
    return code;
}

QString shortDay(const QString& day)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!form.match(day).hasMatch())
        return day;
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return day;
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString(u"d MMM"), icuLocale(), status);
    if (U_FAILURE(status))
        return day;
    // The formatter takes ownership of the zone. It must be UTC because the moment is midnight
    // UTC; in a zone five hours behind, the text would name the day before.
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    icu::UnicodeString out;
    formatter.format(static_cast<UDate>(QDateTime(date, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

std::optional<QDateTime> moment(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QDateTime at = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!at.isValid())
        return std::nullopt;
    at.setTimeZone(QTimeZone::utc());
    return at;
}

QString relative(const QDateTime& at, const QDateTime& now)
{
    const qint64 seconds = at.secsTo(now); // positive: in the past
    // Ordering the two moments first lets one count serve both past and future; UTC keeps daylight
    // saving out of the month steps.
    const QDateTime earlier = (seconds >= 0 ? at : now).toUTC();
    const QDateTime later = (seconds >= 0 ? now : at).toUTC();
    const qint64 s = std::llabs(seconds);
    double amount = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    if (s < 60) {
        amount = double(s);
    } else if (s < 3600) {
        amount = double(s / 60);
        unit = UDAT_REL_UNIT_MINUTE;
    } else if (s < 86400) {
        amount = double(s / 3600);
        unit = UDAT_REL_UNIT_HOUR;
    } else {
        // Whole calendar months between the two, then years; under a month, weeks and days.
        int months = 0;
        // Each step is counted from the start date again, so a day cut short by addMonths() does
        // not carry over: in a common year 31 January gives 28 February, then 31 March.
        while (earlier.addMonths(months + 1) <= later)
            ++months;
        if (months >= 12) {
            amount = months / 12;
            unit = UDAT_REL_UNIT_YEAR;
        } else if (months > 0) {
            amount = months;
            unit = UDAT_REL_UNIT_MONTH;
        } else if (s >= 7 * 86400) {
            amount = double(s / (7 * 86400));
            unit = UDAT_REL_UNIT_WEEK;
        } else {
            amount = double(s / 86400);
            unit = UDAT_REL_UNIT_DAY;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icuLocale(), nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString out;
    // ICU reads a negative amount as past, while seconds is positive for the past, so the sign is
    // flipped here.
    formatter.formatNumeric(seconds >= 0 ? -amount : amount, unit, out, status);
    return U_SUCCESS(status) ? fromIcu(out) : QString();
}

} // namespace AnalyticsFormat
