#include "window/SearchHits.h"

#include "core/AppModel.h"
#include "base/DateFormat.h"
#include "library/MeetingStore.h"
#include "library/Models.h"

#include <QDesktopServices>
#include <cmath>

namespace SearchHits {
namespace {
const QString recordingTitle = QStringLiteral("Recording");
const QString dot = QStringLiteral(" \u00B7 ");

bool isFileKind(SearchKind kind)
{
    return kind == SearchKind::document || kind == SearchKind::image || kind == SearchKind::video;
}

// The live record of the hit's meeting; none when it was removed.
Meeting* meetingOf(AppModel& model, const SearchHit& hit)
{
    Meeting* meeting = model.store().fetch(hit.passage().source.meetingKey);
    return meeting && !meeting->isDeleted() ? meeting : nullptr;
}

Resource* resourceOf(const Meeting& meeting, const SearchSource& source)
{
    if (!source.resourceID)
        return nullptr;
    for (Resource* r : meeting.resources())
        if (r->id() == *source.resourceID)
            return r;
    return nullptr;
}
} // namespace

QString title(const SearchPassage& passage)
{
    const SearchSource& s = passage.source;
    return isFileKind(s.kind) && s.title != recordingTitle ? s.title : s.meetingTitle;
}

QString subtitle(const SearchPassage& passage)
{
    const SearchSource& s = passage.source;
    QString date = DateFormat::format(s.date, QStringLiteral("d MMM"));
    if (s.meetingKey == SampleMeeting::key)
        date = QStringLiteral("Sample") + dot + date;
    if (passage.visual && s.kind == SearchKind::video)
        return recordingTitle + dot + date;
    if (isFileKind(s.kind))
        return (s.title == recordingTitle ? recordingTitle : s.meetingTitle) + dot + date;
    if (s.kind == SearchKind::meeting)
        return date;
    return s.title + dot + date;
}

std::optional<QString> badge(const SearchPassage& passage)
{
    if (passage.seconds)
        return clock(*passage.seconds);
    if (passage.page)
        return QStringLiteral("p.") + QString::number(*passage.page);
    return std::nullopt;
}

QString clock(double seconds)
{
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QString> problem(AppModel& model, const SearchHit& hit)
{
    Meeting* meeting = meetingOf(model, hit);
    if (!meeting)
        return QStringLiteral("This meeting was removed. Update search and try again.");
    if (hit.passage().source.resourceID && !resourceOf(*meeting, hit.passage().source))
        return QStringLiteral("This file was removed. Update search and try again.");
    return std::nullopt;
}

void open(AppModel& model, const SearchHit& hit, bool meetingOnly)
{
    Meeting* meeting = meetingOf(model, hit);
    if (!meeting)
        return;
    const SearchSource& source = hit.passage().source;
    const WorkspaceTab tab = WorkspaceTabs::fromRaw(source.destination).value_or(WorkspaceTab::overview);
    if (!meetingOnly) {
        Resource* resource = resourceOf(*meeting, source);
        // A document opens in the desktop's application for it. Pictures have no viewer of their own here and
        // open on the meeting's tab like a file that is gone.
        if (resource && source.kind == SearchKind::document) {
            MeetingStore* store = model.store().meetingStore();
            if (const auto url = store ? store->fileURL(resource) : std::nullopt) {
                QDesktopServices::openUrl(*url);
                return;
            }
        }
        if ((source.kind == SearchKind::transcript || source.kind == SearchKind::video) && hit.passage().seconds) {
            model.setPendingPlaybackSeek(hit.passage().seconds);
            model.openWorkspace(meeting, WorkspaceTab::recording);
            model.windows().showMain();
            return;
        }
    }
    model.openWorkspace(meeting, tab);
    model.windows().showMain();
}

} // namespace SearchHits
