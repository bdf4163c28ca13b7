#include "base/DateFormat.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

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

// The host's zone as this thread last read it. Reading it costs more than a format, so it is read again at most
// every few seconds: a zone the user changes reaches the next format after that.
const icu::TimeZone& hostZone(std::uint64_t& generation)
{
    thread_local std::unique_ptr<icu::TimeZone> zone;
    thread_local std::uint64_t zoneGeneration = 0;
    thread_local std::chrono::steady_clock::time_point read;
    const auto now = std::chrono::steady_clock::now();
    if (!zone || now - read > std::chrono::seconds(5)) {
        read = now;
        std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
        if (host && (!zone || *host != *zone)) {
            zone = std::move(host);
            ++zoneGeneration;
        }
    }
    generation = zoneGeneration;
    return *zone;
}

// A formatter for each pattern and locale, kept by the thread that made it (ICU's formatters are not shared
// between threads): making one costs about as much as a hundred formats, and a list formats each of its rows.
QString formatIn(const QDateTime& moment, const QString& pattern, const icu::Locale& locale)
{
    struct Kept {
        std::unique_ptr<icu::SimpleDateFormat> formatter;
        std::uint64_t zone = 0;
    };
    thread_local std::map<std::pair<QString, std::string>, Kept> kept;
    std::uint64_t generation = 0;
    const icu::TimeZone& zone = hostZone(generation);
    const auto key = std::make_pair(pattern, std::string(locale.getName()));
    auto it = kept.find(key);
    if (it == kept.end()) {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), locale, status);
        if (U_FAILURE(status))
            return {};
        // The patterns are the code's own and few; a bound all the same.
        if (kept.size() >= 256)
            kept.clear();
        it = kept.emplace(key, Kept{std::move(formatter), 0}).first;
    }
    if (it->second.zone != generation) {
        it->second.formatter->setTimeZone(zone);
        it->second.zone = generation;
    }
    icu::UnicodeString out;
    it->second.formatter->format(static_cast<UDate>(moment.toMSecsSinceEpoch()), out);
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
