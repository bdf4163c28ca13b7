/*
 * Fetches the owner's statistics with a password from the keyring and publishes the outcome
 * through change signals. A poll loop runs one refresh, sleeps and repeats until its handle is
 * destroyed; a direct refresh takes the same path without a cancel record. Each refresh reads the
 * password if none is cached, posts it, decodes the answer and stores data, time and state in that
 * order. Handle and loop share one small record, through which the destructor drops a request or
 * ends a sleep. The client may be destroyed during a wait, so the coroutines check a guarded
 * pointer or use only locals afterwards.
 */
#include "owner/OwnerAnalytics.h"

#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "google/Keychain.h"
#include "owner/AnalyticsRange.h"
#include "platform/Clipboard.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const QString rangeKey = QStringLiteral("analytics.range");

// A statistics reply is a few hundred kilobytes at most; a body past this is not one.
constexpr qint64 maxBody = 16 * 1024 * 1024;

// Qt's codes for failures below HTTP (connection, TLS, time-out, proxy): no answer to read.
bool transportFailed(QNetworkReply::NetworkError error)
{
    // The range runs from ConnectionRefusedError (1) up to, but not including, ContentAccessDenied
    // (201). An HTTP 404 arrives as ContentNotFoundError (203), so it is not a transport failure
    // and its body is still read. An aborted request (OperationCanceledError, 5) does count as
    // one.
    return error >= QNetworkReply::ConnectionRefusedError && error < QNetworkReply::ContentAccessDenied;
}

// The refusal's explanation: the member "message" of a body that is a JSON object whose every value is a text.
std::optional<QString> refusalMessage(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // One value of another type rejects the whole body: {"message":"No","code":5} gives no
    // message, and the caller falls back to naming the status code.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!it.value().isString())
            return std::nullopt;
    if (!o.contains(QLatin1String("message")))
        return std::nullopt;
    return o.value(QLatin1String("message")).toString();
}

// Runs during static initialisation and uses rangeKey, so it must stay below it: objects of one
// file are initialised in the order they are declared.
[[maybe_unused]] const bool ownerAnalyticsKeysDeclared = StoredKeys::declare({rangeKey});
} // namespace

// One refresh's request, which the poll that started it may drop.
struct OwnerAnalytics::Cancel {
    bool cancelled = false;
    // Becomes null when the reply is deleted, so a poll that ends later does not touch a dead
    // object.
    QPointer<QNetworkReply> reply;
};

// Owned jointly by the handle and the loop's coroutine, so it outlives whichever goes first. A
// sleep of 0 means that no timer is pending.
struct OwnerAnalytics::Poll::Shared {
    bool ended = false;
    std::shared_ptr<Cancel> current;
    TimeSource::Token sleep = 0;
    KeychainAnswer wake;
};

OwnerAnalytics::Poll::~Poll()
{
    Shared& s = *m_shared;
    // Set before anything is woken: abort() emits finished() and answered() wakes the loop, and
    // the code that resumes must already see that the poll has ended.
    s.ended = true;
    if (s.current) {
        s.current->cancelled = true;
        if (s.current->reply)
            s.current->reply->abort();
    }
    if (s.sleep) {
        TimeSource::shared().cancel(s.sleep);
        s.sleep = 0;
        // The cancelled timer will not fire, so the loop is woken by hand; otherwise its coroutine
        // would stay suspended for good.
        emit s.wake.answered();
    }
}

OwnerAnalytics::OwnerAnalytics(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    // After the constructor both pointers are set, so later code uses them unchecked. The store of
    // defaults and the clipboard are resolved at each use instead.
    if (!m_options.secrets) {
        m_ownSecrets = std::make_unique<KeychainSecretStore>();
        m_options.secrets = m_ownSecrets.get();
    }
    if (!m_options.network) {
        m_ownNetwork = std::make_unique<QNetworkAccessManager>();
        m_options.network = m_ownNetwork.get();
    }
}

// Defined here because the header only forward-declares the types that the unique_ptr members
// delete.
OwnerAnalytics::~OwnerAnalytics() = default;

UserDefaults& OwnerAnalytics::defaults() const { return m_options.defaults ? *m_options.defaults : UserDefaults::standard(); }

QString OwnerAnalytics::savedRange() const
{
    const QString raw = defaults().value(rangeKey).toString();
    return AnalyticsRanges::fromRaw(raw) ? raw : AnalyticsRanges::rawValue(AnalyticsRange::day);
}

void OwnerAnalytics::setSavedRange(const QString& raw)
{
    // Compares with the stored text, not with savedRange(). With nothing stored, setting "day"
    // therefore still writes and signals, although savedRange() already answered "day".
    if (!AnalyticsRanges::fromRaw(raw) || raw == defaults().value(rangeKey).toString())
        return;
    defaults().setValue(rangeKey, raw);
    emit savedRangeChanged();
}

bool OwnerAnalytics::copyText(const QString& text) const
{
    Clipboard* clipboard = m_options.clipboard;
    if (!clipboard) {
        if (!m_ownClipboard)
            m_ownClipboard = Clipboard::system(nullptr);
        clipboard = m_ownClipboard.get();
    }
    return clipboard->setText(text);
}

bool OwnerAnalytics::quiet() const { return !m_options.enabled || m_options.previewMode; }

QString OwnerAnalytics::unreachable() const { return QStringLiteral("Couldn't reach ") + host() + QLatin1Char('.'); }

void OwnerAnalytics::setState(State state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit stateChanged();
}

void OwnerAnalytics::setData(std::optional<OwnerAnalyticsData> data)
{
    if (data == m_data)
        return;
    m_data = std::move(data);
    emit dataChanged();
}

void OwnerAnalytics::setUpdatedAt(std::optional<QDateTime> at)
{
    if (at == m_updatedAt)
        return;
    m_updatedAt = std::move(at);
    emit updatedAtChanged();
}

std::unique_ptr<OwnerAnalytics::Poll> OwnerAnalytics::pollWhileVisible()
{
    auto shared = std::make_shared<Poll::Shared>();
    std::unique_ptr<Poll> poll(new Poll(shared));
    // In quiet mode the handle is inert: no loop starts, and its destructor finds neither a
    // request nor a sleep. Otherwise the loop runs on after its discarded task object is gone.
    if (!quiet())
        pollLoop(shared);
    return poll;
}

QCoro::Task<> OwnerAnalytics::pollLoop(std::shared_ptr<Poll::Shared> shared)
{
    QPointer<OwnerAnalytics> self(this);
    const qint64 interval = m_options.pollInterval.count();
    while (!shared->ended && self) {
        shared->current = std::make_shared<Cancel>();
        QCoro::Task<> pass = self->refreshFor(shared->current);
        co_await std::move(pass);
        shared->current.reset();
        // Both may have changed during the refresh. Without this check an ended poll would start a
        // sleep that nobody is left to cancel.
        if (shared->ended || !self)
            break;
        // The interval counts from the end of a refresh, so a slow one delays the next instead of
        // overlapping it. The timer holds the record weakly, and clears the token before waking
        // the loop so that the destructor does not cancel a timer that has fired.
        shared->sleep = TimeSource::shared().schedule(interval, [weak = std::weak_ptr<Poll::Shared>(shared)] {
            if (const auto s = weak.lock()) {
                s->sleep = 0;
                emit s->wake.answered();
            }
        });
        co_await qCoro(&shared->wake, &KeychainAnswer::answered);
    }
}

QCoro::Task<> OwnerAnalytics::refresh() { return refreshFor(nullptr); }

QCoro::Task<> OwnerAnalytics::refreshFor(std::shared_ptr<Cancel> cancel)
{
    // The state is not yet loading while the keyring is being read, so m_reading closes that gap;
    // without it a second refresh would start a second keyring read.
    if (quiet() || m_state.kind == Kind::loading || m_reading)
        co_return;
    QPointer<OwnerAnalytics> self(this);
    const State before = m_state;
    if (!m_password) {
        m_reading = true;
        QCoro::Task<std::optional<QString>> reading = readPassword();
        const std::optional<QString> password = co_await std::move(reading);
        if (!self)
            co_return;
        m_reading = false;
        // Cached before the cancel check, so a password that arrives after the page was left still
        // serves the next refresh.
        m_password = password;
        if (cancel && cancel->cancelled)
            co_return;
        // Nothing is cached in this case, so the next refresh asks the keyring again.
        if (!m_password) {
            setState({Kind::noPassword, {}});
            co_return;
        }
    }
    setState({Kind::loading, {}});
    try {
        QCoro::Task<std::optional<OwnerAnalyticsData>> fetching = fetch(*m_password, cancel);
        std::optional<OwnerAnalyticsData> reply = co_await std::move(fetching);
        if (!self)
            co_return;
        if (!reply) {
            // Dropped as its page went: as if it had never been sent.
            setState(before);
            co_return;
        }
        // Data and time go first, so whoever reacts to the ready state finds the new numbers in
        // place.
        setData(std::move(reply));
        setUpdatedAt(TimeSource::shared().now());
        setState({Kind::ready, {}});
    } catch (const Failure& failure) {
        if (!self)
            co_return;
        // After a 401 the next refresh reads the keyring again and picks up a corrected password.
        // The last good data stays in place after any failure.
        if (failure.wrongPassword)
            m_password.reset();
        setState(State::failed(failure.message));
        qCInfo(lcOwnerAnalytics).noquote() << failure.message;
    } catch (...) {
        if (self)
            setState(State::failed(unreachable()));
    }
}

QCoro::Task<std::optional<QString>> OwnerAnalytics::readPassword()
{
    // The keyring's answer, or none when it gives none within the limit; a late answer lands where nobody reads.
    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    auto answered = std::make_shared<KeychainAnswer>();
    // The lambda captures nothing and takes everything as parameters, because the coroutine's
    // frame keeps parameters while captures would die with the temporary lambda.
    [](QCoro::Task<std::optional<QString>> call, std::shared_ptr<std::optional<std::optional<QString>>> answer,
       std::shared_ptr<KeychainAnswer> answered) -> QCoro::Task<> {
        *answer = co_await std::move(call);
        emit answered->answered();
    }(m_options.secrets->read(QString::fromLatin1(keyringService), keyringAccount()), answer, answered);
    // The outer optional says whether the keyring answered, the inner one whether it had a
    // password. An answer that came at once has already sent its signal, so waiting for it would
    // last until the limit.
    if (!answer->has_value())
        co_await qCoro(answered.get(), &KeychainAnswer::answered, m_options.keyringAnswerLimit);
    if (!answer->has_value() || !answer->value())
        co_return std::nullopt;
    const QString& text = *answer->value();
    // Empty, or not UTF-8 (the store decodes invalid bytes as replacement characters): no usable password.
    if (text.isEmpty() || text.contains(QChar::ReplacementCharacter))
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<std::optional<OwnerAnalyticsData>> OwnerAnalytics::fetch(QString password, std::shared_ptr<Cancel> cancel)
{
    QNetworkRequest request(m_options.endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(m_options.timeout.count()));
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("password"), password}}).toJson(QJsonDocument::Compact);

    // Deleted through the event loop, because the coroutine may resume inside one of the reply's
    // own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_options.network->post(request, body),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    QNetworkReply* raw = reply.get();
    if (cancel)
        cancel->reply = raw;
    bool tooLong = false;
    // Stops an oversized body while it is still arriving. The flag later tells this abort from a
    // lost connection.
    connect(raw, &QNetworkReply::downloadProgress, raw, [raw, &tooLong](qint64 received, qint64) {
        if (received > maxBody && !tooLong) {
            tooLong = true;
            raw->abort();
        }
    });
    // Nothing of the client is touched after the wait: it may have gone with the application model meanwhile.
    const QString host = m_options.endpoint.host();
    const QString unreadable = host + QStringLiteral(" sent numbers this version can't read.");
    const QPointer<QNetworkReply> alive(raw);
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    if (!alive) {
        (void)reply.release(); // deleted with its network access manager
        co_return std::nullopt;
    }
    // Checked before any error, since the poll's abort would otherwise be reported as an
    // unreachable host. The size check stands ahead of the transport check for the same reason.
    if (cancel && cancel->cancelled)
        co_return std::nullopt;
    if (tooLong)
        throw Failure{unreadable};
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (transportFailed(raw->error()) || !status.isValid())
        throw Failure{QStringLiteral("Couldn't reach ") + host + QLatin1Char('.')};
    const int code = status.toInt();
    const QByteArray answer = raw->readAll();
    if (code >= 200 && code <= 299) {
        std::optional<OwnerAnalyticsData> decoded;
        try {
            // The reason and path in the exception are dropped here; status text and log only get
            // the general sentence.
            decoded = OwnerAnalyticsData::decode(answer);
        } catch (const OwnerAnalyticsData::Unreadable&) {
        }
        if (!decoded)
            throw Failure{unreadable};
        co_return decoded;
    }
    const std::optional<QString> message = refusalMessage(answer);
    // A 503 with an HTML body gives "<host> answered 503.", and an unfollowed redirect ends here
    // too. Only a 401 marks the password as wrong.
    throw Failure{message ? *message : host + QStringLiteral(" answered %1.").arg(code), code == 401};
}
