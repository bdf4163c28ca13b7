/*
 * Runs the library's upkeep at launch on top of the virtual calls a concrete library supplies.
 * launchMaintenance packs it into four steps, to be run in order: indexes, repairs, tidying and
 * the look-up of missing durations. The steps hold the library, the notifier and the context by
 * plain pointer or reference, so these must still exist when a step runs. The look-up reads movies
 * on a pool thread and comes back to the main thread to change rows and save them.
 */
#include "services/LibraryServicing.h"

#include "base/LaunchClock.h"
#include "base/LogCategories.h"
#include "services/Notifier.h"

#include "library/MeetingStore.h"
#include "platform/FfmpegFrames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <cmath>

void LibraryServicing::repairAtLaunch()
{
    repairTakes();
    mergeTwins();
    repairQuickMeets();
}

namespace {
void logSwept(const std::pair<int, qint64>& swept)
{
    const auto [files, bytes] = swept;
    if (files > 0)
        qCInfo(lcMedia).noquote() << QStringLiteral("removed ") + QString::number(files) + QStringLiteral(" orphaned file(s), ") +
                                     QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}
} // namespace

void LibraryServicing::tidyAtLaunch(Notifier& notifier, QObject* context)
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
    if (context)
        sweepOrphanedMediaAside(context, &logSwept);
    else
        logSwept(sweepOrphanedMedia());
}

std::vector<std::function<void()>> LibraryServicing::launchMaintenance(Notifier& notifier, QObject* context,
                                                                      std::function<void(int changed)> durationsRead)
{
    return {[this] {
                if (opened() && addLaunchIndexes())
                    LaunchClock::mark(QStringLiteral("launch scans indexed"));
            },
            [this] {
                repairAtLaunch();
                LaunchClock::mark(QStringLiteral("library repaired"));
            },
            [this, &notifier, context] {
                tidyAtLaunch(notifier, context);
                LaunchClock::mark(QStringLiteral("library tidied"));
            },
            [this, context, durationsRead = std::move(durationsRead)] {
                // The mark tells only that the look-up was started; the worker may still be
                // reading movies when it is written.
                probeMissingDurations(context, durationsRead);
                LaunchClock::mark(QStringLiteral("missing durations asked"));
            }};
}

// `done` is called only when at least one row changed, so it cannot serve as a sign that the
// look-up has ended: a library that is not open, no rows to ask about or movies that give no
// duration all end without it.
void LibraryServicing::probeMissingDurations(QObject* context, std::function<void(int changed)> done)
{
    MeetingStore* store = meetingStore();
    if (!store || !opened())
        return;
    // (key, movie) of each row with a movie and without a duration, asked of the rows alone: walking the records
    // would make one for every meeting of a large library on this thread. Whether its movie is there is asked on
    // the worker: a library whose movies were cleaned away would otherwise look for each of them here.
    std::vector<std::pair<QString, QString>> movies;
    // The full paths are built here, on the main thread, so the worker gets plain strings and has
    // no need of the store.
    const QDir media(store->mediaDirectory());
    for (MeetingStore::MovieName& row : store->moviesWithoutDuration()) {
        // A name that fails this check is not joined to the media folder; its row simply stays
        // without a duration.
        if (MeetingStore::isSafeFileName(row.videoFilename))
            movies.emplace_back(std::move(row.key), media.filePath(row.videoFilename));
    }
    if (movies.empty())
        return;
    // The guard is tested only back on the main thread. A test on the worker would prove nothing,
    // since the context could be destroyed right after it.
    QPointer<QObject> guard(context);
    // The worker carries `this` along for the last step but does not use it itself; the library
    // belongs to the main thread.
    QThreadPool::globalInstance()->start([this, guard, movies = std::move(movies), done = std::move(done)] {
        std::vector<std::pair<QString, double>> found;
        for (const auto& [key, path] : movies) {
            if (!QFileInfo(path).isFile())
                continue;
            // The try sits inside the loop, so a movie that cannot be read is logged and the ones
            // after it still get their turn.
            try {
                const double seconds = FfmpegFrames(path).duration();
                // A NaN, infinite, zero or negative length is dropped, and the row keeps counting
                // as one without a duration.
                if (std::isfinite(seconds) && seconds > 0)
                    found.emplace_back(key, seconds);
            } catch (const std::exception& error) {
                qCInfo(lcMedia).noquote() << QStringLiteral("the movie of a take without a duration does not read (%1)")
                                                 .arg(QString::fromUtf8(error.what()));
            }
        }
        // Back on the main thread; the library lives as long as its context, so a live guard keeps `this` alive.
        QMetaObject::invokeMethod(qApp, [this, guard, found, done] {
            if (!guard)
                return;
            int changed = 0;
            for (const auto& [key, seconds] : found) {
                // The row is fetched again by key because it may have been deleted or given a
                // duration while the worker read. If 61.5 seconds were found but the row holds 60
                // by now, it keeps 60 and is not counted as changed.
                if (Meeting* m = fetch(key); m && m->durationSeconds() <= 0) {
                    m->setDurationSeconds(seconds);
                    ++changed;
                }
            }
            if (changed == 0)
                return;
            save();
            qCInfo(lcMedia).noquote() << QStringLiteral("read the durations of %1 take(s) from their movies").arg(changed);
            if (done)
                done(changed);
        }, Qt::QueuedConnection);
    });
}
