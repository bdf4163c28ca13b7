#include "platform/Updater.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include "support/TestFiles.h"
#include "support/TestSigningKey.h"

namespace {
using TestKey = TestSigningKey;

QByteArray feed(const QJsonObject& o) { return QJsonDocument(o).toJson(); }
} // namespace

TEST(Updater, SignatureVerifiesOnlyTheSignedBytesWithTheRightKey)
{
    TestKey key, other;
    const QByteArray data("archive bytes");
    const QByteArray sig = key.sign(data);
    EXPECT_TRUE(UpdateSignature::verify(data, sig, key.publicBase64()));
    EXPECT_FALSE(UpdateSignature::verify(data + "x", sig, key.publicBase64()));
    EXPECT_FALSE(UpdateSignature::verify(data, sig, other.publicBase64()));
    EXPECT_FALSE(UpdateSignature::verify(data, sig.left(63), key.publicBase64()));
    EXPECT_FALSE(UpdateSignature::verify(data, sig, "not base64 !!"));
    EXPECT_FALSE(UpdateSignature::verify(data, QByteArray(64, '\0'), key.publicBase64()));
}

TEST(Updater, FeedNeedsVersionBuildSecureArchiveAndSignature)
{
    const QString sig = QString::fromLatin1(QByteArray(64, 'a').toBase64());
    QJsonObject good{{"version", "2.4"}, {"build", 241}, {"archive", "https://mivo.example/Mivo-2.4.tar.gz"}, {"signature", sig}};
    auto offer = UpdateFeed::parse(feed(good));
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->label(), QStringLiteral("2.4 (241)"));
    QJsonObject textBuild = good;
    textBuild["build"] = "241";
    EXPECT_TRUE(UpdateFeed::parse(feed(textBuild)));

    struct Case {
        const char* key;
        QJsonValue value;
    };
    const Case bad[] = {{"archive", "http://mivo.example/Mivo.tar.gz"},
                        {"archive", "file:///tmp/Mivo.tar.gz"},
                        {"signature", "c2hvcnQ="},
                        {"build", 0},
                        {"version", ""}};
    for (const Case& c : bad) {
        QJsonObject o = good;
        o[QLatin1String(c.key)] = c.value;
        QString error;
        EXPECT_FALSE(UpdateFeed::parse(feed(o), &error)) << c.key;
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(UpdateFeed::parse("<html>"));
    EXPECT_TRUE(UpdateFeed::isAllowedAddress(QUrl(QStringLiteral("http://127.0.0.1:8080/feed.json"))));
}

TEST(Updater, InstallReplacesAWritableFolderOnlyWithAVerifiedArchive)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString install = root.filePath(QStringLiteral("mivo"));
    ASSERT_FALSE(TestFiles::write(install + QStringLiteral("/VERSION"), "1.0").isEmpty());

    const QString archive = root.filePath(QStringLiteral("update.tar.gz"));
    const QByteArray bytes = TestFiles::packUpdate(archive, root.filePath(QStringLiteral("content")), "2.4");
    ASSERT_FALSE(bytes.isEmpty());
    TestKey key;
    const QByteArray sig = key.sign(bytes);

    TestKey other;
    EXPECT_FALSE(UpdateInstaller::install(archive, sig, other.publicBase64(), install).isEmpty());
    EXPECT_EQ(TestFiles::read(install + QStringLiteral("/VERSION")), "1.0") << "a refused update leaves the old version";

    EXPECT_EQ(UpdateInstaller::install(archive, sig, key.publicBase64(), install), QString());
    EXPECT_EQ(TestFiles::read(install + QStringLiteral("/VERSION")), "2.4");
    EXPECT_EQ(QDir(root.path()).entryList({QStringLiteral(".mivo-*")}, QDir::Dirs | QDir::Hidden).size(), 0);

    EXPECT_FALSE(UpdateInstaller::canReplace(root.filePath(QStringLiteral("missing"))));
    if (::geteuid() != 0) {
        QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(UpdateInstaller::canReplace(install));
        QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}
