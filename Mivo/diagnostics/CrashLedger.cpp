/*
 * Works out which crash and freeze reports still need an answer from the user and posts reports to
 * the web service. pending() reads freeze files and crash files, settles the idle freezes through
 * markSeen() and drops every id already on the seen list in the user defaults. CrashSender keeps
 * no record of what it sent: it hands the accepted ids to its callback, and those ids stay pending
 * until someone passes them to markSeen().
 */
#include "diagnostics/CrashLedger.h"

#include "services/ProductService.h"
#include "base/AppVariant.h"
#include "base/OrderedJson.h"
#include "diagnostics/CrashFiles.h"
#include "diagnostics/FreezeWatch.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {
const QString kSeen = QStringLiteral("mivo.crashReports.seen");
const QString kApproved = QStringLiteral("mivo.crashReports.approved");

// A list can come back from the defaults as a string list or as a list of variants, so both forms
// are read. One element that is not a string voids the whole list: ["a", 3] gives an empty list,
// not ["a"].
QStringList readList(const UserDefaults& defaults, const QString& key)
{
    const QVariant value = defaults.value(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QStringList out;
    for (const QVariant& v : value.toList()) {
        if (v.typeId() != QMetaType::QString)
            return {};
        out << v.toString();
    }
    return out;
}
// Runs during static initialisation and relies on kSeen and kApproved standing above it, since
// objects in one source file are built in order. The third key is the one CrashFacts::install()
// writes.
[[maybe_unused]] const bool crashLedgerKeysDeclared = StoredKeys::declare({kSeen, kApproved, QStringLiteral("mivo.crashReports.install")});
} // namespace

CrashLedger::CrashLedger() : CrashLedger(Options{}) {}

// The folder members read m_options, not the moved-from parameter, so m_options must stay declared
// before them in the class.
CrashLedger::CrashLedger(Options options)
    : m_options(std::move(options)),
      m_freezeFolder(m_options.freezeFolder.isEmpty() ? FreezeWatch::standardFolder() : m_options.freezeFolder),
      m_crashFolder(m_options.crashFolder.isEmpty() ? CrashFiles::folder() : m_options.crashFolder)
{
}

// Hands out a writable reference from a const method, which is how markSeen() and approve() can be
// const and still store. A given defaults object is not owned and must outlive the ledger.
UserDefaults& CrashLedger::defaults() const
{
    return m_options.defaults ? *m_options.defaults : UserDefaults::standard();
}

QStringList CrashLedger::seen() const { return readList(defaults(), kSeen); }
QStringList CrashLedger::approved() const { return readList(defaults(), kApproved); }

std::vector<CrashReport> CrashLedger::savedFreezes() const
{
    return FreezeWatch({m_freezeFolder}).saved();
}

std::vector<CrashReport> CrashLedger::pending() const
{
    const QStringList seenList = seen();
    // Taken before markSeen(idle) runs below, so it lacks the ids settled in this call; the last
    // filter therefore checks the idle list too.
    const QSet<QString> seenIds(seenList.begin(), seenList.end());
    // The freeze folder is read once: idle reports are settled (their files go) and left out of the rest.
    std::vector<CrashReport> freezes = savedFreezes();
    QStringList idle;
    for (const CrashReport& r : freezes)
        if (r.kind == CrashReport::Kind::freeze && FreezeWatch::isIdle(r.frames))
            idle << r.id;
    // markSeen() writes both lists even for no ids, so it is skipped when nothing is idle.
    if (!idle.isEmpty())
        markSeen(idle);
    std::vector<CrashReport> all = CrashFiles::recent(QDateTime::currentDateTime(), m_crashFolder, m_options.bundle);
    for (CrashReport& r : freezes)
        all.push_back(std::move(r));
    std::vector<CrashReport> out;
    for (CrashReport& r : all)
        if (!seenIds.contains(r.id) && !idle.contains(r.id))
            out.push_back(std::move(r));
    // The sort is stable: reports with the same date keep their order, crashes before freezes.
    std::stable_sort(out.begin(), out.end(), [](const CrashReport& a, const CrashReport& b) { return a.date > b.date; });
    return out;
}

// New ids go to the end, so the oldest sit in front and are cut first: 298 stored ids and 5 new
// ones make 303, and the first 3 go. Repeated ids are not merged and each takes a place.
void CrashLedger::markSeen(const QStringList& ids) const
{
    QStringList seenList = seen() + ids;
    if (seenList.size() > seenLimit)
        seenList = seenList.mid(seenList.size() - seenLimit);
    defaults().setValue(kSeen, seenList);
    QStringList approvedList = approved();
    for (const QString& id : ids)
        approvedList.removeAll(id);
    defaults().setValue(kApproved, approvedList);
    // Ids come from file contents: only a name of the exact form the watch writes, directly in its folder, is
    // ever deleted.
    const QDir folder(m_freezeFolder);
    for (const QString& id : ids) {
        const QString name = id + QStringLiteral(".json");
        // An id that fails this test is still recorded as seen above; only the deletion is
        // skipped.
        if (!FreezeWatch::isReportFileName(name))
            continue;
        const QFileInfo file(folder.filePath(name));
        // isFile() follows links, so a link to a regular file would pass it; the second test keeps
        // links out.
        if (file.isFile() && !file.isSymLink())
            QFile::remove(file.filePath());
    }
}

void CrashLedger::approve(const QStringList& ids) const
{
    QStringList list = approved();
    for (const QString& id : ids)
        if (!list.contains(id))
            list << id;
    defaults().setValue(kApproved, list);
}

// ---------------------------------------------------------------------------------------------------------------

namespace CrashSender {

std::optional<QUrl> endpointOverride;

QUrl endpoint(const UserDefaults& defaults) { return ProductService::endpoint(defaults, QStringLiteral("/api/crash")); }

// The JSON is joined by hand because QJsonObject would sort the keys. Two reports give
// {"install":"…","variant":"public","reports":[{…},{…}]}; reports past batchLimit are left out
// silently.
QByteArray body(const std::vector<CrashReport>& reports, const QString& install, bool owner)
{
    QByteArray list = "[";
    for (size_t i = 0; i < reports.size() && i < size_t(batchLimit); ++i) {
        if (i)
            list += ',';
        list += reports[i].toJson(CrashReport::DateForm::iso8601);
    }
    list += ']';
    // Keys in the body's order: install, variant, reports.
    return QByteArray("{\"install\":") + OrderedJson::compact(QJsonValue(install)) +
           ",\"variant\":" + (owner ? "\"owner\"" : "\"public\"") + ",\"reports\":" + list + '}';
}

void send(const std::vector<CrashReport>& reports, std::function<void(const QStringList&)> done,
          QNetworkAccessManager* network, UserDefaults* defaultsGiven)
{
    if (reports.empty()) {
        done({});
        return;
    }
    UserDefaults& defaults = defaultsGiven ? *defaultsGiven : UserDefaults::standard();
    QStringList ids;
    // Must use the same bounds as body(), so that the ids reported as accepted are exactly those
    // in the payload. Of 12 reports, 10 are sent and the other 2 ids never reach `done`.
    for (size_t i = 0; i < reports.size() && i < size_t(batchLimit); ++i)
        ids << reports[i].id;
    const QByteArray payload = body(reports, CrashFacts::install(defaults), AppVariant::isOwner());
    // endpoint() is evaluated even when the override is set, because value_or() takes a ready
    // value.
    QNetworkRequest request(endpointOverride.value_or(endpoint(defaults)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // In milliseconds. A stalled transfer is aborted and ends as an error, so `done` still runs,
    // with no ids.
    request.setTransferTimeout(20000);
    if (!network) {
        // The process's one client for uploads, made on first use on the main thread.
        static QNetworkAccessManager* shared = new QNetworkAccessManager;
        network = shared;
    }
    QNetworkReply* reply = network->post(request, payload);
    // The ids are captured by value because the caller's vector may be gone when the answer
    // arrives.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, ids, done = std::move(done)] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Only status 200 counts: a 204 is no network error, yet it gives an empty list.
        const bool ok = reply->error() == QNetworkReply::NoError && status.isValid() && status.toInt() == 200;
        // The reply is still emitting its signal here, so it can't be deleted directly.
        reply->deleteLater();
        done(ok ? ids : QStringList());
    });
}

} // namespace CrashSender
