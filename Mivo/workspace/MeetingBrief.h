#pragma once
// The last-meeting brief: what happened the last time the user met the same people (or used the same link),
// drawn from the stored summaries of up to five earlier meetings, with the tasks still open from all of them
// and the points of today's script. Read by the meeting page's "Last time" card, the island's brief and the
// meeting preparation. Also the one rule for whether an action item's owner is the user.
//
// Basic usage:
//     BriefContext context{.account = account, .upcoming = calendarMeetings};
//     if (auto brief = MeetingBriefs::brief(*meeting, store, context); brief && !brief->isEmpty())
//         show(*brief);
//     MeetingBriefs::resolve(brief->pending[0], true, store);   // ticks the task on the meeting it came from
//
// Thread rule: main thread only (reads and writes library records).
#include "calendar/CalendarMeeting.h"
#include "library/Models.h"
#include "speakers/MeetingPeople.h"
#include "summaries/MeetingSummary.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class MeetingStore;

struct MeetingBrief {
    struct Pending {
        Meeting* source = nullptr;
        QString task;
        QString owner; // empty: the user
        // The source meeting's key, "|", the task: two equal tasks of two meetings are two rows.
        [[nodiscard]] QString id() const;
        bool operator==(const Pending&) const = default;
    };

    Meeting* previous = nullptr;
    QString who;
    QString when; // "d MMM"
    QStringList wanted;   // at most 2
    QStringList promised; // at most 2
    QStringList decided;  // at most 2
    std::vector<Pending> pending; // at most 5, newest meeting first
    QStringList today;            // at most 3
    std::optional<QString> fallback;

    bool operator==(const MeetingBrief&) const = default;
    // Nothing to recall: `today` is not considered.
    [[nodiscard]] bool isEmpty() const;
    // "You promised: …", else "They wanted: …", else "Decided: …", else the fallback.
    [[nodiscard]] std::optional<QString> headline() const;
};

// What a brief reads beside the library.
struct BriefContext {
    std::optional<MailAccount> account;
    // The calendar's upcoming meetings (today's points fall back on the invite's notes).
    std::vector<CalendarMeeting> upcoming;
};

namespace MeetingBriefs {

[[nodiscard]] std::optional<MeetingBrief> brief(Meeting& meeting, MeetingStore& store, const BriefContext& context);
// The first lines of the script's prompts, shortened; else the invite's lines without addresses.
[[nodiscard]] QStringList today(const Meeting& meeting, const std::vector<CalendarMeeting>& upcoming, int limit);
// Ticks (or unticks) the task on the meeting it came from and saves; false, with nothing changed, when the
// library could not save it.
bool resolve(const MeetingBrief::Pending& item, bool done, MeetingStore& store);
// A prompt's first sentence (a sentence end counts from the 13th character on), cut at a word to `limit`
// characters with "…".
[[nodiscard]] QString gist(const QString& text, int limit);

} // namespace MeetingBriefs

namespace ActionOwners {

// Whether an action item's owner names the user: "you", "me" or "i", the account's display name or its first
// name (any letter case, spaces and tabs around ignored). The one rule of the brief and the owner labels.
[[nodiscard]] bool isMine(const QString& owner, const std::optional<MailAccount>& account);
// The owner as shown: the user's own name is "You"; "Them" is the single other participant's first name when
// there is exactly one (`otherName`), else stays; any other owner is shown as written.
[[nodiscard]] QString label(const QString& owner, const std::optional<QString>& otherName,
                            const std::optional<MailAccount>& account);
// The first name of the meeting's single other participant, or none.
[[nodiscard]] std::optional<QString> otherName(const Meeting& meeting, const std::optional<MailAccount>& account);

} // namespace ActionOwners
