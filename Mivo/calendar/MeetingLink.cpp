#include "calendar/MeetingLink.h"

#include <QRegularExpression>
#include <vector>

namespace {

// Compiled once: the order and the skip-on-failure rule of the pattern list stay as the list gives them.
const std::vector<QRegularExpression>& compiledPatterns()
{
    static const std::vector<QRegularExpression> compiled = [] {
        std::vector<QRegularExpression> list;
        for (const QString& p : MeetingLink::patterns()) {
            QRegularExpression re(p, QRegularExpression::CaseInsensitiveOption);
            if (re.isValid())
                list.push_back(std::move(re));
        }
        return list;
    }();
    return compiled;
}

} // namespace

namespace MeetingLink {

const QStringList& patterns()
{
    static const QStringList list{
        QStringLiteral("https://meet\\.google\\.com/(?:meet/)?[a-z]{3}-[a-z]{4}-[a-z]{3}"),
        QStringLiteral("https://(?:[a-zA-Z0-9-]+\\.)*zoom\\.us/j/\\d+(\\?[^\\s<>\"]*)?"),
        QStringLiteral("https://teams\\.microsoft\\.com/l/meetup-join/[^\\s<>\"]+"),
        QStringLiteral("https://calendly\\.com/events/[^\\s<>\"]+"),
        QStringLiteral("https://(app\\.)?cal\\.com/video/[^\\s<>\"]+"),
        QStringLiteral("https://(?:[a-zA-Z0-9-]+\\.)*whereby\\.com/[^\\s<>\"]+"),
        QStringLiteral("https://(?:[a-zA-Z0-9-]+\\.)*webex\\.com/[^\\s<>\"]+"),
        QStringLiteral("https://meet\\.jit\\.si/[^\\s<>\"]+"),
        QStringLiteral("https://meet\\.around\\.co/[^\\s<>\"]+"),
    };
    return list;
}

std::optional<QUrl> firstMatch(const QString& text)
{
    for (const QRegularExpression& re : compiledPatterns()) {
        const QRegularExpressionMatch match = re.match(text);
        if (!match.hasMatch())
            continue;
        const QUrl url(match.captured(0), QUrl::StrictMode);
        if (!url.isValid())
            return std::nullopt;
        return url;
    }
    return std::nullopt;
}

std::optional<QUrl> find(const EventTexts& event)
{
    if (event.url && !event.url->isEmpty()) {
        if (const std::optional<QUrl> matched = firstMatch(*event.url)) {
            // The field is written by whoever sent the invitation: it stands whole (query included) only as an
            // https address on the matched service's host; otherwise only the matched link is used.
            const QUrl own(*event.url, QUrl::StrictMode);
            if (own.isValid() && own.scheme() == QStringLiteral("https") &&
                own.host().compare(matched->host(), Qt::CaseInsensitive) == 0)
                return own;
            return matched;
        }
    }
    for (const std::optional<QString>& text : {event.notes, event.location}) {
        if (!text || text->isEmpty())
            continue;
        if (auto link = firstMatch(*text))
            return link;
    }
    return std::nullopt;
}

std::optional<QString> meetCode(const QString& text)
{
    static const QRegularExpression code(QStringLiteral("[a-z]{3}-[a-z]{4}-[a-z]{3}"));
    const QRegularExpressionMatch match = code.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(0);
}

} // namespace MeetingLink

namespace BookingTool {

const std::vector<Signature>& signatures()
{
    static const std::vector<Signature> list{
        {QStringLiteral("calendly.com"), QStringLiteral("Calendly")},
        {QStringLiteral("savvycal.com"), QStringLiteral("SavvyCal")},
        {QStringLiteral("app.cal.com"), QStringLiteral("Cal.com")},
        {QStringLiteral("cal.com/booking"), QStringLiteral("Cal.com")},
        {QStringLiteral("cal.com/reschedule"), QStringLiteral("Cal.com")},
        {QStringLiteral("cal.com/cancel"), QStringLiteral("Cal.com")},
        {QStringLiteral("meetings.hubspot.com"), QStringLiteral("HubSpot")},
        {QStringLiteral("chilipiper.com"), QStringLiteral("Chili Piper")},
        {QStringLiteral("zcal.co"), QStringLiteral("Zcal")},
        {QStringLiteral("tidycal.com"), QStringLiteral("TidyCal")},
        {QStringLiteral("koalendar.com"), QStringLiteral("Koalendar")},
        {QStringLiteral("youcanbook.me"), QStringLiteral("YouCanBook.me")},
        {QStringLiteral("acuityscheduling.com"), QStringLiteral("Acuity")},
        {QStringLiteral("squarespacescheduling.com"), QStringLiteral("Acuity")},
        {QStringLiteral("bookings.zoho"), QStringLiteral("Zoho Bookings")},
        {QStringLiteral("scheduler.zoom.us"), QStringLiteral("Zoom Scheduler")},
        {QStringLiteral("book.vimcal.com"), QStringLiteral("Vimcal")},
        {QStringLiteral("cronofy.com/booking"), QStringLiteral("Cronofy")},
    };
    return list;
}

std::optional<QString> detect(const std::vector<std::optional<QString>>& texts)
{
    QStringList present;
    for (const auto& t : texts)
        if (t)
            present.append(*t);
    const QString joined = present.join(QLatin1Char('\n')).toLower();
    if (joined.isEmpty())
        return std::nullopt;
    for (const Signature& s : signatures())
        if (joined.contains(s.fragment))
            return s.name;
    return std::nullopt;
}

} // namespace BookingTool
