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

// A file the caller pins is judged by the pin alone: a listing that names other content is refused before any
// byte is fetched, bytes that differ from the pin (whatever the listing said) are deleted, and only the pinned
// content is ever renamed into place, as the blob named by the pinned SHA-256.
TEST_F(ModelHubFixture, APinnedFileIsCheckedAgainstItsPinAndNothingElseLands)
{
    const QString real = QString::fromLatin1(QCryptographicHash::hash(server.model, QCryptographicHash::Sha256).toHex());
    const QString other = QString::fromLatin1(QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex());
    const qint64 size = server.model.size();
    const ModelHub::Revision listed = hub->revision("test/hub", "main");
    // The same revision as a hub that publishes no digests would list it.
    ModelHub::Revision bare = listed;
    bare.files[0].sha256.clear();
    bare.files[0].oid = QString(40, 'b');
    const QString notExpected = QStringLiteral("The model hub's copy of ggml-small.bin isn't the file this version of Mivo expects.");
    const QString damaged = QStringLiteral("The downloaded model file was damaged; try again.");
    struct Case {
        const char* what;
        const ModelHub::Revision* revision;
        ModelHub::Pin pin;
        bool corrupt;
        QString error;
        bool fetched;
    };
    const Case cases[] = {
        {"listed with another digest", &listed, {size, other}, false, notExpected, false},
        {"listed with another size", &listed, {size + 1, real}, false, notExpected, false},
        {"listed without a digest, other bytes", &bare, {size, other}, false, damaged, true},
        {"listed right, damaged on the way", &listed, {size, real}, true, damaged, true},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard guard(server.lock);
            server.ranges.clear();
        }
        server.corrupt = c.corrupt;
        try {
            (void)hub->download("test/hub", *c.revision, "ggml-small.bin", {}, c.pin);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const MivoError& e) {
            EXPECT_EQ(e.message(), c.error) << c.what;
        }
        std::lock_guard guard(server.lock);
        EXPECT_EQ(!server.ranges.isEmpty(), c.fetched) << c.what;
        EXPECT_TRUE(QDir(cache.path() + "/models--test--hub/blobs").entryList(QDir::Files).isEmpty()) << c.what;
        EXPECT_FALSE(hub->cachedFile("test/hub", kCommit, "ggml-small.bin")) << c.what;
    }

    server.corrupt = false;
    const QString path = hub->download("test/hub", bare, "ggml-small.bin", {}, ModelHub::Pin{size, real});
    EXPECT_EQ(ModelHub::blobNameOf(path), real);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), server.model);
}
