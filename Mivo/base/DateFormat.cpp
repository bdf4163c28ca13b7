#include "base/DateFormat.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <string>

namespace {

std::string& forcedLocale()
{
    static std::string id;
    return id;
}

icu::Locale currentLocale()
{
    if (!forcedLocale().empty())
        return icu::Locale(forcedLocale().c_str());
    // ICU reads LANG/LC_ALL itself; the POSIX "C" locale gives English.
    return icu::Locale::getDefault();
}

icu::UnicodeString toIcu(const QString& s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), static_cast<int32_t>(s.size()));
}

QString fromIcu(const icu::UnicodeString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

QString formatIn(const QDateTime& moment, const QString& pattern, const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(toIcu(pattern), locale, status);
    if (U_FAILURE(status))
        return {};
    // The zone is the process's current one.
    formatter.adoptTimeZone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString out;
    formatter.format(static_cast<UDate>(moment.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

} // namespace

namespace DateFormat {

QString format(const QDateTime& moment, const QString& pattern) { return formatIn(moment, pattern, currentLocale()); }

QString format(const QDateTime& moment, const QString& pattern, const char* localeId)
{
    return formatIn(moment, pattern, icu::Locale(localeId));
}

QString timeOfDay(const QDateTime& moment, bool use24Hour)
{
    return format(moment, use24Hour ? QStringLiteral("HH:mm") : QStringLiteral("h:mm a"));
}

QString weekdayAndTime(const QDateTime& moment, bool use24Hour)
{
    return format(moment, use24Hour ? QStringLiteral("EEE HH:mm") : QStringLiteral("EEE h:mm a"));
}

QString bestPattern(const QString& skeleton)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> gen(icu::DateTimePatternGenerator::createInstance(currentLocale(), status));
    if (U_FAILURE(status) || !gen)
        return {};
    const icu::UnicodeString best = gen->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return {};
    return fromIcu(best);
}

QString longDateShortTime(const QDateTime& moment)
{
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kShort, currentLocale()));
    if (!formatter)
        return {};
    formatter->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString out;
    formatter->format(static_cast<UDate>(moment.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

void setLocaleForTesting(const char* localeId) { forcedLocale() = localeId ? localeId : ""; }

} // namespace DateFormat
