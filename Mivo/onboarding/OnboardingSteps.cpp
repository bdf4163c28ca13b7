/*
 * Maps between steps, stored numbers and case names by walking allCases, whose ascending order
 * resolve() relies on. No step has the number 5, so a move there has to pick a neighbour.
 */
#include "onboarding/OnboardingSteps.h"

#include <algorithm>

namespace OnboardingSteps {

std::optional<Step> fromNumber(qint64 n)
{
    for (Step s : allCases)
        if (number(s) == n)
            return s;
    return std::nullopt;
}

Step current(qint64 stored) { return fromNumber(stored).value_or(Step::welcome); }

bool isPage(Step step) { return std::find(pages.begin(), pages.end(), step) != pages.end(); }

QString caseName(Step step)
{
    switch (step) {
    case Step::welcome: return QStringLiteral("welcome");
    case Step::account: return QStringLiteral("account");
    case Step::access: return QStringLiteral("access");
    case Step::tour: return QStringLiteral("tour");
    case Step::appearance: return QStringLiteral("appearance");
    case Step::ready: return QStringLiteral("ready");
    }
    return {};
}

std::optional<Step> named(const QString& name)
{
    for (Step s : allCases)
        if (caseName(s) == name)
            return s;
    return std::nullopt;
}

Step resolve(qint64 n, Step from)
{
    const qint64 clamped = std::clamp<qint64>(n, 0, 6);
    const bool ahead = clamped > number(from);
    Step target = from;
    if (auto exact = fromNumber(clamped)) {
        target = *exact;
    } else if (ahead) {
        // Only 5 gets here: forward() from appearance (4) asks for 5, and the first larger number
        // is ready (6).
        for (Step s : allCases)
            if (number(s) > clamped) {
                target = s;
                break;
            }
    } else {
        // Walking backwards finds the nearest smaller number: back() from ready (6) asks for 5 and
        // lands on appearance (4).
        for (auto it = allCases.rbegin(); it != allCases.rend(); ++it)
            if (number(*it) < clamped) {
                target = *it;
                break;
            }
    }
    return target;
}

} // namespace OnboardingSteps
