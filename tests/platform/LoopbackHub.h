#pragma once
// A model hub on 127.0.0.1 for tests: the revision and tree endpoints of one repository and its file downloads
// with byte ranges.
#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <future>
#include <mutex>

namespace {

const QString kCommit = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

// `cutAfter` closes the next download after that many body bytes, as a dropped connection would; `stallAfter`
// sends that many body bytes of the next download and then nothing more, keeping the connection open. The
// repository's one commit is `commit`; revision "main" and the commit itself both name it.
class LoopbackHub : public QThread {
public:
    QByteArray repo = "test/hub";
    QByteArray commit = kCommit.toLatin1();
    QString modelName = QStringLiteral("ggml-small.bin");
    QByteArray model;
    QByteArray readme = "# test model\n";
    std::atomic<qint64> cutAfter{-1};
    std::atomic<qint64> stallAfter{-1};
    std::atomic<bool> corrupt{false};
    std::mutex lock;
    QStringList ranges; // Range headers seen on downloads, "" for none

    quint16 start()
    {
        QThread::start();
        return m_port.get_future().get();
    }
    ~LoopbackHub() override
    {
        quit();
        wait();
    }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_port.set_value(server.serverPort());
        exec();
    }

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> lines = buffer.left(buffer.indexOf("\r\n\r\n")).split('\n');
        m_buffers.remove(socket);
        const QByteArray path = lines.value(0).split(' ').value(1);
        QByteArray range;
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("range:"))
                range = line.mid(6).trimmed();
        }
        const QByteArray api = "/api/models/" + repo;
        if (path == api + "/revision/main" || path == api + "/revision/" + commit) {
            reply(socket, 200, QJsonDocument(QJsonObject{{"sha", QString::fromLatin1(commit)}}).toJson());
        } else if (path == api + "/tree/" + commit + "?recursive=true") {
            const QString sha = QString::fromLatin1(QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex());
            QJsonArray files{
                QJsonObject{{"type", "file"}, {"path", modelName}, {"size", model.size()},
                            {"oid", QString(40, 'b')}, {"lfs", QJsonObject{{"oid", sha}, {"size", model.size()}}}},
                QJsonObject{{"type", "file"}, {"path", "README.md"}, {"size", readme.size()}, {"oid", QString(40, 'c')}},
                QJsonObject{{"type", "file"}, {"path", "../../escape.bin"}, {"size", 1}, {"oid", QString(40, 'd')}},
                QJsonObject{{"type", "directory"}, {"path", "docs"}, {"oid", QString(40, 'e')}},
            };
            reply(socket, 200, QJsonDocument(files).toJson());
        } else if (path.startsWith("/" + repo + "/resolve/" + commit + "/")) {
            const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
            QByteArray body = name == "README.md" ? readme : model;
            if (corrupt && name != "README.md")
                body[body.size() / 2] = char(body[body.size() / 2] ^ 0x55);
            {
                std::lock_guard guard(lock);
                ranges << QString::fromLatin1(range);
            }
            qint64 from = 0;
            if (range.startsWith("bytes="))
                from = range.mid(6, range.indexOf('-') - 6).toLongLong();
            const qint64 cut = cutAfter.exchange(-1);
            const qint64 stall = stallAfter.exchange(-1);
            QByteArray head = from > 0 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
            const QByteArray part = body.mid(from);
            head += "Content-Length: " + QByteArray::number(part.size()) + "\r\n";
            if (from > 0)
                head += "Content-Range: bytes " + QByteArray::number(from) + "-" + QByteArray::number(body.size() - 1) +
                        "/" + QByteArray::number(body.size()) + "\r\n";
            head += "Connection: close\r\n\r\n";
            socket->write(head);
            if (stall >= 0) {
                socket->write(part.left(stall));
                socket->flush();
                return;
            }
            socket->write(cut >= 0 ? part.left(cut) : part);
            socket->flush();
            socket->disconnectFromHost();
        } else {
            reply(socket, 404, "{}");
        }
    }
    static void reply(QTcpSocket* socket, int status, const QByteArray& body)
    {
        socket->write("HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found") +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    std::promise<quint16> m_port;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace
