#include "core/Navigation.h"

#include <cmath>

namespace {
struct SectionName {
    AppSection section;
    const char* raw;
};
constexpr SectionName sectionNames[] = {{AppSection::Home, "home"},
                                        {AppSection::Calendar, "calendar"},
                                        {AppSection::Recordings, "recordings"},
                                        {AppSection::Analytics, "analytics"},
                                        {AppSection::Settings, "settings"}};
struct TabName {
    WorkspaceTab tab;
    const char* raw;
};
constexpr TabName tabNames[] = {{WorkspaceTab::Overview, "overview"},   {WorkspaceTab::Teleprompter, "teleprompter"},
                                {WorkspaceTab::Files, "files"},         {WorkspaceTab::Recording, "recording"},
                                {WorkspaceTab::Summary, "summary"},     {WorkspaceTab::Notes, "notes"}};
} // namespace

namespace AppSections {
QString rawValue(AppSection section)
{
    for (const auto& n : sectionNames)
        if (n.section == section)
            return QString::fromLatin1(n.raw);
    return QStringLiteral("home");
}
std::optional<AppSection> fromRaw(const QString& raw)
{
    for (const auto& n : sectionNames)
        if (raw == QLatin1String(n.raw))
            return n.section;
    return std::nullopt;
}
std::vector<AppSection> all()
{
    std::vector<AppSection> out;
    for (const auto& n : sectionNames)
        out.push_back(n.section);
    return out;
}
std::vector<AppSection> visible(bool ownerAnalyticsEnabled)
{
    std::vector<AppSection> out;
    for (const auto& n : sectionNames)
        if (n.section != AppSection::Analytics || ownerAnalyticsEnabled)
            out.push_back(n.section);
    return out;
}
} // namespace AppSections

namespace WorkspaceTabs {
QString rawValue(WorkspaceTab tab)
{
    for (const auto& n : tabNames)
        if (n.tab == tab)
            return QString::fromLatin1(n.raw);
    return QStringLiteral("overview");
}
std::optional<WorkspaceTab> fromRaw(const QString& raw)
{
    for (const auto& n : tabNames)
        if (raw == QLatin1String(n.raw))
            return n.tab;
    return std::nullopt;
}
std::vector<WorkspaceTab> visible()
{
    std::vector<WorkspaceTab> out;
    for (const auto& n : tabNames)
        out.push_back(n.tab);
    return out;
}
} // namespace WorkspaceTabs

QString statusForBusyCapture(const CaptureState& state)
{
    switch (state.kind()) {
    case CaptureState::Kind::downloadingModel: {
        // A whole percentage of the fraction done, as the model load reports it (clamped to 0…100).
        const double fraction = std::isfinite(state.progress()) ? state.progress() : 0.0;
        const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
        return QStringLiteral("Preparing transcription — %1%").arg(percent);
    }
    case CaptureState::Kind::preparing: return QStringLiteral("Starting…");
    case CaptureState::Kind::stopping:
    case CaptureState::Kind::processing: return QStringLiteral("Finishing the last recording…");
    default: break;
    }
    return QStringLiteral("Busy");
}
