/*
 * Serves the rows of the meeting, recording and hit lists to the views, one field per role. A view
 * learns the roles' names from roleNames() and then asks data() for each value, so a new field
 * needs its role in the enum, a case in data() and a name in roleNames(). Apart from setProblem(),
 * which edits hits in place, nothing here changes rows; the setters in the header do that through
 * the shared base class.
 */
#include "window/HomeRows.h"

#include "calendar/CalendarMeeting.h"

QVariant MeetingRows::data(const QModelIndex& index, int role) const
{
    // Refuses an invalid index, one of another model, one past the end and one with a parent, so
    // the unchecked access to m_rows below stays within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MeetingRow& r = m_rows[size_t(index.row())];
    switch (role) {
    case IdRole: return r.id;
    case TitleRole: return r.title;
    case AttributionRole: return r.attribution;
    case WhenRole: return r.when;
    case DetailRole: return r.detail;
    case TimeRole: return r.time;
    case TimesRole: return r.times;
    case ColorRole: return r.color;
    case PlatformRole: return r.platform;
    case DayLabelRole: return r.dayLabel;
    case DayDateRole: return r.dayDate;
    case IsNewRole: return r.isNew;
    case NeedsReplyRole: return r.needsReply;
    case RunningRole: return r.running;
    case JoinableRole: return r.joinable;
    case PreparedRole: return r.prepared;
    case FirstOfDayRole: return r.firstOfDay;
    case FacesRole: return r.faces;
    case PurposeRole: return r.purpose;
    case RemovalTitleRole: return r.removalTitle;
    case RemovalMessageRole: return r.removalMessage;
    // Qt's built-in roles, such as the display role, also end here, since the roles above start
    // after Qt::UserRole.
    default: return {};
    }
}

// QML delegates read the fields by these names, so renaming one breaks the delegates using it. The
// name need not follow the role: ColorRole is read as `calendarColor`.
QHash<int, QByteArray> MeetingRows::roleNames() const
{
    return {{IdRole, "meetingId"},           {TitleRole, "title"},         {AttributionRole, "attribution"},
            {WhenRole, "when"},       {DetailRole, "detail"},       {TimeRole, "time"},
            {TimesRole, "times"},     {ColorRole, "calendarColor"},         {PlatformRole, "platform"},
            {DayLabelRole, "dayLabel"}, {DayDateRole, "dayDate"},   {IsNewRole, "isNew"},
            {NeedsReplyRole, "needsReply"}, {RunningRole, "running"}, {JoinableRole, "joinable"},
            {PreparedRole, "prepared"}, {FirstOfDayRole, "firstOfDay"}, {FacesRole, "faces"},
            {PurposeRole, "purpose"}, {RemovalTitleRole, "removalTitle"}, {RemovalMessageRole, "removalMessage"}};
}

QVariant RecordingRows::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RecordingRow& r = m_rows[size_t(index.row())];
    switch (role) {
    case KeyRole: return r.key;
    case TitleRole: return r.title;
    case DayRole: return r.day;
    case WhenRole: return r.when;
    case DurationRole: return r.duration;
    case HasVideoRole: return r.hasVideo;
    case SampleRole: return r.sample;
    case ShortDayRole: return r.shortDay;
    case RecordingNowRole: return r.recordingNow;
    case SummarisingRole: return r.summarising;
    case HasSummaryRole: return r.hasSummary;
    // A list of maps with `email` and `name`, handed over as one value; a changed face therefore
    // counts as a change of the row.
    case FacesRole: return r.faces;
    default: return {};
    }
}

QHash<int, QByteArray> RecordingRows::roleNames() const
{
    // The base class's default names are not added; data() has no values for those roles anyway.
    return {{KeyRole, "key"},   {TitleRole, "title"},       {DayRole, "day"},      {WhenRole, "when"},
            {DurationRole, "duration"}, {HasVideoRole, "hasVideo"}, {SampleRole, "sample"}, {ShortDayRole, "shortDay"},
            {RecordingNowRole, "recordingNow"}, {SummarisingRole, "summarising"}, {HasSummaryRole, "hasSummary"},
            {FacesRole, "faces"}};
}

QVariant HitRows::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const HitRow& r = m_rows[size_t(index.row())];
    switch (role) {
    case IdRole: return r.id;
    case TitleRole: return r.title;
    case SubtitleRole: return r.subtitle;
    case BadgeRole: return r.badge;
    case ProblemRole: return r.problem;
    default: return {};
    }
}

QHash<int, QByteArray> HitRows::roleNames() const
{
    return {{IdRole, "hitId"}, {TitleRole, "title"}, {SubtitleRole, "subtitle"}, {BadgeRole, "badge"}, {ProblemRole, "problem"}};
}

// Every row with this id gets the text, not just the first, and an unknown id changes nothing. The
// problem takes part in comparing rows, so a later setRows() with rows lacking it counts as a
// change and resets the list.
void HitRows::setProblem(const QString& id, const QString& problem)
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // A row that already shows this text is skipped, so that views get no needless signal.
        if (m_rows[i].id != id || m_rows[i].problem == problem)
            continue;
        // Stored before the signal, because views answer dataChanged() by reading the value back
        // through data().
        m_rows[i].problem = problem;
        const QModelIndex at = index(int(i));
        emit dataChanged(at, at, {ProblemRole});
    }
}

QString HitRows::idAt(int index) const
{
    // The range is checked while the index is still signed: -1, a view's usual "no current row",
    // would turn into a huge number once cast to size_t.
    return index >= 0 && index < count() ? m_rows[size_t(index)].id : QString();
}
