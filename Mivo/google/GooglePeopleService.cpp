/*
 * Looks up people and their photo addresses in two Google sources, the saved contacts first and
 * the other contacts second. Both searchPeople and photoURL check the granted scope and the
 * disabled mark, wait for a shared warm-up, and only then search; a failed search is skipped and
 * the other source still gets its turn. Two pieces of state link the calls: m_warmUp lets
 * concurrent callers share one run, and m_disabledReason, set by a refusal in search, makes later
 * searches throw without a request.
 */
#include "google/GooglePeopleService.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "google/GoogleAuth.h"

#include <QPointer>
#include <QRegularExpression>

using namespace GoogleHttp;

namespace {
const QString disabledText = QStringLiteral("Google's People API is not enabled for this project");

// Whitespace runs become one blank; leading and trailing ones go.
QString collapsed(const QByteArray& body)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return QString::fromUtf8(body).split(spaces, Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

std::optional<QJsonObject> personOf(const QJsonObject& result) { return child(result, "person"); }

std::vector<QString> addressesOf(const QJsonObject& person)
{
    std::vector<QString> out;
    // An entry without a value is passed over, but a value that is not a string throws
    // DecodingError out of text.
    for (const QJsonObject& a : objects(list(person, "emailAddresses")))
        if (const auto v = text(a, "value"))
            out.push_back(*v);
    return out;
}

// The person of a result when it lists `key` (lower-case) among its addresses.
std::optional<QJsonObject> personWith(const QJsonObject& result, const QString& key)
{
    auto person = personOf(result);
    if (!person)
        return std::nullopt;
    const std::vector<QString> addresses = addressesOf(*person);
    if (std::none_of(addresses.begin(), addresses.end(), [&](const QString& a) { return a.toLower() == key; }))
        return std::nullopt;
    return person;
}

// Appends the results' attendees whose e-mail is not yet in `into`.
void collect(const std::vector<QJsonObject>& results, std::vector<Attendee>& into)
{
    for (const QJsonObject& result : results) {
        const auto person = personOf(result);
        if (!person)
            continue;
        const std::vector<QJsonObject> names = objects(list(*person, "names"));
        // The first name serves every address of the person, so someone with two addresses gives
        // two attendees of the same name. A person without names still goes in, with no name.
        const std::optional<QString> name = names.empty() ? std::nullopt : text(names.front(), "displayName");
        for (const QString& raw : addressesOf(*person)) {
            const QString email = raw.toLower();
            // The earlier entry wins. As searchPeople collects saved contacts first, a match among
            // the other contacts does not replace the name already found.
            if (std::none_of(into.begin(), into.end(), [&](const Attendee& a) { return a.email == email; }))
                into.push_back(Attendee{name, email});
        }
    }
}
} // namespace

GooglePeopleService::GooglePeopleService(GoogleAuth& auth, QObject* parent) : QObject(parent), m_auth(auth) {}

bool GooglePeopleService::contactsGranted() const { return m_auth.hasScope(GoogleConfig::scope("/auth/contacts.readonly")); }

QCoro::Task<std::vector<QJsonObject>> GooglePeopleService::search(QUrl endpoint, QString query, QString readMask)
{
    if (m_disabledReason)
        throw MivoError(*m_disabledReason);
    const QUrl url = withQuery(endpoint, {{QStringLiteral("query"), query},
                                          {QStringLiteral("readMask"), readMask},
                                          {QStringLiteral("pageSize"), QStringLiteral("10")}});
    const Reply reply = co_await m_auth.send(QNetworkRequest(url), QByteArrayLiteral("GET"));
    // A good reply without "results" is an empty list, not an error: list gives none and objects
    // turns that into no entries.
    if (reply.ok())
        co_return objects(list(object(reply.body), "results"));
    const QString body = collapsed(reply.body);
    // A 403 without either word fails this call alone. With one of them the mark is set, and it
    // stays for the calls that follow.
    if (reply.status == 403 && (body.contains(QLatin1String("PERMISSION_DENIED")) || body.contains(QLatin1String("SERVICE_DISABLED")))) {
        m_disabledReason = disabledText;
        qCWarning(lcPeople).noquote() << QStringLiteral(
            "DISABLED for this session — enable the People API in Google Cloud console to get contact photos");
    }
    throw MivoError(QStringLiteral("HTTP %1: %2").arg(reply.status).arg(body.left(400)));
}

QCoro::Task<> GooglePeopleService::warmed()
{
    // The task is stored before anything is awaited here, so callers that arrive while it runs
    // find it and wait for the same result instead of sending the warm-up requests again.
    if (!m_warmUp)
        m_warmUp = SharedTask<bool>::start(warmUp());
    // The copy shares the task's state and keeps it alive if another waiter resets m_warmUp in the
    // meantime.
    const SharedTask<bool> task = *m_warmUp;
    // Several waiters can wake from one failed run. The first clears m_warmUp, and a new run may
    // have begun before the next one looks; the done() test keeps that one from dropping a run
    // still under way.
    const bool warm = co_await task.wait();
    // A failed warm-up is tried again by the next caller.
    if (!warm && m_warmUp && m_warmUp->done())
        m_warmUp.reset();
}

QCoro::Task<bool> GooglePeopleService::warmUp()
{
    QPointer<GooglePeopleService> self(this);
    bool ok = true;
    for (const QUrl& endpoint : {m_auth.config().peopleSearchEndpoint, m_auth.config().otherContactsSearchEndpoint}) {
        try {
            // The query is empty and the results are dropped: the request is made only to ready
            // the service's search cache, and all that counts is whether it threw.
            co_await search(endpoint, QString(), QStringLiteral("emailAddresses"));
        } catch (...) {
            // One failed source does not stop the other from being warmed, but it makes the whole
            // run count as failed, so warmed lets it be repeated.
            ok = false;
        }
        // The object can be destroyed while the search is pending, so this comes before the next
        // search or the pause reads a member.
        if (!self)
            co_return false;
    }
    // The pause is part of the shared task, so every waiter's first real search comes after it,
    // even when a warm-up request failed.
    co_await Sleep{m_warmUpPauseMs};
    co_return ok;
}

QCoro::Task<std::vector<Attendee>> GooglePeopleService::searchPeople(QString query, int limit)
{
    std::vector<Attendee> out;
    if (!contactsGranted() || query.size() < 2 || m_disabledReason)
        co_return out;
    // The warm-up itself can set the disabled mark; both searches below then throw at once and the
    // list stays empty.
    co_await warmed();
    const QString lower = query.toLower();
    const QString mask = QStringLiteral("names,emailAddresses");
    try {
        // If a malformed entry makes collect throw halfway, the attendees appended before it stay
        // in the list.
        collect(co_await search(m_auth.config().peopleSearchEndpoint, lower, mask), out);
    } catch (...) {
    }
    // The second source is asked only while there is room. With a limit of 5, three saved contacts
    // and four others make seven, and the cut below keeps the saved three and the first two
    // others.
    if (int(out.size()) < limit) {
        try {
            collect(co_await search(m_auth.config().otherContactsSearchEndpoint, lower, mask), out);
        } catch (...) {
        }
    }
    // Without the max, a negative limit would be converted to a huge size; with it, the list is
    // emptied.
    if (int(out.size()) > limit)
        out.resize(std::max(0, limit));
    co_return out;
}

QCoro::Task<GooglePeopleService::PhotoAnswer> GooglePeopleService::photoURL(QString email)
{
    if (!contactsGranted() || m_disabledReason)
        co_return PhotoAnswer{};
    co_await warmed();
    const QString key = email.toLower();
    bool savedReplied = false;
    bool anyReplied = false;
    const std::pair<QUrl, const char*> sources[] = {{m_auth.config().peopleSearchEndpoint, "contacts"},
                                                    {m_auth.config().otherContactsSearchEndpoint, "other"}};
    for (const auto& [endpoint, word] : sources) {
        const QString source = QString::fromLatin1(word);
        std::vector<QJsonObject> results;
        try {
            results = co_await search(endpoint, key, QStringLiteral("emailAddresses,photos"));
        } catch (const std::exception& error) {
            // When this failure has just set the disabled mark, search has logged it already, so
            // nothing more is written. The other source then fails without a request.
            if (!m_disabledReason)
                qCInfo(lcPeople).noquote() << source + QStringLiteral(" search failed — ") + friendly(error);
            continue;
        }
        anyReplied = true;
        if (source == QLatin1String("contacts"))
            savedReplied = true;
        // The first photo ends the loop, so one from the saved contacts wins and the other source
        // is not asked.
        if (auto url = photo(key, results)) {
            qCInfo(lcPhoto).noquote() << QStringLiteral("found for a ") + source + QStringLiteral(" entry");
            co_return PhotoAnswer{url, true};
        }
        // From here to the log line, the results are gone through again only to word why no photo
        // came out. "has a photo" can still appear, when the photo of their own had no url or one
        // that photo turned down.
        QString note = QStringLiteral("person not in this list");
        for (const QJsonObject& result : results) {
            const auto person = personWith(result, key);
            if (!person)
                continue;
            const std::vector<QJsonObject> photos = objects(list(*person, "photos"));
            const bool own = std::any_of(photos.begin(), photos.end(), [](const QJsonObject& p) { return !flag(p, "default").value_or(false); });
            note = own ? QStringLiteral("has a photo") : QStringLiteral("has no photo of their own");
            if (own)
                break;
        }
        qCInfo(lcPhoto).noquote() << source + QStringLiteral(" search → %1 result(s), ").arg(results.size()) + note;
    }
    // The second value tells "no photo" from "no answer": one source failing and the other
    // replying without a photo gives true, both failing gives false.
    co_return PhotoAnswer{std::nullopt, anyReplied || savedReplied};
}

std::optional<QUrl> GooglePeopleService::photo(const QString& email, const std::vector<QJsonObject>& results)
{
    const QString key = email.toLower();
    for (const QJsonObject& result : results) {
        const auto person = personWith(result, key);
        if (!person)
            continue;
        std::optional<QString> url;
        bool found = false;
        for (const QJsonObject& p : objects(list(*person, "photos"))) {
            // A missing "default" flag counts as the person's own photo; only an explicit true
            // marks a placeholder.
            if (flag(p, "default").value_or(false))
                continue;
            // Only the first photo of their own is considered. If it has no url, the search moves
            // on to the next result, not to the next photo.
            url = text(p, "url");
            found = true;
            break;
        }
        if (!found || !url)
            continue;
        QString address = *url;
        // An address without '=' gets the size suffix, so "a/b" becomes "a/b=s256-c"; one that
        // already holds an '=' is left as it came.
        if (!address.contains(QLatin1Char('=')))
            address += QStringLiteral("=s256-c");
        const QUrl parsed(address, QUrl::StrictMode);
        // An address without a scheme can parse as valid yet relative, so it needs its own test.
        if (!parsed.isValid() || parsed.isRelative())
            return std::nullopt;
        return parsed;
    }
    return std::nullopt;
}
