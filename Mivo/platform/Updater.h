#pragma once
#include <QByteArray>
#include <QStringList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;

// The software-update machinery of the Linux build: an update feed read over HTTPS, an archive downloaded only
// when asked (streamed to a file, with a size cap), its Ed25519 signature checked against the public key from
// the user defaults, and an install that replaces only Mivo's own files in an install folder of Mivo's own.
//
// Feed (JSON object): "version" (display version, text), "build" (build number, integer or decimal text),
// "archive" (address of a .tar.gz), "signature" (base64 Ed25519 signature of UpdateSignature::signedMessage:
// the version, the build and the archive's SHA-256 together, so an older signed archive cannot be passed off
// under a newer version or build).
//
// Install folder: a folder that holds the manifest "mivo-files.txt", the relative paths of Mivo's files in it,
// one a line. An archive holds the new files and their manifest at its top. Installing replaces the files of the
// new manifest, removes those only the old one names, and leaves every other file in the folder alone. A folder
// without a manifest (~/.local/bin, a build folder, a system folder) is never written: the download is offered.

struct UpdateOffer {
    QString version;
    qint64 build = 0;
    QUrl archive;
    QByteArray signature; // raw 64 bytes
    // "2.4 (241)"
    [[nodiscard]] QString label() const { return version + QStringLiteral(" (") + QString::number(build) + QLatin1Char(')'); }
    bool operator==(const UpdateOffer&) const = default;
};

namespace UpdateFeed {
// None, with the reason in `error`, for anything but a complete feed with a secure archive address.
std::optional<UpdateOffer> parse(const QByteArray& json, QString* error = nullptr);
// HTTPS, or plain HTTP to the loopback host (local test servers).
bool isAllowedAddress(const QUrl& url);
} // namespace UpdateFeed

namespace UpdateVersion {
// Whether the offer is newer than the running version: a higher build, and a display version that is not
// lower (2.4 (241) may follow 2.4 (240); 2.3 (250) may not follow 2.4 (241)).
bool isNewer(const UpdateOffer& offer, const QString& currentVersion, qint64 currentBuild);
} // namespace UpdateVersion

namespace UpdateSignature {
// True only when `signature` (raw 64 bytes) is a valid Ed25519 signature of `data` by the key
// `publicKeyBase64` (base64 of the raw 32-byte public key). Any malformed input is false.
bool verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKeyBase64);
// The bytes an update's signature covers: "mivo-update\n<version>\n<build>\n<hex SHA-256 of the archive>\n".
QByteArray signedMessage(const QString& version, qint64 build, const QByteArray& archiveSha256);
// The archive's SHA-256, read in pieces; empty when the file cannot be read.
QByteArray fileSha256(const QString& path);
// Whether the archive at `path` is the one the offer's signature covers, under the offer's version and build.
bool verifyArchive(const QString& path, const UpdateOffer& offer, const QByteArray& publicKeyBase64);
} // namespace UpdateSignature

namespace UpdateInstaller {
inline constexpr const char* manifestName = "mivo-files.txt";
// The largest archive downloaded; a bigger one is refused while it arrives.
inline constexpr qint64 maxArchiveBytes = 512ll * 1024 * 1024;
// Whether `folder` is an install folder of Mivo's own (it holds a valid manifest) that this process can
// write: tried by making a file in it, so a read-only mount or an immutable folder counts as not writable.
bool canReplace(const QString& folder);
// Verifies the archive once more, unpacks it inside `folder` and puts its files in place of the old ones.
// Empty on success, else the reason; on every failure the old files are back as they were.
QString install(const QString& archivePath, const UpdateOffer& offer, const QByteArray& publicKeyBase64,
                const QString& folder);
} // namespace UpdateInstaller

// Where feeds and archives come from. Thread rule: main thread only; callbacks run on the main thread.
class UpdateSource : public QObject {
    Q_OBJECT
public:
    struct Feed {
        std::optional<UpdateOffer> offer;
        QString error;
    };
    struct Download {
        QString path; // empty on failure
        QString error;
    };
    // `download` writes the archive into the user's cache folder as it arrives and gives up beyond
    // UpdateInstaller::maxArchiveBytes.
    using QObject::QObject;
    ~UpdateSource() override = default;
    virtual void fetchFeed(const QUrl& feed, std::function<void(const Feed&)> done) = 0;
    virtual void download(const QUrl& archive, std::function<void(const Download&)> done) = 0;
};

class HttpUpdateSource final : public UpdateSource {
    Q_OBJECT
public:
    // `maxArchiveBytes`: the download cap (tests give a small one).
    explicit HttpUpdateSource(QObject* parent = nullptr, qint64 maxArchiveBytes = UpdateInstaller::maxArchiveBytes);
    void fetchFeed(const QUrl& feed, std::function<void(const Feed&)> done) override;
    void download(const QUrl& archive, std::function<void(const Download&)> done) override;

private:
    QNetworkAccessManager* m_network;
    qint64 m_maxArchiveBytes;
};
