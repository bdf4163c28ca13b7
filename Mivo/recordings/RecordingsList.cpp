#include "recordings/RecordingsList.h"

#include "library/Models.h"
#include "services/LibraryServicing.h"
#include "services/StatusLine.h"

#include "base/InTurns.h"

#include <algorithm>

int RecordingsList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant RecordingsList::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Meeting* meeting = m_meetings.at(static_cast<std::size_t>(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return meeting->title();
    case KeyRole: return meeting->key();
    case CreatedRole: return meeting->createdAt();
    case DurationRole: return meeting->durationLabel().value_or(QString());
    case HasVideoRole: return meeting->videoFilename().has_value();
    default: return {};
    }
}

QHash<int, QByteArray> RecordingsList::roleNames() const
{
    return {{KeyRole, "key"}, {TitleRole, "title"}, {CreatedRole, "created"}, {DurationRole, "duration"},
            {HasVideoRole, "hasVideo"}};
}

bool RecordingsList::replace(std::vector<Meeting*> meetings, std::vector<Resource*> screenshots)
{
    const bool meetingsChanged = meetings != m_meetings;
    if (!meetingsChanged && screenshots == m_screenshots)
        return false;
    const bool resized = meetings.size() != m_meetings.size();
    if (meetingsChanged) {
        beginResetModel();
        m_meetings = std::move(meetings);
        endResetModel();
    }
    m_screenshots = std::move(screenshots);
    if (resized)
        emit countChanged();
    emit changed();
    return true;
}

bool RecordingsList::reload(LibraryServicing& library, const QSet<QString>& hidden, std::optional<int> newest)
{
    std::vector<Meeting*> kept;
    // The hidden ones may be among the newest: read as many more.
    const std::vector<Meeting*> recorded =
        newest ? library.recordedMeetings(std::max(0, *newest) + int(hidden.size())) : library.recordedMeetings();
    for (Meeting* meeting : recorded)
        if (!hidden.contains(meeting->key()) && (!newest || int(kept.size()) < *newest))
            kept.push_back(meeting);
    // The first frame's short list reads only its own meetings' screenshots, unless it read every recording: then
    // it is the whole list, and it has every screenshot the whole list shows (those of no meeting, or of a meeting
    // without a recording, too).
    const bool whole = !newest || int(recorded.size()) < std::max(0, *newest) + int(hidden.size());
    std::vector<Resource*> shots = whole ? library.screenshots() : library.screenshots(kept);
    return replace(std::move(kept), std::move(shots));
}

void RecordingsList::makeRecordsInTurns(LibraryServicing& library, int piece, int skipping)
{
    piece = std::max(1, piece);
    const bool more = int(library.recordedMeetings(skipping, piece).size()) == piece;
    // The library outlives this list (see setSources), so the next piece reads it only while the list is there.
    InTurns::later(this, [this, &library, piece, skipping, more] {
        if (more)
            makeRecordsInTurns(library, piece, skipping + piece);
        else
            emit recordsMade();
    });
}

void RecordingsList::reload()
{
    if (m_library && m_status)
        reload(*m_library, m_status->hiddenMeetingKeys());
}
