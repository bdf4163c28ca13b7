#pragma once
// An HTTP server on 127.0.0.1 for tests, one reply per connection: each request is read whole (its head, then as
// many body bytes as its Content-Length says), handed to `answer`, and the connection is closed after the reply.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <utility>

class LoopbackServer {
public:
    // Gets the request's head (the request line and headers, without the blank line after them) and its body;
    // returns the whole reply.
    using Answer = std::function<QByteArray(const QByteArray& head, const QByteArray& body)>;

    explicit LoopbackServer(Answer answer)
        : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                auto* buffer = new QByteArray;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    buffer->append(s->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    qsizetype length = 0;
                    for (const QByteArray& l : buffer->left(end).split('\n').mid(1))
                        if (l.toLower().startsWith("content-length:"))
                            length = l.mid(15).trimmed().toLongLong();
                    if (buffer->size() < end + 4 + length)
                        return;
                    const QByteArray head = buffer->left(end);
                    const QByteArray body = buffer->mid(end + 4, length);
                    delete buffer;
                    s->write(m_answer(head, body));
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

private:
    Answer m_answer;
    QTcpServer m_server;
};
