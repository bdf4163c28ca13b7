#include "core/LoopbackHttp.h"
#include "diagnostics/CrashLedger.h"
#include "diagnostics/CrashSamples.h"
#include "diagnostics/FreezeWatch.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

struct Folders {
    QTemporaryDir dir;
    MemoryUserDefaults defaults;
    QString freezes() const { return dir.filePath(QStringLiteral("Crash reports")); }
    QString crashes() const { return dir.filePath(QStringLiteral("DiagnosticReports")); }
    CrashLedger ledger() { return CrashLedger({&defaults, freezes(), crashes(), QStringLiteral("example.mivo.mac")}); }

    QString addFreeze(const QStringList& frames, const QDateTime& date = QDateTime::currentDateTimeUtc())
    {
        CrashReport r = CrashSamples::fixtures()[1];
        r.id = QStringLiteral("freeze-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        r.frames = frames;
        r.date = date;
        r.pid = 1; // an earlier process
        QDir().mkpath(freezes());
        QFile f(QDir(freezes()).filePath(r.id + QStringLiteral(".json")));
        f.open(QIODevice::WriteOnly);
        f.write(r.toJson(CrashReport::DateForm::referenceSeconds));
        return r.id;
    }
    void addCrash(const QString& name, const QString& id)
    {
        QDir().mkpath(crashes());
        QFile f(QDir(crashes()).filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(CrashSamples::crashFile().toUtf8().replace("\"ABC\"", "\"" + id.toUtf8() + "\""));
    }
};

std::vector<CrashReport> reports(int n)
{
    std::vector<CrashReport> out;
    for (int i = 0; i < n; ++i) {
        CrashReport r = CrashSamples::fixtures()[0];
        r.id = QStringLiteral("r%1").arg(i);
        out.push_back(r);
    }
    return out;
}

} // namespace

TEST(CrashLedger, PendingIsCrashesAndFreezesNotYetSeenNewestFirstAndIdleFreezesAreSettled)
{
    Folders f;
    f.addCrash(QStringLiteral("Mivo-1.ips"), QStringLiteral("C1"));
    const QString busy = f.addFreeze({QStringLiteral("Mivo  SearchIndex::Writer::wait() + 40")}, QDateTime::currentDateTimeUtc().addDays(1));
    const QString idle = f.addFreeze({QStringLiteral("libc.so.6  __poll + 1"), QStringLiteral("libglib-2.0.so.0  g_main_context_iterate + 2")});
    const auto pending = f.ledger().pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].id, busy);
    EXPECT_EQ(pending[1].id, QStringLiteral("C1"));
    EXPECT_TRUE(f.ledger().seen().contains(idle));
    EXPECT_FALSE(QFile::exists(QDir(f.freezes()).filePath(idle + QStringLiteral(".json"))));

    f.ledger().markSeen({QStringLiteral("C1"), busy});
    EXPECT_TRUE(f.ledger().pending().empty());
    EXPECT_TRUE(QFile::exists(QDir(f.crashes()).filePath(QStringLiteral("Mivo-1.ips")))); // never touched
    EXPECT_FALSE(QFile::exists(QDir(f.freezes()).filePath(busy + QStringLiteral(".json"))));
}

TEST(CrashLedger, TheSeenListKeepsTheNewest300AndSeenIdsAreNoLongerApproved)
{
    Folders f;
    f.ledger().approve({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")});
    EXPECT_EQ(f.ledger().approved().size(), 2);
    QStringList ids;
    for (int i = 0; i < 310; ++i)
        ids << QStringLiteral("id%1").arg(i);
    ids << QStringLiteral("a");
    f.ledger().markSeen(ids);
    const QStringList seen = f.ledger().seen();
    ASSERT_EQ(seen.size(), 300);
    EXPECT_EQ(seen.first(), QStringLiteral("id11"));
    EXPECT_EQ(seen.last(), QStringLiteral("a"));
    EXPECT_EQ(f.ledger().approved(), QStringList{QStringLiteral("b")});
    // A stored value of the wrong shape reads as empty.
    f.defaults.setValue(QStringLiteral("mivo.crashReports.seen"), 7);
    EXPECT_TRUE(f.ledger().seen().isEmpty());
}

TEST(CrashLedger, MarkingSeenDeletesOnlyTheWatchsOwnFilesInItsFolder)
{
    Folders f;
    QDir().mkpath(f.freezes());
    const QString outside = f.dir.filePath(QStringLiteral("precious.json"));
    for (const QString& path : {outside, QDir(f.freezes()).filePath(QStringLiteral("ABC.json"))}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Crash ids come from file contents; none of these may reach a file.
    f.ledger().markSeen({QStringLiteral("../precious"), QStringLiteral("ABC"), outside.chopped(5)});
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(QDir(f.freezes()).filePath(QStringLiteral("ABC.json"))));
}

TEST(CrashSender, UploadsTheNewestTenAndReportsOnlyThoseAsSent)
{
    LoopbackHttp server;
    MemoryUserDefaults defaults;
    QNetworkAccessManager network;
    CrashSender::endpointOverride = server.url(QStringLiteral("/api/crash"));
    std::optional<QStringList> uploaded;
    CrashSender::send(reports(12), [&](const QStringList& ids) { uploaded = ids; }, &network, &defaults);
    ASSERT_TRUE(spinUntil([&] { return uploaded.has_value(); }));
    ASSERT_EQ(server.requests.size(), 1);
    const auto& request = server.requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/crash");
    EXPECT_TRUE(request.headers.contains("Content-Type: application/json"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.keys().size(), 3);
    EXPECT_EQ(body[QStringLiteral("install")].toString(), CrashFacts::install(defaults));
    EXPECT_EQ(body[QStringLiteral("variant")].toString(), QStringLiteral("public"));
    const QJsonArray list = body[QStringLiteral("reports")].toArray();
    ASSERT_EQ(list.size(), 10);
    EXPECT_TRUE(request.body.startsWith("{\"install\":"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(list[0].toObject()[QStringLiteral("date")].toString()).hasMatch());
    EXPECT_EQ(uploaded->size(), 10);
    EXPECT_EQ(uploaded->last(), QStringLiteral("r9"));
    CrashSender::endpointOverride.reset();
}

TEST(CrashSender, AnythingButStatus200IsAFailure)
{
    MemoryUserDefaults defaults;
    QNetworkAccessManager network;
    for (const int status : {201, 500, 404}) {
        LoopbackHttp server;
        server.status = status;
        CrashSender::endpointOverride = server.url(QStringLiteral("/api/crash"));
        std::optional<QStringList> uploaded;
        CrashSender::send(reports(1), [&](const QStringList& ids) { uploaded = ids; }, &network, &defaults);
        ASSERT_TRUE(spinUntil([&] { return uploaded.has_value(); }));
        EXPECT_TRUE(uploaded->isEmpty()) << status;
    }
    // A server that is gone.
    CrashSender::endpointOverride = QUrl(QStringLiteral("http://127.0.0.1:9/api/crash"));
    std::optional<QStringList> uploaded;
    CrashSender::send(reports(1), [&](const QStringList& ids) { uploaded = ids; }, &network, &defaults);
    ASSERT_TRUE(spinUntil([&] { return uploaded.has_value(); }));
    EXPECT_TRUE(uploaded->isEmpty());
    // Nothing to send: done at once, nothing on the wire.
    uploaded.reset();
    CrashSender::send({}, [&](const QStringList& ids) { uploaded = ids; }, &network, &defaults);
    EXPECT_TRUE(uploaded && uploaded->isEmpty());
    CrashSender::endpointOverride.reset();
}
