#pragma once
// A stand-in for the product web service's statistics endpoint on 127.0.0.1, one reply per connection. Each
// request is read whole and kept; `answer` gives the whole reply, or none to hold the connection open without a
// word (a server that hangs). A held connection the client closes counts as dropped.
#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class StatsServer {
public:
    struct Request {
        QByteArray head;
        QByteArray body;
    };
    using Answer = std::function<std::optional<QByteArray>(const Request&)>;

    explicit StatsServer(Answer answer, quint16 port = 0) : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost, port);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                auto* buffer = new QByteArray;
                auto* answered = new bool(false);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer, answered] {
                    buffer->append(s->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0 || *answered)
                        return;
                    qsizetype length = 0;
                    for (const QByteArray& l : buffer->left(end).split('\n').mid(1))
                        if (l.toLower().startsWith("content-length:"))
                            length = l.mid(15).trimmed().toLongLong();
                    if (buffer->size() < end + 4 + length)
                        return;
                    requests.push_back({buffer->left(end), buffer->mid(end + 4, length)});
                    *answered = true;
                    if (const std::optional<QByteArray> reply = m_answer(requests.back())) {
                        s->write(*reply);
                        s->disconnectFromHost();
                    } else {
                        m_held.push_back(s);
                    }
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, [this, s, buffer, answered] {
                    for (auto it = m_held.begin(); it != m_held.end(); ++it)
                        if (*it == s) {
                            ++dropped;
                            m_held.erase(it);
                            break;
                        }
                    delete buffer;
                    delete answered;
                    s->deleteLater();
                });
            }
        });
    }

    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/analytics").arg(port())); }
    void close() { m_server.close(); }
    // Answers every held connection now.
    void release(const QByteArray& reply)
    {
        for (QPointer<QTcpSocket> s : m_held)
            if (s) {
                s->write(reply);
                s->disconnectFromHost();
            }
        m_held.clear();
    }

    static QByteArray reply(int status, const QByteArray& body, const QByteArray& extra = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" + body;
    }

    std::vector<Request> requests;
    int dropped = 0;

private:
    Answer m_answer;
    QTcpServer m_server;
    std::vector<QPointer<QTcpSocket>> m_held;
};
