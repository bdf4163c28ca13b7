/*
 * Sums seconds times confidence per language code and names a winner from 20 seconds of audio, or
 * from 6 seconds when one code holds three quarters of the weight.
 */
#include "speech/LanguageTally.h"

#include <cmath>

void LanguageTally::add(const QString& code, double confidence, double duration)
{
    if (!(duration > 0) || !std::isfinite(duration))
        return;
    // Urdu counts as Hindi, so the two add up instead of splitting the vote.
    const QString counted = code == QLatin1String("ur") ? QStringLiteral("hi") : code;
    const double c = (confidence >= 0.05) ? std::min(confidence, 1.0) : 0.05; // NaN fails the test: 0.05
    weights[counted] += duration * c;
    seconds += duration;
}

std::optional<QString> LanguageTally::leader() const
{
    std::optional<QString> best;
    double bestWeight = 0;
    for (const auto& [code, weight] : weights) {
        // On equal weights the first code in map order stays: "de" before "en".
        if (!best || weight > bestWeight) {
            best = code;
            bestWeight = weight;
        }
    }
    return best;
}

std::optional<QString> LanguageTally::decided() const
{
    const auto lead = leader();
    if (!lead)
        return std::nullopt;
    const double w = weights.at(*lead);
    double total = 0;
    for (const auto& [code, weight] : weights)
        total += weight;
    if (seconds >= 20)
        return lead;
    if (seconds >= 6 && total > 0 && w / total >= 0.75)
        return lead;
    return std::nullopt;
}
