#include "support/LogCapture.h"
#include "base/MivoError.h"
#include "platform/LoopbackHub.h"
#include "platform/ModelHub.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

namespace {

class ModelHubFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.model.resize(300 * 1024);
        QRandomGenerator generator(11);
        for (char& c : server.model)
            c = char(generator.bounded(256));
        const quint16 port = server.start();
        hub = std::make_unique<ModelHub>(ModelHub::Options{QStringLiteral("http://127.0.0.1:%1/").arg(port), cache.path(), 5000});
    }
    LoopbackHub server;
    QTemporaryDir cache;
    std::unique_ptr<ModelHub> hub;
};

} // namespace

TEST(ModelHubNames, OutsideTextIsChecked)
{
    EXPECT_TRUE(ModelHub::isValidRepository("owner/name.v2"));
    for (const char* bad : {"owner", "../x", "a/b/c", "a/..", "a--b/c", "/a/b", "a/b c"})
        EXPECT_FALSE(ModelHub::isValidRepository(bad)) << bad;
    EXPECT_TRUE(ModelHub::isValidFilePath("models/ggml-base.bin"));
    for (const char* bad : {"", "/etc/passwd", "../x", "a/../b", "a//b", "./a", "a\\b"})
        EXPECT_FALSE(ModelHub::isValidFilePath(bad)) << bad;
    EXPECT_TRUE(ModelHub::isValidCommit(kCommit));
    EXPECT_FALSE(ModelHub::isValidCommit("main"));
    ModelHub hub(ModelHub::Options{{}, "/tmp/cache-root", 1000});
    EXPECT_EQ(hub.repositoryFolder("owner/name"), QStringLiteral("/tmp/cache-root/models--owner--name"));
}

TEST_F(ModelHubFixture, RevisionListsFilesAndDropsUnsafeOnes)
{
    LogCapture log;
    const ModelHub::Revision rev = hub->revision("test/hub", "main");
    EXPECT_EQ(rev.commit, kCommit);
    ASSERT_EQ(rev.files.size(), 2u);
    EXPECT_EQ(rev.files[0].path, QStringLiteral("ggml-small.bin"));
    EXPECT_EQ(rev.files[0].size, server.model.size());
    EXPECT_EQ(rev.files[0].sha256.size(), 64);
    EXPECT_EQ(rev.files[0].oid, rev.files[0].sha256);
    EXPECT_TRUE(rev.files[1].sha256.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("hub: left out \"../../escape.bin\" of test/hub (an unsafe path or an odd blob name)")))
        << log.messages().join('\n').toStdString();
}

TEST_F(ModelHubFixture, SnapshotDownloadFillsTheCacheLayout)
{
    std::vector<double> progress;
    const QString snapshot = hub->snapshotDownload("test/hub", "main", {}, [&](double f) { progress.push_back(f); });
    EXPECT_EQ(snapshot, cache.path() + "/models--test--hub/snapshots/" + kCommit);
    QFile file(snapshot + "/ggml-small.bin");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), server.model);
    EXPECT_EQ(ModelHub::blobNameOf(snapshot + "/ggml-small.bin").size(), 64);
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(hub->cachedCommit("test/hub", "main"), kCommit);
    EXPECT_EQ(hub->cachedFile("test/hub", "main", "README.md"), snapshot + "/README.md");
    EXPECT_EQ(hub->snapshots("test/hub"), QStringList{snapshot});
    EXPECT_FALSE(QFileInfo::exists(cache.path() + "/escape.bin"));
    EXPECT_TRUE(QDir(cache.path() + "/models--test--hub/blobs").entryList({"*.incomplete"}).isEmpty());
}

TEST_F(ModelHubFixture, InterruptedDownloadResumes)
{
    const ModelHub::Revision rev = hub->revision("test/hub", "main");
    server.cutAfter = 100 * 1024;
    EXPECT_ANY_THROW(hub->download("test/hub", rev, "ggml-small.bin", {}));
    const QStringList partial = QDir(cache.path() + "/models--test--hub/blobs").entryList({"*.incomplete"});
    ASSERT_EQ(partial.size(), 1);
    EXPECT_FALSE(hub->cachedFile("test/hub", kCommit, "ggml-small.bin"));

    const QString path = hub->download("test/hub", rev, "ggml-small.bin", {});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), server.model);
    std::lock_guard guard(server.lock);
    EXPECT_EQ(server.ranges.last(), QStringLiteral("bytes=102400-"));
}

TEST_F(ModelHubFixture, DamagedDownloadIsDeletedNotKept)
{
    const ModelHub::Revision rev = hub->revision("test/hub", "main");
    server.corrupt = true;
    try {
        (void)hub->download("test/hub", rev, "ggml-small.bin", {});
        FAIL();
    } catch (const MivoError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The downloaded model file was damaged; try again."));
    }
    EXPECT_TRUE(QDir(cache.path() + "/models--test--hub/blobs").entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(hub->cachedFile("test/hub", kCommit, "ggml-small.bin"));
}

TEST_F(ModelHubFixture, MissingRepositoryIsAClearError)
{
    EXPECT_THROW((void)hub->revision("test/other", "main"), MivoError);
    EXPECT_THROW((void)hub->revision("../etc", "main"), MivoError);
}
