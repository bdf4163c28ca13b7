#pragma once
// The end of the browser sign-in: a listener on 127.0.0.1 at a port the system picks, where the browser is
// sent back with the authorization result. It takes exactly one callback, the one that carries the expected
// `state`, answers the browser with a short page and stops listening. Any other request (a forged callback, a
// stray favicon request) is answered 400 or 404 and changes nothing.
//
// Thread rule: main thread only.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <exception>
#include <optional>

// The sign-in was cancelled: by the user, by its time limit, or by a newer sign-in.
class SignInCancelled : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "The sign-in was cancelled."; }
};

class LoopbackRedirect : public QObject {
    Q_OBJECT
public:
    explicit LoopbackRedirect(QString expectedState, QObject* parent = nullptr);
    // False when no port could be opened.
    bool listen();
    // "http://127.0.0.1:<port>", identical in the authorization request and in the code exchange.
    [[nodiscard]] QString redirectURI() const;
    // The random `state` the callback must carry back.
    [[nodiscard]] const QString& state() const { return m_state; }
    // The raw query text of the accepted callback; throws SignInCancelled after `cancel()`.
    QCoro::Task<QString> callback();
    void cancel();
    [[nodiscard]] bool isListening() const { return m_server.isListening(); }

signals:
    void finished();

private:
    void serve(class QTcpSocket* socket);
    void finish();

    QTcpServer m_server;
    QString m_state;
    std::optional<QString> m_query;
    bool m_cancelled = false;
    bool m_done = false;
};

namespace SignInCallback {
// The value of the first item called `name` in a raw query ("a=1&b"): none when there is no such item or it has
// no "=" at all; an item "b=" has the empty value.
std::optional<QString> firstValue(const QString& rawQuery, const QString& name);
} // namespace SignInCallback
