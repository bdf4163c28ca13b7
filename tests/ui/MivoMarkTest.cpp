#include "base/TimeSource.h"
#include "ui/MivoMark.h"
#include "ui/MivoMarkDots.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <gtest/gtest.h>

TEST(MivoMarkDots, GridOfTwentyTwoRowsWithTheFixedRows)
{
    const auto& dots = MivoMarkDots::table;
    ASSERT_EQ(dots.size(), 572u);
    for (int j = 0; j < 22; ++j)
        for (int k = 0; k < 26; ++k) {
            const auto& d = dots[std::size_t(j * 26 + k)];
            EXPECT_NEAR(d.x, std::round((-23.0 + 42.68 * k) * 10) / 10, 1e-9);
            EXPECT_NEAR(d.y, std::round((128.3 + 42.68 * j) * 10) / 10, 1e-9);
            EXPECT_GE(d.r, 2.80);
            EXPECT_LE(d.r, 13.60);
        }
    EXPECT_DOUBLE_EQ(dots[0].r, 2.84);
    EXPECT_DOUBLE_EQ(dots[25].r, 2.84);
    EXPECT_DOUBLE_EQ(dots[14 * 26 + 12].r, 7.71);
    EXPECT_DOUBLE_EQ(dots[14 * 26 + 25].r, 13.60);
    EXPECT_DOUBLE_EQ(dots[21 * 26 + 25].r, 5.90);
    EXPECT_DOUBLE_EQ(dots.back().x, 1044.0);
    EXPECT_DOUBLE_EQ(dots.back().y, 1024.6);
    // Each row keeps to its smallest and largest radius.
    const double bounds[22][2] = {{2.80, 3.10}, {5.05, 5.25}, {5.03, 5.27}, {4.35, 4.72}, {4.96, 5.28}, {5.01, 5.27},
                                  {4.36, 5.12}, {5.05, 6.76}, {5.01, 7.93}, {5.02, 9.03}, {4.36, 9.51}, {5.04, 11.18},
                                  {5.14, 12.40}, {6.67, 12.99}, {7.71, 13.60}, {5.10, 12.42}, {4.43, 10.66},
                                  {4.99, 10.30}, {5.00, 9.03}, {4.54, 7.39}, {5.10, 6.94}, {5.03, 5.90}};
    for (int j = 0; j < 22; ++j) {
        double lo = 100, hi = 0;
        for (int k = 0; k < 26; ++k) {
            lo = std::min(lo, dots[std::size_t(j * 26 + k)].r);
            hi = std::max(hi, dots[std::size_t(j * 26 + k)].r);
        }
        EXPECT_NEAR(lo, bounds[j][0], 1e-9) << "row " << j;
        EXPECT_NEAR(hi, bounds[j][1], 1e-9) << "row " << j;
    }
}

TEST(MivoMark, BlinkEyesPulseAndPupil)
{
    EXPECT_DOUBLE_EQ(MivoMark::blinkFactor(0), 1.0);
    EXPECT_NEAR(MivoMark::blinkFactor(0.07), 0.1, 1e-9);
    EXPECT_NEAR(MivoMark::blinkFactor(0.035), 0.55, 1e-9);
    EXPECT_NEAR(MivoMark::blinkFactor(0.12), 0.55, 1e-9);
    EXPECT_DOUBLE_EQ(MivoMark::blinkFactor(0.17), 1.0);
    EXPECT_NEAR(MivoMark::blinkFactor(4.1 + 0.07), 0.1, 1e-6);

    // Closed eyes shrink to tiny flat marks; half-open eyes never blink; wide-open eyes blink to 0.13.
    EXPECT_EQ(MivoMark::eyeScale(0, true, 0.07), QPointF(0.01, 0.08));
    EXPECT_EQ(MivoMark::eyeScale(0.5, true, 0.07), QPointF(0.5, 0.5));
    const QPointF wide = MivoMark::eyeScale(1.3, true, 0.07);
    EXPECT_DOUBLE_EQ(wide.x(), 1.0);
    EXPECT_NEAR(wide.y(), 0.13, 1e-9);
    EXPECT_DOUBLE_EQ(MivoMark::eyeScale(1.3, false, 0.07).y(), 1.3);

    EXPECT_DOUBLE_EQ(MivoMark::micPulse(false, 1.0), 1.0);
    EXPECT_NEAR(MivoMark::micPulse(true, std::numbers::pi / 12), 1.06, 1e-9);
    EXPECT_DOUBLE_EQ(MivoMark::waveFactor(100, 100, 5, false), 1.0);
    EXPECT_NEAR(MivoMark::waveFactor(0, 0, -std::numbers::pi / 3.2, true), 1.18, 1e-9);

    EXPECT_NEAR(MivoMark::pupilCentre(QPointF(1, 0)).x(), 689.157, 1e-9);
    EXPECT_NEAR(MivoMark::pupilCentre(QPointF(0, 1)).y(), 354.157, 1e-9);
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0, 10), Qt::UTC);
    EXPECT_DOUBLE_EQ(MivoMark::referenceSeconds(reference), 10.0);
}

TEST(MivoMark, GlyphOutlines)
{
    const QRectF notch = MivoMark::notchPath().boundingRect();
    EXPECT_NEAR(notch.bottom(), 466.823, 0.01);
    EXPECT_NEAR(notch.top(), -286.118, 0.01);
    EXPECT_NEAR(notch.left(), 0, 0.01);
    EXPECT_NEAR(notch.right(), 1049.1, 0.01);
    const QRectF mic = MivoMark::micPath().boundingRect();
    EXPECT_NEAR(mic.top(), 301.176, 0.01);
    EXPECT_NEAR(mic.bottom(), 426.666, 0.01);
    EXPECT_NEAR(mic.center().x(), 371.667, 0.01);
    // The whole microphone sits inside the left eyeball (centre 371.45, 326.27, radius 90.353).
    for (const QPointF corner : {mic.topLeft(), mic.topRight()})
        EXPECT_LT(std::hypot(corner.x() - 371.45, corner.y() - 326.27), 90.353);
}

namespace {
QColor pixelAt(const QImage& image, double designX, double designY, double size, double scale)
{
    const double s = size / 1024.0 * scale;
    return image.pixelColor(int(designX * s), int(designY * s));
}
} // namespace

TEST(MivoMark, DrawsTileNotchAndEyesWhereTheyBelong)
{
    MivoMark::Params params;
    params.size = 256;
    params.still = true;
    const QImage mark = MivoMark::image(params, 0, 2);
    ASSERT_EQ(mark.size(), QSize(512, 512));
    // The corner is cut by the tile's radius (200.784 units).
    EXPECT_EQ(mark.pixelColor(1, 1).alpha(), 0);
    // Between two dots, clear of the notch and the inner shadow: the tile blue.
    const QColor tile = pixelAt(mark, 41, 576.5, 256, 2);
    EXPECT_NEAR(tile.red(), 0x33, 3);
    EXPECT_NEAR(tile.green(), 0xB7, 3);
    EXPECT_NEAR(tile.blue(), 0xFE, 3);
    // Between the eyes: the black notch; the eyeball centres: white; the pupil: black.
    EXPECT_EQ(pixelAt(mark, 512, 300, 256, 2), QColor(Qt::black));
    EXPECT_EQ(pixelAt(mark, 657.47, 270, 256, 2), QColor(Qt::white));
    EXPECT_EQ(pixelAt(mark, 657.157, 326.157, 256, 2), QColor(Qt::black));
    // The grey copy shows 15.06 units under the notch's lowest edge.
    const QColor copy = pixelAt(mark, 512, 466.823 + 8, 256, 2);
    EXPECT_NEAR(copy.red(), 42, 6);

    // Notch 0: notch and eyes are pushed off the tile, which is plain dotted blue.
    params.notch = 0;
    const QImage hidden = MivoMark::image(params, 0, 2);
    const QColor top = pixelAt(hidden, 512, 60, 256, 2);
    EXPECT_GT(top.blue(), 200);
    EXPECT_GT(top.green(), 150);
}

// A live mark keeps the layers that do not change between frames: whatever was drawn before, a mark must come out
// as it does when everything is made afresh, for every size, pixel scale and notch position (the notch shadow
// moves with the notch; the mask and the inner shadow with the size and scale; the still dots with the size and
// scale; the pupil's cut with the look and the microphone's with its pulse).
TEST(MivoMark, KeptLayersGiveTheSameMarkAsAFreshDrawing)
{
    struct Case {
        double size, scale, notch;
        QPointF look = {};
        bool listening = false;
        bool alive = true;
    };
    const Case cases[] = {{77, 1, 1}, {77, 1, 0.5}, {77, 2, 1}, {77, 2, 0.5}, {91, 1, 1}, {91, 1, 0}, {91, 2, 0.25},
                          {112, 1, 1, {0.85, 0.55}}, {112, 1, 1, {-0.85, 0.55}}, {112, 1, 1, {}, true},
                          {120, 2, 1, {0.4, -0.3}, true}, {60, 1, 1, {}, false, false}, {60, 2, 1, {}, false, false},
                          {112, 1, 0.5, {}, false, false}};
    auto draw = [](const Case& c, double t) {
        MivoMark::Params params;
        params.size = c.size;
        params.notch = c.notch;
        params.look = c.look;
        params.listening = c.listening;
        params.alive = c.alive;
        return MivoMark::image(params, t, c.scale);
    };
    std::vector<QImage> fresh;
    for (const Case& c : cases) {
        MivoMark::dropKeptLayers();
        fresh.push_back(draw(c, 12.5));
    }
    // Every case after all the others, twice (once made by the cases before it, once kept), in reverse order.
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = std::size(cases); i-- > 0;) {
            const Case& c = cases[i];
            EXPECT_EQ(draw(c, 12.5), fresh[i]) << "size " << c.size << " scale " << c.scale << " notch " << c.notch
                                               << " case " << i << " round " << round;
        }
    // The frame time still moves what it should (the dots' wave), kept layers or not.
    EXPECT_NE(draw(cases[0], 13.0), fresh[0]);
}

// The dotted tile (kept while the dots are still, without the dots that touch no pixel) gives the pixels of the
// tile filled and every dot drawn on it in turn; with the notch in place it leaves out the dots under the notch,
// and once the notch is drawn over it the pixels are those of every dot drawn. At the sizes the pages use, at a
// crest of the wave and between crests, at 1, 1.5 and 2 pixels a point.
TEST(MivoMark, TheDottedTileIsTheTileWithEachDotDrawnInTurn)
{
    const auto oneByOne = [](double size, double t, bool animated, double scale) {
        QImage tile(int(std::ceil(size * scale)), int(std::ceil(size * scale)), QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.setPen(Qt::NoPen);
        p.fillRect(QRectF(0, 0, size, size), MivoMark::blue);
        p.setBrush(MivoMark::dotInk);
        const double s = size / 1024;
        for (const auto& d : MivoMarkDots::table) {
            const double r = s * d.r * MivoMark::waveFactor(d.x, d.y, t, animated);
            p.drawEllipse(QPointF(s * d.x, s * d.y), r, r);
        }
        return tile;
    };
    const auto underTheNotch = [](QImage tile, double size, double scale) {
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        QTransform design;
        design.scale(size / 1024, size / 1024);
        p.fillPath(design.map(MivoMark::notchPath()), Qt::black);
        return tile;
    };
    struct Case {
        double size, scale;
    };
    const Case cases[] = {{112, 1}, {112, 2}, {120, 1}, {120, 1.5}, {97, 1.25}, {60, 1}, {60, 2}, {22, 2}, {256, 1}};
    const double crest = -std::numbers::pi / 3.2; // the dot at the design's origin at its largest
    for (const bool animated : {true, false})
        for (const double t : {crest, 12.5, 1e8 + 0.37})
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "size " << c.size << " scale " << c.scale << " t " << t
                                                << (animated ? " waving" : " still"));
                MivoMark::dropKeptLayers();
                const QImage all = oneByOne(c.size, t, animated, c.scale);
                const QImage made = MivoMark::dottedTile(c.size, t, animated, c.scale);
                EXPECT_EQ(made, all);
                const QImage notchIn = MivoMark::dottedTile(c.size, t, animated, c.scale, true);
                EXPECT_NE(notchIn, all) << "leaves the dots under the notch out";
                EXPECT_EQ(underTheNotch(notchIn, c.size, c.scale), underTheNotch(all, c.size, c.scale));
                if (!animated) {
                    EXPECT_EQ(MivoMark::dottedTile(c.size, t + 1, false, c.scale), made) << "kept";
                    EXPECT_EQ(MivoMark::dottedTile(c.size, t + 1, false, c.scale, true), notchIn) << "kept";
                }
            }
}

TEST(MivoMark, ClockRunsOnlyWhileAliveAndNotStill)
{
    ScopedVirtualTime time;
    Theme::shared()->setPreviewMode(false);
    Theme::shared()->setReduceMotion(false);
    MivoMark mark;
    EXPECT_FALSE(mark.running());
    mark.setAlive(true);
    EXPECT_TRUE(mark.running());
    Theme::shared()->setReduceMotion(true);
    EXPECT_FALSE(mark.running());
    Theme::shared()->setReduceMotion(false);
    EXPECT_TRUE(mark.running());
    mark.setAlive(false);
    EXPECT_FALSE(mark.running());
    EXPECT_EQ(time.clock.pending(), 0u);
}
