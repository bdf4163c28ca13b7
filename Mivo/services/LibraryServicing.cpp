#include "services/LibraryServicing.h"

#include "base/LogCategories.h"
#include "services/Notifier.h"

#include <QLocale>

void LibraryServicing::repairAtLaunch()
{
    repairTakes();
    mergeTwins();
    repairQuickMeets();
}

void LibraryServicing::tidyAtLaunch(Notifier& notifier)
{
    const int purged = purgePreviewFixtures();
    if (purged > 0)
        qCInfo(lcStore).noquote() << QStringLiteral("removed ") + QString::number(purged) + QStringLiteral(" preview fixture row(s)");
    if (!opened())
        notifier.post(QStringLiteral("Mivo couldn't open its library"),
                      QStringLiteral("Nothing was changed or deleted. Quit Mivo and open it again; if this keeps "
                                     "happening, tell support."),
                      std::nullopt, Notifier::Destination::summary, true);
    binAllHeld();
    const auto [files, bytes] = sweepOrphanedMedia();
    if (files > 0)
        qCInfo(lcMedia).noquote() << QStringLiteral("removed ") + QString::number(files) + QStringLiteral(" orphaned file(s), ") +
                                     QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}
