/*
 * Turns a summary service's availability into what one settings row shows: which control, the line
 * under it and the download progress. Nothing is cached: each getter asks the service again, and
 * `changed` tells the bindings to do so. Refreshing and downloading are handed to the service and
 * its model setup, so their results come back only through its availability signal.
 */
#include "workspace/SummaryModelRowModel.h"

#include "preferences/DisplayLabels.h"
#include "services/ModelSetup.h"
#include "services/OnDeviceModels.h"
#include "services/SummaryServicing.h"
#include "preferences/DesktopTexts.h"

#include <algorithm>

namespace {
SummaryAvailability availabilityOf(const SummaryServicing* summaries)
{
    // Without a service the row reads as "needs download", so the getters need no null check of
    // their own.
    return summaries ? summaries->availability() : SummaryAvailability::needsDownload();
}
} // namespace

SummaryModelRowModel::SummaryModelRowModel(QObject* parent) : QObject(parent) {}

SummaryServicing* SummaryModelRowModel::summaries() const { return m_summaries; }

void SummaryModelRowModel::setSummaries(SummaryServicing* summaries)
{
    if (summaries == m_summaries)
        return;
    // Drops the old service's connection first; otherwise a replaced service would go on
    // triggering `changed` here.
    disconnect(m_follow);
    m_summaries = summaries;
    if (summaries)
        m_follow = connect(summaries, &SummaryServicing::availabilityChanged, this, &SummaryModelRowModel::changed);
    emit changed();
}

QString SummaryModelRowModel::control() const
{
    switch (availabilityOf(m_summaries).kind) {
    case SummaryAvailability::Kind::downloading: return QStringLiteral("downloading");
    case SummaryAvailability::Kind::ready: return QStringLiteral("ready");
    // An unavailable model keeps the download control too; only the text from `detail` tells the
    // two cases apart.
    case SummaryAvailability::Kind::unavailable:
    case SummaryAvailability::Kind::needsDownload: break;
    }
    return QStringLiteral("download");
}

QString SummaryModelRowModel::detail() const
{
    const SummaryAvailability a = availabilityOf(m_summaries);
    switch (a.kind) {
    case SummaryAvailability::Kind::downloading: return QStringLiteral("Downloading once; summaries work the moment it finishes.");
    case SummaryAvailability::Kind::unavailable: return a.text;
    case SummaryAvailability::Kind::needsDownload:
        return QStringLiteral("Needs a free on-device model: one download, then it works offline.");
    case SummaryAvailability::Kind::ready: break;
    }
    // This desktop has no system language model, so a ready row is always the local one.
    return QStringLiteral("A free model that runs on ") + DesktopTexts::thisComputer() + QLatin1Char('.');
}

double SummaryModelRowModel::fraction() const
{
    const SummaryAvailability a = availabilityOf(m_summaries);
    // Outside a download the fraction is 0, whatever the service reports; a reported 1.2 is cut to
    // 1.
    return a.kind == SummaryAvailability::Kind::downloading ? std::clamp(a.fraction, 0.0, 1.0) : 0.0;
}

// Truncates rather than rounds: 0.996 gives "99%", so "100%" appears only at a full fraction.
QString SummaryModelRowModel::percent() const { return QString::number(int(fraction() * 100)) + QLatin1Char('%'); }

QString SummaryModelRowModel::downloadTitle()
{
    return QStringLiteral("Download") + Labels::separator
           + OnDeviceModels::byteCount(OnDeviceModels::downloadBytes(OnDeviceModel::summaries));
}

void SummaryModelRowModel::appeared()
{
    if (m_summaries)
        m_summaries->refreshAvailability([] {});
}

void SummaryModelRowModel::download()
{
    // Does nothing without a service or when it has no model setup.
    if (ModelSetup* setup = m_summaries ? m_summaries->modelSetup() : nullptr)
        setup->download(OnDeviceModel::summaries);
}
