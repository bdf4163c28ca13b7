/*
 * Turns a meeting record, its summary and the mail account into plain strings: names for the
 * summary prompt, an automatic title, a recap mail and the URL that opens it. summaryContext and
 * mail both take their people from MeetingPeople::others and accept a stored name only through
 * realName. mail hands back its recipients as Person pointers, while composeAddress wants one
 * comma-separated string, so the list has to be made in between. Nothing is kept between calls
 * except compiled patterns.
 */
#include "summaries/FollowUp.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace FollowUp {
namespace {

// Leading and repeated spaces are skipped, so "  Ana  Silva" gives "Ana"; empty text or only
// spaces gives an empty string, which callers have to test for.
QString firstWord(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}

// The stored name when it is a name (present, not empty, no "@").
std::optional<QString> realName(const Person& p)
{
    // A name of only spaces passes here; firstWord then makes it empty and the greeting falls
    // back.
    if (p.name() && !p.name()->isEmpty() && !p.name()->contains(QLatin1Char('@')))
        return *p.name();
    return std::nullopt;
}

// Encodes everything but unreserved characters, so nothing in a part can end it or start another.
QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

} // namespace

SummaryContext summaryContext(const Meeting& meeting, const std::optional<MailAccount>& account)
{
    SummaryContext c;
    // A person with neither a stored nor a guessed name is left out, so c.others can be shorter
    // than the list of people.
    for (Person* p : MeetingPeople::others(meeting, account)) {
        if (auto name = realName(*p))
            c.others << *name;
        else if (auto guessed = p->guessedName())
            c.others << *guessed;
    }
    c.userName = account && account->name ? *account->name : QString();
    return c;
}

bool isAutoNamed(const QString& title)
{
    // The take suffix is cut first, so "Meeting · take 2" is judged as "Meeting".
    const qsizetype mark = title.indexOf(QStringLiteral(" \u00B7 take "));
    const QString head = mark >= 0 ? title.left(mark) : title;
    // Anchored at the start only: "Zoom call · 3 Mar, 14:00" matches through its date and comma,
    // while "Zoom call with Ana" does not.
    static const QRegularExpression call(
        QStringLiteral("^(Google Meet|Zoom|Microsoft Teams|Teams|Webex|Slack) call \u00B7 \\d{1,2} [A-Z][a-z]{2}, "));
    // "Meeting" has to match whole, so a title from summaryName such as "Meeting with Ana: Budget"
    // no longer counts as automatic.
    return head == QLatin1String("Meeting") || head.startsWith(QStringLiteral("Quick meet \u00B7 ")) ||
           head.startsWith(QStringLiteral("Recording \u00B7 ")) || call.match(head).hasMatch();
}

QString summaryName(const QString& topic, const QStringList& others)
{
    QStringList names;
    for (const QString& other : others) {
        const QString first = firstWord(other);
        if (!first.isEmpty() && !first.contains(QLatin1Char('@')))
            names << first;
    }
    if (names.isEmpty())
        return QStringLiteral("Meeting: ") + topic;
    if (names.size() == 1)
        return QStringLiteral("Meeting with ") + names[0] + QStringLiteral(": ") + topic;
    if (names.size() == 2)
        return QStringLiteral("Meeting with ") + names[0] + QStringLiteral(" & ") + names[1] + QStringLiteral(": ") + topic;
    // Three names starting with Ana give "Meeting with Ana +2: ". The topic is appended after the
    // arg calls, so a "%1" inside it stays as written.
    return QStringLiteral("Meeting with %1 +%2: ").arg(names[0]).arg(names.size() - 1) + topic;
}

std::optional<Mail> mail(const Meeting& meeting, const std::optional<MeetingSummary>& summary,
                         const std::optional<MailAccount>& account)
{
    if (!summary || summary->isEmpty())
        return std::nullopt;
    Mail m;
    m.recipients = MeetingPeople::others(meeting, account);
    const size_t n = m.recipients.size();
    QStringList firsts;
    // Keeps firsts parallel to the recipients, with an empty string for a nameless one, so
    // firsts[i] is valid for each i below n. Guessed names are not used here.
    for (Person* p : m.recipients)
        firsts << (realName(*p) ? firstWord(*realName(*p)) : QString());
    // Names are used only when everyone in a group of one or two has one: two people with one name
    // missing get "Hi,", three or more get "Hi all,".
    QString greeting;
    if (n == 0)
        greeting = QStringLiteral("Hi,");
    else if (n == 1 && !firsts[0].isEmpty())
        greeting = QStringLiteral("Hi ") + firsts[0] + QLatin1Char(',');
    else if (n == 2 && !firsts[0].isEmpty() && !firsts[1].isEmpty())
        greeting = QStringLiteral("Hi ") + firsts[0] + QStringLiteral(" and ") + firsts[1] + QLatin1Char(',');
    else
        greeting = n < 3 ? QStringLiteral("Hi,") : QStringLiteral("Hi all,");

    QStringList points = summary->keyPoints.mid(0, 3);
    if (points.isEmpty() && !summary->overview.isEmpty())
        points << summary->overview;

    // Rewrites the summary's "You" and "Them" for a mail the account holder sends: "You" becomes
    // the sender, "Them" the single named recipient or else "you". Other owners pass through
    // unchanged.
    auto ownerText = [&](const QString& owner) -> QString {
        if (owner == QLatin1String("You")) {
            if (!account)
                return QStringLiteral("me");
            if (account->name && !account->name->isEmpty())
                return *account->name;
            const qsizetype at = account->email.indexOf(QLatin1Char('@'));
            return at >= 0 ? account->email.left(at) : account->email;
        }
        if (owner == QLatin1String("Them"))
            return n == 1 && !firsts[0].isEmpty() ? firsts[0] : QStringLiteral("you");
        return owner;
    };

    // Empty strings become blank lines in the join. Each later section adds its own closing blank
    // line, so a skipped section leaves no gap.
    QStringList lines{greeting, QString(), QStringLiteral("Thanks for the time today — a quick recap so we are on the same page."), QString()};
    if (!points.isEmpty()) {
        lines << QStringLiteral("What we discussed");
        for (const QString& p : points)
            lines << QStringLiteral("• ") + p;
        lines << QString();
    }
    if (!summary->actionItems.empty()) {
        lines << QStringLiteral("Action items");
        for (const MeetingSummary::ActionItem& item : summary->actionItems) {
            const QString owner = ownerText(item.owner);
            lines << (owner.isEmpty() ? QStringLiteral("• ") + item.task : QStringLiteral("• ") + item.task + QStringLiteral(" — ") + owner);
        }
        lines << QString();
    }
    if (!summary->nextStep.isEmpty())
        lines << QStringLiteral("Next step") << summary->nextStep << QString();
    lines << QStringLiteral("Best,") << (account ? account->displayName() : QString());
    // Trimming removes the empty last line that stays when there is no account to sign with.
    m.body = lines.join(QLatin1Char('\n')).trimmed();

    const QDateTime when = meeting.startDate().value_or(meeting.createdAt());
    // Converted to local time before the day is taken, since late evening in UTC can already be
    // the next day for the user.
    const QString date = QLocale().toString(when.toLocalTime().date(), QStringLiteral("d MMM"));
    const qsizetype mark = meeting.title().indexOf(QStringLiteral(" \u00B7 take "));
    const QString base = mark >= 0 ? meeting.title().left(mark) : meeting.title();
    m.subject = base.startsWith(QLatin1String("Quick meet")) ? QStringLiteral("Recap of our call \u00B7 ") + date
                                                             : QStringLiteral("Recap: ") + base + QStringLiteral(" \u00B7 ") + date;
    return m;
}

bool isSafeRecipientList(const QString& to)
{
    // White space is refused too, so the list needs bare commas: one joined with ", " fails. An
    // empty list passes, as there is no address to check.
    static const QRegularExpression unsafe(QStringLiteral("[?&\\r\\n\\x{2028}\\x{2029}%#<>\"\\s\\x00-\\x1F]"));
    for (const QString& address : to.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (unsafe.match(address).hasMatch() || address.count(QLatin1Char('@')) != 1)
            return false;
    }
    return true;
}

std::optional<QUrl> composeAddress(const QString& to, const QString& subject, const QString& body,
                                   const std::optional<QString>& webHost)
{
    if (!isSafeRecipientList(to))
        return std::nullopt;
    QStringList encodedTo;
    for (const QString& address : to.split(QLatin1Char(','), Qt::SkipEmptyParts))
        encodedTo << encoded(address);
    QString text;
    if (webHost) {
        // A "/", ":" or "@" is refused, so the host can't bring a path, port or user part into the
        // address; an empty host fails as well.
        static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9.-]+$"));
        if (!host.match(*webHost).hasMatch())
            return std::nullopt;
        // Inside a query value the commas between addresses are encoded as well; the mailto form
        // below keeps them bare as its separators.
        text = QStringLiteral("https://") + *webHost + QStringLiteral("/mail/?view=cm&fs=1&to=") + encodedTo.join(QStringLiteral("%2C")) +
               QStringLiteral("&su=") + encoded(subject) + QStringLiteral("&body=") + encoded(body);
    } else {
        text = QStringLiteral("mailto:") + encodedTo.join(QLatin1Char(',')) + QStringLiteral("?subject=") + encoded(subject) +
               QStringLiteral("&body=") + encoded(body);
    }
    // The text is already encoded, so strict parsing rejects a malformed address instead of
    // repairing it.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? std::optional(url) : std::nullopt;
}

} // namespace FollowUp
