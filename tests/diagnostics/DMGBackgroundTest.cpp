#include "diagnostics/DMGBackground.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(DMGBackground, WritesBothPicturesIntoANewFolderAndReplacesThem)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a/b"));
    DMGBackground::render(folder);
    const QImage one(QDir(folder).filePath(QStringLiteral("background.png")));
    const QImage two(QDir(folder).filePath(QStringLiteral("background@2x.png")));
    ASSERT_EQ(one.size(), QSize(660, 420));
    ASSERT_EQ(two.size(), QSize(1320, 840));
    // The same drawing: background, well and arrow colours at the same points.
    for (const QPoint p : {QPoint(5, 5), QPoint(180, 300), QPoint(330, 187)}) {
        const QColor a = one.pixelColor(p);
        const QColor b = two.pixelColor(p * 2);
        EXPECT_LE(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()), 40)
            << p.x() << "," << p.y();
    }
    EXPECT_EQ(one.pixelColor(5, 5), QColor(250, 250, 251));
    EXPECT_EQ(one.pixelColor(180, 300), QColor(240, 240, 242));
    // The curve's middle, (330, 187), lies under the blue stroke.
    EXPECT_GT(one.pixelColor(330, 187).blue() - one.pixelColor(330, 187).red(), 100);
    QFile::resize(QDir(folder).filePath(QStringLiteral("background.png")), 3);
    DMGBackground::render(folder);
    EXPECT_EQ(QImage(QDir(folder).filePath(QStringLiteral("background.png"))).size(), QSize(660, 420));
}

TEST(DMGBackground, TheArrowRunsBetweenTheWellsWithTwoBarbs)
{
    const QPainterPath path = DMGBackground::arrow(QRectF(278, 177, 104, 34));
    // Curve S→E (kept as the equivalent cubic), then two barbs, each a move and a line.
    ASSERT_EQ(path.elementCount(), 8);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(282, 203));
    // The quadratic's control point (330, 171) as the cubic's first control point: S + 2/3 (C − S).
    EXPECT_NEAR(path.elementAt(1).x, 314, 1e-9);
    EXPECT_NEAR(path.elementAt(1).y, 203 - 64.0 / 3, 1e-9);
    const int n = path.elementCount();
    EXPECT_NEAR(path.elementAt(n - 4).x, 363.1, 0.1);
    EXPECT_NEAR(path.elementAt(n - 4).y, 201.5, 0.1);
    EXPECT_NEAR(path.elementAt(n - 2).x, 370.1, 0.1);
    EXPECT_NEAR(path.elementAt(n - 2).y, 191.4, 0.1);
    EXPECT_EQ(QPointF(path.elementAt(n - 1)), QPointF(376, 203));
}

TEST(DMGBackground, AFolderThatCannotBeMadeIsAnError)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_THROW(DMGBackground::render(file + QStringLiteral("/x")), std::exception);
}
