#include "ui/Blur.h"
#include "ui/BoxShadow.h"
#include "support/SoftwareScene.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The shadow as one blur of the whole picture: what the sliced drawing must give.
QImage wholeBlur(QSizeF shape, double extent, double radius, double blur, QPointF offset, const QColor& color, double scale)
{
    QImage image(int(std::ceil((shape.width() + 2 * extent) * scale)), int(std::ceil((shape.height() + 2 * extent) * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(extent, extent) + offset, shape), radius, radius);
    p.fillPath(path, color);
    p.end();
    Blur::gaussian(image, blur * 0.5 * scale);
    return image;
}

} // namespace

// Large shapes are blurred at a small size and stretched; every pixel must still be the whole picture's (within
// one step of rounding), at fractional sizes, offsets, scales and radii larger than the blur.
TEST(BoxShadow, TheStretchedShadowIsTheWholePicturesBlur)
{
    struct Case {
        QSizeF shape;
        double radius, blur;
        QPointF offset;
        double scale;
    };
    const Case cases[] = {
        {{720, 52}, 14, 24, {0, 8}, 1},      // a wide search field
        {{603.5, 310.25}, 12, 16, {0, 4}, 1}, // fractional sizes
        {{400, 400}, 40, 6, {-3, 5}, 2},      // a round corner beyond the blur, at twice the scale
        {{300, 90}, 0, 30, {7, -2}, 1.5},     // square corners, a wide blur
        {{90, 40}, 10, 12, {0, 2}, 1},        // too small to slice: drawn whole
    };
    for (const Case& c : cases) {
        BoxShadow item;
        item.setBlur(c.blur);
        item.setOffsetX(c.offset.x());
        item.setOffsetY(c.offset.y());
        const double extent = item.extent();
        const QColor color(10, 20, 30, 60);
        const QImage got = BoxShadow::render(c.shape, extent, c.radius, c.blur, c.offset, color, c.scale);
        const QImage want = wholeBlur(c.shape, extent, c.radius, c.blur, c.offset, color, c.scale);
        ASSERT_EQ(got.size(), want.size()) << c.shape.width() << "x" << c.shape.height();
        int worst = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x) {
                const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 1) << c.shape.width() << "x" << c.shape.height() << " at scale " << c.scale;
        // A shadow is there at all: the middle under the shape is dark.
        EXPECT_GT(qAlpha(got.pixel(got.width() / 2, got.height() / 2)), 0);
    }
}

// The window draws the item as its nine pieces of the small picture: the grabbed window must be the whole
// picture over the window's ground, for a sliced card, one too small to slice, and the card again after a
// resize (the pieces move, the picture is drawn for the new size).
TEST(BoxShadow, TheWindowDrawsTheWholePicture)
{
    ASSERT_TRUE(softwareScene);
    QQuickWindow window;
    window.setColor(Qt::white);
    window.resize(1100, 760);
    BoxShadow item(window.contentItem());
    item.setRadius(18);
    item.setBlur(30);
    item.setOffsetY(12);
    const QColor color(0, 0, 0, 160); // dark, so a misplaced piece shows
    item.setColor(color);
    item.setPosition(QPointF(10, 10));
    const double extent = item.extent();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10'000));
    for (const QSizeF shape : {QSizeF(920, 554), QSizeF(90, 40), QSizeF(700, 300)}) {
        item.setSize(shape + QSizeF(2 * extent, 2 * extent));
        const QImage grabbed = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(grabbed.size(), QSize(1100, 760)) << "drawn at scale 1 here";
        QImage want(grabbed.size(), QImage::Format_ARGB32_Premultiplied);
        want.fill(Qt::white);
        QPainter p(&want);
        p.drawImage(QPointF(10, 10), BoxShadow::render(shape, extent, 18, 30, {0, 12}, color, 1));
        p.end();
        want = want.convertToFormat(QImage::Format_ARGB32);
        int worst = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x) {
                const QRgb a = grabbed.pixel(x, y), b = want.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 2) << shape.width() << "x" << shape.height();
        EXPECT_LT(qRed(grabbed.pixel(10 + int(extent + shape.width() / 2), int(10 + extent + shape.height() + 10))), 250)
            << "the shadow shows below the shape";
    }
}
