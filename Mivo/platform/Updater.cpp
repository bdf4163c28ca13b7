/*
 * Fetches an update offer, downloads its archive, verifies it and installs it over the running
 * application's folder. The feed's JSON becomes an offer whose Ed25519 signature covers the
 * version, the build and the archive's SHA-256, so the archive can be checked only once it is on
 * disk. Installing works from manifests of relative paths: the current one says which files move
 * aside, the archive's own says which take their place, and a failed move triggers a rollback. The
 * network half answers through callbacks, and a refused address is answered before the call
 * returns.
 */
#include "platform/Updater.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslSocket>
#include <QThreadPool>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUuid>
#include <QVersionNumber>
#include <algorithm>
#include <atomic>
#include <memory>
#include <openssl/evp.h>

namespace UpdateFeed {
bool isAllowedAddress(const QUrl& url)
{
    if (!url.isValid())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return !url.host().isEmpty();
    // Plain HTTP passes only for these two exact loopback host names; the port is not looked at.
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
    // The build may be a JSON number or a numeric string: 120 and "120" both give 120. A missing
    // build reads as an empty string, whose conversion clears `ok`, and the check below refuses
    // the offer.
    offer.build = ok ? static_cast<qint64>(build.toDouble()) : build.toString().toLongLong(&ok);
    offer.archive = QUrl(o.value(QStringLiteral("archive")).toString());
    // Malformed base64 decodes to an empty array here, so the 64-byte length check below catches
    // it together with a missing signature.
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
// Answers true only for a signature that matches; a malformed key, a wrong length or an OpenSSL
// failure all come back as false.
bool verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKeyBase64)
{
    // Decoding stops at any character outside base64, so surrounding whitespace, such as a key
    // file's last newline, has to be trimmed first.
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
    // Ed25519 hashes the message itself, so the digest type has to stay null and the data goes
    // through the one-shot verify call instead of piecewise updates.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // A mismatch gives 0 and other failures may give a negative value, which would count as true
    // in a plain test; only exactly 1 is a match.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(data.constData()),
                            static_cast<size_t>(data.size())) == 1;
}

// The signer has to produce exactly these bytes. Version 1.2.0 with build 42 gives the lines
// "mivo-update", "1.2.0", "42" and the digest as 64 lowercase hex digits, each ended by a newline.
// Since version and build are part of it, a signed archive cannot be offered under another number.
QByteArray signedMessage(const QString& version, qint64 build, const QByteArray& archiveSha256)
{
    return "mivo-update\n" + version.toUtf8() + '\n' + QByteArray::number(build) + '\n' + archiveSha256.toHex() + '\n';
}

QByteArray fileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The file is hashed as a stream, so its size does not matter for memory. A real digest has 32
    // bytes, which leaves the empty array free to mean failure.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

bool verifyArchive(const QString& path, const UpdateOffer& offer, const QByteArray& publicKeyBase64)
{
    const QByteArray digest = fileSha256(path);
    return !digest.isEmpty() &&
           verify(signedMessage(offer.version, offer.build, digest), offer.signature, publicKeyBase64);
}
} // namespace UpdateSignature

namespace UpdateVersion {
// The build has to rise and the version must not fall. With 1.4.0 build 50 running, 1.4.0 build 51
// is newer, 1.3.9 build 51 is not, and 1.5.0 build 50 is not either.
bool isNewer(const UpdateOffer& offer, const QString& currentVersion, qint64 currentBuild)
{
    if (offer.build <= currentBuild)
        return false;
    const QVersionNumber offered = QVersionNumber::fromString(offer.version);
    const QVersionNumber running = QVersionNumber::fromString(currentVersion);
    // A running version that does not parse ("—" in a developer build) leaves the build to decide.
    return running.isNull() || (!offered.isNull() && offered >= running);
}
} // namespace UpdateVersion

namespace UpdateInstaller {
namespace {

// A manifest line names a file below the folder: relative, without "." or ".." parts.
bool isSafeEntry(const QString& entry)
{
    // The manifest may not list itself: install() adds it to both move lists, and a second move of
    // the same file would find no source and fail.
    if (entry.isEmpty() || entry.startsWith(QLatin1Char('/')) || entry == QLatin1String(manifestName))
        return false;
    const QStringList parts = entry.split(QLatin1Char('/'));
    // An empty part comes from a doubled or trailing slash, so "a//b" and "a/" are refused along
    // with "a/../b".
    return std::none_of(parts.begin(), parts.end(), [](const QString& part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

// The manifest's entries; none when it is missing, unreadable, empty or names anything outside the folder.
std::optional<QStringList> readManifest(const QString& folder)
{
    QFile file(QDir(folder).filePath(QLatin1String(manifestName)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString entry = QString::fromUtf8(line).trimmed();
        if (entry.isEmpty())
            continue;
        // One bad line refuses the whole manifest, so callers never work from a partial list.
        if (!isSafeEntry(entry))
            return std::nullopt;
        entries << entry;
    }
    if (entries.isEmpty())
        return std::nullopt;
    // install() moves each entry once; a repeated one would fail on its second move, because the
    // file has already left the staging folder.
    entries.removeDuplicates();
    return entries;
}

// The rename does not replace an existing file, so the target has to be free beforehand. A parent
// folder that could not be made shows up as a failed rename.
bool moveInto(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return QDir().rename(from, to);
}

} // namespace

bool canReplace(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !readManifest(folder))
        return false;
    // Creating a real file tests the write access directly; the probe is deleted when it goes out
    // of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".mivo-probe-XXXXXX")));
    return probe.open();
}

// Returns an empty string on success and a readable reason otherwise. Up to the moves, a failure
// leaves the installed files as they were. The call blocks its thread, for up to 120 seconds in
// the unpacking alone.
QString install(const QString& archivePath, const UpdateOffer& offer, const QByteArray& publicKeyBase64,
                const QString& folder)
{
    const std::optional<QStringList> current = readManifest(folder);
    if (!current)
        return QStringLiteral("the folder is not an install folder of Mivo's own");
    if (!canReplace(folder))
        return QStringLiteral("the install folder is not writable");
    // Checked again right before unpacking: the file on disk is what gets installed.
    if (!UpdateSignature::verifyArchive(archivePath, offer, publicKeyBase64))
        return QStringLiteral("the update's signature does not verify");

    const QDir root(folder);
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    // Both folders lie inside the install folder, so the moves normally stay on one file system,
    // and the random token keeps them apart from another run's leftovers.
    const QString staging = root.filePath(QStringLiteral(".mivo-update-") + token);
    const QString backup = root.filePath(QStringLiteral(".mivo-old-") + token);
    auto cleanUp = [&] {
        QDir(staging).removeRecursively();
        QDir(backup).removeRecursively();
    };
    if (!QDir().mkpath(staging))
        return QStringLiteral("no room to unpack the update");
    // GNU tar refuses members with ".." and strips leading "/", so nothing lands outside the staging folder.
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), archivePath, QStringLiteral("--no-same-owner"),
                                      QStringLiteral("-C"), staging});
    // The wait also fails when tar could not be started, so a system without it ends here too.
    if (!tar.waitForFinished(120000) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        cleanUp();
        return QStringLiteral("the update archive could not be unpacked");
    }
    const std::optional<QStringList> incoming = readManifest(staging);
    if (!incoming) {
        cleanUp();
        return QStringLiteral("the update archive has no valid list of its files");
    }
    // Every listed file is checked before the first installed one moves. isFile() follows links,
    // so a link to a file would pass without the second test. Files the archive holds but does not
    // list are deleted with the staging folder.
    for (const QString& entry : *incoming) {
        const QFileInfo file(QDir(staging).filePath(entry));
        if (!file.isFile() || file.isSymLink()) {
            cleanUp();
            return QStringLiteral("the update archive lacks %1").arg(entry);
        }
    }

    // Old files go aside first, so that a failure half-way can put every one of them back.
    QStringList movedAside, placed;
    // The order matters: new files go first because moving back does not overwrite, and the
    // clean-up comes last because it deletes the backup folder.
    auto rollBack = [&] {
        for (const QString& entry : placed)
            QFile::remove(root.filePath(entry));
        for (const QString& entry : movedAside)
            moveInto(QDir(backup).filePath(entry), root.filePath(entry));
        cleanUp();
    };
    QStringList aside = *current;
    aside << QLatin1String(manifestName);
    // Only files of the current manifest move; anything else in the folder stays. An entry already
    // missing is skipped and so is not part of a rollback.
    for (const QString& entry : aside) {
        if (!QFileInfo::exists(root.filePath(entry)))
            continue;
        if (!moveInto(root.filePath(entry), QDir(backup).filePath(entry))) {
            rollBack();
            return QStringLiteral("%1 could not be moved aside").arg(entry);
        }
        movedAside << entry;
    }
    QStringList incomingAll = *incoming;
    // The manifest is placed last, so the new list appears only after the files it names.
    incomingAll << QLatin1String(manifestName);
    for (const QString& entry : incomingAll) {
        if (!moveInto(QDir(staging).filePath(entry), root.filePath(entry))) {
            rollBack();
            return QStringLiteral("%1 could not be put in place").arg(entry);
        }
        placed << entry;
    }
    // The old files are deleted only now. If the old manifest lists a and b and the new one a and
    // c, the folder ends with the new a and c, and b is gone.
    cleanUp();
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
    // `Answer` has to be an aggregate of a value followed by an error string, since both failure
    // paths fill it in that order.
    if (!UpdateFeed::isAllowedAddress(url)) {
        done(Answer{{}, refusal});
        return;
    }
    QNetworkRequest request(url);
    // This limits the time without any progress, not the whole transfer, so a slow but steady
    // reply is not cut off.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = network->get(request);
    // `network` is the context of the connection, so `done` is not called once the manager is
    // destroyed.
    QObject::connect(reply, &QNetworkReply::finished, network, [reply, done = std::move(done), read = std::move(read)] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            done(Answer{{}, reply->errorString()});
            return;
        }
        done(read(reply));
    });
}

// Runs `then` on the thread of `context` once the TLS backend is loaded. Its first load (the plugin and the
// OpenSSL libraries, several milliseconds) goes to a worker, so the first request of a process does not pay it
// on the interface thread; nothing runs once `context` is gone.
void afterTlsLoaded(QObject* context, std::function<void()> then)
{
    static std::atomic<bool> loaded{false};
    if (loaded) {
        then();
        return;
    }
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, then = std::move(then)]() mutable {
        // Called for its side effect of loading the backend; the result is not used. Two early
        // callers may both get here, and each still has its own `then` run.
        QSslSocket::supportsSsl();
        loaded = true;
        // The queued call brings `then` back to the context's thread, and the guard is tested
        // again there because the context may go while the call waits.
        QMetaObject::invokeMethod(guard.data(), [guard, then = std::move(then)] {
            if (guard)
                then();
        }, Qt::QueuedConnection);
    });
}

} // namespace

HttpUpdateSource::HttpUpdateSource(QObject* parent, qint64 maxArchiveBytes)
    : UpdateSource(parent), m_network(new QNetworkAccessManager(this)), m_maxArchiveBytes(maxArchiveBytes)
{
}

void HttpUpdateSource::fetchFeed(const QUrl& feed, std::function<void(const Feed&)> done)
{
    // `done` is moved out when this runs, so it can be called only once.
    auto get = [network = m_network, feed, done = std::move(done)]() mutable {
        getOverHttps<Feed>(network, feed, 15000, QStringLiteral("the update feed address is not HTTPS"), std::move(done),
                           [](QNetworkReply* reply) {
                               QString error;
                               auto offer = UpdateFeed::parse(reply->readAll(), &error);
                               return Feed{offer, error};
                           });
    };
    // A refused address answers at once; an allowed one waits for the TLS backend.
    if (!UpdateFeed::isAllowedAddress(feed))
        return get();
    afterTlsLoaded(m_network, std::move(get));
}

// Calls `done` with the path of the saved archive or with an error. The signature is not checked
// here; that is left to UpdateSignature::verifyArchive(), which install() calls.
void HttpUpdateSource::download(const QUrl& archive, std::function<void(const Download&)> done)
{
    if (!UpdateFeed::isAllowedAddress(archive)) {
        done(Download{{}, QStringLiteral("the update archive address is not HTTPS")});
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(folder);
    // The reply's handlers share the file, which keeps it open until the transfer ends; the random
    // name keeps parallel downloads apart.
    auto file = std::make_shared<QFile>(QDir(folder).filePath(
        QStringLiteral("mivo-update-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tar.gz")));
    if (!file->open(QIODevice::WriteOnly)) {
        done(Download{{}, QStringLiteral("the update could not be saved")});
        return;
    }
    QNetworkRequest request(archive);
    request.setTransferTimeout(120000);
    QNetworkReply* reply = m_network->get(request);
    // Written as it arrives: an archive never sits whole in memory, and one beyond the cap is dropped.
    auto failure = std::make_shared<QString>();
    const qint64 cap = m_maxArchiveBytes;
    const QString tooLarge = QStringLiteral("the update is larger than %1 bytes").arg(cap);
    auto writeAvailable = [reply, file, failure, cap, tooLarge] {
        if (!failure->isEmpty())
            return;
        const QByteArray piece = reply->readAll();
        // Checked before writing, so the file never grows past the cap: with a cap of 100 bytes
        // and 90 saved, a piece of 10 is written and one of 11 ends the download.
        if (file->size() + piece.size() > cap) {
            *failure = tooLarge;
            // The reason is set before the abort, because aborting finishes the reply and the
            // finished handler reads it.
            reply->abort();
            return;
        }
        if (file->write(piece) != piece.size()) {
            *failure = QStringLiteral("the update could not be saved");
            reply->abort();
        }
    };
    // A declared length over the cap ends the transfer before the body is saved. The header may be
    // absent or too small, so the count in `writeAvailable` still applies.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, failure, cap, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap && failure->isEmpty()) {
            *failure = tooLarge;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, writeAvailable);
    QObject::connect(reply, &QNetworkReply::finished, m_network,
                     [reply, file, failure, writeAvailable, done = std::move(done)] {
                         reply->deleteLater();
                         // Saves what is still buffered in the reply. This can itself fail, so
                         // `failure` is read only afterwards.
                         if (reply->error() == QNetworkReply::NoError)
                             writeAvailable();
                         file->close();
                         // Our own reason comes first, since after an abort the reply would only
                         // report a cancelled operation.
                         const QString error = !failure->isEmpty()                        ? *failure
                                               : reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                                          : QString();
                         if (!error.isEmpty()) {
                             file->remove();
                             done(Download{{}, error});
                             return;
                         }
                         // From here on the file belongs to the receiver of the path; nothing in
                         // this class deletes it.
                         done(Download{file->fileName(), {}});
                     });
}
