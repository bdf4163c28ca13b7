#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;

// The software-update machinery of the Linux build: an update feed read over HTTPS, an archive downloaded only
// when asked, its Ed25519 signature checked against the public key from the user defaults, and an install that
// replaces the application's own install folder only when that folder is writable.
//
// Feed (JSON object): "version" (display version, text), "build" (build number, integer or decimal text),
// "archive" (address of a .tar.gz of the install folder's contents), "signature" (base64 Ed25519 signature of
// the archive's bytes).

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

namespace UpdateSignature {
// True only when `signature` (raw 64 bytes) is a valid Ed25519 signature of `data` by the key
// `publicKeyBase64` (base64 of the raw 32-byte public key). Any malformed input is false.
bool verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKeyBase64);
} // namespace UpdateSignature

namespace UpdateInstaller {
// Whether this process may replace `folder` (the folder and its parent are writable).
bool canReplace(const QString& folder);
// Verifies `archivePath` once more, unpacks it beside `folder` and swaps it in. Empty on success, else the
// reason (the old folder stays in place on every failure).
QString install(const QString& archivePath, const QByteArray& signature, const QByteArray& publicKeyBase64,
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
    using QObject::QObject;
    ~UpdateSource() override = default;
    virtual void fetchFeed(const QUrl& feed, std::function<void(const Feed&)> done) = 0;
    virtual void download(const QUrl& archive, std::function<void(const Download&)> done) = 0;
};

class HttpUpdateSource final : public UpdateSource {
    Q_OBJECT
public:
    explicit HttpUpdateSource(QObject* parent = nullptr);
    void fetchFeed(const QUrl& feed, std::function<void(const Feed&)> done) override;
    void download(const QUrl& archive, std::function<void(const Download&)> done) override;

private:
    QNetworkAccessManager* m_network;
};
