#include "calendar/CalendarMeeting.h"

#include "base/OutsideText.h"

#include "calendar/InvitationText.h"
#include "base/DateFormat.h"
#include "preferences/DisplayLabels.h"
#include "base/TimeSource.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <cmath>

namespace {

QString firstPieceAtSign(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first();
}

QString urlText(const std::optional<QUrl>& url)
{
    return url ? url->toString(QUrl::FullyEncoded) : QString();
}

} // namespace

QString Attendee::displayName() const
{
    // Every branch shows outside text (an invitation's name or address): its direction stays its own.
    if (name && !name->isEmpty() && !name->contains(QLatin1Char('@')))
        return OutsideText::isolated(*name);
    const QString local = firstPieceAtSign(email);
    if (!local.isEmpty())
        return OutsideText::isolated(local);
    if (!name)
        return OutsideText::isolated(email);
    const QString fromName = firstPieceAtSign(*name);
    return OutsideText::isolated(fromName.isEmpty() ? email : fromName);
}

size_t qHash(const Attendee& attendee, size_t seed) noexcept
{
    // An absent name hashes apart from an empty one, as equality tells them apart.
    return qHashMulti(seed, attendee.email, attendee.name.has_value(), attendee.name.value_or(QString()));
}

QString rawValue(RSVPStatus status)
{
    switch (status) {
    case RSVPStatus::none: return QStringLiteral("none");
    case RSVPStatus::pending: return QStringLiteral("pending");
    case RSVPStatus::accepted: return QStringLiteral("accepted");
    case RSVPStatus::declined: return QStringLiteral("declined");
    case RSVPStatus::tentative: return QStringLiteral("tentative");
    }
    return QStringLiteral("none");
}

std::optional<RSVPStatus> rsvpStatusFromRaw(const QString& raw)
{
    for (RSVPStatus s : {RSVPStatus::none, RSVPStatus::pending, RSVPStatus::accepted, RSVPStatus::declined,
                         RSVPStatus::tentative})
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

bool CalendarMeeting::operator==(const CalendarMeeting& o) const
{
    // Dates compare as instants to the millisecond; the join link by its full text.
    const auto sameMoment = [](const QDateTime& a, const QDateTime& b) {
        return a.isValid() == b.isValid() && (!a.isValid() || a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch());
    };
    return id == o.id && title == o.title && sameMoment(start, o.start) && sameMoment(end, o.end) &&
           joinURL.has_value() == o.joinURL.has_value() && urlText(joinURL) == urlText(o.joinURL) &&
           attendees == o.attendees && isAllDay == o.isAllDay && organizer == o.organizer &&
           myStatus == o.myStatus && notes == o.notes && bookingTool == o.bookingTool && colorHex == o.colorHex &&
           source == o.source;
}

QString CalendarMeeting::displayTitle() const
{
    const QString trimmed = OutsideText::isolated(title.trimmed());
    if (!trimmed.isEmpty() && trimmed != QLatin1String("Untitled"))
        return trimmed;
    QStringList names;
    for (const Attendee& a : attendees)
        names.append(a.displayName());
    return titleWithPeople(names);
}

QString CalendarMeeting::titleWithPeople(const QStringList& names)
{
    QStringList n;
    for (const QString& name : names)
        if (!name.isEmpty())
            n.append(name);
    switch (n.size()) {
    case 0: return QStringLiteral("Meeting");
    case 1: return QStringLiteral("Meeting with ") + n[0];
    case 2: return QStringLiteral("Meeting with %1 & %2").arg(n[0], n[1]);
    case 3: return QStringLiteral("Meeting with %1, %2 & %3").arg(n[0], n[1], n[2]);
    default:
        return QStringLiteral("Meeting with %1, %2 & %3 others").arg(n[0], n[1]).arg(n.size() - 2);
    }
}

bool CalendarMeeting::isInvitation() const { return organizer.has_value() && myStatus != RSVPStatus::none; }

std::optional<QString> CalendarMeeting::invitedByName() const
{
    if (bookingTool && !attendees.empty()) {
        // The organizer of a booked event is usually the user's own booking page: name the guest instead.
        const std::optional<QString> organizerEmail =
            organizer ? std::optional<QString>(organizer->email.toLower()) : std::nullopt;
        for (const Attendee& a : attendees) {
            if (a.email.isEmpty())
                continue;
            if (!organizerEmail || a.email.toLower() != *organizerEmail)
                return a.displayName();
        }
        return attendees.front().displayName();
    }
    if (organizer)
        return organizer->displayName();
    return std::nullopt;
}

QString CalendarMeeting::incomingHeadline() const
{
    const QString who = invitedByName().value_or(QStringLiteral("Someone"));
    if (bookingTool)
        return who + QStringLiteral(" booked a call with you via ") + *bookingTool;
    return who + QStringLiteral(" scheduled a meeting with you");
}

QString CalendarMeeting::incomingAttribution() const
{
    const std::optional<QString> who = invitedByName();
    if (bookingTool)
        return who ? QStringLiteral("Booked by ") + *who + QStringLiteral(" via ") + *bookingTool
                   : QStringLiteral("Booked via ") + *bookingTool;
    return who ? QStringLiteral("Invited by ") + *who : QStringLiteral("Meeting invitation");
}

QString CalendarMeeting::purposeSubtitle() const
{
    if (notes && !notes->isEmpty()) {
        static const QRegularExpression whiteRuns(QStringLiteral("\\s+"));
        QString purpose = InvitationText::withoutBookingBoilerplate(InvitationText::plainText(*notes), title);
        purpose.replace(whiteRuns, QStringLiteral(" "));
        purpose = purpose.trimmed();
        if (!purpose.isEmpty())
            return shortened(purpose, 118);
    }
    if (attendees.empty())
        return QStringLiteral("No details added");
    const QString first = attendees.front().displayName();
    if (attendees.size() == 1)
        return QStringLiteral("With ") + first;
    return QStringLiteral("With %1 + %2 more").arg(first).arg(attendees.size() - 1);
}

QString CalendarMeeting::relativeStart() const { return relativeStart(TimeSource::shared().now()); }

QString CalendarMeeting::relativeStart(const QDateTime& now) const
{
    if (start <= now && now < end)
        return QStringLiteral("now");
    const auto s = static_cast<int64_t>(std::trunc((start.toMSecsSinceEpoch() - now.toMSecsSinceEpoch()) / 1000.0));
    if (s < 0)
        return QStringLiteral("ended");
    if (s < 60)
        return QStringLiteral("in <1m");
    const int64_t m = (s + 59) / 60;
    if (m < 60)
        return QStringLiteral("in %1m").arg(m);
    if (m < 1440) {
        const int64_t h = m / 60;
        const int64_t r = m % 60;
        return r == 0 ? QStringLiteral("in %1h").arg(h) : QStringLiteral("in %1h %2m").arg(h).arg(r);
    }
    const int64_t d = m / 1440;
    const int64_t h = (m / 60) % 24;
    return h == 0 ? QStringLiteral("in %1d").arg(d) : QStringLiteral("in %1d %2h").arg(d).arg(h);
}

QString CalendarMeeting::preparationTiming() const { return preparationTiming(TimeSource::shared().now()); }

QString CalendarMeeting::preparationTiming(const QDateTime& now) const
{
    if ((start.toMSecsSinceEpoch() - now.toMSecsSinceEpoch()) < 86'400'000)
        return relativeStart(now);
    return dayLabel(now) + QStringLiteral(" at ") + Labels::meetingTime(start);
}

QString CalendarMeeting::dayLabel() const { return dayLabel(TimeSource::shared().now()); }

QString CalendarMeeting::dayLabel(const QDateTime& now) const { return Labels::calendarMeetingDay(start, now); }

QString CalendarMeeting::platform() const { return Labels::platform(joinURL); }

QString CalendarMeeting::shortened(const QString& text, int limit)
{
    if (InvitationText::graphemeCount(text) <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    for (int i = 0; i < limit; ++i)
        cut = finder.toNextBoundary();
    QString head = text.left(cut);
    const qsizetype space = head.lastIndexOf(QLatin1Char(' '));
    if (space >= 0)
        head.truncate(space);
    return InvitationText::trimSpacesAndTabs(head) + QStringLiteral("…");
}

QString CalendarDay::label() const { return label(TimeSource::shared().now()); }

QString CalendarDay::label(const QDateTime& now) const { return Labels::calendarDay(date, now); }

std::vector<CalendarDay> CalendarDay::group(const std::vector<CalendarMeeting>& meetings)
{
    std::vector<CalendarDay> days;
    for (const CalendarMeeting& m : meetings) {
        const QDateTime day = m.start.toLocalTime().date().startOfDay();
        auto it = std::find_if(days.begin(), days.end(), [&](const CalendarDay& d) { return d.date == day; });
        if (it == days.end()) {
            days.push_back({day, {}});
            it = days.end() - 1;
        }
        it->meetings.push_back(m);
    }
    return days;
}

RemovalWording RemovalWording::of(const CalendarMeeting& meeting)
{
    if (meeting.isInvitation())
        return {QStringLiteral("Remove from calendar"),
                QStringLiteral("This removes the event from your calendar only. The organizer and other guests keep their "
                               "invitation. Mivo preparation and recordings stay.")};
    if (meeting.attendees.empty())
        return {QStringLiteral("Delete event"),
                QStringLiteral("This deletes the calendar event. Mivo preparation and recordings stay.")};
    return {QStringLiteral("Cancel meeting"),
            QStringLiteral("This cancels the calendar event and may notify its guests. Mivo preparation and recordings stay.")};
}
