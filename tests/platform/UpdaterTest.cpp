#include "platform/Updater.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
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

namespace {
// An install folder of Mivo's own (VERSION and bin/helper listed) beside a file of another program.
struct InstallFolder {
    InstallFolder()
    {
        TestFiles::write(path + QStringLiteral("/VERSION"), "1.0");
        TestFiles::write(path + QStringLiteral("/bin/helper"), "old helper");
        TestFiles::write(path + QStringLiteral("/other-tool"), "not ours");
        TestFiles::write(path + QStringLiteral("/mivo-files.txt"), "VERSION\nbin/helper\n");
    }
    [[nodiscard]] QByteArray read(const char* name) const { return TestFiles::read(path + QLatin1Char('/') + QLatin1String(name)); }
    // An archive of version 2.4 (241) with a new file, signed by `key`.
    UpdateOffer pack(const TestKey& key, const QByteArray& manifest = {})
    {
        const QByteArray bytes = TestFiles::packUpdate(archive, root.filePath(QStringLiteral("content")), "2.4",
                                                       {{QStringLiteral("lib/libmivo.so"), "new lib"}}, manifest);
        return UpdateOffer{QStringLiteral("2.4"), 241, QUrl(QStringLiteral("https://mivo.example/u.tar.gz")),
                           key.signUpdate(QStringLiteral("2.4"), 241, bytes)};
    }
    QTemporaryDir root;
    QString path = root.filePath(QStringLiteral("bin-folder"));
    QString archive = root.filePath(QStringLiteral("update.tar.gz"));
};

// Makes `folder` unwritable even for root: an immutable folder where the file system has the flag, else a
// read-only bind mount over it. Undone on destruction; `how` is empty when neither works here.
struct Unwritable {
    explicit Unwritable(const QString& folder) : m_folder(folder)
    {
        if (::geteuid() != 0) {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            how = QStringLiteral("mode 0500");
        } else if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0) {
            how = QStringLiteral("chattr +i");
        } else if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder}) == 0) {
            if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), folder}) == 0)
                how = QStringLiteral("read-only bind mount");
            else
                QProcess::execute(QStringLiteral("umount"), {folder});
            m_mounted = !how.isEmpty();
        }
    }
    ~Unwritable()
    {
        if (how == QStringLiteral("mode 0500"))
            QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        else if (how == QStringLiteral("chattr +i"))
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_folder});
        else if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_folder});
    }
    QString how;

private:
    QString m_folder;
    bool m_mounted = false;
};
} // namespace

TEST(Updater, InstallReplacesOnlyMivosOwnFilesAndOnlyWithAVerifiedArchive)
{
    InstallFolder folder;
    TestKey key, other;
    const UpdateOffer offer = folder.pack(key);
    ASSERT_TRUE(UpdateInstaller::canReplace(folder.path));

    UpdateOffer forged = offer;
    forged.signature = other.signUpdate(offer.version, offer.build, TestFiles::read(folder.archive));
    EXPECT_FALSE(UpdateInstaller::install(folder.archive, forged, key.publicBase64(), folder.path).isEmpty());
    UpdateOffer relabelled = offer;
    relabelled.build = 300;
    EXPECT_FALSE(UpdateInstaller::install(folder.archive, relabelled, key.publicBase64(), folder.path).isEmpty());
    EXPECT_EQ(folder.read("VERSION"), "1.0") << "a refused update leaves the old version";

    EXPECT_EQ(UpdateInstaller::install(folder.archive, offer, key.publicBase64(), folder.path), QString());
    EXPECT_EQ(folder.read("VERSION"), "2.4");
    EXPECT_EQ(folder.read("lib/libmivo.so"), "new lib");
    EXPECT_FALSE(QFile::exists(folder.path + QStringLiteral("/bin/helper"))) << "a file only the old list names goes";
    EXPECT_EQ(folder.read("other-tool"), "not ours") << "another program's file stays";
    EXPECT_EQ(folder.read("mivo-files.txt"), "VERSION\nlib/libmivo.so\n");
    EXPECT_TRUE(QDir(folder.path).entryList({QStringLiteral(".mivo-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST(Updater, AFileThatCannotBePutInPlaceRollsTheWholeInstallBack)
{
    // Another program's file "lib" stands where the new version needs a folder: the move fails half-way.
    InstallFolder folder;
    TestFiles::write(folder.path + QStringLiteral("/lib"), "not ours either");
    TestKey key;
    const UpdateOffer offer = folder.pack(key);
    const QString failure = UpdateInstaller::install(folder.archive, offer, key.publicBase64(), folder.path);
    EXPECT_TRUE(failure.contains(QStringLiteral("could not be put in place"))) << failure.toStdString();
    EXPECT_EQ(folder.read("VERSION"), "1.0");
    EXPECT_EQ(folder.read("bin/helper"), "old helper");
    EXPECT_EQ(folder.read("mivo-files.txt"), "VERSION\nbin/helper\n");
    EXPECT_EQ(folder.read("lib"), "not ours either");
    EXPECT_TRUE(QDir(folder.path).entryList({QStringLiteral(".mivo-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST(Updater, AFolderWithoutMivosListOrAnUnsafeListIsNeverWritten)
{
    TestKey key;
    {
        // ~/.local/bin or a build folder: no list of Mivo's files.
        InstallFolder folder;
        QFile::remove(folder.path + QStringLiteral("/mivo-files.txt"));
        const UpdateOffer offer = folder.pack(key);
        EXPECT_FALSE(UpdateInstaller::canReplace(folder.path));
        EXPECT_FALSE(UpdateInstaller::install(folder.archive, offer, key.publicBase64(), folder.path).isEmpty());
        EXPECT_EQ(folder.read("VERSION"), "1.0");
        EXPECT_EQ(folder.read("other-tool"), "not ours");
    }
    for (const QByteArray& list : {QByteArray("VERSION\n../escape\n"), QByteArray("/etc/passwd\n"), QByteArray("VERSION\nmissing\n")}) {
        // An archive whose list points outside the folder or names a file it lacks.
        InstallFolder folder;
        const UpdateOffer offer = folder.pack(key, list);
        EXPECT_FALSE(UpdateInstaller::install(folder.archive, offer, key.publicBase64(), folder.path).isEmpty()) << list.constData();
        EXPECT_EQ(folder.read("VERSION"), "1.0") << list.constData();
        EXPECT_EQ(folder.read("bin/helper"), "old helper") << list.constData();
    }
    InstallFolder missing;
    EXPECT_FALSE(UpdateInstaller::canReplace(missing.root.filePath(QStringLiteral("missing"))));
}

TEST(Updater, AFolderThatCannotBeWrittenIsNotReplacedEvenForRoot)
{
    InstallFolder folder;
    TestKey key;
    const UpdateOffer offer = folder.pack(key);
    Unwritable locked(folder.path);
    if (locked.how.isEmpty())
        GTEST_SKIP() << "running as root where neither chattr +i nor a read-only bind mount is allowed";
    EXPECT_FALSE(UpdateInstaller::canReplace(folder.path)) << locked.how.toStdString();
    EXPECT_FALSE(UpdateInstaller::install(folder.archive, offer, key.publicBase64(), folder.path).isEmpty());
    EXPECT_EQ(folder.read("VERSION"), "1.0");
}

TEST(Updater, OnlyNewerVersionsAndBuildsAreNewer)
{
    struct Case {
        const char* version;
        qint64 build;
        bool newer;
    };
    for (const Case& c : {Case{"2.5", 250, true}, Case{"2.4", 242, true}, Case{"2.4", 241, false},
                          Case{"2.3", 250, false}, Case{"2.5", 200, false}, Case{"x", 250, false}}) {
        const UpdateOffer offer{QString::fromLatin1(c.version), c.build, {}, {}};
        EXPECT_EQ(UpdateVersion::isNewer(offer, QStringLiteral("2.4"), 241), c.newer) << c.version << " " << c.build;
    }
    EXPECT_TRUE(UpdateVersion::isNewer(UpdateOffer{QStringLiteral("2.5"), 250, {}, {}}, QStringLiteral("—"), 241));
}
