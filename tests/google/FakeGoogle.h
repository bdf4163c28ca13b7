#pragma once
// A loopback fake of Google's web services for the account tests: one HTTP server on 127.0.0.1 that answers
// every path of the token, user-info, Meet, Calendar, People, revocation and picture services from scripted
// replies (a queue per path, then the path's standing reply) and records and counts every request. Also the
// objects a test signs in with: an in-memory secret store and defaults, and a browser that follows the
// authorization address straight back to the redirect.
#include "doubles/FakeSecretStore.h"
#include "google/GoogleAuth.h"
#include "google/GoogleConfig.h"
#include "platform/UserDefaults.h"
#include "support/SpinUntil.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <deque>
#include <map>
#include <memory>

class FakeGoogleServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body = "{}";
        QByteArray contentType = "application/json";
        // A server that dies mid-reply: only this many bytes of the body go out before the connection drops.
        qsizetype cutAfter = -1;
    };
    struct Request {
        QByteArray method;
        QString path;  // without the query
        QString query; // raw, as sent
        QByteArray body;
        std::map<QByteArray, QByteArray> headers; // lower-case names
        [[nodiscard]] QString item(const QString& name) const
        {
            return QUrlQuery(query).queryItemValue(name, QUrl::FullyDecoded);
        }
        [[nodiscard]] QString formItem(const QString& name) const
        {
            return QUrlQuery(QString::fromUtf8(body)).queryItemValue(name, QUrl::FullyDecoded);
        }
    };

    FakeGoogleServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                serve(s);
        });
        standing["/token"] = {200, R"({"access_token":"access-1","expires_in":3600,"refresh_token":"refresh-1",)"
                                   R"("scope":"https://www.googleapis.com/auth/calendar.events https://www.googleapis.com/auth/contacts.readonly"})"};
        standing["/oauth2/v3/userinfo"] = {200, R"({"email":"ada@example.com","name":"Ada","picture":"https://p.example/a=s96-c"})"};
        standing["/revoke"] = {200, "{}"};
        standing["/v2/spaces"] = {200, R"({"meetingUri":"https://meet.example/abc-defg-hij","meetingCode":"abc-defg-hij"})"};
    }
    [[nodiscard]] QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    [[nodiscard]] GoogleConfig config(const QString& client = QStringLiteral("1234-abc.apps.googleusercontent.com")) const
    {
        return GoogleConfig::onBase(base(), client, false);
    }
    void script(const QString& path, Reply reply) { queued[path].push_back(std::move(reply)); }
    [[nodiscard]] int count(const QString& path) const
    {
        int n = 0;
        for (const Request& r : requests)
            n += r.path == path;
        return n;
    }
    [[nodiscard]] std::vector<Request> to(const QString& path) const
    {
        std::vector<Request> out;
        for (const Request& r : requests)
            if (r.path == path)
                out.push_back(r);
        return out;
    }
    // Stops answering (a dead server): connections are refused until `revive`.
    void kill()
    {
        m_port = m_server.serverPort();
        m_server.close();
    }
    void revive() { m_server.listen(QHostAddress::LocalHost, m_port); }

    std::map<QString, std::deque<Reply>> queued;
    std::map<QString, Reply> standing;
    std::vector<Request> requests;
    // Replies held back until the test lets them go (a slow server): while `hold` is true nothing is answered.
    bool hold = false;

private:
    void serve(QTcpSocket* s)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
            buffer->append(s->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request r;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            const QByteArray target = first.value(1);
            const qsizetype q = target.indexOf('?');
            r.path = QString::fromUtf8(q < 0 ? target : target.left(q));
            r.query = q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1));
            qsizetype length = 0;
            for (const QByteArray& l : lines.mid(1)) {
                const qsizetype colon = l.indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArray name = l.left(colon).trimmed().toLower();
                r.headers[name] = l.mid(colon + 1).trimmed();
                if (name == "content-length")
                    length = r.headers[name].toLongLong();
            }
            if (buffer->size() < end + 4 + length)
                return;
            r.body = buffer->mid(end + 4, length);
            buffer->clear();
            requests.push_back(r);
            answer(s, r.path);
        });
    }
    void answer(QTcpSocket* s, const QString& path)
    {
        if (hold) {
            QPointer<QTcpSocket> later(s);
            spinLater(later, path);
            return;
        }
        Reply reply;
        if (auto it = queued.find(path); it != queued.end() && !it->second.empty()) {
            reply = it->second.front();
            it->second.pop_front();
        } else if (auto st = standing.find(path); st != standing.end()) {
            reply = st->second;
        } else {
            reply = {404, R"({"error":{"message":"Not found"}})"};
        }
        s->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: " + reply.contentType +
                 "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" +
                 (reply.cutAfter < 0 ? reply.body : reply.body.left(reply.cutAfter)));
        s->disconnectFromHost();
    }
    void spinLater(QPointer<QTcpSocket> s, QString path)
    {
        QTimer::singleShot(5, [this, s, path] {
            if (!s)
                return;
            if (hold)
                spinLater(s, path);
            else
                answer(s, path);
        });
    }

    QTcpServer m_server;
    quint16 m_port = 0;
};

// A browser that follows the authorization address at once: it records the address and calls the redirect
// with a code and the state it was given (or with what the test puts in `callbackQuery`).
class FakeBrowser {
public:
    std::function<bool(const QUrl&)> opener()
    {
        return [this](const QUrl& url) {
            opened.push_back(url);
            if (!answer)
                return opens;
            const QUrlQuery q(url);
            QString query = callbackQuery ? *callbackQuery
                                          : QStringLiteral("code=the-code&scope=x");
            query += QStringLiteral("&state=") + (forgedState ? *forgedState : q.queryItemValue(QStringLiteral("state")));
            const QUrl back(q.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded) + QStringLiteral("/?") + query);
            QNetworkReply* reply = m_network.get(QNetworkRequest(back));
            QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
                statuses.push_back(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
                reply->deleteLater();
            });
            return opens;
        };
    }
    bool opens = true;
    bool answer = true;
    std::optional<QString> callbackQuery;
    std::optional<QString> forgedState;
    std::vector<QUrl> opened;
    std::vector<int> statuses;

private:
    QNetworkAccessManager m_network;
};

// One sign-in object on the fake server with its own network, secret store and defaults.
struct AuthFixture {
    explicit AuthFixture(FakeGoogleServer& server, SecretStore* store = nullptr)
    {
        GoogleAuth::Options o;
        o.config = server.config();
        o.network = &network;
        o.secrets = store ? store : &secrets;
        o.defaults = &defaults;
        o.openBrowser = browser.opener();
        o.signInTimeLimitMs = 60'000;
        auth = std::make_unique<GoogleAuth>(std::move(o));
        QObject::connect(&network, &QNetworkAccessManager::finished, [this] { ++answered; });
    }
    // Signed in as the code exchange leaves it: a refresh token stored, the scopes granted.
    void storeRefreshToken(const QString& token = QStringLiteral("refresh-1"))
    {
        secrets.items[{QStringLiteral("example.mivo.mac.oauth"), QStringLiteral("refresh_token")}] = token;
    }
    void grant(const QStringList& scopePaths)
    {
        QStringList s;
        for (const QString& p : scopePaths)
            s << GoogleConfig::scope(p.toLatin1().constData());
        defaults.setValue(QStringLiteral("mivo.grantedScopes"), s);
    }
    QNetworkAccessManager network;
    // Replies of `network` that have finished, their handlers run (what the client asked, answered and read).
    int answered = 0;
    FakeSecretStore secrets;
    MemoryUserDefaults defaults;
    FakeBrowser browser;
    std::unique_ptr<GoogleAuth> auth;
};
