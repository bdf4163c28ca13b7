// The application model: the library maintenance at launch and the recordings list.
#include "core/AppModel.h"

#include "base/LogCategories.h"

#include <QLocale>

void AppModel::runLibraryMaintenance()
{
    LibraryServicing& library = store();
    library.repairTakes();
    library.mergeTwins();
    library.repairQuickMeets();
    reloadRecordings();
    const int purged = library.purgePreviewFixtures();
    if (purged > 0)
        qCInfo(lcStore).noquote() << QStringLiteral("removed ") + QString::number(purged) + QStringLiteral(" preview fixture row(s)");
    if (!library.opened())
        m_notifier->post(QStringLiteral("Mivo couldn't open its library"),
                         QStringLiteral("Nothing was changed or deleted. Quit Mivo and open it again; if this keeps "
                                        "happening, tell support."),
                         std::nullopt, Notifier::Destination::summary, true);
    library.binAllHeld();
    const auto [files, bytes] = library.sweepOrphanedMedia();
    if (files > 0)
        qCInfo(lcMedia).noquote() << QStringLiteral("removed ") + QString::number(files) + QStringLiteral(" orphaned file(s), ") +
                                     QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

void AppModel::reloadRecordings()
{
    trace(QStringLiteral("model.reloadRecordings"));
    std::vector<Meeting*> kept;
    for (Meeting* meeting : store().recordedMeetings())
        if (!hiddenMeetingKeys().contains(meeting->key()))
            kept.push_back(meeting);
    m_recordings->replace(std::move(kept), store().screenshots());
}
