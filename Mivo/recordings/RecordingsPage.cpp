/*
 * Turns the library's recordings and screenshots into one flat row model with day dividers, and
 * runs search, selection and the row actions on it. A change of the list reaches `rebuild`, at
 * once while the page shows or through `m_stale` at the next `shown()`; it sorts and labels the
 * meetings, filters them by the query and lays out `m_rows` for the view and `m_items` for clicks.
 * A typed search goes through `reshape`, which tells the difference as removals and insertions,
 * while other rebuilds reset the model. The selection is held as keys and ids rather than rows, so
 * it outlives a rebuild, and the chosen records are looked up in the list when a deletion needs
 * them. Deleting, renaming and opening are handed to the services in `m_in`.
 */
#include "recordings/RecordingsPage.h"

#include "base/DateFormat.h"
#include "base/TimeSource.h"
#include "library/Models.h"
#include "preferences/DisplayLabels.h"
#include "library/MeetingStore.h"
#include "recordings/RecordingEdits.h"
#include "recordings/RecordingsList.h"
#include "services/AppSettings.h"
#include "services/CaptureServicing.h"
#include "services/Navigation.h"
#include "services/SummaryServicing.h"

#include <QLocale>
#include <algorithm>

namespace {

// Strips spaces and tabs from both ends and no other white space: "  a b" and a tab gives start 2,
// end 5, so "a b". A query of blanks alone ends with start equal to end, and the empty result
// matches everything.
QString trimmedQuery(const QString& query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    while (start < end && (query.at(start) == QLatin1Char(' ') || query.at(start) == QLatin1Char('\t')))
        ++start;
    while (end > start && (query.at(end - 1) == QLatin1Char(' ') || query.at(end - 1) == QLatin1Char('\t')))
        --end;
    return query.mid(start, end - start);
}

} // namespace

RecordingsPage::RecordingsPage(Inputs inputs, QObject* parent) : QAbstractListModel(parent), m_in(std::move(inputs))
{
    // The rows are built while the page is shown: a library of thousands of recordings costs nothing at launch
    // or while the page is away. What the header reads (empty, subtitle) comes from the list itself.
    if (m_in.list)
        connect(m_in.list, &RecordingsList::changed, this, [this] {
            if (m_showing)
                rebuild();
            else
                m_stale = true;
            emit listChanged();
        });
    // A take that starts or ends changes its row (its mark, its length, whether it can be chosen) and select
    // all, with no change to the list: the take is filed before it stops being the one recorded.
    if (m_in.capture) {
        // Both signals are needed: one tells of the capture's state, the other of which meeting
        // the session records, and the row's roles depend on both.
        connect(m_in.capture, &CaptureServicing::stateChanged, this, &RecordingsPage::liveTakeChanged);
        connect(&m_in.capture->session(), &CaptureSession::recordingMeetingChanged, this, &RecordingsPage::liveTakeChanged);
    }
}

void RecordingsPage::liveTakeChanged()
{
    // An empty model has no first or last index to name, so only the selection is told then.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1),
                         {RecordingNowRole, DurationRole, HasVideoRole, SelectableRole});
    emit selectionChanged();
}

// The minute check captures `this`, so it has to be cancelled before the page is gone.
RecordingsPage::~RecordingsPage() { stopDayCheck(); }

int RecordingsPage::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows(); }

// The slots of the gap hold no row. The gap is zero wide except inside `reshape`, where views may
// ask for the count between two signals.
int RecordingsPage::shownRows() const { return static_cast<int>(m_rows.size() - m_gapSize); }

// Maps a model row to its slot, stepping over the gap. With the gap at 2 and 3 wide, row 1 is slot
// 1 and row 2 is slot 5. The row must be below `shownRows()`.
const RecordingsPage::Row& RecordingsPage::rowAt(int row) const
{
    const auto at = static_cast<std::size_t>(row);
    return m_rows[at < m_gapAt ? at : at + m_gapSize];
}

QHash<int, QByteArray> RecordingsPage::roleNames() const
{
    return {{KindRole, "kind"},         {LabelRole, "label"},       {CountRole, "countText"},
            {TitleRole, "title"},       {KeyRole, "key"},           {ItemRole, "item"},
            {TimeRole, "time"},         {DurationRole, "duration"}, {HasVideoRole, "hasVideo"},
            {RecordingNowRole, "recordingNow"}, {SampleRole, "isSample"}, {SummarisingRole, "summarising"},
            {HasSummaryRole, "hasSummary"}, {FacesRole, "faces"},   {SelectedRole, "selected"},
            {SelectableRole, "selectable"}, {WhenRole, "when"},     {SourceRole, "source"},
            {ScreenshotsDividerRole, "screenshotsDivider"}};
}

QVariant RecordingsPage::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= shownRows())
        return {};
    // The roles answered in this first switch come from the row itself and hold for dividers too;
    // the later ones need a meeting or a screenshot, and a divider answers them with nothing.
    const Row& row = rowAt(index.row());
    switch (role) {
    case KindRole:
        return row.kind == Row::Kind::divider ? QStringLiteral("divider") : row.kind == Row::Kind::recording ? QStringLiteral("recording")
                                                                                                            : QStringLiteral("screenshot");
    case LabelRole:
        return row.label;
    case CountRole:
        return QString::number(row.count);
    case ScreenshotsDividerRole:
        return row.screenshotsDivider;
    case ItemRole:
        return row.item;
    default:
        break;
    }
    if (row.kind == Row::Kind::recording && row.meeting) {
        const Meeting& m = *row.meeting;
        // Made here instead of read from `m_items`, because a view can ask while the rows are
        // already new and `m_items` is still the old list.
        const Item item{false, m.key(), {}, row.meeting};
        switch (role) {
        case TitleRole:
            return m.title();
        case KeyRole:
            return m.key();
        case TimeRole:
            return DateFormat::format(m.recordedAt(), Clock::use24Hour() ? QStringLiteral("HH:mm") : QStringLiteral("h:mm a"));
        case DurationRole:
            return m.durationLabel().value_or(QString());
        case HasVideoRole:
            return m.videoFilename().has_value();
        case RecordingNowRole:
            return recordingNow(&m);
        case SampleRole:
            return m.isSample();
        case SummarisingRole:
            return m_in.summaries && m_in.summaries->isSummarizing(m.key());
        case HasSummaryRole:
            return m.hasSummary();
        case FacesRole: {
            QVariantList faces;
            for (const Person* p : m.people())
                faces << QVariantMap{{QStringLiteral("email"), p->email()}, {QStringLiteral("name"), p->displayName()}};
            return faces;
        }
        case SelectedRole:
            return isSelected(item);
        case SelectableRole:
            return isSelectable(item);
        default:
            return {};
        }
    }
    if (row.kind == Row::Kind::screenshot && row.shot) {
        const Resource& r = *row.shot;
        const Item item{true, {}, r.id()};
        switch (role) {
        case TitleRole:
            return r.meeting() ? r.meeting()->title() : QStringLiteral("Screenshot");
        case KeyRole:
            return r.idText();
        case WhenRole:
            // A screenshot with no capture time shows when it was added.
            return DateFormat::format(r.capturedAt().value_or(r.addedAt()), QStringLiteral("d MMM \u00B7 h:mm a"));
        case SourceRole:
            return m_in.store ? m_in.store->fileURL(&r).value_or(QUrl()) : QUrl();
        case SelectedRole:
            return isSelected(item);
        case SelectableRole:
            return true;
        default:
            return {};
        }
    }
    return {};
}

// A zero count leaves its part out, so 0 and 3 give "3 screenshots" with no comma.
QString RecordingsPage::countLabel(int recordings, int screenshots)
{
    QStringList parts;
    if (recordings >= 1)
        parts << (recordings == 1 ? QStringLiteral("1 recording") : QString::number(recordings) + QStringLiteral(" recordings"));
    if (screenshots >= 1)
        parts << (screenshots == 1 ? QStringLiteral("1 screenshot") : QString::number(screenshots) + QStringLiteral(" screenshots"));
    return parts.join(QStringLiteral(", "));
}

// Days are compared in local time, and "Yesterday" is tested before the year. At 00:10 on 1
// January 2025, a recording of 31 December 2024 is "Yesterday" and one of 30 December is "30
// December 2024".
QString RecordingsPage::dayLabel(const QDateTime& recorded, const QDateTime& now)
{
    const QDate day = recorded.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return DateFormat::format(recorded, day.year() == today.year() ? QStringLiteral("EEEE d MMMM") : QStringLiteral("d MMMM yyyy"));
}

// Looks for the text in the title, then in each person's name and email, ignoring case. The query
// must be trimmed by the caller: a trailing space would be searched for too.
bool RecordingsPage::matches(const Meeting& meeting, const QString& q)
{
    if (q.isEmpty())
        return true;
    if (meeting.title().contains(q, Qt::CaseInsensitive))
        return true;
    for (const Person* p : meeting.people())
        if (p->displayName().contains(q, Qt::CaseInsensitive) || p->email().contains(q, Qt::CaseInsensitive))
            return true;
    return false;
}

// Works in four steps: read and sort the library (skipped when `m_order` still holds), filter it
// into rows and items, hand the rows to the model, then prune the selection.
void RecordingsPage::rebuild(bool keepRows)
{
    m_stale = false;
    const QString q = trimmedQuery(m_query);
    // One reading of the clock for every row: two readings either side of midnight would label one day twice.
    const QDateTime now = TimeSource::shared().now();
    const QDate today = now.toLocalTime().date();
    // A new search over the same library on the same day filters the library's order as it was read last: the
    // sort and the day labels (a conversion to local time per recording) are what a key would cost otherwise.
    const bool sameLibrary = keepRows && m_orderRead && m_labelledOn == today;
    // Both stay empty when the library is not read again, which is why the pruning below asks
    // `sameLibrary` first: intersecting with an empty set would drop the whole selection.
    QStringList keys;
    QList<QUuid> ids;
    if (!sameLibrary) {
        // Recorded times read once: the comparison would read them again and again.
        std::vector<std::pair<QDateTime, Meeting*>> dated;
        if (m_in.list) {
            dated.reserve(m_in.list->meetings().size());
            for (Meeting* m : m_in.list->meetings()) {
                keys << m->key();
                dated.emplace_back(m->recordedAt(), m);
            }
            for (Resource* r : m_in.list->screenshots())
                ids << r->id();
        }
        // Newest first; meetings recorded at the same time keep the order the list gave them.
        std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        m_order.clear();
        m_order.reserve(dated.size());
        // A day's label is formatted once (a library holds thousands of recordings) and shared by its rows.
        QDate labelledDay;
        QString day;
        for (const auto& [recorded, meeting] : dated) {
            const QDate date = recorded.toLocalTime().date();
            // Sorted meetings of one day stand together, so comparing with the previous day is
            // enough. The null `day` marks the first meeting.
            if (day.isNull() || date != labelledDay) {
                labelledDay = date;
                day = dayLabel(recorded, now);
            }
            m_order.push_back(Dated{meeting, day});
        }
        m_orderRead = true;
    }
    std::vector<Resource*> shots;
    if (m_in.list)
        for (Resource* r : m_in.list->screenshots()) {
            // Screenshots are searched by their meeting's title only, so one without a meeting
            // shows only while the search is empty.
            const QString owner = r->meeting() ? r->meeting()->title() : QString();
            if (q.isEmpty() || owner.contains(q, Qt::CaseInsensitive))
                shots.push_back(r);
        }

    std::vector<Row> rows;
    std::vector<Item> items;
    std::vector<int> itemRows;
    QString label;
    std::size_t dividerRow = 0;
    // Two meetings of today and one of yesterday give rows divider (count 2), recording,
    // recording, divider (count 1), recording. Their items are 0, 1 and 2, standing at rows 1, 2
    // and 4.
    for (const auto& [meeting, day] : m_order) {
        if (!matches(*meeting, q))
            continue;
        // The divider is added only once a meeting of that day has matched, so a search leaves no
        // day without recordings.
        if (rows.empty() || day != label) {
            label = day;
            dividerRow = rows.size();
            rows.push_back(Row{Row::Kind::divider, day, 0});
        }
        // The divider is reached by its index, since a reference to it would dangle when
        // `push_back` moves the vector.
        ++rows[dividerRow].count;
        itemRows.push_back(static_cast<int>(rows.size()));
        rows.push_back(Row{Row::Kind::recording, {}, 0, false, meeting, nullptr, static_cast<int>(items.size())});
        items.push_back(Item{false, meeting->key(), {}, meeting});
    }
    if (!shots.empty()) {
        rows.push_back(Row{Row::Kind::divider, QStringLiteral("Screenshots"), static_cast<int>(shots.size()), true});
        for (Resource* r : shots) {
            itemRows.push_back(static_cast<int>(rows.size()));
            rows.push_back(Row{Row::Kind::screenshot, {}, 0, false, nullptr, r, static_cast<int>(items.size())});
            items.push_back(Item{true, {}, r->id()});
        }
    }
    // A refused `reshape` has left `m_rows` untouched, so the reset starts from the rows the view
    // knows.
    if (!keepRows || !reshape(rows)) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    m_items = std::move(items);
    m_itemRows = std::move(itemRows);
    m_labelledOn = today;

    // The selection keeps only what the library still lists (not on the first reading).
    bool pruned = false;
    // Only a change of the library prunes. A search leaves the picks it hides selected, and they
    // still count in `chosenMeetings` and `chosenShots`.
    if (!sameLibrary && keys != m_lastKeys) {
        const QSet<QString> present(keys.begin(), keys.end());
        const qsizetype before = m_selectedKeys.size();
        m_selectedKeys.intersect(present);
        pruned = pruned || before != m_selectedKeys.size();
        m_lastKeys = keys;
    }
    if (!sameLibrary && ids != m_lastShots) {
        const QSet<QUuid> present(ids.begin(), ids.end());
        const qsizetype before = m_selectedShots.size();
        m_selectedShots.intersect(present);
        pruned = pruned || before != m_selectedShots.size();
        m_lastShots = ids;
    }
    // Sent after `m_items` is replaced, because `noMatch` and `allSelected` read it.
    emit listChanged();
    emit selectionChanged();
    (void)pruned;
}

// Count and item position are left out on purpose: a day whose count changed is still the same
// row, and `reshape` updates those two afterwards.
bool RecordingsPage::Row::sameAs(const Row& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::divider:
        return label == other.label && screenshotsDivider == other.screenshotsDivider;
    case Kind::recording:
        return meeting == other.meeting;
    case Kind::screenshot:
        return shot == other.shot;
    }
    return false;
}

// Works in three passes: match the old rows to the new ones, remove what goes, insert what comes.
// Example for the steps below: old rows A B C D and new rows A D E give `to` = 0, -1, -1, 1.
bool RecordingsPage::reshape(std::vector<Row>& rows)
{
    // Where each row that stays goes; they must keep their order, or the change is told as a reset.
    std::vector<int> to(m_rows.size(), -1);
    {
        QHash<const void*, int> recordAt;
        // Dividers have no record to point at, so they are found by label. The line break added
        // for the screenshots' divider keeps it apart from a day divider with the same text.
        QHash<QString, int> dividerAt;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            if (r.kind == Row::Kind::divider)
                dividerAt.insert(r.label + (r.screenshotsDivider ? QStringLiteral("\n") : QString()), int(i));
            else
                recordAt.insert(r.kind == Row::Kind::recording ? static_cast<const void*>(r.meeting) : static_cast<const void*>(r.shot), int(i));
        }
        int last = -1;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const Row& r = m_rows[i];
            const int at = r.kind == Row::Kind::divider
                ? dividerAt.value(r.label + (r.screenshotsDivider ? QStringLiteral("\n") : QString()), -1)
                : recordAt.value(r.kind == Row::Kind::recording ? static_cast<const void*>(r.meeting) : static_cast<const void*>(r.shot), -1);
            if (at < 0)
                continue;
            // Targets must rise strictly: 0, 2, 3 passes, while 0, 3, 2 is refused, as are two old
            // rows meeting at one new row. Nothing has been changed yet, so returning here is
            // harmless to the model.
            if (at <= last || !r.sameAs(rows[std::size_t(at)]))
                return false;
            to[i] = last = at;
        }
    }
    // The rows that go, each run at once, in order, and then the rows that come. Each run moves the rows it
    // passes once, through a gap in `m_rows`: the rows before the gap are where they end up, those after it wait
    // their turn (erasing or inserting each run in place would move every later row again, thousands of times in
    // a large library). Between the signals the model shows the rows before and after the gap (`rowAt`).
    const std::size_t old = m_rows.size();
    m_gapAt = 0;
    m_gapSize = 0;
    for (std::size_t from = 0; from < old;) {
        if (to[from] >= 0) {
            // Without a gap the source and target are the same slot, and a row must not be moved
            // onto itself.
            if (m_gapSize > 0)
                m_rows[m_gapAt] = std::move(m_rows[from]);
            ++m_gapAt;
            ++from;
            continue;
        }
        std::size_t end = from;
        while (end < old && to[end] < 0)
            ++end;
        // Row numbers are those the view has now: rows before the gap are final, so the run starts
        // at `m_gapAt`. In the example B and C go as rows 1 to 2, the last number being inclusive.
        beginRemoveRows({}, int(m_gapAt), int(m_gapAt + (end - from)) - 1);
        // Widening the gap between the two signals is the removal itself: `shownRows` drops by the
        // run's length at the moment the view expects it.
        m_gapSize += end - from;
        endRemoveRows();
        from = end;
    }
    // From here until the gap is set again, `m_gapSize` does not fit `m_rows`, so no signal may be
    // sent in between.
    m_rows.resize(m_gapAt);
    // What stays now stands in order at the front; it moves to the back, behind a gap as wide as what comes.
    const std::size_t kept = m_rows.size();
    m_rows.resize(rows.size());
    // Source and target overlap and the rows move towards the end, so they are copied from the
    // last one down. The new size is never below `kept`, since each kept row has a new row of its
    // own; in the example A and D move to slots 1 and 2.
    std::move_backward(m_rows.begin(), m_rows.begin() + std::ptrdiff_t(kept), m_rows.end());
    m_gapAt = 0;
    m_gapSize = rows.size() - kept;
    while (m_gapAt < rows.size()) {
        const std::size_t waiting = m_gapAt + m_gapSize;
        // The next waiting row belongs here, so it crosses the gap without a signal: its row
        // number in the model stays the same.
        if (waiting < rows.size() && m_rows[waiting].sameAs(rows[m_gapAt])) {
            if (m_gapSize > 0)
                m_rows[m_gapAt] = std::move(m_rows[waiting]);
            ++m_gapAt;
            continue;
        }
        std::size_t end = m_gapAt;
        // The run of new rows ends at the next waiting row or at the end. In the example A and D
        // have crossed, nothing waits, and E alone is inserted as row 2.
        while (end < rows.size() && !(waiting < rows.size() && m_rows[waiting].sameAs(rows[end])))
            ++end;
        beginInsertRows({}, int(m_gapAt), int(end) - 1);
        // The new rows fill the gap from its front, and narrowing it by the same length makes them
        // visible before `endInsertRows`.
        std::copy(rows.begin() + std::ptrdiff_t(m_gapAt), rows.begin() + std::ptrdiff_t(end), m_rows.begin() + std::ptrdiff_t(m_gapAt));
        m_gapSize -= end - m_gapAt;
        m_gapAt = end;
        endInsertRows();
    }
    m_gapAt = 0;
    m_gapSize = 0;
    // The rows that stayed may count other items (a day's count) or stand at another position among them.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool counted = rows[i].count != m_rows[i].count;
        const bool moved = rows[i].item != m_rows[i].item;
        // Stored before the signal, so a view reading at once gets the new count and position.
        m_rows[i] = rows[i];
        if (counted || moved) {
            const QModelIndex at = index(int(i));
            emit dataChanged(at, at, {CountRole, ItemRole});
        }
    }
    return true;
}

void RecordingsPage::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    // The same library under another search: the rows both lists hold stay (their views are not made again at
    // each key typed), the others leave or come. A page that missed a change of the library while away holds
    // rows of meetings that may be gone (their addresses taken by new ones): those rows are read again whole.
    rebuild(!m_stale);
}

// Switching on only sets the mode. Switching off also drops the selection and the Shift anchor.
void RecordingsPage::setSelecting(bool on)
{
    if (on == m_selecting)
        return;
    if (!on) {
        leaveSelectMode();
        return;
    }
    m_selecting = true;
    selectionTouched();
}

void RecordingsPage::leaveSelectMode()
{
    // Taken before the clearing, so leaving a page with nothing selected sends no signals.
    const bool changed = m_selecting || !m_selectedKeys.isEmpty() || !m_selectedShots.isEmpty() || m_anchor;
    m_selecting = false;
    m_selectedKeys.clear();
    m_selectedShots.clear();
    m_anchor.reset();
    if (changed)
        selectionTouched();
}

void RecordingsPage::selectionTouched()
{
    if (!m_rows.empty())
        emit dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1), {SelectedRole, SelectableRole});
    emit selectionChanged();
}

bool RecordingsPage::libraryEmpty() const { return !m_in.list || (m_in.list->meetings().empty() && m_in.list->screenshots().empty()); }

QString RecordingsPage::subtitle() const
{
    // Counts the whole list whatever the search hides, and recordings only: a library of
    // screenshots alone has no subtitle.
    const int n = m_in.list ? m_in.list->count() : 0;
    if (n == 0)
        return {};
    return n == 1 ? QStringLiteral("1 recording") : QString::number(n) + QStringLiteral(" recordings");
}

QString RecordingsPage::emptyDetail() const
{
    const QString record = m_in.settings ? m_in.settings->current().recordShortcut.display() : QString();
    const QString shot = m_in.settings ? m_in.settings->current().screenshotShortcut.display() : QString();
    return QStringLiteral("Recording starts when you join a call, or with ") + record + QStringLiteral(". Screenshots: ") + shot + QLatin1Char('.');
}

QString RecordingsPage::noMatch() const
{
    // Reads the items of the last rebuild, so it is right only once `rebuild` has run for the
    // current query.
    if (libraryEmpty() || !m_items.empty())
        return {};
    return QStringLiteral("Nothing matches \u201C") + m_query + QStringLiteral("\u201D");
}

// Searches the list as it is now, so a key whose meeting has left the list gives null and the
// callers do nothing.
Meeting* RecordingsPage::meetingOf(const QString& key) const
{
    if (!m_in.list)
        return nullptr;
    for (Meeting* m : m_in.list->meetings())
        if (m->key() == key)
            return m;
    return nullptr;
}

Resource* RecordingsPage::shotOf(const QString& id) const
{
    if (!m_in.list)
        return nullptr;
    const QUuid uuid = QUuid::fromString(id);
    for (Resource* r : m_in.list->screenshots())
        if (r->id() == uuid)
            return r;
    return nullptr;
}

bool RecordingsPage::isSelected(const Item& item) const
{
    return item.isShot ? m_selectedShots.contains(item.id) : m_selectedKeys.contains(item.key);
}

bool RecordingsPage::recordingNow(const Meeting* meeting) const
{
    return m_in.capture && m_in.capture->isRecordingNow(const_cast<Meeting*>(meeting));
}

bool RecordingsPage::isSelectable(const Item& item) const
{
    // Screenshots can be chosen at any time; a meeting cannot while it is being recorded.
    return item.isShot || !item.meeting || !recordingNow(item.meeting);
}

void RecordingsPage::set(const Item& item, bool on)
{
    // Only choosing is barred: a meeting picked before its recording began can still be taken out.
    if (on && !isSelectable(item))
        return;
    if (item.isShot) {
        if (on)
            m_selectedShots.insert(item.id);
        else
            m_selectedShots.remove(item.id);
    } else {
        if (on)
            m_selectedKeys.insert(item.key);
        else
            m_selectedKeys.remove(item.key);
    }
}

// A plain click toggles one item and makes it the anchor; a Shift click chooses all from the
// anchor to the item and leaves the anchor. With the anchor at 2, Shift at 5 chooses 2 to 5, and
// Shift at 0 then adds 0 to 2 without dropping 3 to 5.
void RecordingsPage::click(int position, int modifiers)
{
    if (position < 0 || position >= static_cast<int>(m_items.size()))
        return;
    // Set here as well as in `setSelecting`, because a Ctrl click arriving through `activate`
    // starts select mode.
    m_selecting = true;
    const bool shift = (modifiers & Qt::ShiftModifier) != 0;
    // The list may have become shorter since the anchor was set; an anchor past its end is passed
    // over and the click counts as a plain one.
    if (shift && m_anchor && *m_anchor < static_cast<int>(m_items.size())) {
        const int from = std::min(*m_anchor, position);
        const int to = std::max(*m_anchor, position);
        for (int i = from; i <= to; ++i)
            set(m_items[static_cast<std::size_t>(i)], true); // a meeting being recorded is skipped by `set`
    } else {
        const Item& item = m_items[static_cast<std::size_t>(position)];
        set(item, !isSelected(item));
        m_anchor = position;
    }
    selectionTouched();
}

void RecordingsPage::activate(int position, int modifiers)
{
    if (position < 0 || position >= static_cast<int>(m_items.size()))
        return;
    if (m_selecting || (modifiers & Qt::ControlModifier) != 0) {
        click(position, modifiers);
        return;
    }
    const Item& item = m_items[static_cast<std::size_t>(position)];
    if (item.isShot) {
        // The record is looked up afresh by its id, so an item that has left the list opens
        // nothing.
        if (Resource* r = shotOf(item.id.toString()); r && m_in.edits)
            m_in.edits->openResource(r);
    } else if (Meeting* m = meetingOf(item.key); m && m_in.navigation) {
        m_in.navigation->openMeeting(m, WorkspaceTab::Recording);
    }
}

// Looks only at the items the search shows, and skips a meeting being recorded, which could
// otherwise keep the answer false for good. With nothing to choose the answer is false, not true.
bool RecordingsPage::allSelected() const
{
    bool any = false;
    for (const Item& item : m_items) {
        if (!isSelectable(item))
            continue;
        any = true;
        if (!isSelected(item))
            return false;
    }
    return any;
}

void RecordingsPage::toggleAll()
{
    // Read once before the loop, because each `set` changes what `allSelected` would answer. With
    // 2 of 3 chosen, all 3 become chosen; with 3 of 3, all are cleared.
    const bool deselect = allSelected();
    for (const Item& item : m_items)
        set(item, !deselect);
    selectionTouched();
}

// Goes through the list instead of the shown items, so the result is in the list's order and
// includes picks hidden by the search.
std::vector<Meeting*> RecordingsPage::chosenMeetings() const
{
    std::vector<Meeting*> chosen;
    if (m_in.list)
        for (Meeting* m : m_in.list->meetings())
            if (m_selectedKeys.contains(m->key()))
                chosen.push_back(m);
    return chosen;
}

std::vector<Resource*> RecordingsPage::chosenShots() const
{
    std::vector<Resource*> chosen;
    if (m_in.list)
        for (Resource* r : m_in.list->screenshots())
            if (m_selectedShots.contains(r->id()))
                chosen.push_back(r);
    return chosen;
}

QString RecordingsPage::countLine() const { return countLabel(static_cast<int>(chosenMeetings().size()), static_cast<int>(chosenShots().size())); }

QString RecordingsPage::bytesLine() const
{
    const std::vector<Meeting*> meetings = chosenMeetings();
    QSet<QString> keys;
    int64_t bytes = 0;
    for (const Meeting* m : meetings) {
        keys.insert(m->key());
        if (m_in.store)
            bytes += m_in.store->bytes(m, false);
    }
    for (const Resource* r : chosenShots()) {
        const QString owner = r->meeting() ? r->meeting()->key() : QString();
        // A screenshot whose meeting is chosen as well adds nothing of its own to the sum.
        if (!keys.contains(owner) && m_in.store)
            bytes += m_in.store->bytes(r);
    }
    // SI units count in thousands, with one decimal: 1500000 bytes read as 1.5 MB in an English
    // locale.
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

bool RecordingsPage::canDeleteVideos() const
{
    const std::vector<Meeting*> meetings = chosenMeetings();
    return std::any_of(meetings.begin(), meetings.end(), [](const Meeting* m) { return m->videoFilename().has_value(); });
}

void RecordingsPage::shown()
{
    // Set before `reload`, so a change it finds rebuilds the rows through the `changed`
    // connection. That clears `m_stale`, and the test below then does not build them a second
    // time.
    m_showing = true;
    if (m_in.list)
        m_in.list->reload();
    if (m_stale || dayIsOver())
        rebuild();
    startDayCheck();
}

void RecordingsPage::left()
{
    m_showing = false;
    stopDayCheck();
    leaveSelectMode();
}

// Any other date counts, so a clock set back relabels too. Before the first build `m_labelledOn`
// is a null date, which differs from today.
bool RecordingsPage::dayIsOver() const { return TimeSource::shared().now().toLocalTime().date() != m_labelledOn; }

// A check each minute rather than one timer set for midnight: a timer's clock stands still while the computer
// sleeps, so a midnight timer set before a night's suspend would go off hours late.
void RecordingsPage::startDayCheck()
{
    // Cancels the earlier check first, so calling `shown()` twice leaves one running.
    stopDayCheck();
    // The clock is remembered along with the number it handed out, so that `stopDayCheck` cancels
    // with the same clock.
    m_dayClock = &TimeSource::shared();
    m_dayCheck = m_dayClock->repeat(60'000, [this] {
        if (m_showing && dayIsOver())
            rebuild();
    });
}

void RecordingsPage::stopDayCheck()
{
    if (m_dayClock && m_dayCheck)
        m_dayClock->cancel(m_dayCheck);
    m_dayClock = nullptr;
    m_dayCheck = 0;
}

void RecordingsPage::deleteVideos()
{
    // Collected first: `leaveSelectMode` empties the selection these are found by.
    const std::vector<Meeting*> meetings = chosenMeetings();
    leaveSelectMode();
    if (m_in.edits)
        m_in.edits->deleteRecordings(meetings, {}, true);
}

void RecordingsPage::deleteEverything()
{
    const std::vector<Meeting*> meetings = chosenMeetings();
    const std::vector<Resource*> shots = chosenShots();
    // With nothing chosen the page stays in select mode and no deletion is asked for.
    if (meetings.empty() && shots.empty())
        return;
    leaveSelectMode();
    if (m_in.edits)
        m_in.edits->deleteRecordings(meetings, shots, false);
}

void RecordingsPage::rename(const QString& key, const QString& title)
{
    // An unknown key or missing `edits` leaves both the title and the rows alone.
    if (Meeting* m = meetingOf(key); m && m_in.edits) {
        m_in.edits->rename(m, title);
        // The list holds the same meetings after a rename, so it tells nobody: the rows are read again here.
        if (m_showing)
            rebuild();
        else
            m_stale = true;
    }
}

// No rebuild follows here, unlike in `rename`: the rows change when the list reports `changed`.
void RecordingsPage::deleteRecording(const QString& key)
{
    if (Meeting* m = meetingOf(key); m && m_in.edits)
        m_in.edits->deleteMeeting(m);
}

void RecordingsPage::deleteVideo(const QString& key)
{
    if (Meeting* m = meetingOf(key); m && m_in.edits)
        m_in.edits->deleteVideo(m);
}

void RecordingsPage::deleteScreenshot(const QString& id)
{
    if (Resource* r = shotOf(id); r && m_in.edits)
        m_in.edits->deleteScreenshot(r);
}
