/*
 * Works out where a meeting's movie lies, proposes a name and folder for a copy, and carries out
 * the save, delete and show commands. The path is worked out afresh from the meeting's stored name
 * on each use, so a removed or unusable name turns saving and showing into no-ops. Results go to
 * the status line through guarded pointers, because a copy can finish after this object is gone.
 * The properties are computed on reading, and QML reads them again after the changed signal.
 */
#include "recordings/RecordingActions.h"

#include "base/LogCategories.h"
#include "library/Models.h"
#include "platform/FileManager.h"
#include "recordings/RecordingEdits.h"
#include "recordings/VideoCopy.h"
#include "services/CaptureServicing.h"
#include "services/DesktopLinks.h"
#include "services/StatusLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <thread>

RecordingActions::RecordingActions(Inputs inputs, QObject* parent) : QObject(parent), m_in(std::move(inputs)) {}

std::optional<QString> RecordingActions::moviePath(const QString& mediaDirectory, const std::optional<QString>& name)
{
    // The result must stay directly inside the media folder: "clip.mov" passes, "../clip.mov"
    // fails on its slash. A null character is refused because system calls would end the path
    // there.
    if (!name || name->isEmpty() || name->contains(QLatin1Char('/')) || name->contains(QChar(0)) ||
        *name == QLatin1String(".") || *name == QLatin1String("..") || mediaDirectory.isEmpty())
        return std::nullopt;
    return QDir(mediaDirectory).filePath(*name);
}

std::optional<QString> RecordingActions::moviePath() const
{
    if (!m_in.meeting)
        return std::nullopt;
    return moviePath(m_in.mediaDirectory, m_in.meeting->videoFilename());
}

bool RecordingActions::isSample() const
{
    return m_in.meeting && m_in.meeting->isSample();
}

bool RecordingActions::canDeleteVideo() const
{
    // Without a capture service the meeting counts as not being recorded, so deletion is allowed.
    return m_in.meeting && !(m_in.capture && m_in.capture->isRecordingNow(m_in.meeting));
}

QString RecordingActions::dateText(const QDate& date, const QLocale& locale)
{
    // The locale's long date without the weekday, its month abbreviated and its day without a leading zero.
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // The weekday takes its separators along, those after it when it leads and those before it
    // when it ends the pattern. "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy" here and "MMM d, yyyy"
    // below, which gives "Mar 12, 2026".
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.\\s]*|[,.\\s]*d{4}"));
    pattern.remove(weekday);
    pattern.replace(QRegularExpression(QStringLiteral("M{3,}")), QStringLiteral("MMM"));
    // The look-arounds match exactly two letters, so a longer or shorter run of "d" is left alone.
    pattern.replace(QRegularExpression(QStringLiteral("(?<!d)dd(?!d)")), QStringLiteral("d"));
    // A two-digit year is widened to four digits too.
    pattern.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return locale.toString(date, pattern.trimmed());
}

QString RecordingActions::suggestedName(const QString& title, const QDateTime& date, const QString& extension,
                                        const QLocale& locale)
{
    QString safe = title;
    // A slash would split the name into folders. "Plan 3/4: costs" becomes "Plan 3-4- costs".
    safe.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    QString name = safe + QStringLiteral(" \u2014 ") + dateText(date.date(), locale);
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    return name;
}

QString RecordingActions::suggestedName() const
{
    if (!m_in.meeting)
        return {};
    // A meeting without a start falls back to its creation time; the conversion to local time
    // below makes the day the user's own.
    const QDateTime date = m_in.meeting->startDate().value_or(m_in.meeting->createdAt());
    const QString extension = moviePath() ? QFileInfo(*moviePath()).suffix() : QString();
    return suggestedName(m_in.meeting->title(), date.toLocalTime(), extension, QLocale());
}

QUrl RecordingActions::downloadsFolder() const
{
    const QString folder = !m_in.downloads.isEmpty() ? m_in.downloads
                                                     : QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(folder);
}

QUrl RecordingActions::suggestedFile() const
{
    const QUrl folder = downloadsFolder();
    if (folder.isEmpty())
        return {};
    return QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(suggestedName()));
}

void RecordingActions::saveCopy(const QUrl& destination)
{
    // Resolved here on the main thread, so the copy's thread gets plain strings and never touches
    // the meeting.
    const std::optional<QString> source = moviePath();
    if (!source || !destination.isLocalFile())
        return;
    const QString target = destination.toLocalFile();
    QPointer<StatusLine> status(m_in.status);
    // Captures the guarded status line and not this object, so it can still be called after the
    // view has closed.
    const auto report = [status](const StatusMessage& message) {
        if (status)
            status->setStatus(message);
    };
    report(StatusMessage::neutral(QStringLiteral("Saving the video\u2026")));
    // The copy belongs to the application, not to this view: it reports on the status line even when the view
    // (and this object) are gone by then.
    QObject* home = QCoreApplication::instance();
    std::thread([source = *source, target, report, home = QPointer<QObject>(home)] {
        // Blocks for as long as the copy takes, which is why it has a thread of its own. An empty
        // result means success; otherwise it holds the reason shown to the user.
        const std::optional<QString> failure = VideoCopy::copy(source, target);
        if (!home)
            return;
        // Queued to the application object, so the status line is touched on the main thread.
        QMetaObject::invokeMethod(home, [failure, target, report] {
            if (failure) {
                report(StatusMessage::error(QStringLiteral("Could not save the video \u2014 ") + *failure));
                return;
            }
            // Names the folder alone: "/data/Movies/a.mov" reads "Saved to Movies".
            report(StatusMessage::ok(QStringLiteral("Saved to ") + QFileInfo(QFileInfo(target).absolutePath()).fileName()));
            qCInfo(lcPlayback).noquote() << QStringLiteral("saved a copy of a video");
        }, Qt::QueuedConnection);
    }).detach();
}

void RecordingActions::deleteVideo()
{
    // Asked again at the moment of deletion, since a recording may have begun after QML last read
    // the property.
    if (m_in.meeting && canDeleteVideo() && m_in.edits)
        m_in.edits->deleteVideo(m_in.meeting);
    // Sent even when nothing was deleted; the views then simply read the same values again.
    emit changed();
}

void RecordingActions::showInFiles()
{
    const std::optional<QString> path = moviePath();
    if (!path || !m_in.files)
        return;
    m_in.files->showItem(*path, [status = QPointer<StatusLine>(m_in.status), file = *path](FileManager::Shown shown) {
        // Only a failure is reported, and only while the status line still exists.
        if (status && shown == FileManager::Shown::failed)
            status->setStatus(StatusMessage::error(DesktopLinks::showFailedText(file)));
    });
}
