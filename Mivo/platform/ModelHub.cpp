#include "platform/ModelHub.h"
#include "platform/NetworkFailures.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "base/XdgFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace {

const QString kPublicHub = QStringLiteral("https://huggingface.co");

QString trimmedEndpoint(QString endpoint)
{
    while (endpoint.endsWith(QLatin1Char('/')))
        endpoint.chop(1);
    return endpoint;
}

bool isHex(const QString& text, int length)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]+$"));
    return text.size() == length && hex.match(text).hasMatch();
}

// Percent-encodes each component of a "/"-separated path that was checked by isValidFilePath.
QString encodedPath(const QString& path)
{
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/')))
        parts << QString::fromLatin1(QUrl::toPercentEncoding(part));
    return parts.join(QLatin1Char('/'));
}

// Runs one GET to completion on a local event loop. `onData` gets the body as it arrives (nothing is kept when
// it is set); otherwise the body is returned. `idleTimeoutMs` without progress aborts; so does `cancelled`, asked
// every 100 ms whether bytes arrive or not (a stalled server must not hold a cancelled download).
struct Fetched {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
};

Fetched fetch(const QUrl& url, int idleTimeoutMs, const QList<QPair<QByteArray, QByteArray>>& headers = {},
              const std::function<bool(QNetworkReply*)>& onData = {},
              const std::function<void(qint64, qint64)>& onProgress = {},
              const std::function<bool()>& cancelled = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("User-Agent", "Mivo");
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(idleTimeoutMs);
    bool timedOut = false;
    bool refused = false;
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        idle.start();
        if (onData && !refused && !onData(reply)) {
            refused = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        idle.start();
        if (onProgress)
            onProgress(received, total);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer watch;
    watch.setInterval(100);
    bool stopped = false;
    if (cancelled) {
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (!stopped && cancelled()) {
                stopped = true;
                reply->abort();
            }
        });
        watch.start();
    }
    idle.start();
    if (!(cancelled && cancelled()))
        loop.exec();
    else
        reply->abort();
    Fetched result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (onData && !refused && reply->bytesAvailable() > 0)
        onData(reply);
    if (!onData)
        result.body = reply->readAll();
    result.error = reply->error();
    result.errorText = timedOut  ? QStringLiteral("the model hub stopped answering")
                       : stopped ? QStringLiteral("the download was stopped")
                                 : reply->errorString();
    reply->deleteLater();
    return result;
}

// The URL-loading error code of a failed transfer (0 when it names none of the connection failures).
int urlErrorCode(const Fetched& fetched)
{
    if (fetched.error == QNetworkReply::TimeoutError || fetched.error == QNetworkReply::OperationCanceledError)
        return fetched.errorText == QStringLiteral("the model hub stopped answering") ? -1001 : -999;
    return urlErrorCodeOf(fetched.error);
}

[[noreturn]] void throwFailed(const QString& what, const Fetched& fetched)
{
    qCWarning(lcHub).noquote() << QStringLiteral("%1 failed — HTTP %2, %3").arg(what).arg(fetched.status).arg(fetched.errorText);
    if (fetched.status >= 400 && fetched.status != 416)
        throw MivoError(QStringLiteral("The model hub refused the download (HTTP %1).").arg(fetched.status));
    throw NetworkError(fetched.errorText, urlErrorCode(fetched));
}

bool makeLink(const QString& target, const QString& link)
{
    QFile::remove(link);
    return QFile::link(target, link);
}

} // namespace

ModelHub::ModelHub() : ModelHub(Options{}) {}

ModelHub::ModelHub(Options options) : m_timeoutMs(std::max(1000, options.timeoutMs)), m_cancelled(std::move(options.cancelled))
{
    m_endpoint = trimmedEndpoint(!options.endpoint.isEmpty() ? options.endpoint
                                 : !qEnvironmentVariableIsEmpty("HF_ENDPOINT") ? qEnvironmentVariable("HF_ENDPOINT")
                                                                               : kPublicHub);
    m_cacheRoot = options.cacheRoot.isEmpty() ? defaultCacheRoot() : options.cacheRoot;
}

QString ModelHub::defaultCacheRoot()
{
    if (!qEnvironmentVariableIsEmpty("HF_HUB_CACHE"))
        return qEnvironmentVariable("HF_HUB_CACHE");
    if (!qEnvironmentVariableIsEmpty("HF_HOME"))
        return qEnvironmentVariable("HF_HOME") + QStringLiteral("/hub");
    return XdgFolders::home() + QStringLiteral("/.cache/huggingface/hub");
}

bool ModelHub::isValidRepository(const QString& repo)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*/[A-Za-z0-9][A-Za-z0-9._-]*$"));
    return shape.match(repo).hasMatch() && !repo.contains(QStringLiteral("..")) && !repo.contains(QStringLiteral("--"));
}

bool ModelHub::isValidCommit(const QString& commit) { return isHex(commit, 40); }

bool ModelHub::isValidFilePath(const QString& path)
{
    if (path.isEmpty() || path.size() > 1000 || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) ||
        path.contains(QChar(0)))
        return false;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

QString ModelHub::repositoryFolder(const QString& repo) const
{
    QString name = repo;
    name.replace(QLatin1Char('/'), QStringLiteral("--"));
    return m_cacheRoot + QStringLiteral("/models--") + name;
}

QStringList ModelHub::snapshots(const QString& repo) const
{
    if (!isValidRepository(repo))
        return {};
    const QDir dir(repositoryFolder(repo) + QStringLiteral("/snapshots"));
    QStringList out;
    for (const QString& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
        out << dir.filePath(entry);
    return out;
}

std::optional<QString> ModelHub::cachedCommit(const QString& repo, const QString& revision) const
{
    if (!isValidRepository(repo))
        return std::nullopt;
    const QString folder = repositoryFolder(repo);
    if (isValidCommit(revision))
        return QFileInfo(folder + QStringLiteral("/snapshots/") + revision).isDir() ? std::optional(revision)
                                                                                      : std::nullopt;
    if (!isValidFilePath(revision))
        return std::nullopt;
    QFile ref(folder + QStringLiteral("/refs/") + revision);
    if (!ref.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString commit = QString::fromLatin1(ref.readAll()).trimmed();
    return isValidCommit(commit) ? std::optional(commit) : std::nullopt;
}

std::optional<QString> ModelHub::cachedFile(const QString& repo, const QString& revision, const QString& path) const
{
    if (!isValidFilePath(path))
        return std::nullopt;
    const auto commit = cachedCommit(repo, revision);
    if (!commit)
        return std::nullopt;
    const QString file = repositoryFolder(repo) + QStringLiteral("/snapshots/") + *commit + QLatin1Char('/') + path;
    return QFileInfo(file).isFile() ? std::optional(file) : std::nullopt; // follows the link into blobs/
}

QString ModelHub::blobNameOf(const QString& snapshotFile)
{
    const QFileInfo info(snapshotFile);
    if (!info.isSymLink())
        return {};
    const QFileInfo target(info.symLinkTarget());
    if (target.dir().dirName() != QLatin1String("blobs"))
        return {};
    return target.fileName();
}

ModelHub::Revision ModelHub::revision(const QString& repo, const QString& revision) const
{
    if (!isValidRepository(repo) || !(isValidCommit(revision) || isValidFilePath(revision)))
        throw MivoError(QStringLiteral("That isn't a model-hub repository or revision."));
    const QString base = m_endpoint + QStringLiteral("/api/models/") + repo;
    Revision out;
    const Fetched info = fetch(QUrl(base + QStringLiteral("/revision/") + encodedPath(revision)), m_timeoutMs, {}, {}, {},
                               m_cancelled);
    if (info.error != QNetworkReply::NoError || info.status != 200)
        throwFailed(QStringLiteral("revision of ") + repo, info);
    out.commit = QJsonDocument::fromJson(info.body).object().value(QStringLiteral("sha")).toString();
    if (!isValidCommit(out.commit))
        throw MivoError(QStringLiteral("The model hub sent an answer this app can't read."));

    const Fetched tree = fetch(QUrl(base + QStringLiteral("/tree/") + out.commit + QStringLiteral("?recursive=true")),
                               m_timeoutMs, {}, {}, {}, m_cancelled);
    if (tree.error != QNetworkReply::NoError || tree.status != 200)
        throwFailed(QStringLiteral("file list of ") + repo, tree);
    for (const QJsonValue& value : QJsonDocument::fromJson(tree.body).array()) {
        const QJsonObject item = value.toObject();
        if (item.value(QStringLiteral("type")).toString() != QLatin1String("file"))
            continue;
        File file;
        file.path = item.value(QStringLiteral("path")).toString();
        file.size = item.value(QStringLiteral("size")).toInteger(-1);
        file.oid = item.value(QStringLiteral("oid")).toString().toLower();
        const QJsonObject lfs = item.value(QStringLiteral("lfs")).toObject();
        if (!lfs.isEmpty()) {
            file.sha256 = lfs.value(QStringLiteral("oid")).toString().toLower();
            file.size = lfs.value(QStringLiteral("size")).toInteger(file.size);
            file.oid = file.sha256;
        }
        // Entries that could steer a path elsewhere, or name a blob oddly, are left out.
        if (!isValidFilePath(file.path) || !(isHex(file.oid, 40) || isHex(file.oid, 64)) ||
            (!file.sha256.isEmpty() && !isHex(file.sha256, 64))) {
            qCInfo(lcHub).noquote() << QStringLiteral("left out \"%1\" of %2 (an unsafe path or an odd blob name)").arg(file.path, repo);
            continue;
        }
        out.files.push_back(file);
    }
    return out;
}

QString ModelHub::download(const QString& repo, const Revision& revision, const QString& path,
                           const std::function<void(double)>& progress, const std::optional<Pin>& pin) const
{
    if (!isValidRepository(repo) || !isValidCommit(revision.commit) || !isValidFilePath(path))
        throw MivoError(QStringLiteral("That isn't a model-hub repository or file."));
    if (pin && !isHex(pin->sha256, 64))
        throw MivoError(QStringLiteral("That isn't a model-file checksum."));
    const auto found = std::find_if(revision.files.begin(), revision.files.end(),
                                    [&](const File& f) { return f.path == path; });
    if (found == revision.files.end())
        throw MivoError(QStringLiteral("The model hub has no file %1 in that revision.").arg(path));
    File file = *found;
    if (pin) {
        // The listing comes from the hub like the bytes do: when it already names other content, nothing is
        // fetched; when it agrees, the bytes are still checked against the pin below.
        if ((!file.sha256.isEmpty() && file.sha256 != pin->sha256) || (pin->size >= 0 && file.size >= 0 && file.size != pin->size)) {
            qCWarning(lcHub).noquote() << QStringLiteral("%1 of %2 is listed as %3 bytes, SHA-256 %4 — not the pinned file")
                                              .arg(path, repo).arg(file.size).arg(file.sha256.isEmpty() ? QStringLiteral("unknown") : file.sha256);
            throw MivoError(QStringLiteral("The model hub's copy of %1 isn't the file this version of Mivo expects.").arg(path));
        }
        file.sha256 = pin->sha256;
        file.oid = pin->sha256;
        if (pin->size >= 0)
            file.size = pin->size;
    }

    const QString folder = repositoryFolder(repo);
    const QString blobs = folder + QStringLiteral("/blobs");
    const QString snapshotFile = folder + QStringLiteral("/snapshots/") + revision.commit + QLatin1Char('/') + path;
    const QString blob = blobs + QLatin1Char('/') + file.oid;
    if (!XdgFolders::ensure(blobs) || !XdgFolders::ensure(QFileInfo(snapshotFile).absolutePath()))
        throw MivoError(QStringLiteral("Couldn't make the model folder."));

    if (!QFileInfo::exists(blob)) {
        const QString partial = blob + QStringLiteral(".incomplete");
        QFile out(partial);
        // Unbuffered: a full disk fails the write that hits it, not a later flush.
        if (!out.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
            throw MivoError(QStringLiteral("Couldn't write the model file."));
        qint64 have = out.size();
        if (file.size >= 0 && have > file.size) { // more than the file holds: start again
            out.resize(0);
            have = 0;
        }
        out.seek(have);
        QList<QPair<QByteArray, QByteArray>> headers;
        if (have > 0)
            headers.append({"Range", "bytes=" + QByteArray::number(have) + "-"});
        const QUrl url(m_endpoint + QLatin1Char('/') + repo + QStringLiteral("/resolve/") + revision.commit +
                       QLatin1Char('/') + encodedPath(path));
        bool decided = false;
        bool writeFailed = false;
        const qint64 resumedAt = have;
        const Fetched fetched = fetch(
            url, m_timeoutMs, headers,
            [&](QNetworkReply* reply) {
                if (!decided) {
                    decided = true;
                    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    if (status == 200 && resumedAt > 0) { // the server ignored the range: from the start
                        out.resize(0);
                        out.seek(0);
                    } else if (status != 200 && status != 206) {
                        return false;
                    }
                }
                if (m_cancelled && m_cancelled())
                    return false;
                const QByteArray chunk = reply->readAll();
                if (out.write(chunk) != chunk.size()) {
                    writeFailed = true;
                    return false;
                }
                return true;
            },
            [&](qint64, qint64 total) {
                const qint64 whole = file.size > 0 ? file.size : total;
                if (progress && whole > 0)
                    progress(std::clamp(double(out.pos()) / double(whole), 0.0, 1.0));
            },
            m_cancelled);
        out.flush();
        const bool rangeDone = fetched.status == 416 && file.size >= 0 && out.size() == file.size;
        if (writeFailed) {
            out.close();
            throw MivoError(QStringLiteral("Couldn't write the model file: the disk may be full."));
        }
        if (!rangeDone && (fetched.error != QNetworkReply::NoError || (fetched.status != 200 && fetched.status != 206))) {
            out.close(); // the partial file stays for the next attempt
            throwFailed(QStringLiteral("download of ") + path, fetched);
        }
        if (file.size >= 0 && out.size() > file.size) { // more than the file holds: not the file
            const qint64 sent = out.size();
            out.close();
            out.remove();
            qCWarning(lcHub).noquote() << QStringLiteral("%1 sent %2 bytes, more than its %3 — deleted").arg(path).arg(sent).arg(file.size);
            throw MivoError(QStringLiteral("The downloaded model file was damaged; try again."));
        }
        if (file.size >= 0 && out.size() != file.size) {
            out.close();
            qCInfo(lcHub).noquote() << QStringLiteral("%1 ended after %2 of %3 bytes").arg(path).arg(out.size()).arg(file.size);
            throw NetworkError(QStringLiteral("the download ended early"), -1005);
        }
        if (!file.sha256.isEmpty()) {
            out.seek(0);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            hash.addData(&out);
            if (QString::fromLatin1(hash.result().toHex()) != file.sha256) {
                out.close();
                out.remove();
                qCWarning(lcHub).noquote() << QStringLiteral("%1 failed its SHA-256 check — deleted").arg(path);
                throw MivoError(QStringLiteral("The downloaded model file was damaged; try again."));
            }
        }
        out.close();
        if (!QFile::rename(partial, blob))
            throw MivoError(QStringLiteral("Couldn't write the model file."));
    }

    const int depth = int(path.count(QLatin1Char('/')));
    QString target = QStringLiteral("../../");
    for (int i = 0; i < depth; ++i)
        target += QStringLiteral("../");
    target += QStringLiteral("blobs/") + file.oid;
    if (!makeLink(target, snapshotFile))
        throw MivoError(QStringLiteral("Couldn't write the model file."));
    if (progress)
        progress(1.0);
    return snapshotFile;
}

QString ModelHub::snapshotDownload(const QString& repo, const QString& revisionName,
                                   const std::function<bool(const File&)>& wanted,
                                   const std::function<void(double)>& progress) const
{
    const Revision rev = revision(repo, revisionName);
    std::vector<File> files;
    qint64 total = 0;
    for (const File& f : rev.files) {
        if (!wanted || wanted(f)) {
            files.push_back(f);
            total += std::max<qint64>(0, f.size);
        }
    }
    qint64 done = 0;
    for (const File& f : files) {
        download(repo, rev, f.path, [&](double fraction) {
            if (progress && total > 0)
                progress(std::clamp((double(done) + fraction * double(std::max<qint64>(0, f.size))) / double(total), 0.0, 1.0));
        });
        done += std::max<qint64>(0, f.size);
    }
    if (!isValidCommit(revisionName)) {
        const QString refs = repositoryFolder(repo) + QStringLiteral("/refs");
        XdgFolders::ensure(refs);
        QFile ref(refs + QLatin1Char('/') + revisionName);
        if (!revisionName.contains(QLatin1Char('/'))) {
            // Without the name the files stay usable by their commit; only the next look-up by name asks again.
            if (!ref.open(QIODevice::WriteOnly | QIODevice::Truncate) || ref.write(rev.commit.toLatin1()) < 0)
                qCWarning(lcHub).noquote() << QStringLiteral("could not record %1 as %2 (%3)").arg(revisionName, rev.commit, ref.errorString());
        }
    }
    if (progress)
        progress(1.0);
    return repositoryFolder(repo) + QStringLiteral("/snapshots/") + rev.commit;
}
