#include "platform/Updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUuid>
#include <memory>
#include <openssl/evp.h>

namespace UpdateFeed {
bool isAllowedAddress(const QUrl& url)
{
    if (!url.isValid())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return !url.host().isEmpty();
    return url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost"));
}

std::optional<UpdateOffer> parse(const QByteArray& json, QString* error)
{
    auto fail = [error](const char* why) -> std::optional<UpdateOffer> {
        if (error)
            *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return fail("the feed is not a JSON object");
    const QJsonObject o = doc.object();
    UpdateOffer offer;
    offer.version = o.value(QStringLiteral("version")).toString();
    const QJsonValue build = o.value(QStringLiteral("build"));
    bool ok = build.isDouble();
    offer.build = ok ? static_cast<qint64>(build.toDouble()) : build.toString().toLongLong(&ok);
    offer.archive = QUrl(o.value(QStringLiteral("archive")).toString());
    offer.signature = QByteArray::fromBase64(o.value(QStringLiteral("signature")).toString().toLatin1(),
                                             QByteArray::AbortOnBase64DecodingErrors);
    if (offer.version.isEmpty() || !ok || offer.build <= 0)
        return fail("the feed has no version or build");
    if (!isAllowedAddress(offer.archive))
        return fail("the archive address is not HTTPS");
    if (offer.signature.size() != 64)
        return fail("the feed carries no valid signature");
    return offer;
}
} // namespace UpdateFeed

namespace UpdateSignature {
bool verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKeyBase64)
{
    const QByteArray key = QByteArray::fromBase64(publicKeyBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (key.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                                    static_cast<size_t>(key.size())),
        &EVP_PKEY_free);
    if (!pkey)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(data.constData()),
                            static_cast<size_t>(data.size())) == 1;
}
} // namespace UpdateSignature

namespace UpdateInstaller {
bool canReplace(const QString& folder)
{
    const QFileInfo info(folder);
    const QFileInfo parent(info.absolutePath());
    return info.isDir() && info.isWritable() && parent.isWritable();
}

QString install(const QString& archivePath, const QByteArray& signature, const QByteArray& publicKeyBase64,
                const QString& folder)
{
    if (!canReplace(folder))
        return QStringLiteral("the install folder is not writable");
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the downloaded update cannot be read");
    // Checked again right before unpacking: the file on disk is what gets installed.
    if (!UpdateSignature::verify(file.readAll(), signature, publicKeyBase64))
        return QStringLiteral("the update's signature does not verify");
    file.close();

    const QFileInfo target(folder);
    const QString parent = target.absolutePath();
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    const QString staging = QDir(parent).filePath(QStringLiteral(".mivo-update-") + token);
    const QString old = QDir(parent).filePath(QStringLiteral(".mivo-old-") + token);
    if (!QDir().mkpath(staging))
        return QStringLiteral("no room to unpack the update");
    // GNU tar refuses members with ".." and strips leading "/", so nothing lands outside the staging folder.
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), archivePath, QStringLiteral("--no-same-owner"),
                                      QStringLiteral("-C"), staging});
    if (!tar.waitForFinished(120000) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        QDir(staging).removeRecursively();
        return QStringLiteral("the update archive could not be unpacked");
    }
    if (!QDir().rename(target.absoluteFilePath(), old)) {
        QDir(staging).removeRecursively();
        return QStringLiteral("the install folder could not be moved aside");
    }
    if (!QDir().rename(staging, target.absoluteFilePath())) {
        QDir().rename(old, target.absoluteFilePath());
        QDir(staging).removeRecursively();
        return QStringLiteral("the new version could not be moved into place");
    }
    QDir(old).removeRecursively();
    return {};
}
} // namespace UpdateInstaller

namespace {

// One GET of the update service: only over HTTPS, with a transfer timeout; a failed transfer answers its error
// string, a finished one what `read` makes of the reply.
template <typename Answer>
void getOverHttps(QNetworkAccessManager* network, const QUrl& url, int timeoutMs, const QString& refusal,
                  std::function<void(const Answer&)> done, std::function<Answer(QNetworkReply*)> read)
{
    if (!UpdateFeed::isAllowedAddress(url)) {
        done(Answer{{}, refusal});
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = network->get(request);
    QObject::connect(reply, &QNetworkReply::finished, network, [reply, done = std::move(done), read = std::move(read)] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            done(Answer{{}, reply->errorString()});
            return;
        }
        done(read(reply));
    });
}

} // namespace

HttpUpdateSource::HttpUpdateSource(QObject* parent) : UpdateSource(parent), m_network(new QNetworkAccessManager(this)) {}

void HttpUpdateSource::fetchFeed(const QUrl& feed, std::function<void(const Feed&)> done)
{
    getOverHttps<Feed>(m_network, feed, 15000, QStringLiteral("the update feed address is not HTTPS"), std::move(done),
                       [](QNetworkReply* reply) {
                           QString error;
                           auto offer = UpdateFeed::parse(reply->readAll(), &error);
                           return Feed{offer, error};
                       });
}

void HttpUpdateSource::download(const QUrl& archive, std::function<void(const Download&)> done)
{
    getOverHttps<Download>(m_network, archive, 120000, QStringLiteral("the update archive address is not HTTPS"),
                           std::move(done), [](QNetworkReply* reply) {
                               const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
                               QDir().mkpath(folder);
                               const QString path = QDir(folder).filePath(
                                   QStringLiteral("mivo-update-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                   QStringLiteral(".tar.gz"));
                               QFile out(path);
                               if (!out.open(QIODevice::WriteOnly) || out.write(reply->readAll()) < 0)
                                   return Download{{}, QStringLiteral("the update could not be saved")};
                               return Download{path, {}};
                           });
}
