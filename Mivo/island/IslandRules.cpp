/*
 * Stateless arithmetic behind the island's countdown text and scroll indicator. The indicator's
 * offset is built on its length, so both need the same content and container sizes.
 */
#include "island/IslandRules.h"

#include "base/TimeSource.h"
#include "island/IslandState.h"

#include <algorithm>
#include <cmath>

QString IslandRules::countdownTo(const QDateTime& target) { return IslandState::countdown(target, TimeSource::shared().now()); }

bool IslandRules::isAhead(const QDateTime& target) { return target.isValid() && TimeSource::shared().now() < target; }

bool IslandRules::indicatorShown(double content, double container) { return content - container > 1 && container > 0; }

double IslandRules::indicatorLength(double content, double container)
{
    if (content <= 0)
        return 22;
    return std::max(container * container / content, 22.0);
}

double IslandRules::indicatorOffset(double offset, double content, double container)
{
    // Content of 400 in a container of 100, scrolled by 150: 150 / 300 is 0.5, the length is 25,
    // so the offset is 0.5 × 75 = 37.5.
    const double overflow = content - container;
    double progress = overflow > 0 ? offset / overflow : 0;
    if (!std::isfinite(progress) || progress < 0)
        progress = 0;
    progress = std::min(progress, 1.0);
    return progress * (container - indicatorLength(content, container));
}
