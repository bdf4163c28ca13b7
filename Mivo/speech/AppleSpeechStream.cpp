/*
 * Gives the answers of a system without a speech analyzer. `isAvailable` and `resolve` are the
 * base: `supports`, `assetStatus` and `install` derive their results from them, while `prepare`
 * always throws.
 */
#include "speech/AppleSpeechStream.h"

#include "base/MivoError.h"

namespace AppleSpeechStream {

bool isAvailable() { return false; }

bool supports(const QLocale& locale)
{
    const auto supported = isAvailable() ? resolve(locale) : std::nullopt;
    return supported && *supported == locale;
}

std::optional<QLocale> resolve(const QLocale&) { return std::nullopt; }

SpeechAssets assetStatus(const QLocale& locale)
{
    if (!isAvailable() || !resolve(locale))
        return SpeechAssets::unsupported;
    return SpeechAssets::downloadable;
}

// As `resolve` finds no locale, this always throws, and the progress callback is never called.
void install(const QLocale& locale, const std::function<void(double)>&)
{
    if (!resolve(locale))
        throw MivoError(QStringLiteral("Apple's speech model doesn't cover ") + locale.name() + QLatin1Char('.'));
}

void prepare(const QLocale& locale)
{
    throw MivoError(QStringLiteral("Apple's speech model isn't available on this system (") + locale.name() +
                    QStringLiteral(")."));
}

} // namespace AppleSpeechStream
