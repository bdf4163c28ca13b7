// The calendar model: invitations, announced once across launches, with the first-run seeding.
#include "calendarmodel/CalendarModel.h"

#include "base/LogCategories.h"
#include "library/MeetingStore.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace {

// The first and third keys hold lists of meeting ids; the second holds a flag, set once the first
// run has taken in the invitations already there.
const QString seenKey = QStringLiteral("invitations.seen");
const QString seededKey = QStringLiteral("invitations.seeded");
const QString dismissedKey = QStringLiteral("invitations.dismissed");
const QString calendarScope = QStringLiteral("https://www.googleapis.com/auth/calendar.events");

QSet<QString> readSet(UserDefaults& defaults, const QString& key)
{
    const QStringList list = defaults.value(key).toStringList();
    return QSet<QString>(list.begin(), list.end());
}

// A QSet has no fixed order, so the list is sorted to store equal sets as equal lists.
void writeSet(UserDefaults& defaults, const QString& key, const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    defaults.setValue(key, list);
}

// Runs while the program loads, before main(). The keys must stay defined above it, since
// constants in one file are initialised from top to bottom.
[[maybe_unused]] const bool invitationsKeysDeclared = StoredKeys::declare({seenKey, seededKey, dismissedKey});
} // namespace

// Without stored defaults the list is empty, so hasCalendarScope() is false and both booking and
// reading through Google are off.
QStringList CalendarModel::grantedScopes() const
{
    return m_options.defaults ? m_options.defaults->value(QStringLiteral("mivo.grantedScopes")).toStringList() : QStringList();
}

bool CalendarModel::hasCalendarScope() const { return grantedScopes().contains(calendarScope); }

// Runs after each applied calendar read. It picks the candidates, announces those with unseen ids,
// brings the stored ids up to date, then rebuilds the list on show. The first run only takes in
// what is there, so old invitations are not announced as new.
void CalendarModel::refreshInvitations(const std::vector<CalendarMeeting>& merged, bool storeOpening)
{
    if (!m_options.defaults)
        return;
    UserDefaults& defaults = *m_options.defaults;
    std::vector<CalendarMeeting> candidates;
    // Candidates are meetings from others or from a booking tool, except declined and all-day
    // ones.
    for (const CalendarMeeting& m : merged)
        if ((m.isInvitation() || m.bookingTool) && m.myStatus != RSVPStatus::declined && !m.isAllDay)
            candidates.push_back(m);

    QSet<QString> seen = readSet(defaults, seenKey);
    const bool seeded = defaults.value(seededKey).toBool();
    // These pointers refer into candidates, which must not grow or be reordered while they are in
    // use.
    std::vector<const CalendarMeeting*> fresh;
    for (const CalendarMeeting& m : candidates)
        if (!seen.contains(m.id))
            fresh.push_back(&m);

    bool idsChanged = false;
    if (seeded) {
        for (const CalendarMeeting* m : fresh) {
            if (!m_newInvitationIDs.contains(m->id)) {
                m_newInvitationIDs.insert(m->id);
                idsChanged = true;
            }
            // The meeting is marked as new either way, but the notification needs a workspace,
            // whose key it carries.
            Meeting* library = m_options.library ? m_options.library->workspace(*m) : nullptr;
            if (library)
                emit meetingNotificationReported(QStringLiteral("Meeting detected · ") + m->preparationTiming(),
                                                 // The title is the sender's text; notification bodies may carry markup.
                                                 m->displayTitle().toHtmlEscaped() +
                                                     QStringLiteral(". Open Mivo to prepare talking points, files, and research."),
                                                 library->key());
            qCInfo(lcInvite).noquote() << QStringLiteral("new — ") + m->displayTitle() + QStringLiteral(" · ") +
                                              m->incomingHeadline();
        }
    } else {
        // On the first run nothing is stored or shown until a Google read has ended. Otherwise
        // Google's older invitations would arrive after the seeding and be announced as new.
        if (!m_googleFetchedOnce && hasCalendarScope())
            return;
        // Likewise the desktop's calendars: a read while one is still opening lacks its invitations, which would
        // all be announced once it has opened.
        if (storeOpening)
            return;
        defaults.setValue(seededKey, true);
    }

    for (const CalendarMeeting& m : candidates)
        seen.insert(m.id);
    // The stored ids shrink to the current candidates: seen {a, b} with candidates {b, c} becomes
    // {b, c}. With no candidates the old set stays, so one empty read does not cause a and b to be
    // announced again when they return.
    if (!candidates.empty()) {
        QSet<QString> only;
        for (const CalendarMeeting& m : candidates)
            only.insert(m.id);
        seen = only;
    }
    writeSet(defaults, seenKey, seen);

    // Takes the new mark off meetings whose id has left the seen set. erase() returns the next
    // position, so the loop steps forward only when it keeps an entry.
    for (auto it = m_newInvitationIDs.begin(); it != m_newInvitationIDs.end();) {
        if (seen.contains(*it)) {
            ++it;
        } else {
            it = m_newInvitationIDs.erase(it);
            idsChanged = true;
        }
    }

    QSet<QString> dismissed = readSet(defaults, dismissedKey);
    const QDateTime now = TimeSource::shared().now();
    std::vector<CalendarMeeting> shown;
    // Shown are candidates that were not dismissed and have not ended; one under way still counts.
    for (const CalendarMeeting& m : candidates)
        if (!dismissed.contains(m.id) && m.end > now)
            shown.push_back(m);
    std::stable_sort(shown.begin(), shown.end(), [](const CalendarMeeting& a, const CalendarMeeting& b) { return a.start < b.start; });
    // Dismissals last as long as their id is in the seen set, which stops the stored list from
    // growing without end.
    dismissed.intersect(seen);
    writeSet(defaults, dismissedKey, dismissed);

    const bool listChanged = shown != m_invitations;
    if (listChanged)
        m_invitations = std::move(shown);
    // The new marks can change while the list stays equal, so either change has to tell the view.
    if (listChanged || idsChanged)
        emit invitationsChanged();

    const std::pair<int, int> counts{static_cast<int>(merged.size()), static_cast<int>(m_invitations.size())};
    // Refreshes come often, so the line is written only when the total or the number on Home
    // differs from the last one logged.
    if (counts != m_invitationLogState) {
        m_invitationLogState = counts;
        qCInfo(lcInvite).noquote() << QStringLiteral("%1 events in next 14d, %2 from others, %3 on Home")
                                          .arg(merged.size())
                                          .arg(candidates.size())
                                          .arg(m_invitations.size());
    }
}

// Clears the new mark and stores the dismissal, which keeps the meeting out of later refreshes.
// Without stored defaults only the mark is cleared.
void CalendarModel::acknowledge(const CalendarMeeting& meeting)
{
    if (m_newInvitationIDs.remove(meeting.id))
        emit invitationsChanged();
    if (!m_options.defaults)
        return;
    QSet<QString> dismissed = readSet(*m_options.defaults, dismissedKey);
    dismissed.insert(meeting.id);
    writeSet(*m_options.defaults, dismissedKey, dismissed);
}

// Takes the invitation off the list at once instead of waiting for a refresh, then asks for its
// workspace to be opened if the library gives one.
void CalendarModel::openInvitation(const CalendarMeeting& meeting)
{
    acknowledge(meeting);
    const auto before = m_invitations.size();
    std::erase_if(m_invitations, [&](const CalendarMeeting& m) { return m.id == meeting.id; });
    if (m_invitations.size() != before)
        emit invitationsChanged();
    Meeting* library = m_options.library ? m_options.library->workspace(meeting) : nullptr;
    if (library)
        emit meetingOpenWanted(library);
}

// Does the same as openInvitation without opening a workspace.
void CalendarModel::dismissInvitation(const CalendarMeeting& meeting)
{
    acknowledge(meeting);
    // The view animates the row's removal when the list changes.
    const auto before = m_invitations.size();
    std::erase_if(m_invitations, [&](const CalendarMeeting& m) { return m.id == meeting.id; });
    if (m_invitations.size() != before)
        emit invitationsChanged();
}
