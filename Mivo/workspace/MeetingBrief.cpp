/*
 * Builds the recap of earlier meetings from their stored summaries and records which of its open
 * tasks are done. brief() treats the first meeting the store returns as the last one, takes asks,
 * promises and decisions from its summary, then gathers unresolved tasks from all the meetings
 * returned; today() adds points for the meeting at hand. Each pending row points to its source
 * meeting, and resolve() writes the tick back through that pointer. ActionOwners decides which
 * tasks are the user's, for the brief and the labels alike.
 */
#include "workspace/MeetingBrief.h"

#include "library/MeetingStore.h"
#include "summaries/FollowUp.h"

#include <QLocale>
#include <set>

namespace {

// Strips only spaces and tabs, so a line break at either end stays, unlike with
// QString::trimmed(). Text made of blanks alone ends with from == to and gives an empty string.
QString trimmedBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

std::optional<MeetingSummary> storedSummary(const Meeting& meeting)
{
    if (!meeting.summaryJSON())
        return std::nullopt;
    return MeetingSummary::decode(meeting.summaryJSON()->toUtf8());
}

QStringList firstOf(const QStringList& list, qsizetype n) { return list.mid(0, n); }

} // namespace

QString MeetingBrief::Pending::id() const
{
    return (source ? source->key() : QString()) + QLatin1Char('|') + task;
}

bool MeetingBrief::isEmpty() const
{
    return wanted.isEmpty() && promised.isEmpty() && decided.isEmpty() && pending.empty() &&
           (!fallback || fallback->isEmpty());
}

std::optional<QString> MeetingBrief::headline() const
{
    if (!promised.isEmpty())
        return QStringLiteral("You promised: ") + promised.first();
    if (!wanted.isEmpty())
        return QStringLiteral("They wanted: ") + wanted.first();
    if (!decided.isEmpty())
        return QStringLiteral("Decided: ") + decided.first();
    return fallback;
}

namespace MeetingBriefs {

std::optional<MeetingBrief> brief(Meeting& meeting, MeetingStore& store, const BriefContext& context)
{
    QStringList emails;
    // People without an address are left out: an empty entry here would match anyone without an
    // address in the search for b.who below.
    for (const Person* person : meeting.people())
        if (!person->email().isEmpty())
            emails << person->email();
    if (emails.isEmpty() && meeting.url().isEmpty())
        return std::nullopt;
    const std::vector<Meeting*> earlier = store.previousMeetings(emails, &meeting, 5);
    if (earlier.empty())
        return std::nullopt;
    MeetingBrief b;
    b.previous = earlier.front();
    const std::optional<MeetingSummary> summary = storedSummary(*b.previous);
    // An unreadable or empty summary of the last meeting ends the brief, even when older meetings
    // still hold open tasks.
    if (!summary || summary->isEmpty())
        return std::nullopt;

    b.who = b.previous->title();
    // The title stands until someone who is also in the current meeting is found; the first such
    // person gives the name.
    for (const Person* person : b.previous->people())
        if (emails.contains(person->email(), Qt::CaseSensitive)) {
            b.who = person->displayName();
            break;
        }
    b.when = QLocale().toString(b.previous->startDate().value_or(b.previous->createdAt()), QStringLiteral("d MMM"));
    // Key points stand in only when there are no asks at all: a single ask gives one line and is
    // not topped up.
    b.wanted = firstOf(summary->asks.isEmpty() ? summary->keyPoints : summary->asks, 2);
    for (const MeetingSummary::ActionItem& item : summary->actionItems)
        if (b.promised.size() < 2 && ActionOwners::isMine(item.owner, context.account))
            b.promised << item.task;
    b.decided = firstOf(summary->decisions, 2);

    for (Meeting* source : earlier) {
        const std::optional<MeetingSummary> theirs = source == b.previous ? summary : storedSummary(*source);
        if (!theirs)
            continue;
        const std::set<QString> resolved = source->resolvedTasks();
        for (const MeetingSummary::ActionItem& item : theirs->actionItems) {
            // This ends the loop over one meeting only. The outer loop goes on, but each later
            // meeting stops here at its first item, so the total stays at five.
            if (b.pending.size() >= 5)
                break;
            if (item.task.isEmpty() || resolved.count(item.task))
                continue;
            QString owner = item.owner;
            if (ActionOwners::isMine(owner, context.account))
                owner.clear();
            else if (owner == QLatin1String("Them"))
                owner = b.who;
            b.pending.push_back({source, item.task, owner});
        }
    }
    b.today = today(meeting, context.upcoming, 3);
    if (b.wanted.isEmpty() && b.promised.isEmpty() && b.decided.isEmpty())
        b.fallback = summary->overview;
    return b;
}

QStringList today(const Meeting& meeting, const std::vector<CalendarMeeting>& upcoming, int limit)
{
    QStringList points;
    for (const QString& prompt : meeting.prompts()) {
        const QString point = gist(prompt.section(QLatin1Char('\n'), 0, 0), 90);
        if (!point.isEmpty())
            points << point;
    }
    if (!points.isEmpty())
        return points.mid(0, limit);
    if (!meeting.calendarEventID())
        return {};
    for (const CalendarMeeting& event : upcoming) {
        if (event.id != *meeting.calendarEventID() || !event.notes)
            continue;
        for (const QString& raw : event.notes->split(QLatin1Char('\n'))) {
            const QString line = trimmedBlanks(QString(raw).remove(QLatin1Char('\r')));
            if (!line.isEmpty() && !line.toLower().contains(QLatin1String("http")))
                points << line;
        }
        return points.mid(0, limit);
    }
    return {};
}

// Tasks are ticked by their text, so equal tasks of one meeting are ticked together. Asking for
// the state a task already has returns true without a save.
bool resolve(const MeetingBrief::Pending& item, bool done, MeetingStore& store)
{
    if (!item.source || item.source->isDeleted())
        return false;
    const std::set<QString> before = item.source->resolvedTasks();
    std::set<QString> after = before;
    if (done)
        after.insert(item.task);
    else
        after.erase(item.task);
    if (after == before)
        return true;
    item.source->setResolvedTasks(after);
    if (store.save())
        return true;
    // The tick is not kept in memory either: it would read as done until the next launch lost it.
    item.source->setResolvedTasks(before);
    store.save();
    return false;
}

QString gist(const QString& text, int limit)
{
    QString out = trimmedBlanks(text);
    static const QString separators[] = {QStringLiteral(". "), QStringLiteral("? "), QStringLiteral("! "),
                                         QStringLiteral(" \u2014 ")};
    // Each cut shortens the text the next separator searches, so the earliest sentence end from
    // index 12 on wins whatever the order. "Ask about the budget. Then dates" has ". " at 20 and
    // becomes "Ask about the budget."; a dash is dropped with its spaces.
    for (const QString& separator : separators) {
        if (out.size() < 13)
            break;
        const qsizetype at = out.indexOf(separator, 12);
        if (at < 0)
            continue;
        out = out.left(at) + (separator.startsWith(QLatin1Char(' ')) ? QString() : separator.left(1));
    }
    if (out.size() > limit) {
        QString cut = out.left(limit);
        // Going back to the last space avoids half a word: with limit 10, "hello world again" is
        // cut to "hello worl", then to "hello", and gets the ellipsis, which the limit does not
        // count. One long word without a space is cut inside.
        const qsizetype space = cut.lastIndexOf(QLatin1Char(' '));
        if (space > 0)
            cut = cut.left(space);
        static const QString trim = QStringLiteral(" ,;:");
        qsizetype from = 0;
        qsizetype to = cut.size();
        while (from < to && trim.contains(cut[from]))
            ++from;
        while (to > from && trim.contains(cut[to - 1]))
            --to;
        out = cut.mid(from, to - from) + QStringLiteral("\u2026");
    }
    return out;
}

} // namespace MeetingBriefs

namespace ActionOwners {

// The pronouns count even without an account. Names are compared whole and in lower case, so " ANA
// RUIZ " matches the display name "Ana Ruiz".
bool isMine(const QString& owner, const std::optional<MailAccount>& account)
{
    const QString name = trimmedBlanks(owner).toLower();
    if (name == QLatin1String("you") || name == QLatin1String("me") || name == QLatin1String("i"))
        return true;
    if (!account || name.isEmpty())
        return false;
    const QString display = account->displayName().toLower();
    if (!display.isEmpty() && name == display)
        return true;
    const std::optional<QString> first = MeetingPeople::myFirstName(account);
    return first && !first->isEmpty() && name == first->toLower();
}

QString label(const QString& owner, const std::optional<QString>& otherName, const std::optional<MailAccount>& account)
{
    if (owner == QLatin1String("Them"))
        return otherName.value_or(owner);
    if (isMine(owner, account))
        return QStringLiteral("You");
    return owner;
}

// With no other participant, or with several, there is no name, since "Them" would not point to
// one person. "Ana Ruiz" gives "Ana".
std::optional<QString> otherName(const Meeting& meeting, const std::optional<MailAccount>& account)
{
    const SummaryContext context = FollowUp::summaryContext(meeting, account);
    if (context.others.size() != 1)
        return std::nullopt;
    return context.others.first().section(QLatin1Char(' '), 0, 0);
}

} // namespace ActionOwners
