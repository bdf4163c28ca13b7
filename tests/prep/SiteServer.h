/*
 * Serves canned pages over loopback, so website reads can be tested without the network. A test
 * fills the page table first, then requests addresses built for made-up host names under the
 * policy given here, which sends each name to 127.0.0.1. The underlying server hands every request
 * head to one handler, which logs it and looks up the path.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for the website reads: each path answers with its own status, headers and
// body; every request's path and headers are kept.
#include <QByteArray>
#include <QHostAddress>
#include <QMap>

#include "prep/SafeFetch.h"
#include "support/LoopbackServer.h"

class SiteServer {
public:
    struct Page {
        int status = 200;
        QByteArray headers = "Content-Type: text/html; charset=utf-8\r\n";
        QByteArray body;
        bool chunked = false;
    };

    // The handler holds this object's address, so the object must stay where it was built.
    SiteServer()
        : m_server([this](const QByteArray& head, const QByteArray&) { return answer(head); })
    {
    }
    [[nodiscard]] quint16 port() const { return m_server.port(); }
    // "http://<host>:<port><path>".
    [[nodiscard]] QString address(const QString& host, const QString& path = QStringLiteral("/")) const
    {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(port()).arg(path);
    }
    // Every host name resolves to this server; loopback and any port are let through.
    [[nodiscard]] static FetchPolicy loopbackPolicy()
    {
        FetchPolicy p;
        p.resolve = [](const QString&) { return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)}; };
        p.allowAddress = [](const QHostAddress& a) { return a.isLoopback(); };
        p.allowPort = [](int) { return true; };
        return p;
    }
    QMap<QByteArray, Page> pages;
    QList<QByteArray> requests;

private:
    QByteArray answer(const QByteArray& head)
    {
        // value() yields an empty array for a missing part, so a malformed request gets the 404.
        const QByteArray path = head.split('\n').value(0).split(' ').value(1);
        requests.append(head);
        const Page page = pages.value(path, Page{404, "Content-Type: text/html\r\n", "missing"});
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(page.status) + " X\r\n" + page.headers;
        if (page.chunked) {
            reply += "Transfer-Encoding: chunked\r\n\r\n";
            // Pieces hold at most 1000 bytes, with sizes in hexadecimal: 1000 is sent as 3e8.
            for (qsizetype at = 0; at < page.body.size(); at += 1000) {
                const QByteArray piece = page.body.mid(at, 1000);
                reply += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
            }
            reply += "0\r\n\r\n";
        } else {
            reply += "Content-Length: " + QByteArray::number(page.body.size()) + "\r\n\r\n" + page.body;
        }
        return reply;
    }

    // Declared last, so it is destroyed before the pages and requests its handler uses.
    LoopbackServer m_server;
};
