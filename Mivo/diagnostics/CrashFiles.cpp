/*
 * Turns the crash files in a folder back into CrashReport values. recent() filters the listing by
 * name, age and size, decodes each remaining file and hands its text to parse(), which checks the
 * header object before it reads the body object. A file that fails a step is passed over, so one
 * damaged file does not hide the others. The only state kept between calls is the set of oversized
 * names already logged.
 */
#include "diagnostics/CrashFiles.h"

#include "base/AppVariant.h"
#include "base/Log.h"
#include "base/XdgFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>
#include <QUuid>
#include <algorithm>
#include <mutex>
#include <cmath>

namespace CrashFiles {
namespace {

// The handler records up to 64 addresses, so the outermost callers of a very deep stack are
// dropped here.
constexpr int kMaxFrames = 40;
constexpr qint64 kWeek = 604800;
constexpr qint64 maxFileSize = 4 << 20; // 4 MiB

std::optional<QJsonObject> object(QByteArrayView json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A whole number from a JSON value, or none for a fraction, a string or a missing key: 3.0 gives
// 3, 3.5 gives none. The bound lies just under 2^53 (about 9.007e15), where a double still holds
// each whole number exactly, so the cast can neither round nor overflow.
std::optional<qint64> integer(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > 9.0e15)
        return std::nullopt;
    return qint64(d);
}

// With images ["Mivo"] and imageIndex 0, a symbol that reads main at symbolLocation 12 gives "Mivo
// main + 12"; without a symbol, imageOffset 4096 gives "Mivo + 4096". A missing offset reads as 0.
QString frameLine(const QJsonObject& frame, const QStringList& images)
{
    QString image = QStringLiteral("?");
    // The handler leaves imageIndex out when it found no image for an address or its image table
    // was full; the image then stays "?".
    if (const auto index = integer(frame.value(QLatin1String("imageIndex"))); index && *index >= 0 &&
                                                                               *index < images.size())
        image = images[qsizetype(*index)];
    const QJsonValue symbol = frame.value(QLatin1String("symbol"));
    if (symbol.isString()) {
        // The handler cannot demangle (that allocates), so C++ names arrive mangled and are made readable here.
        const qint64 offset = integer(frame.value(QLatin1String("symbolLocation"))).value_or(0);
        return image + QStringLiteral("  ") + CrashReport::scrub(CrashReport::demangle(symbol.toString()), 200) +
               QStringLiteral(" + ") + QString::number(offset);
    }
    const qint64 offset = integer(frame.value(QLatin1String("imageOffset"))).value_or(0);
    return image + QStringLiteral(" + ") + QString::number(offset);
}

// A crash file this large is no report of ours: it is not read (the folder is read at every collection), and
// it is logged once per run.
void skippedLarge(const QString& name, qint64 size)
{
    // Shared by all threads that collect reports, hence the lock. The key is the name alone, so a
    // file that grows further is not logged again.
    static std::mutex lock;
    static QSet<QString> logged;
    std::lock_guard guard(lock);
    if (!logged.contains(name)) {
        logged.insert(name);
        // The line of the crash reports' area, as the reporting itself writes it.
        Log::write(QStringLiteral("crash reports: skipped the crash file %1: %2 bytes, over the 4 MiB a report may have")
                       .arg(name)
                       .arg(size));
    }
}

} // namespace

QString folder()
{
    // The handler's standard options take their folder from here too, so writer and reader stay on
    // the same path.
    return XdgFolders::stateHome() + QLatin1Char('/') + AppVariant::name() + QStringLiteral("/DiagnosticReports");
}

std::optional<CrashReport> parse(const QString& text, const QString& bundle, const QDateTime& date,
                                 const QString& fileName)
{
    // The handler escapes control characters inside its strings, so the first newline is the end
    // of the header object.
    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    if (newline < 0)
        return std::nullopt;
    const QByteArray headerText = text.left(newline).toUtf8();
    const QByteArray bodyText = text.mid(newline + 1).toUtf8();
    const auto header = object(headerText);
    if (!header)
        return std::nullopt;
    const QJsonValue bundleID = header->value(QLatin1String("bundleID"));
    const QJsonValue bugType = header->value(QLatin1String("bug_type"));
    // The handler writes this same bug_type; the two must change together, or new reports are no
    // longer recognised.
    if (!bundleID.isString() || bundleID.toString() != bundle || !bugType.isString() ||
        bugType.toString() != QLatin1String("309"))
        return std::nullopt;
    const auto body = object(bodyText);
    if (!body)
        return std::nullopt;

    CrashReport r;
    r.kind = CrashReport::Kind::crash;
    r.date = date;
    const auto headerText_ = [&](const char* key) -> std::optional<QString> {
        const QJsonValue v = header->value(QLatin1String(key));
        return v.isString() ? std::optional(v.toString()) : std::nullopt;
    };
    if (const auto id = headerText_("incident_id")) {
        r.id = *id;
    } else {
        // Stable across readings, so the ledger can settle it.
        const QByteArray seed = fileName.toUtf8() + '\n' + text.toUtf8();
        r.id = QUuid::createUuidV5(QUuid(QStringLiteral("{6f1c3c0e-5a51-4d8e-9a57-2b0c8c1d4e21}")), seed)
                   .toString(QUuid::WithoutBraces)
                   .toUpper();
    }
    r.version = headerText_("app_version").value_or(QStringLiteral("?"));
    r.build = headerText_("build_version").value_or(QStringLiteral("?"));

    const QJsonObject exception = body->value(QLatin1String("exception")).toObject();
    // The signal is only added to a type, as in "EXC_BAD_ACCESS (SIGSEGV)"; without a type the
    // exception stays unset.
    if (const QJsonValue type = exception.value(QLatin1String("type")); type.isString()) {
        QString e = type.toString();
        if (const QJsonValue signal = exception.value(QLatin1String("signal")); signal.isString())
            e += QStringLiteral(" (") + signal.toString() + QLatin1Char(')');
        r.exception = e;
    }
    QStringList asi;
    const QJsonObject asiObject = body->value(QLatin1String("asi")).toObject();
    for (auto it = asiObject.begin(); it != asiObject.end(); ++it) {
        if (!it.value().isArray())
            continue;
        const QJsonArray list = it.value().toArray();
        QStringList texts;
        // One entry that is not a string drops its whole array, including the texts collected
        // before it.
        bool allTexts = true;
        for (const QJsonValue& v : list) {
            if (!v.isString()) {
                allTexts = false;
                break;
            }
            texts << v.toString();
        }
        if (allTexts)
            asi << texts;
    }
    if (const QString joined = asi.join(QLatin1Char(' ')); !joined.isEmpty())
        r.message = CrashReport::scrub(joined, 300);
    const QJsonValue train = body->value(QLatin1String("osVersion")).toObject().value(QLatin1String("train"));
    // The name stored at the time of the crash wins, since the system may have changed by the time
    // the file is read.
    r.macOS = train.isString() ? train.toString() : CrashFacts::macOS();

    QStringList images;
    for (const QJsonValue& image : body->value(QLatin1String("usedImages")).toArray()) {
        const QJsonValue name = image.toObject().value(QLatin1String("name"));
        // A nameless image still takes a place, because imageIndex counts positions in this list.
        images << (name.isString() ? name.toString() : QStringLiteral("?"));
    }
    const QJsonArray threads = body->value(QLatin1String("threads")).toArray();
    std::optional<QJsonObject> thread;
    // The first thread marked as triggered is used; faultingThread is consulted only when none is
    // marked.
    for (const QJsonValue& t : threads) {
        if (t.toObject().value(QLatin1String("triggered")).toBool(false)) {
            thread = t.toObject();
            break;
        }
    }
    if (!thread) {
        if (const auto index = integer(body->value(QLatin1String("faultingThread")));
            index && *index >= 0 && *index < threads.size())
            thread = threads.at(qsizetype(*index)).toObject();
    }
    if (thread) {
        const QJsonArray frames = thread->value(QLatin1String("frames")).toArray();
        for (qsizetype i = 0; i < frames.size() && i < kMaxFrames; ++i)
            r.frames << frameLine(frames.at(i).toObject(), images);
    }
    r.mac = CrashFacts::mac();
    r.memoryGB = CrashFacts::memoryGB();
    // Signature and title are computed from the exception and frames, so both must be filled in by
    // now.
    r.signature = CrashReport::makeSignature(r.kind, r.exception, r.frames);
    r.title = CrashReport::makeTitle(r.exception, r.frames);
    return r;
}

std::vector<CrashReport> recent(const QDateTime& now, const QString& folder, const QString& bundleGiven)
{
    const QString bundle = bundleGiven.isEmpty() ? AppVariant::bundleIdentifier() : bundleGiven;
    QDir dir(folder);
    std::vector<CrashReport> out;
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        // The ".ips" ending also keeps out reports still being written, which end in ".ips.part".
        if (!name.startsWith(QLatin1String("Mivo")) || !name.endsWith(QLatin1String(".ips")))
            continue;
        const QFileInfo info(dir.filePath(name));
        const QDateTime modified = info.lastModified();
        // An age of 604799 seconds is kept, 604800 is not; a date after `now` gives a negative age
        // and passes.
        if (!modified.isValid() || modified.secsTo(now) >= kWeek)
            continue;
        if (info.size() > maxFileSize) {
            skippedLarge(name, info.size());
            continue;
        }
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Asking for one byte more than allowed bounds the memory used and still reveals a file
        // over the limit.
        const QByteArray bytes = file.read(maxFileSize + 1);
        if (bytes.size() > maxFileSize) { // grew since it was listed
            skippedLarge(name, bytes.size());
            continue;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() converts only when its result becomes a QString, so the type must be spelled
        // out here for hasError() below to see the outcome.
        const QString text = utf8.decode(bytes);
        if (utf8.hasError())
            continue;
        if (auto report = parse(text, bundle, modified, name))
            out.push_back(std::move(*report));
    }
    // Stable, so reports with equal dates keep the name order of the listing.
    std::stable_sort(out.begin(), out.end(), [](const CrashReport& a, const CrashReport& b) { return a.date > b.date; });
    return out;
}

} // namespace CrashFiles
