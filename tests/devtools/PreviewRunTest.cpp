// The launch contract of "--render-previews", run as the real executable.
#include "devtools/CatalogueTable.h"
#include "devtools/CheckRunner.h"
#include "devtools/PreviewRenderer.h"
#include "library/MeetingStore.h"
#include "support/DeathTestFolder.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {
// A ceiling for a hang, not a speed target: the whole catalogue takes minutes on a loaded machine.
constexpr int kRunCeilingMs = 600000;

QString executable()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../bin/Mivo"));
}
} // namespace

TEST(PreviewRun, FolderArgument)
{
    EXPECT_EQ(PreviewRenderer::folderArgument({QStringLiteral("Mivo"), QStringLiteral("--render-previews")}),
              QStringLiteral("./previews"));
    EXPECT_EQ(PreviewRenderer::folderArgument(
                  {QStringLiteral("Mivo"), QStringLiteral("--render-previews"), QStringLiteral("/tmp/out")}),
              QStringLiteral("/tmp/out"));
    // Another flag after it is taken as the folder.
    EXPECT_EQ(PreviewRenderer::folderArgument(
                  {QStringLiteral("Mivo"), QStringLiteral("--render-previews"), QStringLiteral("--verbose")}),
              QStringLiteral("--verbose"));
}

TEST(PreviewRun, RendersTheCatalogueAtTwicePointSizeAndSaysWhere)
{
    if (!QFileInfo::exists(executable()))
        GTEST_SKIP() << "the Mivo executable is not built next to the tests";
    QTemporaryDir work;
    QProcess mivo;
    mivo.setWorkingDirectory(work.path());
    // A temporary folder of the run's own: whatever the run puts there must be gone when it ends.
    const QString temporary = work.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    mivo.setProcessEnvironment(environment);
    mivo.start(executable(), {QStringLiteral("--render-previews")});
    ASSERT_TRUE(mivo.waitForFinished(kRunCeilingMs));
    const QString out = QString::fromUtf8(mivo.readAllStandardOutput());
    const QString err = QString::fromUtf8(mivo.readAllStandardError());
    EXPECT_EQ(mivo.exitCode(), 0) << err.toStdString();
    const QString folder = QDir(work.path()).absoluteFilePath(QStringLiteral("previews"));
    EXPECT_TRUE(out.endsWith(QStringLiteral("Rendered previews to ") + QFileInfo(QStringLiteral("./previews")).fileName()
                             .prepend(QDir(work.path()).absolutePath() + QStringLiteral("/")) + QLatin1Char('\n')))
        << out.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("Failed to"))) << err.toStdString();
    EXPECT_EQ(QDir(temporary).entryList({QStringLiteral("mivo-preview-held-*")}, QDir::Dirs), QStringList())
        << "the fixtures' held folders are removed when the run ends";
    // The application registers its check groups (the crash-report checks among them) before rendering, so
    // the run says they passed and never that none ran; a failing group would have made the exit status non-zero.
    EXPECT_TRUE(out.contains(QString::fromUtf8(CheckRunner::successLine))) << out.toStdString();
    EXPECT_FALSE(out.contains(QString::fromUtf8(CheckRunner::noChecksLine))) << out.toStdString();

    // The files are the table's, at the table's pixel sizes; a picture still being built is not there yet.
    QStringList expected;
    for (const PreviewRenderer::CatalogueEntry& entry : PreviewRenderer::catalogueTable()) {
        const QString name = QString::fromLatin1(entry.name);
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (PreviewRenderer::isNotYetDrawn(name)) {
            EXPECT_FALSE(QFileInfo::exists(file)) << name.toStdString() << " is drawn now: take it off the not-yet-drawn list";
            continue;
        }
        expected << name + QStringLiteral(".png");
        const QSize size = QImageReader(file).size();
        EXPECT_TRUE(size.isValid()) << name.toStdString() << " was not written";
        if (entry.width > 0)
            EXPECT_EQ(size.width(), entry.width) << name.toStdString();
        if (entry.height > 0)
            EXPECT_EQ(size.height(), entry.height) << name.toStdString();
    }
    QStringList written = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
    expected.sort();
    written.sort();
    EXPECT_EQ(written, expected);
    // The catalogue's renders come in the table's order.
    QStringList order;
    for (const auto& r : PreviewRenderer::catalogue())
        order << r.name;
    QStringList tableOrder;
    for (const PreviewRenderer::CatalogueEntry& entry : PreviewRenderer::catalogueTable())
        if (order.contains(QString::fromLatin1(entry.name)))
            tableOrder << QString::fromLatin1(entry.name);
    EXPECT_EQ(order, tableOrder);

    // The mark is 600 points padded 20: 1280 pixels square; its tile blue between two dots, its notch black.
    const QImage mark(QDir(folder).filePath(QStringLiteral("mivo-mark.png")));
    ASSERT_EQ(mark.size(), QSize(1280, 1280));
    const double s = 600.0 / 1024.0;
    const QColor tile = mark.pixelColor(int((20 + 41 * s) * 2), int((20 + 576.5 * s) * 2));
    EXPECT_NEAR(tile.red(), 0x33, 3);
    EXPECT_NEAR(tile.green(), 0xB7, 3);
    EXPECT_NEAR(tile.blue(), 0xFE, 3);
    EXPECT_EQ(mark.pixelColor(int((20 + 512 * s) * 2), int((20 + 300 * s) * 2)), QColor(Qt::black));
    // The tip bubble sits on #F4F5F7 with its own dark fill.
    const QImage tip(QDir(folder).filePath(QStringLiteral("quick-tip.png")));
    ASSERT_FALSE(tip.isNull());
    EXPECT_EQ(tip.pixelColor(4, 4).name().toUpper(), QStringLiteral("#F4F5F7"));
    const QColor bubble = tip.pixelColor(tip.width() / 2, tip.height() / 2 - 10);
    EXPECT_LT(bubble.lightness(), 60);

    // A second run into the same folder gives the same set of files.
    const auto before = QDir(folder).entryList(QDir::Files);
    mivo.start(executable(), {QStringLiteral("--render-previews"), folder});
    ASSERT_TRUE(mivo.waitForFinished(kRunCeilingMs));
    EXPECT_EQ(mivo.exitCode(), 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
}

// The separate search pass draws its pictures as the catalogue does: two pixels per point, whatever window system
// the caller's session has.
TEST(SearchPreviewPass, WritesItsPicturesAtTwicePointSize)
{
    if (!QFileInfo::exists(executable()))
        GTEST_SKIP() << "the Mivo executable is not built next to the tests";
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("search"));
    QProcess mivo;
    mivo.setWorkingDirectory(work.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    mivo.setProcessEnvironment(environment);
    mivo.start(executable(), {QStringLiteral("--dev-search-previews"), folder});
    ASSERT_TRUE(mivo.waitForFinished(kRunCeilingMs));
    const QString out = QString::fromUtf8(mivo.readAllStandardOutput());
    EXPECT_EQ(mivo.exitCode(), 0) << mivo.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("rendered 26 search previews"))) << out.toStdString();
    const struct {
        const char* prefix;
        QSize pixels;
        int count;
    } kinds[] = {{"panel-", {2080, 1280}, 18}, {"hero-narrow-", {1280, 300}, 2}, {"settings-", {1520, 480}, 4}};
    int all = 0;
    for (const auto& kind : kinds) {
        const QStringList files = QDir(folder).entryList({QLatin1String(kind.prefix) + QStringLiteral("*.png")}, QDir::Files);
        EXPECT_EQ(files.size(), kind.count) << kind.prefix;
        for (const QString& file : files)
            EXPECT_EQ(QImageReader(QDir(folder).filePath(file)).size(), kind.pixels) << file.toStdString();
        all += int(files.size());
    }
    for (const char* hero : {"hero-light.png", "hero-dark.png"}) {
        EXPECT_EQ(QImageReader(QDir(folder).filePath(QLatin1String(hero))).size(), QSize(1720, 300)) << hero;
        ++all;
    }
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files).size(), all);
}

TEST(PreviewRunDeathTest, FailingCheckStopsBeforeAnyPicture)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DeathTestFolder base;
    const QString folder = base.filePath(QStringLiteral("out"));
    // A fixture's library has set a file aside in its held folder when the check fails; the folder goes with the run.
    const QString heldNote = base.filePath(QStringLiteral("held-folder"));
    const QString support = base.filePath(QStringLiteral("support"));
    PreviewRenderer::Options options;
    options.groups = std::vector<CheckRunner::Group>{
        {7, QStringLiteral("drawing"), [heldNote, support] {
             static MeetingStore store(MeetingStore::Options{support});
             const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".txt");
             TestFiles::write(store.mediaDirectory() + QLatin1Char('/') + name, "set aside");
             if (store.hold(name, false))
                 TestFiles::write(heldNote, store.heldDirectory().toUtf8());
             CheckRunner::preconditionFailure(QStringLiteral("Tiles are square"), CheckRunner::checkFile, 12);
         }}};
    EXPECT_EXIT(PreviewRenderer::renderAll(folder, options), testing::ExitedWithCode(1),
                "CHECK FAILED at Mivo/PreviewRenderer:12 \xE2\x80\x94 Tiles are square");
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    const QString held = QString::fromUtf8(TestFiles::read(heldNote));
    ASSERT_TRUE(held.contains(QStringLiteral("mivo-preview-held-"))) << "the check held a file: " << held.toStdString();
    EXPECT_FALSE(QFileInfo::exists(held)) << held.toStdString() << " is left behind";
}

TEST(PreviewRun, AFolderThatCannotBeMadeFailsTheRun)
{
    QTemporaryDir work;
    QFile plain(work.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString folder = work.filePath(QStringLiteral("plain-file/previews"));
    PreviewRenderer::Options options;
    bool checked = false;
    options.groups = std::vector<CheckRunner::Group>{{1, QStringLiteral("probe"), [&checked] { checked = true; }}};
    options.renders = std::vector<PreviewRenderer::Render>{};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = PreviewRenderer::renderAll(folder, options);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(checked);
    EXPECT_EQ(out.find("Rendered previews to"), std::string::npos) << out;
    EXPECT_NE(err.find("Failed to create the folder " + QFileInfo(folder).absoluteFilePath().toStdString()), std::string::npos)
        << err;
}

// The software centre's screenshots are pictures of the catalogue (scripts/screenshots copies them from a run):
// each one the AppStream page names is drawn, at the size the page gives.
TEST(PreviewCatalogue, TheSoftwareCentresScreenshotsAreCataloguePictures)
{
    QFile page(TestPaths::source(QStringLiteral("packaging/example.mivo.mac.metainfo.xml")));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    static const QRegularExpression image(
        QStringLiteral("<image type=\"source\" width=\"(\\d+)\" height=\"(\\d+)\">https://[^<]*/screenshots/([a-z0-9-]+)\\.png</image>"));
    int seen = 0;
    for (auto it = image.globalMatch(text); it.hasNext(); ++seen) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(3);
        const auto table = PreviewRenderer::catalogueTable();
        const auto entry = std::find_if(table.begin(), table.end(),
                                        [&](const PreviewRenderer::CatalogueEntry& e) { return name == QLatin1String(e.name); });
        ASSERT_NE(entry, table.end()) << name.toStdString() << " is no picture of the catalogue";
        EXPECT_FALSE(PreviewRenderer::isNotYetDrawn(name)) << name.toStdString();
        // A view that takes its own size is checked by the run above; the table's fixed sizes are the page's.
        if (entry->width > 0)
            EXPECT_EQ(entry->width, m.captured(1).toInt()) << name.toStdString();
        if (entry->height > 0)
            EXPECT_EQ(entry->height, m.captured(2).toInt()) << name.toStdString();
    }
    EXPECT_GE(seen, 3) << "the page shows the application";
}
