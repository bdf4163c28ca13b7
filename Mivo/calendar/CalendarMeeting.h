#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// A participant of a calendar meeting. `email` is lower-cased by the sources that know it and empty for a
// participant known only by a name. An absent name differs from an empty one.
struct Attendee {
    std::optional<QString> name;
    QString email;

    // The short name shown for the person: the name when it is one (not empty, no "@"), else the e-mail's
    // local part, else whatever text is left.
    [[nodiscard]] QString displayName() const;

    bool operator==(const Attendee&) const = default;
};

size_t qHash(const Attendee& attendee, size_t seed = 0) noexcept;

// The user's reply to a calendar meeting; stored and compared as its name.
enum class RSVPStatus { none, pending, accepted, declined, tentative };

QString rawValue(RSVPStatus status);
// The case named by `raw` exactly; none for any other text.
std::optional<RSVPStatus> rsvpStatusFromRaw(const QString& raw);

// Which calendar built a record. Only compared; it has no stored form.
enum class CalendarMeetingSource { eventKit, google };

// One meeting of the user's calendars, from the desktop calendars or the Google account. A plain value: copied
// freely, compared field by field (dates exactly, the join link by its full text). Any thread; the texts that
// read the clock take "now" from the shared time source unless one is given.
// How removing a meeting from its calendar is worded: the menu item (with "…"), the confirmation's title and
// destructive button, and its message. An invitation is only taken off the user's calendar; an event of the
// user's own without guests is deleted; one with guests is cancelled for them too.
struct RemovalWording {
    QString title, message;
    [[nodiscard]] static RemovalWording of(const struct CalendarMeeting& meeting);
};

struct CalendarMeeting {
    QString id;
    QString title;
    QDateTime start;
    QDateTime end;
    std::optional<QUrl> joinURL;
    std::vector<Attendee> attendees;
    bool isAllDay = false;
    std::optional<Attendee> organizer;
    RSVPStatus myStatus = RSVPStatus::none;
    std::optional<QString> notes;
    std::optional<QString> bookingTool;
    std::optional<uint32_t> colorHex;
    CalendarMeetingSource source = CalendarMeetingSource::eventKit;

    bool operator==(const CalendarMeeting& other) const;

    // The trimmed title, or a title made from the attendees when it is blank or exactly "Untitled".
    [[nodiscard]] QString displayTitle() const;
    // "Meeting", "Meeting with A", "… A & B", "… A, B & C", "… A, B & N others"; empty names are dropped.
    static QString titleWithPeople(const QStringList& names);

    // Someone else organised the meeting and invited the user.
    [[nodiscard]] bool isInvitation() const;
    // Who invited or booked the meeting.
    [[nodiscard]] std::optional<QString> invitedByName() const;
    // "Ana booked a call with you via Calendly" / "Ana scheduled a meeting with you".
    [[nodiscard]] QString incomingHeadline() const;
    // "Booked by Ana via Calendly", "Booked via Calendly", "Invited by Ana" or "Meeting invitation".
    [[nodiscard]] QString incomingAttribution() const;
    // One line about the meeting: its cleaned description, cut to 118 characters, else who takes part.
    [[nodiscard]] QString purposeSubtitle() const;

    // "now", "ended", "in <1m", "in 12m", "in 1h 5m", "in 2d 3h".
    [[nodiscard]] QString relativeStart() const;
    [[nodiscard]] QString relativeStart(const QDateTime& now) const;
    // The relative start within a day, else "Tomorrow at 14:30" / "Thu 4 Dec at 2:30 PM".
    [[nodiscard]] QString preparationTiming() const;
    [[nodiscard]] QString preparationTiming(const QDateTime& now) const;
    // "Today", "Tomorrow", else "EEE d MMM".
    [[nodiscard]] QString dayLabel() const;
    [[nodiscard]] QString dayLabel(const QDateTime& now) const;
    // "Google Meet", "Zoom", "Teams", "Video call", or "In person" without a join link.
    [[nodiscard]] QString platform() const;

    // The first `limit` user-perceived characters, cut back to the last space, with "…"; shorter text as is.
    static QString shortened(const QString& text, int limit);
};

// One day of the agenda: the start of the day in the user's time zone and its meetings in the order given.
struct CalendarDay {
    QDateTime date;
    std::vector<CalendarMeeting> meetings;

    // "Today", "Tomorrow", else the weekday name.
    [[nodiscard]] QString label() const;
    [[nodiscard]] QString label(const QDateTime& now) const;

    // One day per distinct start day, in first-seen order; does not sort.
    static std::vector<CalendarDay> group(const std::vector<CalendarMeeting>& meetings);

    bool operator==(const CalendarDay&) const = default;
};
