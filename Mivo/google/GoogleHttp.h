#pragma once
// What every Google client shares: one request with its time-out and status, the fully encoded forms and
// queries, strict reading of JSON replies, a result several callers wait for, and a sleep on the shared clock.
//
// Thread rule: main thread only; coroutines resume on the main thread.
#include <QByteArray>
#include <QCoroSignal>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace GoogleHttp {

struct Reply {
    int status = 0; // 0 when the reply was not an HTTP reply
    QByteArray body;
    [[nodiscard]] bool ok() const { return status >= 200 && status <= 299; }
};

using Pairs = std::vector<std::pair<QString, QString>>;

// One request with a 60-second time-out. A transport failure (offline, time-out, refused, a connection that
// drops before the whole body came) throws NetworkError; any HTTP status with its whole body is a reply. A body
// longer than `maxBody` bytes aborts the transfer and throws NetworkError.
QCoro::Task<Reply> send(QNetworkAccessManager& network, QNetworkRequest request, QByteArray verb,
                        QByteArray body = {}, qint64 maxBody = 16 * 1024 * 1024);

// Every character but ASCII letters, digits and "-._~" as %XX of its UTF-8 bytes.
QByteArray encode(const QString& text);
// "k=v&k=v" of the pairs in their order, keys and values fully encoded.
QByteArray form(const Pairs& pairs);
// `url` with exactly these query items, fully encoded, in this order.
QUrl withQuery(QUrl url, const Pairs& pairs);

// The error of a reply that does not have the expected form.
class DecodingError : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override
    {
        return "The data couldn't be read because it isn't in the correct format.";
    }
};
// What kind of failure a Google call threw, for a log line: "a network failure" (NetworkError), "an unreadable
// reply" (DecodingError), "a refusal" (MivoError: an error status Google answered with, or a sign-in that is
// missing or expired), else "an unknown error". Never the error's own text: an error made from a reply quotes the
// reply's body, and a body can carry tokens.
QString failureKind(const std::exception_ptr& error);

// The body as one JSON object, else DecodingError.
QJsonObject object(const QByteArray& body);
// Typed members that are absent or null give none; a present value of another type throws DecodingError.
std::optional<QString> text(const QJsonObject& o, const char* key);
std::optional<bool> flag(const QJsonObject& o, const char* key);
std::optional<qint64> integer(const QJsonObject& o, const char* key);
std::optional<QJsonObject> child(const QJsonObject& o, const char* key);
std::optional<QJsonArray> list(const QJsonObject& o, const char* key);
// The entries of a list that must all be objects.
std::vector<QJsonObject> objects(const std::optional<QJsonArray>& array);

// Suspends for `ms` on the shared clock (virtual in tests).
struct Sleep {
    qint64 ms;
    [[nodiscard]] bool await_ready() const noexcept { return ms <= 0; }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}
};

} // namespace GoogleHttp

// Tells the waiters of a shared result that it is there.
class SharedCompletion : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::exception_ptr error;
signals:
    void finished();
};

// One piece of work whose result any number of callers wait for: `start` runs it once; each `wait` gives its
// value or rethrows its error.
template <typename T>
class SharedTask {
public:
    static SharedTask start(QCoro::Task<T> task)
    {
        SharedTask shared;
        shared.m_state = std::make_shared<State>();
        [](QCoro::Task<T> task, std::shared_ptr<State> state) -> QCoro::Task<> {
            try {
                state->value.emplace(co_await std::move(task));
            } catch (...) {
                state->completion.error = std::current_exception();
            }
            state->completion.done = true;
            emit state->completion.finished();
        }(std::move(task), shared.m_state);
        return shared;
    }
    [[nodiscard]] bool done() const { return m_state->completion.done; }
    [[nodiscard]] bool failed() const { return m_state->completion.done && m_state->completion.error; }
    QCoro::Task<T> wait() const
    {
        const std::shared_ptr<State> state = m_state;
        if (!state->completion.done)
            co_await qCoro(&state->completion, &SharedCompletion::finished);
        if (state->completion.error)
            std::rethrow_exception(state->completion.error);
        // A copy: QCoro moves from a non-const lvalue given to co_return, which would empty the shared value
        // for the next waiter. (The same holds for every co_return of a member in these clients.)
        co_return T(*state->value);
    }

private:
    struct State {
        SharedCompletion completion;
        std::optional<T> value;
    };
    std::shared_ptr<State> m_state;
};
