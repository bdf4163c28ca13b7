/*
 * Posts a subscribe or unsubscribe request for one e-mail address and turns the answer into a text
 * for the user, where an empty text means success. `send` builds the request and hands the HTTP
 * status and body to `failureFor`; when no HTTP status came back, it answers with a sentence of
 * its own. `send` posts the address as given and calls neither `normalized` nor `isValid`, so both
 * belong before it.
 */
#include "services/UpdateEmails.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

namespace UpdateEmails {

bool isValid(const QString& email)
{
    if (email.size() > 254)
        return false;
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    return pattern.match(email).hasMatch();
}

QString normalized(const QString& email) { return email.trimmed().toLower(); }

QString failureFor(int httpStatus, const QByteArray& body)
{
    if (httpStatus >= 200 && httpStatus <= 299)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        // One value that is not text turns the whole body down: {"message":"Busy"} gives "Busy",
        // while {"message":"Busy","code":5} gives the fixed sentence below.
        bool allText = true;
        for (auto it = o.begin(); it != o.end(); ++it)
            allText = allText && it.value().isString();
        if (allText && o.contains(QStringLiteral("message")))
            return o.value(QStringLiteral("message")).toString();
    }
    return QStringLiteral("That didn't go through. Try again in a moment.");
}

void send(QNetworkAccessManager& network, const Options& options, Action action, const QString& email,
          std::function<void(const QString&)> done)
{
    if (options.previewMode) {
        done({});
        return;
    }
    QNetworkRequest request(options.endpoint);
    request.setTransferTimeout(options.timeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("action"),
                action == Action::subscribe ? QStringLiteral("subscribe") : QStringLiteral("unsubscribe"));
    QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The reply is also the connection's context, so the callback goes away with it. `deleteLater`
    // frees the reply after this handler has returned, which leaves its status and body readable
    // here.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            // No HTTP answer at all: no connection, time-out, unknown host.
            done(QStringLiteral("Couldn't reach Mivo. Check your connection and try again."));
            return;
        }
        done(failureFor(status.toInt(), reply->readAll()));
    });
}

} // namespace UpdateEmails
