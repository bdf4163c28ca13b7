#pragma once
// A one-request-at-a-time HTTP server on 127.0.0.1 for tests: records each request and answers with a fixed
// status and body.
#include "support/LoopbackServer.h"
#include "support/SpinUntil.h"
#include <QByteArray>
#include <QUrl>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

class LoopbackHttp {
public:
    struct Request {
        QByteArray method, path, body;
        QList<QByteArray> headers;
    };
    LoopbackHttp()
        : m_server([this](const QByteArray& head, const QByteArray& requestBody) { return answer(head, requestBody); })
    {
    }
    [[nodiscard]] QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.port()).arg(path));
    }
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body = "{}";
    QList<Request> requests;

private:
    QByteArray answer(const QByteArray& head, const QByteArray& requestBody)
    {
        const QList<QByteArray> lines = head.split('\n');
        Request r;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        for (const QByteArray& l : lines.mid(1))
            r.headers.append(l.trimmed());
        r.body = requestBody;
        requests.append(r);
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + contentType +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    LoopbackServer m_server;
};

