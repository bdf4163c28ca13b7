#include "search/SearchModelStore.h"

#include "base/AppVariant.h"
#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "base/PrivateFiles.h"
#include "base/XdgFolders.h"
#include "platform/NetworkFailures.h"
#include "search/SearchError.h"
#include "summaries/LlamaModel.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>
#include <mutex>
#include <sys/stat.h>

// The embedding model of the search engine: the text model of the EmbeddingGemma family as one GGUF for
// llama.cpp (the Q8_0 upload that carries the model's two dense projection layers; smaller uploads of the same
// name lack them), with the tokenizer definition our tokenizer reads, taken from an ungated copy of the model's
// original repository. Both are pinned to one published revision, with their sizes and SHA-256 digests; the
// model is released under the Gemma Terms of Use, whose notice the offer of the model shows.
const QString SearchModelStore::repository = QStringLiteral("ggml-org/embeddinggemma-300M-GGUF");
const QString SearchModelStore::revision = QStringLiteral("0f741b5a6585bd53aeb15cd1372c56f2a0f65e12");
const QString SearchModelStore::modelFile = QStringLiteral("embeddinggemma-300M-Q8_0.gguf");
const QString SearchModelStore::tokenizerFile = QStringLiteral("tokenizer.json");
const QString SearchModelStore::licenceNotice =
    QStringLiteral("The smart-search model is provided under and subject to the Gemma Terms of Use.");
const QString SearchModelStore::licenceAddress = QStringLiteral("https://ai.google.dev/gemma/terms");

namespace {

std::mutex overridesLock;
std::optional<SearchModelStore::Overrides> overrides;

const QString verifyFailure = QStringLiteral("Search model download could not be verified. Try again.");

} // namespace

const std::vector<SearchModelStore::Asset>& SearchModelStore::publishedAssets()
{
    // The model file first: it is the large one, and a folder with only the tokenizer is of no use.
    static const std::vector<Asset> published{
        {modelFile, 333590944, QStringLiteral("b5ce9d77a3fc4b3b39ccb5643c36777911cc4eb46a66962eadfa3f5f60490d63"), {}, {}},
        {tokenizerFile, 33385008, QStringLiteral("6852f8d561078cc0cebe70ca03c5bfdd0d60a45f9d2e0e1e4cc05b68e9ec329e"),
         QStringLiteral("unsloth/embeddinggemma-300m"), QStringLiteral("bfa3c846ac738e62aa61806ef9112d34acb1dc5a")},
    };
    return published;
}

const std::vector<SearchModelStore::Asset>& SearchModelStore::assets()
{
    {
        std::lock_guard lock(overridesLock);
        if (overrides)
            return overrides->assets;
    }
    return publishedAssets();
}

QString SearchModelStore::downloadAddress(const Asset& asset)
{
    return endpoint() + QLatin1Char('/') + (asset.repository.isEmpty() ? repository : asset.repository)
           + QStringLiteral("/resolve/") + (asset.revision.isEmpty() ? revision : asset.revision) + QLatin1Char('/')
           + asset.path;
}

qint64 SearchModelStore::totalSize()
{
    qint64 total = 0;
    for (const Asset& asset : assets())
        total += asset.size;
    return total;
}

void SearchModelStore::setOverridesForTesting(const std::optional<Overrides>& value)
{
    std::lock_guard lock(overridesLock);
    overrides = value;
}

QString SearchModelStore::endpoint()
{
    {
        std::lock_guard lock(overridesLock);
        if (overrides && !overrides->endpoint.isEmpty())
            return overrides->endpoint;
    }
    QString value = qEnvironmentVariable("HF_ENDPOINT");
    if (value.isEmpty())
        value = QStringLiteral("https://huggingface.co");
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

QString SearchModelStore::shared()
{
    return XdgFolders::dataHome() + QStringLiteral("/Mivo Models/Search/") + revision;
}

QString SearchModelStore::root()
{
    return XdgFolders::cacheHome() + QLatin1Char('/')
           + QString::fromLatin1(AppVariant::isOwner() ? AppVariant::ownerIdentifier : AppVariant::publicIdentifier)
           + QStringLiteral("/Search");
}

QString SearchModelStore::legacy() { return root() + QStringLiteral("/Models/") + revision; }

qint64 SearchModelStore::size(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return qint64(info.st_size);
}

bool SearchModelStore::installed(const QString& folder)
{
    for (const Asset& asset : assets()) {
        if (size(folder + QLatin1Char('/') + asset.path) != asset.size)
            return false;
    }
    return !assets().empty();
}

QString SearchModelStore::directory()
{
    const QString sharedFolder = shared();
    if (installed(sharedFolder))
        return sharedFolder;
    const QString legacyFolder = legacy();
    if (installed(legacyFolder)) {
        try {
            makePrivate(QFileInfo(sharedFolder).absolutePath());
        } catch (...) {
            // The copy is still moved when the shared folder's parent is there; otherwise it is used where it is.
            qCInfo(lcSearch).noquote()
                << QStringLiteral("the shared model folder could not be made — ") + friendly(std::current_exception());
        }
        if (!QFileInfo::exists(sharedFolder)) {
            if (QDir().rename(legacyFolder, sharedFolder))
                return sharedFolder;
        }
        return legacyFolder;
    }
    return sharedFolder;
}

void SearchModelStore::makePrivate(const QString& folder)
{
    // Missing parents are made owner-only too.
    if (!PrivateFiles::makeFolder(folder)) {
        if (!QFileInfo(folder).isDir())
            throw MivoError(QStringLiteral("The folder %1 could not be created.").arg(folder));
        throw MivoError(QStringLiteral("The folder %1 could not be made private.").arg(folder));
    }
    // Backup tools that follow the cache directory tagging convention leave a tagged folder out.
    QFile tag(folder + QStringLiteral("/CACHEDIR.TAG"));
    if (!tag.exists() && tag.open(QIODevice::WriteOnly)) {
        tag.write("Signature: 8a477f597d28d172789f06886806bc55\n"
                  "# This folder is kept by Mivo and is left out of backups.\n");
        tag.close();
    }
    PrivateFiles::narrow(tag.fileName()); // as every file of Mivo's own, also one an earlier version wrote
}

QString SearchModelStore::sha256(const QString& path, const std::shared_ptr<std::atomic<bool>>& stop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MivoError(QStringLiteral("%1 could not be read.").arg(QFileInfo(path).fileName()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (;;) {
        const QByteArray block = file.read(1 << 20);
        if (block.isEmpty())
            break;
        LlamaModel::stopIfAsked(stop);
        hash.addData(block);
    }
    if (file.error() != QFileDevice::NoError)
        throw MivoError(QStringLiteral("%1 could not be read.").arg(QFileInfo(path).fileName()));
    return QString::fromLatin1(hash.result().toHex());
}

namespace {

bool good(const QString& file, const SearchModelStore::Asset& asset, const std::shared_ptr<std::atomic<bool>>& stop)
{
    if (SearchModelStore::size(file) != asset.size)
        return false;
    return !asset.sha256 || SearchModelStore::sha256(file, stop) == *asset.sha256;
}

struct Downloaded {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    bool stopped = false;
    bool writeFailed = false;
    bool tooLong = false; // more bytes came than the file may have
};

// One GET into `target`, following safe redirects; blocks on a local event loop. The transfer is given up as soon
// as it brings more than `limit` bytes, so a server that sends without end cannot fill the disk.
Downloaded download(QNetworkAccessManager& manager, const QUrl& url, QFile& target, qint64 limit,
                    const std::function<void(qint64)>& written, const std::shared_ptr<std::atomic<bool>>& stop)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(120000);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    Downloaded result;
    qint64 total = 0;
    const auto take = [&](const QByteArray& bytes) {
        if (bytes.isEmpty() || result.writeFailed || result.tooLong)
            return;
        if (total + bytes.size() > limit) {
            result.tooLong = true;
            reply->abort();
            return;
        }
        if (target.write(bytes) != bytes.size()) {
            result.writeFailed = true;
            reply->abort();
            return;
        }
        total += bytes.size();
        written(total);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] { take(reply->readAll()); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (stop && stop->load()) {
            result.stopped = true;
            reply->abort();
        }
    });
    poll.start(100);
    // The longest a whole file may take.
    QTimer::singleShot(3600 * 1000, &loop, [&] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    take(reply->readAll());
    if (!target.flush())
        result.writeFailed = true;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.errorText = reply->errorString();
    reply->deleteLater();
    return result;
}

// Temporary files of a download that never finished (the process ended during it) are of no use: they are never
// resumed, since nothing could vouch for their first part. One written to in the last minutes may belong to a
// download the other build of the app runs into the same folder, and is left to it.
void discardUnfinished(const QString& folder)
{
    QDir dir(folder);
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-600);
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral(".download-*")}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (info.lastModified().toUTC() >= stale)
            continue;
        if (!QFile::remove(info.filePath()))
            qCInfo(lcSearch).noquote() << QStringLiteral("an unfinished model download could not be removed");
    }
}

} // namespace

void SearchModelStore::ensure(const std::function<void(double)>& progress, const std::shared_ptr<std::atomic<bool>>& stop)
{
    if (assets().empty())
        throw MivoError(QStringLiteral("The search model cannot be downloaded in this build."));
    const QString dir = directory();
    makePrivate(root());
    makePrivate(dir);
    const double total = double(std::max<qint64>(totalSize(), 1));
    QNetworkAccessManager manager;
    manager.setCookieJar(nullptr);
    qint64 done = 0;
    for (const Asset& asset : assets()) {
        LlamaModel::stopIfAsked(stop);
        const QString file = dir + QLatin1Char('/') + asset.path;
        const QString folder = QFileInfo(file).absolutePath();
        discardUnfinished(folder);
        if (!good(file, asset, stop)) {
            makePrivate(folder);
            QTemporaryFile temporary(folder + QStringLiteral("/.download-XXXXXX"));
            if (!temporary.open())
                throw MivoError(QStringLiteral("The search model could not be saved."));
            const QUrl url(downloadAddress(asset));
            const qint64 before = done;
            const auto written = [&](qint64 bytes) {
                if (progress)
                    progress(std::min((double(before) + double(bytes)) / total, 0.999));
            };
            const Downloaded got = download(manager, url, temporary, asset.size, written, stop);
            if (got.stopped)
                throw LlamaModel::Cancelled();
            if (got.writeFailed)
                throw MivoError(QStringLiteral("The search model could not be saved."));
            // A transfer that broke off (the connection dropped, the server went away, a time-out) is a network
            // failure; an answer of another status, a size or a digest that does not match is one that cannot be
            // verified.
            const bool httpAnswer = got.status != 0 && got.status != 200;
            // Only the transfer's own time limits abort it here (a stop, a write failure and an overlong body are
            // taken above), so an abort is a time-out.
            if (got.error != QNetworkReply::NoError && !httpAnswer && !got.tooLong)
                throw NetworkError(got.errorText, got.error == QNetworkReply::OperationCanceledError ? -1001 : urlErrorCodeOf(got.error));
            if (got.status != 200 || got.tooLong || size(temporary.fileName()) != asset.size
                || (asset.sha256 && sha256(temporary.fileName(), stop) != *asset.sha256))
                throw EmbeddingGemma2Error::invalidAsset(verifyFailure);
            LlamaModel::stopIfAsked(stop);
            if (QFileInfo::exists(file) && !QFile::remove(file))
                throw MivoError(QStringLiteral("The old search model file could not be replaced."));
            if (!temporary.rename(file))
                throw MivoError(QStringLiteral("The search model could not be moved into place."));
            temporary.setAutoRemove(false);
        }
        done += asset.size;
        if (progress)
            progress(double(done) / total);
    }
}
