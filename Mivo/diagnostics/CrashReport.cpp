/*
 * Turns a report into JSON and back, derives its signature, title and readable text, and collects
 * the facts about the computer and build. Writing and reading share one set of keys, eleven
 * required and five optional, so a change to one side needs the same change in the other.
 * Signature and title both depend on the frame form "Mivo name + offset" through isOwnFrame() and
 * stripOffset(). toJson() and text() put the fields out as they stand; scrub() is a separate step
 * that neither of them runs.
 */
#include "diagnostics/CrashReport.h"

#include "base/BuildInfo.h"
#include "base/OrderedJson.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QUuid>
#include <cstdlib>
#include <cxxabi.h>
#include <unistd.h>

namespace {

// Built on first use, so it does not depend on the order of static initialisation, and C++ makes
// that first use thread-safe.
const QDateTime& referenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference;
}

// In the reference form, half past one minute into 2001 UTC, 00:01:30.500, becomes 90.5, and
// earlier dates are negative. The ISO form is in UTC and drops the milliseconds.
QJsonValue encodeDate(const QDateTime& date, CrashReport::DateForm form)
{
    if (form == CrashReport::DateForm::iso8601)
        return date.toUTC().toString(Qt::ISODate);
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

std::optional<QDateTime> decodeDate(const QJsonValue& value, CrashReport::DateForm form)
{
    if (form == CrashReport::DateForm::iso8601) {
        if (!value.isString())
            return std::nullopt;
        QDateTime d = QDateTime::fromString(value.toString(), Qt::ISODate);
        return d.isValid() ? std::optional(d) : std::nullopt;
    }
    // The bound keeps the conversion below in range: 1e11 seconds are 1e14 milliseconds, which fit
    // in 64 bits, while casting a double that is out of range is undefined.
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || std::abs(value.toDouble()) > 1e11)
        return std::nullopt;
    return referenceDate().addMSecs(qint64(value.toDouble() * 1000.0));
}

std::optional<QString> textAt(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

bool isNullish(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

// An integer of JSON: a number without a fraction, in range.
std::optional<qint64> integer(const QJsonValue& v, qint64 lowest, qint64 highest)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // JSON has a single number type, so 16.0 passes as 16 and 16.5 fails. The range is tested
    // before the cast, which would be undefined outside it; the 32-bit limits used in this file
    // are exact as doubles.
    if (!std::isfinite(d) || d != std::floor(d) || d < double(lowest) || d > double(highest))
        return std::nullopt;
    return qint64(d);
}

} // namespace

QString CrashReport::kindText(Kind kind) { return kind == Kind::crash ? QStringLiteral("crash") : QStringLiteral("freeze"); }

// Parses the text of toJson(), so both forms hold the same keys and values; the key order is lost,
// as QJsonObject sorts.
QJsonObject CrashReport::toJsonObject(DateForm form) const
{
    return QJsonDocument::fromJson(toJson(form)).object();
}

// Uses OrderedJson because the order of the add() calls is the order of the keys in the output.
QByteArray CrashReport::toJson(DateForm form) const
{
    OrderedJson o;
    o.add(QStringLiteral("id"), id);
    o.add(QStringLiteral("kind"), kindText(kind));
    o.add(QStringLiteral("date"), encodeDate(date, form));
    o.add(QStringLiteral("version"), version);
    o.add(QStringLiteral("build"), build);
    o.add(QStringLiteral("macOS"), macOS);
    o.add(QStringLiteral("mac"), mac);
    o.add(QStringLiteral("memoryGB"), memoryGB);
    if (exception)
        o.add(QStringLiteral("exception"), *exception);
    if (message)
        o.add(QStringLiteral("message"), *message);
    if (seconds)
        o.add(QStringLiteral("seconds"), *seconds);
    if (recovered)
        o.add(QStringLiteral("recovered"), *recovered);
    o.add(QStringLiteral("frames"), QJsonArray::fromStringList(frames));
    o.add(QStringLiteral("signature"), signature);
    o.add(QStringLiteral("title"), title);
    if (pid)
        o.add(QStringLiteral("pid"), *pid);
    return o.compact();
}

std::optional<CrashReport> CrashReport::fromJson(const QByteArray& json, DateForm form)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromJsonObject(doc.object(), form);
}

// All or nothing: one bad field rejects the report, while unknown keys are ignored. `form` must be
// the one the text was written with, since an ISO date read as reference seconds is no number and
// fails. Signature and title are taken as stored, not worked out again.
std::optional<CrashReport> CrashReport::fromJsonObject(const QJsonObject& o, DateForm form)
{
    CrashReport r;
    const auto id = textAt(o, "id");
    const auto kind = textAt(o, "kind");
    const auto date = decodeDate(o.value(QLatin1String("date")), form);
    const auto version = textAt(o, "version");
    const auto build = textAt(o, "build");
    const auto macOS = textAt(o, "macOS");
    const auto mac = textAt(o, "mac");
    // Limited to the range of int so that the narrowing further down cannot change the value.
    const auto memory = integer(o.value(QLatin1String("memoryGB")), INT_MIN, INT_MAX);
    const auto signature = textAt(o, "signature");
    const auto title = textAt(o, "title");
    const QJsonValue frames = o.value(QLatin1String("frames"));
    if (!id || !kind || !date || !version || !build || !macOS || !mac || !memory || !signature || !title ||
        !frames.isArray())
        return std::nullopt;
    if (*kind == QLatin1String("crash"))
        r.kind = Kind::crash;
    else if (*kind == QLatin1String("freeze"))
        r.kind = Kind::freeze;
    else
        return std::nullopt;
    // A single frame that is not a string rejects the report; an empty list is accepted.
    for (const QJsonValue& f : frames.toArray()) {
        if (!f.isString())
            return std::nullopt;
        r.frames << f.toString();
    }
    r.id = *id;
    r.date = *date;
    r.version = *version;
    r.build = *build;
    r.macOS = *macOS;
    r.mac = *mac;
    r.memoryGB = int(*memory);
    r.signature = *signature;
    r.title = *title;
    // Optional keys: missing or null is absent; any other wrong type fails the whole report.
    const auto optionalText = [&](const char* key, std::optional<QString>& into) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (isNullish(v))
            return true;
        if (!v.isString())
            return false;
        into = v.toString();
        return true;
    };
    if (!optionalText("exception", r.exception) || !optionalText("message", r.message))
        return std::nullopt;
    if (const QJsonValue v = o.value(QLatin1String("seconds")); !isNullish(v)) {
        if (!v.isDouble())
            return std::nullopt;
        r.seconds = v.toDouble();
    }
    if (const QJsonValue v = o.value(QLatin1String("recovered")); !isNullish(v)) {
        if (!v.isBool())
            return std::nullopt;
        r.recovered = v.toBool();
    }
    if (const QJsonValue v = o.value(QLatin1String("pid")); !isNullish(v)) {
        // Unlike "seconds", which may have a fraction, a pid must be whole and fit in 32 bits.
        const auto pid = integer(v, INT32_MIN, INT32_MAX);
        if (!pid)
            return std::nullopt;
        r.pid = qint32(*pid);
    }
    return r;
}

QString CrashReport::text() const
{
    QStringList lines;
    lines << (kind == Kind::crash ? QStringLiteral("Crash") : QStringLiteral("Freeze"));
    // The first arg() fills %1 to %4 in one pass, and the second fills the lowest marker left,
    // which is %5.
    lines << QStringLiteral("Mivo %1 (%2) · %3 · %4, %5 GB").arg(version, build, macOS, mac).arg(memoryGB);
    if (exception)
        lines << *exception;
    if (message)
        lines << *message;
    if (seconds) {
        // 7.6 seconds read "Stuck for 8 s". The comparison is true only when `recovered` holds
        // false; an absent value adds nothing.
        lines << QStringLiteral("Stuck for %1 s%2")
                     .arg(QString::number(*seconds, 'f', 0),
                          recovered == false ? QStringLiteral(", then quit") : QString());
    }
    lines << QString();
    lines << frames;
    return lines.join(QLatin1Char('\n'));
}

// Works from the most exact path to the general patterns, then shortens. "/home/ann smith/x.so"
// becomes "/home/…/x.so".
QString CrashReport::scrub(const QString& input, int limit)
{
    // Home folders of macOS and of Linux lose their account name; the real home folder too, wherever it is. An
    // account name may hold spaces or tabs, one or several ("/home/Alice Smith/x.so"): words joined by them count
    // as the name when a "/" or the end of a line follows, otherwise the name ends at the first space or slash.
    static const QRegularExpression macHome(QStringLiteral("/Users/(?:[^/\\s]+(?:[ \\t]+[^/\\s]+)*(?=/|$)|[^/\\s]+)"),
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression linuxHome(QStringLiteral("/home/(?:[^/\\s]+(?:[ \\t]+[^/\\s]+)*(?=/|$)|[^/\\s]+)"),
                                              QRegularExpression::MultilineOption);
    // The lookahead leaves longer names such as "/rootfs" alone.
    static const QRegularExpression rootHome(QStringLiteral("/root(?=/|\\s|$)"));
    QString out = input;
    const QString home = QDir::homePath();
    // This comes before the general patterns: with a home of /home/org/ann they would change the
    // path to "/home/…/ann" first, and the exact path would no longer be found. A home of "/" is
    // skipped because it would match ordinary slashes, and /root has its own pattern below.
    if (home.size() > 1 && home != QLatin1String("/root")) {
        // The user's own home folder, spaces and all, whether under /home or elsewhere (a test's or a
        // company's layout): its path goes, keeping what follows.
        out.replace(QRegularExpression(QRegularExpression::escape(home) + QStringLiteral("(?=/|\\s|$)")),
                    QStringLiteral("/home/…"));
    }
    out.replace(macHome, QStringLiteral("/Users/…"));
    out.replace(linuxHome, QStringLiteral("/home/…"));
    out.replace(rootHome, QStringLiteral("/home/…"));
    // Cut only after the replacements, since a path cut in half might no longer match. The mark is
    // added on top of the limit: "abcdefgh" with limit 5 gives "abcde…", six characters.
    if (out.size() <= limit)
        return out;
    return out.left(limit) + QStringLiteral("…");
}

// Searches from the end because a C++ name can itself hold " + ": only the last one starts the
// offset. A frame without it comes back whole.
QString CrashReport::stripOffset(const QString& frame)
{
    const qsizetype at = frame.lastIndexOf(QLatin1String(" + "));
    return at < 0 ? frame : frame.left(at);
}

// __cxa_demangle allocates the result with malloc, so it is copied into a QString and released
// with free(), which also accepts the null of a failed call. Because of these allocations it does
// not belong in a signal handler.
QString CrashReport::demangle(const QString& symbol)
{
    if (!symbol.startsWith(QLatin1String("_Z")))
        return symbol;
    int status = 0;
    char* out = abi::__cxa_demangle(symbol.toUtf8().constData(), nullptr, nullptr, &status);
    const QString name = status == 0 && out ? QString::fromUtf8(out) : symbol;
    std::free(out);
    return name;
}

// The space is part of the test: "MivoHelper run" is not an own frame.
bool CrashReport::isOwnFrame(const QString& frame) { return frame.startsWith(QLatin1String("Mivo ")); }

// Hashes the kind, the exception and up to four frames, own frames if there are some, otherwise
// the first ones given. Offsets are dropped, so the same functions give the same signature when
// only the offsets differ. A freeze without an exception keeps the empty place: "freeze||Mivo
// run". Any change to the parts, their order or the separator changes the signatures of new
// reports against stored ones.
QString CrashReport::makeSignature(Kind kind, const std::optional<QString>& exception, const QStringList& frames)
{
    QStringList own;
    for (const QString& f : frames)
        if (isOwnFrame(f))
            own << f;
    const QStringList& chosen = own.isEmpty() ? frames : own;
    QStringList parts{kindText(kind), exception.value_or(QString())};
    for (qsizetype i = 0; i < chosen.size() && i < 4; ++i)
        parts << stripOffset(chosen[i]);
    const QByteArray digest =
        QCryptographicHash::hash(parts.join(QLatin1Char('|')).toUtf8(), QCryptographicHash::Sha256);
    // Eight bytes of the digest make 16 hex digits.
    return QString::fromLatin1(digest.left(8).toHex());
}

// The first own frame wins, even below frames of libraries: "Mivo load() + 24" gives "load()", as
// mid(5) skips "Mivo " with its space. Next comes the exception, then the first frame with its
// module name kept.
QString CrashReport::makeTitle(const std::optional<QString>& exception, const QStringList& frames)
{
    for (const QString& f : frames)
        if (isOwnFrame(f))
            return stripOffset(f.mid(5)).trimmed();
    if (exception)
        return *exception;
    if (!frames.isEmpty())
        return stripOffset(frames.first());
    return QStringLiteral("Unknown");
}

// ---------------------------------------------------------------------------------------------------------------

namespace CrashFacts {

// A stored value that is empty or not a string is replaced by a new identifier, so the
// installation then counts as a new one. Otherwise the same upper-case UUID is returned at each
// call.
QString install(UserDefaults& defaults)
{
    const QString key = QStringLiteral("mivo.crashReports.install");
    const QVariant stored = defaults.value(key);
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        return stored.toString();
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults.setValue(key, made);
    return made;
}

QString install() { return install(UserDefaults::standard()); }

QString macOS()
{
    const QString name = QSysInfo::prettyProductName();
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

QString mac()
{
    QFile file(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (file.open(QIODevice::ReadOnly)) {
        // The kernel ends the value with a line break, hence the trim. A missing, unreadable or
        // blank file leads to the architecture, such as "x86_64".
        const QString name = QString::fromUtf8(file.readAll()).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return QSysInfo::currentCpuArchitecture();
}

QString version()
{
    const QString v = BuildInfo::version();
    return v.isEmpty() ? QStringLiteral("?") : v;
}

QString build()
{
    const QString b = BuildInfo::build();
    return b.isEmpty() ? QStringLiteral("?") : b;
}

int memoryGB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    // sysconf() gives -1 when it cannot tell, which is reported as 0.
    if (pages <= 0 || size <= 0)
        return 0;
    // Multiplied in 64 bits because long may have only 32. The shift divides by 2^30 and rounds
    // down: 4,000,000 pages of 4096 bytes are about 15.26 GiB and give 15.
    return int((quint64(pages) * quint64(size)) >> 30);
}

} // namespace CrashFacts
