/*
 * Receives the browser's return from a Google sign-in on a local TCP port and hands its raw query
 * to a waiting coroutine. listen() must run before redirectURI(), which reads the port from the
 * server. serve() collects a request per socket; the accepted one fills m_query and calls
 * finish(), which closes the server and emits finished to resume callback(). cancel() ends by the
 * same route with m_cancelled set, and m_done lets the first of the two win.
 */
#include "google/LoopbackRedirect.h"

#include <QCoroSignal>
#include <QTcpSocket>
#include <QUrl>
#include <memory>

namespace {
constexpr qsizetype maxRequestBytes = 16 * 1024;

QByteArray page(int status, const QByteArray& reason, const QString& text)
{
    const QByteArray body = "<!doctype html><meta charset=\"utf-8\"><title>Mivo</title><body style=\"font-family:"
                            "sans-serif;margin:3em\"><p>" +
                            text.toHtmlEscaped().toUtf8() + "</p></body>";
    // Content-Length has to count bytes, not characters; body is already UTF-8 here, so its size
    // is the right number.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
} // namespace

namespace SignInCallback {
std::optional<QString> firstValue(const QString& rawQuery, const QString& name)
{
    for (const QString& item : rawQuery.split(QLatin1Char('&'))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString key = QUrl::fromPercentEncoding(item.left(eq < 0 ? item.size() : eq).toUtf8());
        if (key != name)
            continue;
        if (eq < 0)
            return std::nullopt;
        QString value = item.mid(eq + 1);
        // Plus signs become spaces before percent-decoding, so an encoded plus survives: "a+b%2Bc"
        // gives "a b+c".
        value.replace(QLatin1Char('+'), QLatin1Char(' '));
        return QUrl::fromPercentEncoding(value.toUtf8());
    }
    return std::nullopt;
}
} // namespace SignInCallback

LoopbackRedirect::LoopbackRedirect(QString expectedState, QObject* parent)
    : QObject(parent), m_state(std::move(expectedState))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

bool LoopbackRedirect::listen() { return m_server.listen(QHostAddress::LocalHost, 0); }

QString LoopbackRedirect::redirectURI() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void LoopbackRedirect::serve(QTcpSocket* socket)
{
    // Takes the socket over from the server; it is deleted once disconnected, or with this object
    // if that comes first.
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
        QByteArray& buffer = *received;
        buffer += socket->readAll();
        if (buffer.size() > maxRequestBytes) {
            socket->write(page(400, "Bad Request", QStringLiteral("This request is too long.")));
            socket->disconnectFromHost();
            return;
        }
        // A request may arrive in several pieces; nothing is judged until the blank line that ends
        // its headers is in the buffer.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // "GET /?state=x HTTP/1.1" splits into method, target and version. value() yields an empty
        // array for a missing part, so a malformed line falls through to the 404.
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QByteArray target = requestLine.value(1);
        const qsizetype q = target.indexOf('?');
        const QByteArray path = q < 0 ? target : target.left(q);
        const QString query = q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1));
        const bool mine = requestLine.value(0) == "GET" && path == "/" && !m_done &&
                          SignInCallback::firstValue(query, QStringLiteral("state")) == m_state;
        if (!mine) {
            socket->write(path == "/" ? page(400, "Bad Request", QStringLiteral("This sign-in link is not for this window."))
                                      : page(404, "Not Found", QStringLiteral("Nothing here.")));
            socket->disconnectFromHost();
            return;
        }
        // A callback carrying an error is still the accepted one: the page text differs, but the
        // query goes to the waiter, who has to look for "error" itself.
        const bool failed = SignInCallback::firstValue(query, QStringLiteral("error")).has_value();
        socket->write(page(200, "OK",
                           failed ? QStringLiteral("Google sign-in did not finish. You can close this tab and try again in Mivo.")
                                  : QStringLiteral("You are signed in. You can close this tab and go back to Mivo.")));
        socket->disconnectFromHost();
        m_query = query;
        finish();
    });
}

void LoopbackRedirect::finish()
{
    if (m_done)
        return;
    m_done = true;
    m_server.close();
    emit finished();
}

void LoopbackRedirect::cancel()
{
    if (m_done)
        return;
    m_cancelled = true;
    finish();
}

QCoro::Task<QString> LoopbackRedirect::callback()
{
    // The callback may have been accepted before anyone waits; finished is not emitted a second
    // time, so waiting then would never end.
    if (!m_done)
        co_await qCoro(this, &LoopbackRedirect::finished);
    if (m_cancelled || !m_query)
        throw SignInCancelled();
    co_return QString(*m_query);
}
