// Pixel probes on renders where the design fixes a colour or a size. Drawn in process on the software scene
// graph at one pixel per point (the preview run itself draws at two; see PreviewRunTest).
#include "devtools/PreviewRenderer.h"
#include "ui/Theme.h"
#include "ui/ViewEngine.h"

#include <QFile>
#include <QImage>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        Theme::shared()->setPreviewMode(true);
    }

    void SetUp() override
    {
        engine = std::make_unique<QQmlEngine>();
        ViewEngine::prepare(*engine);
    }

    // Renders a QML snippet (the body of a file importing QtQuick and Mivo.Ui) and returns the picture.
    QImage draw(const QString& name, const QString& body, PreviewRenderer::ColorScheme scheme,
                std::optional<QSizeF> size = std::nullopt)
    {
        const QString path = dir.filePath(name + QStringLiteral(".qml"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nimport Mivo.Ui\n" + body.toUtf8());
        file.close();
        PreviewRenderer::Render r{name, QUrl::fromLocalFile(path), {}, size, scheme};
        const auto outcome = PreviewRenderer::render(*engine, r, dir.path());
        EXPECT_EQ(outcome, PreviewRenderer::Outcome::Written) << name.toStdString();
        const QImage image(dir.filePath(name + QStringLiteral(".png")));
        scale = image.isNull() ? 1 : image.devicePixelRatio();
        return image;
    }

    static QString hexAt(const QImage& image, double x, double y, double scale = 1)
    {
        return image.pixelColor(int(x * scale), int(y * scale)).name().toUpper();
    }

    QTemporaryDir dir;
    std::unique_ptr<QQmlEngine> engine;
    double scale = 1;
};

using PreviewRenderer::ColorScheme;

} // namespace

TEST_F(RenderTest, PrimaryButtonFillsByStateAndAppearance)
{
    struct Case {
        const char* props;
        ColorScheme scheme;
        const char* fill;
    };
    const Case cases[] = {
        {"", ColorScheme::Light, "#4B84F3"},
        {"", ColorScheme::Dark, "#5B8EF5"},
        {"previewHovered: true", ColorScheme::Light, "#3F77E6"},
        {"previewHovered: true", ColorScheme::Dark, "#6B99F6"},
        {"previewPressed: true; previewHovered: true", ColorScheme::Light, "#346AD6"},
        {"enabled: false; previewHovered: true", ColorScheme::Light, "#B9CDF8"}, // keeps the disabled fill
    };
    int i = 0;
    for (const Case& c : cases) {
        const QImage image = draw(QStringLiteral("primary%1").arg(i++),
                                  QStringLiteral("PrimaryButton { text: \"Join\"; %1 }").arg(QLatin1String(c.props)),
                                  c.scheme);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.height(), 32);
        // Inside the fill, clear of the corner radius and the label (the press scale keeps this point inside).
        EXPECT_EQ(hexAt(image, 5, 16), QLatin1String(c.fill)) << c.props;
    }
    const QImage large = draw(QStringLiteral("primary-large"), QStringLiteral("PrimaryButton { text: \"Join\"; large: true }"),
                              ColorScheme::Light);
    EXPECT_EQ(large.height(), 38);
}

TEST_F(RenderTest, SecondaryButtonKeepsTheNeutralSurfaceWhenDestructive)
{
    const QImage plain = draw(QStringLiteral("secondary"), QStringLiteral("SecondaryButton { text: \"Prepare\" }"),
                              ColorScheme::Dark);
    const QImage destructive = draw(QStringLiteral("secondary-destructive"),
                                    QStringLiteral("SecondaryButton { text: \"Delete\"; destructive: true }"),
                                    ColorScheme::Dark);
    EXPECT_EQ(hexAt(plain, 6, 16), QStringLiteral("#2C2C2E"));
    EXPECT_EQ(hexAt(destructive, 6, 16), QStringLiteral("#2C2C2E"));
    const QImage hovered = draw(QStringLiteral("secondary-hover"),
                                QStringLiteral("SecondaryButton { text: \"Prepare\"; previewHovered: true }"),
                                ColorScheme::Light);
    EXPECT_EQ(hexAt(hovered, 6, 16), QStringLiteral("#F2F2F4"));
}

TEST_F(RenderTest, ControlSizesAndFills)
{
    // Segmented: 2 + 28 + 2 and 3 + 36 + 3 points tall; its track is the card colour.
    const QImage regular = draw(QStringLiteral("seg"), QStringLiteral(
        "Segmented { options: [{value: 1, title: \"Week\"}, {value: 2, title: \"Month\"}]; selection: 2 }"),
        ColorScheme::Light);
    EXPECT_EQ(regular.height(), 32);
    EXPECT_EQ(hexAt(regular, 1, 16), QStringLiteral("#F7F7F8"));
    const QImage large = draw(QStringLiteral("seg-large"), QStringLiteral(
        "Segmented { large: true; options: [{value: 1, title: \"Week\"}]; selection: 1 }"), ColorScheme::Light);
    EXPECT_EQ(large.height(), 42);

    // A filled pill is 22 tall on its tint; the sample pill 18 on accentTint; a text field 34 on surface.
    const QImage pill = draw(QStringLiteral("pill"), QStringLiteral(
        "StatusPill { text: \"Ready\"; kind: StatusKind.Ready; filled: true }"), ColorScheme::Light);
    EXPECT_EQ(pill.height(), 22);
    EXPECT_EQ(hexAt(pill, pill.width() - 4, 11), QStringLiteral("#E7F5ED"));
    const QImage sample = draw(QStringLiteral("sample"), QStringLiteral("SamplePill {}"), ColorScheme::Dark);
    EXPECT_EQ(sample.height(), 18);
    EXPECT_EQ(hexAt(sample, sample.width() / 2.0, 2), QStringLiteral("#1F2C45"));
    const QImage field = draw(QStringLiteral("field"), QStringLiteral(
        "TolvaTextField { width: 200; placeholder: \"Title\" }"), ColorScheme::Dark);
    EXPECT_EQ(field.height(), 34);
    EXPECT_EQ(hexAt(field, 190, 17), QStringLiteral("#2C2C2E"));
    EXPECT_EQ(hexAt(field, 100, 0), QStringLiteral("#404044")); // the unfocused ring, lineStrong

    // The switch track: accent when on, surface3 when off.
    const QImage on = draw(QStringLiteral("switch-on"), QStringLiteral(
        "TolvaToggle { width: 120; text: \"A\"; checked: true }"), ColorScheme::Light);
    EXPECT_EQ(hexAt(on, 120 - 32, 10), QStringLiteral("#4B84F3"));
    const QImage off = draw(QStringLiteral("switch-off"), QStringLiteral(
        "TolvaToggle { width: 120; text: \"A\"; checked: false }"), ColorScheme::Light);
    EXPECT_EQ(hexAt(off, 120 - 4, 10), QStringLiteral("#E6E6E9"));

    // An icon badge of 28 on its hue's tint; a live dot occupies 2.2 × its size.
    const QImage badge = draw(QStringLiteral("badge"), QStringLiteral(
        "IconBadge { symbol: \"calendar\"; hue: Theme.Violet; size: 28 }"), ColorScheme::Light);
    EXPECT_EQ(badge.size(), QSize(28, 28));
    EXPECT_EQ(hexAt(badge, 14, 3), QStringLiteral("#F1EAFE"));
    const QImage dot = draw(QStringLiteral("dot"), QStringLiteral("PulsingDot { size: 10 }"), ColorScheme::Light);
    EXPECT_EQ(dot.size(), QSize(22, 22));
}

// Views pick their drawing by StatusKind and TabBadge: each filled pill kind on its own tint, and a counting
// badge as a surface2 capsule after the title that a tab without a badge does not have.
TEST_F(RenderTest, KindsAndBadgesPickTheirDrawing)
{
    const std::vector<std::pair<const char*, const char*>> kinds = {
        {"Ready", "#E7F5ED"}, {"Live", "#FBEBEA"}, {"Error", "#FBEBEA"}, {"Warning", "#FCF3E3"}, {"Neutral", "#EFEFF1"}};
    for (const auto& [kind, tint] : kinds) {
        const QImage pill = draw(QStringLiteral("pill-%1").arg(QLatin1String(kind)),
                                 QStringLiteral("StatusPill { text: \"State\"; kind: StatusKind.%1; filled: true }")
                                     .arg(QLatin1String(kind)),
                                 ColorScheme::Light);
        EXPECT_EQ(hexAt(pill, pill.width() - 4, 11), QLatin1String(tint)) << kind;
    }

    const QImage plain = draw(QStringLiteral("tab-plain"), QStringLiteral(
        "UnderlineTabs { tabs: [{value: 1, title: \"Files\"}]; selection: 0 }"), ColorScheme::Light);
    const QImage counted = draw(QStringLiteral("tab-count"), QStringLiteral(
        "UnderlineTabs { tabs: [{value: 1, title: \"Files\", badge: TabBadge.Count, count: 7}]; selection: 0 }"),
        ColorScheme::Light);
    ASSERT_GT(counted.width(), plain.width() + 6 + 12);
    EXPECT_EQ(hexAt(counted, counted.width() - 2, 9), QStringLiteral("#EFEFF1"));
}

TEST_F(RenderTest, AvatarColourAndStackOverflowDisc)
{
    const QImage avatar = draw(QStringLiteral("avatar"), QStringLiteral("Avatar { seed: \"abc\"; size: 40 }"),
                               ColorScheme::Dark);
    EXPECT_EQ(hexAt(avatar, 20, 4), QStringLiteral("#2BA89A")); // teal, in both appearances
    const QImage stack = draw(QStringLiteral("stack"), QStringLiteral(
        "AvatarStack { size: 20; max: 3; faces: [{email: \"a@x\"}, {email: \"b@x\"}, {email: \"c@x\"}, "
        "{email: \"d@x\"}, {email: \"e@x\"}] }"), ColorScheme::Light);
    // Three faces and the overflow disc, each overlapping by 30 %: 20 + 3 × 14 points.
    EXPECT_EQ(stack.width(), 62);
}

TEST_F(RenderTest, FixedSizeFramesTheViewCentred)
{
    const QImage framed = draw(QStringLiteral("framed"), QStringLiteral(
        "Rectangle { width: 10; height: 10; color: \"red\" }"), ColorScheme::Light, QSizeF(820, 560));
    EXPECT_EQ(framed.size(), QSize(820, 560));
    EXPECT_EQ(hexAt(framed, 410, 280), QStringLiteral("#FF0000"));
    EXPECT_EQ(framed.pixelColor(2, 2).alpha(), 0);
}

TEST_F(RenderTest, BrokenViewAndUnwritableFolderAreReported)
{
    const QString path = dir.filePath(QStringLiteral("Broken.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick\nItem { notAProperty: 3 }\n");
    file.close();
    testing::internal::CaptureStderr();
    const auto broken = PreviewRenderer::render(*engine, {QStringLiteral("broken"), QUrl::fromLocalFile(path), {},
                                                          std::nullopt, ColorScheme::Light}, dir.path());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(broken, PreviewRenderer::Outcome::DrawFailed);
    EXPECT_NE(err.find("Failed to render broken\n"), std::string::npos);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("broken.png"))));

    // A folder that is a file: nothing written, the picture named on standard error and not counted.
    const QString notAFolder = dir.filePath(QStringLiteral("plain-file"));
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString ok = dir.filePath(QStringLiteral("Ok.qml"));
    QFile okFile(ok);
    ASSERT_TRUE(okFile.open(QIODevice::WriteOnly));
    okFile.write("import QtQuick\nRectangle { width: 4; height: 4 }\n");
    okFile.close();
    testing::internal::CaptureStderr();
    const auto unwritable = PreviewRenderer::render(
        *engine, {QStringLiteral("ok"), QUrl::fromLocalFile(ok), {}, std::nullopt, ColorScheme::Light}, notAFolder);
    const std::string err2 = testing::internal::GetCapturedStderr();
    EXPECT_EQ(unwritable, PreviewRenderer::Outcome::WriteFailed);
    EXPECT_NE(err2.find("Failed to write ok\n"), std::string::npos);
    testing::internal::CaptureStderr();
    const auto summary = PreviewRenderer::renderEach(
        *engine, {{QStringLiteral("ok"), QUrl::fromLocalFile(ok), {}, std::nullopt, ColorScheme::Light}}, notAFolder);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(summary.written, 0);
    EXPECT_EQ(summary.failed, 1);
}

TEST(CombineAlpha, RecoversCoverageFromBlackAndWhiteDrawings)
{
    QImage black(3, 1, QImage::Format_RGB32);
    QImage white(3, 1, QImage::Format_RGB32);
    black.setPixel(0, 0, qRgb(200, 100, 50)); // opaque
    white.setPixel(0, 0, qRgb(200, 100, 50));
    black.setPixel(1, 0, qRgb(0, 0, 0)); // nothing drawn
    white.setPixel(1, 0, qRgb(255, 255, 255));
    black.setPixel(2, 0, qRgb(64, 0, 0)); // red at 25 % coverage... over black 64, over white 64 + 191
    white.setPixel(2, 0, qRgb(255, 191, 191));
    const QImage out = PreviewRenderer::combineAlpha(black, white);
    EXPECT_EQ(out.pixelColor(0, 0), QColor(200, 100, 50));
    EXPECT_EQ(out.pixelColor(1, 0).alpha(), 0);
    EXPECT_NEAR(out.pixelColor(2, 0).alpha(), 64, 1);
    EXPECT_NEAR(out.pixelColor(2, 0).red(), 255, 2);
    EXPECT_TRUE(PreviewRenderer::combineAlpha(QImage(), white).isNull());
}

TEST_F(RenderTest, TypeSizesArePointsNotScaledByTheScreen)
{
    // Inter's line is about 1.21 em: a 30-point display line is some 36 points tall, a 14-point body line 17.
    const QImage display = draw(QStringLiteral("display"), QStringLiteral(
        "Text { text: \"Hg\"; textFormat: Text.PlainText; font: Theme.display }"), ColorScheme::Light);
    EXPECT_GE(display.height(), 34);
    EXPECT_LE(display.height(), 40);
    const QImage body = draw(QStringLiteral("body"), QStringLiteral(
        "Text { text: \"Hg\"; textFormat: Text.PlainText; font: Theme.body }"), ColorScheme::Light);
    EXPECT_GE(body.height(), 16);
    EXPECT_LE(body.height(), 19);
}
