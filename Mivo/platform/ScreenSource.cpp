/*
 * Supplies the defaults of the screen interface and works out the size of captured frames.
 */
#include "platform/ScreenSource.h"

#include <algorithm>
#include <cmath>

std::optional<DisplayID> ScreenSource::mainMonitor()
{
    const auto list = monitors();
    if (list.empty())
        return std::nullopt;
    const auto primary = std::find_if(list.begin(), list.end(), [](const ScreenMonitor& m) { return m.primary; });
    return primary != list.end() ? primary->id : list.front().id;
}

void ScreenSource::share(const ScreenGrabOptions&, std::function<void(const ScreenShare&)> done)
{
    if (done)
        done(ScreenShare{});
}

CaptureSize captureSize(double widthPoints, double heightPoints, double scale, int maxWidth)
{
    if (widthPoints <= 0 || heightPoints <= 0 || scale <= 0)
        return {};
    // The cap at 1.0 means a small monitor is never enlarged. For 3024 × 1701 points at scale 2
    // and maxWidth 3024 the factor is 0.5, and 1701 rows become 1700.
    const double factor = std::min(double(maxWidth) / (scale * widthPoints), 1.0);
    const auto even = [](double v) { return int(std::floor(v)) & ~1; };
    return {even(scale * widthPoints * factor), even(factor * scale * heightPoints)};
}
