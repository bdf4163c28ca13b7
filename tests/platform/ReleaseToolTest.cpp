// The release script against the updater: what it packs and signs is what the app accepts and installs.
#include "platform/DocumentReaders.h"
#include "platform/Updater.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/TestFiles.h"
#include "support/TestPaths.h"

namespace {
const QString script = TestPaths::source(QStringLiteral("scripts/release"));

struct ScriptRun {
    int code = -1;
    QString out;
};

ScriptRun release(const QStringList& args, const QString& home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(script, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// A build folder whose executable and document module say which build they are.
QString buildFolder(const QString& root, const QByteArray& contents)
{
    const QString dir = root + QStringLiteral("/build-") + QString::fromLatin1(contents);
    QDir().mkpath(dir + QStringLiteral("/bin"));
    TestFiles::write(dir + QStringLiteral("/bin/Mivo"), contents);
    TestFiles::write(dir + QStringLiteral("/bin/libmivo-documents.so"), "module " + contents);
    return dir;
}
// A new Ed25519 signing key in PEM form, made the way a release key is made; empty when openssl failed.
QString signingKey(const QString& root)
{
    const QString key = root + QStringLiteral("/key.pem");
    const int code = QProcess::execute(QStringLiteral("openssl"), {QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                                                                  QStringLiteral("ed25519"), QStringLiteral("-out"), key});
    return code == 0 ? key : QString();
}
} // namespace

TEST(ReleaseTool, APackedReleaseVerifiesAndReplacesOnlyMivosFilesInAnInstall)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    const QString key = signingKey(root);
    ASSERT_FALSE(key.isEmpty());
    const ScriptRun pub = release({QStringLiteral("public-key"), QStringLiteral("--key"), key}, root);
    ASSERT_EQ(pub.code, 0) << pub.out.toStdString();
    const QByteArray publicKey = pub.out.trimmed().toLatin1();

    // An installed 1.0 with another program's file beside it.
    const ScriptRun installed = release({QStringLiteral("install"), QStringLiteral("--build-dir"), buildFolder(root, "old")}, root);
    ASSERT_EQ(installed.code, 0) << installed.out.toStdString();
    const QString folder = root + QStringLiteral("/.local/lib/mivo");
    EXPECT_EQ(TestFiles::read(folder + QStringLiteral("/Mivo")), "old");
    EXPECT_EQ(TestFiles::read(folder + QStringLiteral("/libmivo-documents.so")), "module old");
    // The installed program opens the module beside it.
    EXPECT_EQ(DocumentModule::pathFor(folder), folder + QStringLiteral("/libmivo-documents.so"));
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/.local/bin/mivo")).symLinkTarget(), folder + QStringLiteral("/Mivo"));
    TestFiles::write(folder + QStringLiteral("/other-tool"), "not ours");
    ASSERT_TRUE(UpdateInstaller::canReplace(folder));

    const QString out = root + QStringLiteral("/out");
    const ScriptRun packed = release({QStringLiteral("pack"), QStringLiteral("--version"), QStringLiteral("2.5"), QStringLiteral("--build"),
                                QStringLiteral("300"), QStringLiteral("--key"), key, QStringLiteral("--url"),
                                QStringLiteral("https://updates.example/mivo-2.5-300.tar.gz"), QStringLiteral("--build-dir"),
                                buildFolder(root, "new"), QStringLiteral("--out"), out},
                               root);
    ASSERT_EQ(packed.code, 0) << packed.out.toStdString();
    QString error;
    const auto offer = UpdateFeed::parse(TestFiles::read(out + QStringLiteral("/feed.json")), &error);
    ASSERT_TRUE(offer) << error.toStdString();
    EXPECT_EQ(offer->label(), QStringLiteral("2.5 (300)"));
    const QString archive = out + QStringLiteral("/mivo-2.5-300.tar.gz");
    EXPECT_TRUE(UpdateSignature::verifyArchive(archive, *offer, publicKey));

    EXPECT_EQ(UpdateInstaller::install(archive, *offer, publicKey, folder), QString());
    EXPECT_EQ(TestFiles::read(folder + QStringLiteral("/Mivo")), "new");
    EXPECT_EQ(TestFiles::read(folder + QStringLiteral("/libmivo-documents.so")), "module new")
        << "the update carries the document module with the program";
    EXPECT_EQ(TestFiles::read(folder + QStringLiteral("/other-tool")), "not ours");
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Mivo")).isExecutable());
}

TEST(ReleaseTool, RefusesWhatTheFeedCouldNotCarryOrAFolderThatIsNotMivos)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    const QString key = signingKey(root);
    ASSERT_FALSE(key.isEmpty());
    const QString build = buildFolder(root, "new");
    const QStringList base{QStringLiteral("pack"), QStringLiteral("--key"), key, QStringLiteral("--build-dir"), build,
                           QStringLiteral("--out"), root + QStringLiteral("/out")};
    struct Case {
        const char* why;
        QStringList args;
    } cases[] = {
        {"a version with a quote", {QStringLiteral("--version"), QStringLiteral("2.5\""), QStringLiteral("--build"), QStringLiteral("3"), QStringLiteral("--url"), QStringLiteral("https://a.example/a.tgz")}},
        {"a build that is not a number", {QStringLiteral("--version"), QStringLiteral("2.5"), QStringLiteral("--build"), QStringLiteral("3a"), QStringLiteral("--url"), QStringLiteral("https://a.example/a.tgz")}},
        {"a plain http address", {QStringLiteral("--version"), QStringLiteral("2.5"), QStringLiteral("--build"), QStringLiteral("3"), QStringLiteral("--url"), QStringLiteral("http://a.example/a.tgz")}},
        {"an address with a quote", {QStringLiteral("--version"), QStringLiteral("2.5"), QStringLiteral("--build"), QStringLiteral("3"), QStringLiteral("--url"), QStringLiteral("https://a.example/\"a.tgz")}},
    };
    for (const Case& c : cases) {
        const ScriptRun r = release(base + c.args, root);
        EXPECT_EQ(r.code, 2) << c.why << ": " << r.out.toStdString();
        EXPECT_FALSE(QFile::exists(root + QStringLiteral("/out/feed.json"))) << c.why;
    }

    // A folder with someone else's files and no list of Mivo's is never written.
    const QString shared = root + QStringLiteral("/shared-bin");
    QDir().mkpath(shared);
    TestFiles::write(shared + QStringLiteral("/tool"), "theirs");
    const ScriptRun r = release({QStringLiteral("install"), QStringLiteral("--build-dir"), build, QStringLiteral("--into"), shared}, root);
    EXPECT_EQ(r.code, 2) << r.out.toStdString();
    EXPECT_FALSE(QFile::exists(shared + QStringLiteral("/Mivo")));
}
