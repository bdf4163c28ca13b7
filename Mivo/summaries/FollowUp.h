#pragma once
// The texts made from a finished meeting: who the summary speaks of, the automatic title from the summary's
// topic, the follow-up mail and the safe mail address that opens it. Pure functions over library records.
//
// Thread rule: main thread only (they read library records); the mail-address builder is any thread.
#include "library/Models.h"
#include "speakers/MeetingPeople.h"
#include "summaries/MeetingSummary.h"

#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

namespace FollowUp {

struct Mail {
    std::vector<Person*> recipients;
    QString subject;
    QString body;
};

// Who took part, for the prompts.
[[nodiscard]] SummaryContext summaryContext(const Meeting& meeting, const std::optional<MailAccount>& account);
// A title the system made itself and may replace.
[[nodiscard]] bool isAutoNamed(const QString& title);
[[nodiscard]] QString summaryName(const QString& topic, const QStringList& others);
// The prepared mail; none without a usable summary. `date` formats the subject's day.
[[nodiscard]] std::optional<Mail> mail(const Meeting& meeting, const std::optional<MeetingSummary>& summary,
                                       const std::optional<MailAccount>& account);

// The address that opens a new mail: a "mailto:" address, or the web-mail compose page at `webHost` when the
// mail handler is a browser. Every part is fully percent-encoded; none when an address holds "?", "&", a line
// break or anything else that could add a header.
[[nodiscard]] std::optional<QUrl> composeAddress(const QString& to, const QString& subject, const QString& body,
                                                 const std::optional<QString>& webHost);
// Whether one comma-separated recipient list is safe to put into an address.
[[nodiscard]] bool isSafeRecipientList(const QString& to);

} // namespace FollowUp
