#include "base/DateFormat.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QByteArray>

#include <chrono>
#include <functional>
#include <map>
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

// The process's current zone, detected again when TZ changes and at least every few seconds (reading the host's
// zone parses its zone file, which costs more than the formatting), with a number that changes with it.
struct HostZone {
    std::unique_ptr<icu::TimeZone> zone;
    QByteArray tz;
    std::chrono::steady_clock::time_point at;
    unsigned generation = 0;
};

const HostZone& hostZone()
{
    thread_local HostZone host;
    const auto now = std::chrono::steady_clock::now();
    const QByteArray tz = qgetenv("TZ");
    if (!host.zone || tz != host.tz || now - host.at > std::chrono::seconds(5)) {
        host.zone.reset(icu::TimeZone::detectHostTimeZone());
        host.tz = tz;
        host.at = now;
        ++host.generation;
    }
    return host;
}

// ICU formatters are costly to make (a list of rows formats many dates): each thread keeps the ones it made, by
// locale and pattern, and gives them the current zone when it has changed.
struct CachedFormatter {
    std::unique_ptr<icu::DateFormat> formatter;
    unsigned zoneGeneration = 0;
};

icu::DateFormat* cachedFormatter(const std::string& key, const std::function<icu::DateFormat*()>& make)
{
    thread_local std::map<std::string, CachedFormatter> formatters;
    auto found = formatters.find(key);
    if (found == formatters.end()) {
        if (formatters.size() >= 64)
            formatters.clear(); // patterns come from the code: a bound that is never reached in practice
        std::unique_ptr<icu::DateFormat> made(make());
        if (!made)
            return nullptr;
        found = formatters.emplace(key, CachedFormatter{std::move(made), 0}).first;
    }
    const HostZone& host = hostZone();
    if (found->second.zoneGeneration != host.generation) {
        found->second.formatter->setTimeZone(*host.zone);
        found->second.zoneGeneration = host.generation;
    }
    return found->second.formatter.get();
}

QString formatWith(icu::DateFormat* formatter, const QDateTime& moment)
{
    if (!formatter)
        return {};
    icu::UnicodeString out;
    formatter->format(static_cast<UDate>(moment.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString formatIn(const QDateTime& moment, const QString& pattern, const icu::Locale& locale)
{
    const std::string key = std::string(locale.getName()) + '\x1f' + pattern.toStdString();
    return formatWith(cachedFormatter(key, [&]() -> icu::DateFormat* {
                          UErrorCode status = U_ZERO_ERROR;
                          auto formatter = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), locale, status);
                          return U_FAILURE(status) ? nullptr : formatter.release();
                      }),
                      moment);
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
    const icu::Locale locale = currentLocale();
    return formatWith(cachedFormatter(std::string(locale.getName()) + "\x1e" "long-short", [&] {
                          return icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kShort,
                                                                         locale);
                      }),
                      moment);
}

void setLocaleForTesting(const char* localeId) { forcedLocale() = localeId ? localeId : ""; }

} // namespace DateFormat
