/*
 * Fetches one http or https address over a blocking socket, speaking just enough HTTP/1.1 to send
 * a GET and read the answer. `get` loops over redirects: on each hop `connectTo` turns the host
 * into addresses, filters them through the policy and connects, `readHead` parses status and
 * headers, and `readBody` decodes what follows. One deadline spans the whole loop, while
 * `remaining` also holds each single wait to the idle time. Failures leave as FetchError; a
 * refused redirect or an unwanted body still gives a normal Response.
 */
#include "prep/SafeFetch.h"

#include <QDeadlineTimer>
#include <QHostInfo>
#include <QSslSocket>
#include <QTcpSocket>
#include <memory>

namespace SafeFetch {
namespace {

// Checked before each further read, so the buffer may pass this size by what one read delivers.
constexpr qsizetype kMaxHead = 64 * 1024;

bool inV4Block(quint32 a, quint32 base, int bits)
{
    // A shift by 32 is undefined for a 32-bit value, hence the separate case for 0 bits. With 12
    // bits the mask is ~0 << 20 = 0xFFF00000.
    const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
    return (a & mask) == (base & mask);
}

bool publicV4(quint32 a)
{
    struct Block {
        quint32 base;
        int bits;
    };
    // Base and prefix length of each refused range, in host byte order like the value from
    // `toIPv4Address`. One match is enough to refuse the address.
    static const Block blocked[] = {
        {0x00000000, 8},  {0x0A000000, 8},  {0x64400000, 10}, {0x7F000000, 8},  {0xA9FE0000, 16},
        {0xAC100000, 12}, {0xC0000000, 24}, {0xC0000200, 24}, {0xC0A80000, 16}, {0xC6120000, 15},
        {0xC6336400, 24}, {0xCB007100, 24}, {0xE0000000, 4},  {0xF0000000, 4},
    };
    for (const Block& b : blocked)
        if (inV4Block(a, b.base, b.bits))
            return false;
    return true;
}

// Joins four bytes in network order, so 7f 00 00 01 gives 0x7F000001. The casts come before the
// shifts because a byte would otherwise be promoted to a signed int, which `<< 24` can overflow.
// Needs at + 3 to stay within the 16 bytes.
quint32 v4At(const Q_IPV6ADDR& b, int at)
{
    return quint32(b[at]) << 24 | quint32(b[at + 1]) << 16 | quint32(b[at + 2]) << 8 | quint32(b[at + 3]);
}

bool defaultPort(int port) { return port == 80 || port == 443; }

// Blocks during the look-up. A failed look-up becomes an empty list, which `connectTo` reports as
// -1003.
QList<QHostAddress> systemResolve(const QString& host)
{
    const QHostInfo info = QHostInfo::fromName(host);
    return info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{};
}

// The addresses a URL's host stands for: a numeric text as the system resolver reads it, else the resolver's.
QList<QHostAddress> addressesOf(const QString& host, const FetchPolicy& policy)
{
    // Numeric texts are settled before the policy's resolver is asked, so a custom `resolve` never
    // sees them.
    if (auto v4 = numericIPv4(host))
        return {*v4};
    QHostAddress literal;
    if (host.contains(QLatin1Char(':')) && literal.setAddress(host))
        return {literal};
    return policy.resolve ? policy.resolve(host) : systemResolve(host);
}

// The time one blocking wait may take: with 2,500 ms left in total and an idle limit of 6,000 the
// result is 2,500. A negative remaining time means a deadline that never expires, so the idle
// limit alone counts. An expired deadline still gives 1 ms, never a negative number, which Qt's
// wait functions take as "wait for ever".
int remaining(const QDeadlineTimer& total, int idleMs)
{
    const qint64 left = total.remainingTime();
    if (left < 0)
        return idleMs;
    return int(std::max<qint64>(1, std::min<qint64>(left, idleMs)));
}

struct Connection {
    std::unique_ptr<QTcpSocket> socket;
};

// Waits for bytes; throws on silence, the end of the total time or a dropped connection (when `mayEnd` is false).
// Returns false when the peer closed the connection and that may end the read.
bool waitForBytes(QTcpSocket& socket, const QDeadlineTimer& total, int idleMs, bool mayEnd)
{
    // Comes before the deadline and state checks, so that bytes received ahead of a close are
    // still handed out.
    if (socket.bytesAvailable() > 0)
        return true;
    if (total.hasExpired())
        throw FetchError(-1001, QStringLiteral("timed out"));
    if (socket.state() != QAbstractSocket::ConnectedState) {
        if (mayEnd)
            return false;
        throw FetchError(-1005, QStringLiteral("connection lost"));
    }
    if (socket.waitForReadyRead(remaining(total, idleMs)))
        return true;
    // A failed wait can mean silence, a lost connection or an orderly close. Silence is sorted out
    // first, and bytes that came in with the close are delivered before the close itself is
    // reported.
    if (socket.error() == QAbstractSocket::SocketTimeoutError || total.hasExpired())
        throw FetchError(-1001, QStringLiteral("timed out"));
    if (socket.bytesAvailable() > 0)
        return true;
    if (mayEnd && socket.error() == QAbstractSocket::RemoteHostClosedError)
        return false;
    throw FetchError(-1005, QStringLiteral("connection lost"));
}

// Opens a connection for one hop. It dials the checked address rather than the host name, so no
// second look-up can yield a different address than the one the policy saw. Addresses are tried in
// the resolver's order until one connects.
std::unique_ptr<QTcpSocket> connectTo(const QUrl& url, const FetchPolicy& policy, const QDeadlineTimer& total,
                                      int idleMs)
{
    const bool secure = url.scheme() == QLatin1String("https");
    const int port = url.port(secure ? 443 : 80);
    const bool portOk = policy.allowPort ? policy.allowPort(port) : defaultPort(port);
    if (!portOk)
        throw FetchError(-1004, QStringLiteral("port %1 is not read").arg(port));
    const QString host = url.host();
    const QList<QHostAddress> addresses = addressesOf(host, policy);
    if (addresses.isEmpty())
        throw FetchError(-1003, QStringLiteral("host not found"));
    const auto allowed = [&](const QHostAddress& a) {
        return policy.allowAddress ? policy.allowAddress(a) : isPublicAddress(a);
    };
    // Tells two failures apart at the end: no address passed the policy, or some did but none
    // could be connected, in which case the last socket error is reported.
    bool anyAllowed = false;
    QString lastError = QStringLiteral("not a public address");
    for (const QHostAddress& address : addresses) {
        if (!allowed(address))
            continue;
        anyAllowed = true;
        std::unique_ptr<QTcpSocket> socket;
        if (secure) {
            auto ssl = std::make_unique<QSslSocket>();
            // The socket is connected by address, so the certificate has to be matched against the
            // host name explicitly.
            ssl->setPeerVerifyName(host);
            socket = std::move(ssl);
        } else {
            socket = std::make_unique<QTcpSocket>();
        }
        socket->connectToHost(address, quint16(port));
        // A refused or silent address gives way to the next one, but the attempts share the one
        // total deadline and its end stops the loop.
        if (!socket->waitForConnected(remaining(total, idleMs))) {
            if (total.hasExpired())
                throw FetchError(-1001, QStringLiteral("timed out"));
            lastError = socket->errorString();
            continue;
        }
        // The address actually reached, not only the one asked for.
        if (!allowed(socket->peerAddress()))
            throw FetchError(-1004, QStringLiteral("not a public address"));
        // Encryption starts after the peer check, so no handshake is made with a refused peer. A
        // failed handshake ends the fetch and does not move on to the next address. The cast holds
        // because `secure` also chose the QSslSocket above.
        if (secure) {
            auto* ssl = static_cast<QSslSocket*>(socket.get());
            ssl->startClientEncryption();
            if (!ssl->waitForEncrypted(remaining(total, idleMs))) {
                if (total.hasExpired() || ssl->error() == QAbstractSocket::SocketTimeoutError)
                    throw FetchError(-1001, QStringLiteral("timed out"));
                throw FetchError(-1200, ssl->errorString());
            }
        }
        return socket;
    }
    throw FetchError(-1004, anyAllowed ? lastError : QStringLiteral("not a public address"));
}

// The parsed head. `length` is -1 without a usable Content-Length, and `location` keeps its raw
// bytes and letter case because paths are case-sensitive.
struct Head {
    Response response;
    QByteArray location;
    bool chunked = false;
    qint64 length = -1;
};

Head readHead(QTcpSocket& socket, const QDeadlineTimer& total, int idleMs, QByteArray& rest)
{
    QByteArray buffer;
    qsizetype end = -1;
    // Reads until the blank line that ends the head. The connection may not end before it:
    // `mayEnd` is false, so an early close throws -1005.
    while ((end = buffer.indexOf("\r\n\r\n")) < 0) {
        if (buffer.size() > kMaxHead)
            throw FetchError(-1011, QStringLiteral("response head too long"));
        waitForBytes(socket, total, idleMs, false);
        buffer += socket.readAll();
    }
    // Whatever followed the blank line in the same read is the start of the body; it must reach
    // `readBody` or it would be lost.
    rest = buffer.mid(end + 4);
    // Splitting at "\n" leaves a "\r" on the lines, which the `trimmed` calls below remove.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    Head head;
    // "HTTP/1.1 200 OK" splits into "HTTP/1.1", "200" and "OK"; the reason phrase is not needed,
    // so two parts suffice.
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    if (status.size() < 2 || !status[0].startsWith("HTTP/"))
        throw FetchError(-1011, QStringLiteral("not an HTTP response"));
    bool ok = false;
    head.response.status = status[1].toInt(&ok);
    if (!ok)
        throw FetchError(-1011, QStringLiteral("not an HTTP response"));
    // Lines without a name before a colon are skipped. When a header is repeated the last one
    // counts, and a Content-Length that is no number falls back to -1.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-type")
            head.response.contentType = value.toLower();
        else if (name == "location")
            head.location = value;
        else if (name == "transfer-encoding")
            head.chunked = value.toLower().contains("chunked");
        else if (name == "content-length")
            head.length = value.toLongLong(&ok), head.length = ok ? head.length : -1;
    }
    return head;
}

// The body, decoded from chunks when sent so, cut at `maxBytes`.
QByteArray readBody(QTcpSocket& socket, const Head& head, QByteArray pending, const QDeadlineTimer& total,
                    const Limits& limits)
{
    QByteArray body;
    // Adds the next bytes to `pending`. It gives false when the peer has closed and `mayEnd`
    // allowed that; otherwise a close throws.
    const auto more = [&](bool mayEnd) {
        if (!waitForBytes(socket, total, limits.idleMs, mayEnd))
            return false;
        pending += socket.readAll();
        return true;
    };
    if (!head.chunked) {
        // With a Content-Length of 1,000,000 and a cap of 600,000, `want` is 600,000. Without a
        // length the cap alone is the goal.
        const qint64 want = head.length >= 0 ? std::min(head.length, limits.maxBytes) : limits.maxBytes;
        while (true) {
            body += pending.left(want - body.size());
            pending.clear();
            if (body.size() >= want)
                break;
            // Without a length the end of the connection ends the body.
            if (!more(head.length < 0))
                break;
        }
        return body;
    }
    // Each turn handles one chunk: size line, data, line end. `pending` can hold a partial chunk
    // or several, so each step takes from its front what belongs to it.
    while (body.size() < limits.maxBytes) {
        qsizetype lineEnd;
        while ((lineEnd = pending.indexOf("\r\n")) < 0) {
            // Keeps a size line that never ends from filling memory.
            if (pending.size() > 1024)
                throw FetchError(-1011, QStringLiteral("bad chunk"));
            if (!more(false))
                return body;
        }
        bool ok = false;
        // The size is hexadecimal and may carry extensions after a semicolon: "1a;x=y" gives 26.
        const qint64 size = pending.left(lineEnd).split(';').value(0).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            throw FetchError(-1011, QStringLiteral("bad chunk"));
        pending.remove(0, lineEnd + 2);
        // The zero-size chunk ends the body. Trailer lines after it stay unread, as the connection
        // is not used again.
        if (size == 0)
            break;
        qint64 left = size;
        while (left > 0 && body.size() < limits.maxBytes) {
            if (pending.isEmpty() && !more(false))
                return body;
            // Limited by the chunk, by what has arrived and by the room under the cap, so `body`
            // never passes `maxBytes`.
            const qint64 take = std::min<qint64>({left, pending.size(), limits.maxBytes - body.size()});
            body += pending.left(take);
            pending.remove(0, take);
            left -= take;
        }
        // Data is left over when the cap was reached inside the chunk, so there is no chunk end to
        // look for.
        if (left > 0)
            break;
        // The two bytes of the line end after the data may arrive in a later read than the data.
        while (pending.size() < 2)
            if (!more(false))
                return body;
        pending.remove(0, 2);
    }
    return body;
}

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

} // namespace

std::optional<QHostAddress> numericIPv4(const QString& host)
{
    if (host.isEmpty())
        return std::nullopt;
    // Empty parts are kept by the split, so "1..2" is refused below instead of being read as two
    // parts.
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<quint64> values;
    for (const QString& part : parts) {
        if (part.isEmpty())
            return std::nullopt;
        int base = 10;
        QString digits = part;
        if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            base = 16;
            digits = digits.mid(2);
            if (digits.isEmpty()) // "0x" alone reads as zero
                digits = QStringLiteral("0");
        } else if (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) {
            // "010" is octal 8, while a lone "0" stays decimal.
            base = 8;
            digits = digits.mid(1);
        }
        // Checked one by one because `toULongLong` alone would also take signs and spaces.
        // `isDigit` accepts digits of other scripts too, hence the ASCII limit.
        for (QChar c : digits) {
            const bool digit = base == 16 ? c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
                             : base == 8  ? c >= QLatin1Char('0') && c <= QLatin1Char('7')
                                          : c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (!digit || c.unicode() > 0x7f)
                return std::nullopt;
        }
        bool ok = false;
        const quint64 value = digits.toULongLong(&ok, base);
        if (!ok || value > 0xFFFFFFFFULL)
            return std::nullopt;
        values.push_back(value);
    }
    // Parts before the last fill one byte each from the top. For "127.1", 127 goes to bits 24 to
    // 31 and the last part has 32 - 8 = 24 bits, so 1 fits and the result is 0x7F000001.
    quint32 address = 0;
    const size_t n = values.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        if (values[i] > 0xFF)
            return std::nullopt;
        address |= quint32(values[i]) << (24 - 8 * i);
    }
    const int lastBits = int(32 - 8 * (n - 1));
    // "1.2.65536" leaves 16 bits for the last part and is refused, while 65535 would fit. A single
    // part was already held to 32 bits above, and the test for 32 skips it.
    if (lastBits < 32 && values.back() >= (quint64(1) << lastBits))
        return std::nullopt;
    address |= quint32(values.back());
    return QHostAddress(address);
}

// Sorts IPv6 forms that carry an IPv4 address first and judges them by that inner address; the
// plain IPv6 ranges follow.
bool isPublicAddress(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    // `toIPv4Address` also succeeds for v4-mapped IPv6 addresses, so the protocol decides whether
    // this really is IPv4.
    if (isV4 && address.protocol() == QAbstractSocket::IPv4Protocol)
        return publicV4(v4);
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR b = address.toIPv6Address();
    bool firstTenZero = true;
    for (int i = 0; i < 10; ++i)
        firstTenZero = firstTenZero && b[i] == 0;
    // For ::1 the last four bytes give 0x00000001, which the first blocked range covers, so
    // loopback needs no case of its own.
    if (firstTenZero && ((b[10] == 0xff && b[11] == 0xff) || (b[10] == 0 && b[11] == 0)))
        return publicV4(v4At(b, 12)); // v4-mapped, v4-compatible, ::, ::1
    bool firstEightZero = true;
    for (int i = 0; i < 8; ++i)
        firstEightZero = firstEightZero && b[i] == 0;
    if (firstEightZero && b[8] == 0xff && b[9] == 0xff && b[10] == 0 && b[11] == 0)
        return publicV4(v4At(b, 12)); // v4-translated (::ffff:0:a.b.c.d), which stacks may reach as the v4 address
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b)
        return publicV4(v4At(b, 12)); // NAT64
    // Here the IPv4 address sits right after the prefix, in bytes 2 to 5: 2002:7f00:1:: holds
    // 0x7F000001 and is refused.
    if (b[0] == 0x20 && b[1] == 0x02)
        return publicV4(v4At(b, 2)); // 6to4
    // The mask drops the lowest bit, so fc and fd both match.
    if ((b[0] & 0xfe) == 0xfc) // unique local
        return false;
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) // link-local
        return false;
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) // site-local
        return false;
    if (b[0] == 0xff) // multicast
        return false;
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) // documentation
        return false;
    return true;
}

Response get(const QUrl& start, const QList<QPair<QByteArray, QByteArray>>& headers, const FetchPolicy& policy,
             const Limits& limits, const std::function<bool(const QUrl&)>& followRedirect,
             const std::function<bool(const Response&)>& wantBody)
{
    // Created once, outside the loop, so that redirects use up the same time and cannot extend it.
    const QDeadlineTimer total(limits.totalMs);
    QUrl url = start;
    for (int hop = 0;; ++hop) {
        // Guards the start address; a redirect's scheme is also checked before `url` is replaced.
        if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            throw FetchError(-1002, QStringLiteral("unsupported address"));
        std::unique_ptr<QTcpSocket> socket = connectTo(url, policy, total, limits.idleMs);
        QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
        const bool secure = url.scheme() == QLatin1String("https");
        // International host names go out in their ASCII form, and the port is added only when it
        // differs from the scheme's own, as in "host:8443".
        QByteArray hostHeader = QUrl::toAce(url.host());
        if (url.port() >= 0 && url.port() != (secure ? 443 : 80))
            hostHeader += ':' + QByteArray::number(url.port());
        QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + hostHeader + "\r\n";
        for (const auto& [name, value] : headers)
            request += name + ": " + value + "\r\n";
        // Asks the server to close after the answer, which is what ends a body sent without a
        // length.
        request += "Connection: close\r\n\r\n";
        socket->write(request);
        while (socket->bytesToWrite() > 0) {
            if (!socket->waitForBytesWritten(remaining(total, limits.idleMs)))
                throw FetchError(total.hasExpired() ? -1001 : -1005, QStringLiteral("could not send the request"));
        }
        QByteArray rest;
        Head head = readHead(*socket, total, limits.idleMs, rest);
        head.response.url = url;
        // A redirect without Location, or one past `maxRedirects`, skips this branch and is
        // treated like any other response, `wantBody` included.
        if (isRedirect(head.response.status) && !head.location.isEmpty() && hop < limits.maxRedirects) {
            const QUrl next = url.resolved(QUrl::fromEncoded(head.location));
            const bool schemeOk = next.scheme() == QLatin1String("http") || next.scheme() == QLatin1String("https");
            const int port = next.port(next.scheme() == QLatin1String("https") ? 443 : 80);
            const bool portOk = policy.allowPort ? policy.allowPort(port) : defaultPort(port);
            // The new address itself is not judged here; the next turn's `connectTo` resolves it
            // and applies the address policy again.
            if (schemeOk && portOk && !next.host().isEmpty() && (!followRedirect || followRedirect(next))) {
                url = next;
                continue;
            }
            return head.response;
        }
        if (wantBody && !wantBody(head.response))
            return head.response;
        head.response.body = readBody(*socket, head, rest, total, limits);
        return head.response;
    }
}

} // namespace SafeFetch
