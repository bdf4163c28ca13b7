#include "../core/LoopbackHttp.h"
#include "base/MivoError.h"
#include "search/SearchModelStore.h"
#include "support/LoopbackServer.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDateTime>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

QString digest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class SearchModelStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(SearchModelStore::shared()).removeRecursively();
        QDir(SearchModelStore::legacy()).removeRecursively();
        SearchModelStore::Overrides overrides;
        overrides.endpoint = server.url(QString()).toString();
        overrides.assets = {{QStringLiteral("tokenizer.json"), qint64(tokenizer.size()), digest(tokenizer)},
                            {QStringLiteral("sub/model.gguf"), qint64(model.size()), digest(model)}};
        SearchModelStore::setOverridesForTesting(overrides);
    }
    void TearDown() override { SearchModelStore::setOverridesForTesting(std::nullopt); }

    std::vector<double> ensure()
    {
        std::vector<double> reports;
        SearchModelStore::ensure([&](double f) { reports.push_back(f); }, std::make_shared<std::atomic<bool>>(false));
        return reports;
    }

    LoopbackHttp server;
    const QByteArray tokenizer = QByteArray("{\"model\":{}}");
    const QByteArray model = QByteArray("GGUF model bytes");
};

} // namespace

TEST_F(SearchModelStoreTest, DownloadsOnlyWhatIsMissingOrWrongAndVerifiesIt)
{
    const QString dir = SearchModelStore::shared();
    TestFiles::write(dir + QStringLiteral("/tokenizer.json"), tokenizer);
    EXPECT_FALSE(SearchModelStore::installed(dir));
    server.body = model;
    const std::vector<double> reports = ensure();
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].path, "/" + SearchModelStore::repository.toUtf8() + "/resolve/" +
                                           SearchModelStore::revision.toUtf8() + "/sub/model.gguf");
    EXPECT_EQ(TestFiles::read(dir + QStringLiteral("/sub/model.gguf")), model);
    EXPECT_TRUE(SearchModelStore::installed(dir));
    EXPECT_EQ(SearchModelStore::directory(), dir);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 1.0);
    for (double f : reports)
        EXPECT_LE(f, 1.0);
    EXPECT_EQ(QFileInfo(dir + QStringLiteral("/sub")).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(dir).permissions() & 0x0077, 0);
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/CACHEDIR.TAG")));
    for (const QString& name : QDir(dir + QStringLiteral("/sub")).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString(); // no temporary left

    // Everything good: no request, one report per asset ending at exactly 1.
    EXPECT_EQ(ensure(), (std::vector<double>{double(tokenizer.size()) / double(tokenizer.size() + model.size()), 1.0}));
    EXPECT_EQ(server.requests.size(), 1);

    // One changed byte: installed (sizes only) but downloaded again by ensure.
    QByteArray changed = tokenizer;
    changed[2] = 'x';
    TestFiles::write(dir + QStringLiteral("/tokenizer.json"), changed);
    EXPECT_TRUE(SearchModelStore::installed(dir));
    server.body = tokenizer;
    ensure();
    EXPECT_EQ(server.requests.size(), 2);
    EXPECT_EQ(TestFiles::read(dir + QStringLiteral("/tokenizer.json")), tokenizer);
}

TEST_F(SearchModelStoreTest, AnswersThatDoNotVerifyKeepTheEarlierFile)
{
    const QString dir = SearchModelStore::shared();
    TestFiles::write(dir + QStringLiteral("/tokenizer.json"), tokenizer);
    TestFiles::write(dir + QStringLiteral("/sub/model.gguf"), "old bytes of another size");
    struct Case {
        int status;
        QByteArray body;
    };
    // Not found; one byte changed (the digest); too short; longer than the file may be (the transfer is given up).
    for (const Case& c : {Case{404, model}, Case{200, QByteArray("GGUF model byteZ")}, Case{200, QByteArray("short")},
                          Case{200, model + QByteArray(64 * 1024, 'x')}}) {
        server.status = c.status;
        server.body = c.body;
        try {
            ensure();
            ADD_FAILURE() << c.status;
        } catch (const MivoError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Search model download could not be verified. Try again."));
        }
        EXPECT_EQ(TestFiles::read(dir + QStringLiteral("/sub/model.gguf")), QByteArray("old bytes of another size"));
    }
}

TEST_F(SearchModelStoreTest, ACompleteLegacyCopyMovesIntoPlace)
{
    const QString legacy = SearchModelStore::legacy();
    TestFiles::write(legacy + QStringLiteral("/tokenizer.json"), tokenizer);
    TestFiles::write(legacy + QStringLiteral("/sub/model.gguf"), model);
    EXPECT_EQ(SearchModelStore::directory(), SearchModelStore::shared());
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_TRUE(SearchModelStore::installed(SearchModelStore::shared()));
    EXPECT_TRUE(SearchModelStore::root().endsWith(QStringLiteral("/example.mivo.mac/Search")));
    EXPECT_TRUE(SearchModelStore::shared().contains(QStringLiteral("/Mivo Models/Search/")));
}

// The published files themselves, fetched from their own repositories and revisions on a loopback hub: with the
// digests and sizes swapped for those of the bytes the test serves they download and verify; with a digest that
// does not match they are refused and nothing is kept, neither the file nor a partial one.
TEST_F(SearchModelStoreTest, ThePublishedFilesDownloadFromTheirPinnedAddressesAndOnlyVerifiedBytesStay)
{
    const QByteArray served = QByteArray("bytes standing in for a published file");
    const std::vector<SearchModelStore::Asset>& published = SearchModelStore::publishedAssets();
    ASSERT_EQ(published.size(), 2u);
    std::vector<QByteArray> expectedPaths;
    for (const SearchModelStore::Asset& asset : published) {
        const QString repository = asset.repository.isEmpty() ? SearchModelStore::repository : asset.repository;
        const QString revision = asset.revision.isEmpty() ? SearchModelStore::revision : asset.revision;
        expectedPaths.push_back("/" + repository.toUtf8() + "/resolve/" + revision.toUtf8() + "/" + asset.path.toUtf8());
    }
    EXPECT_EQ(expectedPaths[0], QByteArray("/ggml-org/embeddinggemma-300M-GGUF/resolve/0f741b5a6585bd53aeb15cd1372c56f2a0f65e12/"
                                           "embeddinggemma-300M-Q8_0.gguf"));
    EXPECT_EQ(expectedPaths[1], QByteArray("/unsloth/embeddinggemma-300m/resolve/bfa3c846ac738e62aa61806ef9112d34acb1dc5a/tokenizer.json"));

    const auto swapped = [&](const std::optional<QString>& sha256) {
        SearchModelStore::Overrides overrides;
        overrides.endpoint = server.url(QString()).toString();
        for (SearchModelStore::Asset asset : published) {
            asset.size = served.size();
            asset.sha256 = sha256;
            overrides.assets.push_back(asset);
        }
        SearchModelStore::setOverridesForTesting(overrides);
    };
    const QString dir = SearchModelStore::shared();
    const auto leftovers = [&] {
        QStringList names;
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            if (name != QLatin1String("CACHEDIR.TAG"))
                names << name;
        return names;
    };
    server.body = served;

    // A digest that is not the served bytes': refused, and the folder holds no file of the model.
    swapped(digest("other bytes of the same length, twenty-nine.."));
    try {
        ensure();
        ADD_FAILURE() << "a file that does not match its digest was accepted";
    } catch (const MivoError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Search model download could not be verified. Try again."));
    }
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_FALSE(SearchModelStore::installed(dir));

    // The served bytes' digest: both files come from their own addresses and are kept.
    server.requests.clear();
    swapped(digest(served));
    ensure();
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.requests[0].path, expectedPaths[0]);
    EXPECT_EQ(server.requests[1].path, expectedPaths[1]);
    EXPECT_EQ(TestFiles::read(dir + QStringLiteral("/tokenizer.json")), served);
    EXPECT_EQ(TestFiles::read(dir + QStringLiteral("/embeddinggemma-300M-Q8_0.gguf")), served);
    EXPECT_TRUE(SearchModelStore::installed(dir));
}

// What an earlier try left is never resumed: a temporary file of a download the process did not live to finish is
// removed, a file in place of the wrong size is downloaded again whole, and a server that goes away in the middle
// of a file leaves the files already verified, the old file where it was and no part of the new one; once the
// server is back, only the file that broke off is fetched.
TEST_F(SearchModelStoreTest, NothingIsResumedThatCannotBeVerified)
{
    const QString dir = SearchModelStore::shared();
    const QString part = dir + QStringLiteral("/sub/model.gguf");
    TestFiles::write(part, model.left(5)); // cut short by an earlier copy
    const QString stale = TestFiles::write(dir + QStringLiteral("/sub/.download-Ab12Cd"), model.left(9));
    {
        QFile file(stale);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    // A download of the other build, still being written, is left alone.
    const QString running = TestFiles::write(dir + QStringLiteral("/sub/.download-Ef34Gh"), model.left(3));

    bool serverDies = true;
    QList<QByteArray> asked;
    LoopbackServer hub([&](const QByteArray& head, const QByteArray&) {
        const QByteArray path = head.split(' ').value(1);
        asked.append(path);
        const QByteArray body = path.endsWith("/tokenizer.json") ? tokenizer : model;
        const QByteArray sent = serverDies && path.endsWith("/model.gguf") ? body.left(body.size() / 2) : body;
        // The length promised is the whole file's: a server that dies midway sends only part of it.
        return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + sent;
    });
    SearchModelStore::Overrides overrides;
    overrides.endpoint = QStringLiteral("http://127.0.0.1:%1").arg(hub.port());
    overrides.assets = SearchModelStore::assets();
    SearchModelStore::setOverridesForTesting(overrides);
    const auto temporaries = [&] {
        return QDir(dir + QStringLiteral("/sub")).entryList({QStringLiteral(".download-*")}, QDir::Files | QDir::Hidden);
    };

    try {
        ensure();
        ADD_FAILURE() << "a download cut short was taken";
    } catch (const NetworkError& error) {
        EXPECT_EQ(error.code(), -1005) << "a connection lost, which the setup waits out: " << error.what();
    }
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(TestFiles::read(dir + QStringLiteral("/tokenizer.json")), tokenizer);
    EXPECT_EQ(TestFiles::read(part), model.left(5));
    EXPECT_EQ(temporaries(), QStringList{QStringLiteral(".download-Ef34Gh")});
    EXPECT_FALSE(SearchModelStore::installed(dir));

    serverDies = false;
    ensure();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_TRUE(asked[2].endsWith("/sub/model.gguf"));
    EXPECT_EQ(TestFiles::read(part), model);
    EXPECT_TRUE(SearchModelStore::installed(dir));
    EXPECT_EQ(temporaries(), QStringList{QStringLiteral(".download-Ef34Gh")});
    EXPECT_EQ(TestFiles::read(running), model.left(3));
}
