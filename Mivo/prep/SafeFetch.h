#pragma once
// One guarded HTTP GET of a page named by other people's input (an invitation, notes, an attendee's address):
// the host is resolved first and only a public address is connected (the peer is checked once connected), on
// ports 80 and 443, again on every redirect; numeric host texts are read the way the system resolver reads them
// ("127.1", "0x7f.0.0.1"). Time-outs for silence and for the whole read, and a cap on the body kept.
//
// Thread rule: `get` blocks its caller and is meant for a worker thread (it needs no event loop). The policy's
// functions are called on that thread.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>

// Which addresses and ports a read may use. The product uses the defaults; tests hand a policy that lets a
// loopback server through.
struct FetchPolicy {
    // Host name to addresses; the system resolver when null.
    std::function<QList<QHostAddress>(const QString& host)> resolve;
    // Whether an address may be connected to; public unicast addresses only when null.
    std::function<bool(const QHostAddress&)> allowAddress;
    // Whether a port may be used; 80 and 443 only when null.
    std::function<bool(int port)> allowPort;
};

// A failed read, with the URL-loading error code that names it (-1001 timed out, -1003 host not found, -1004
// cannot connect, -1005 connection lost, -1200 secure connection failed).
class FetchError : public std::exception {
public:
    FetchError(int code, QString detail) : m_code(code), m_detail(std::move(detail)), m_bytes(m_detail.toUtf8()) {}
    [[nodiscard]] int code() const { return m_code; }
    [[nodiscard]] const QString& detail() const { return m_detail; }
    [[nodiscard]] const char* what() const noexcept override { return m_bytes.constData(); }

private:
    int m_code;
    QString m_detail;
    QByteArray m_bytes;
};

namespace SafeFetch {

struct Limits {
    int idleMs = 6000;         // no byte for this long ends the read
    int totalMs = 9000;        // the whole read, redirects included
    qint64 maxBytes = 600000;  // body bytes kept
    int maxRedirects = 10;
};

struct Response {
    int status = 0;
    QByteArray contentType; // lower case; empty when the header is missing
    QByteArray body;        // empty when the body was not wanted
    QUrl url;               // the address that answered
};

// GETs `url` with `headers`. A redirect is followed only when `followRedirect` accepts the new address (and the
// policy its host and port); otherwise the redirect response is returned. `wantBody` sees the response head and
// decides whether the body is read. Throws FetchError.
Response get(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers, const FetchPolicy& policy,
             const Limits& limits, const std::function<bool(const QUrl&)>& followRedirect,
             const std::function<bool(const Response&)>& wantBody);

// The address of a numeric IPv4 host text read as inet_aton does (one to four parts, each decimal, octal with a
// leading 0 or hexadecimal with 0x; the last part fills the remaining bytes), or none.
[[nodiscard]] std::optional<QHostAddress> numericIPv4(const QString& host);
// Public unicast: not loopback, private, carrier-grade NAT, link-local, multicast, unspecified, reserved,
// documentation, unique local, site-local, nor an IPv4 address of those kinds inside an IPv6 form (v4-mapped,
// v4-compatible, NAT64, 6to4).
[[nodiscard]] bool isPublicAddress(const QHostAddress& address);

} // namespace SafeFetch
