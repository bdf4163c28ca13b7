// The genie's vertex maths against its rules (rest, bend, slide, mouth), its grid and index list, the eased
// progress, the run length and its slow motion, and the CPU frames: the whole page at rest, nothing at the end.
#include "island/GenieRenderer.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// The page covers x 160 to 560 and y 40 to 300, with y growing upwards, so the mouth at y 444 lies
// above it. Its x of 360 is the page's own centre, which makes the motion symmetrical.
GenieUniforms uniforms(float t)
{
    GenieUniforms g;
    g.viewSize[0] = 720;
    g.viewSize[1] = 460;
    g.pageOrigin[0] = 160;
    g.pageOrigin[1] = 40;
    g.pageSize[0] = 400;
    g.pageSize[1] = 260;
    g.mouth[0] = 360;
    g.mouth[1] = 444;
    g.mouthWidth = 108;
    g.t = t;
    return g;
}

// Half the size of the 400 × 260 rectangle it is drawn into, so the frames also scale it. White
// sets it apart from the grey background when pixels are counted.
QImage whitePage()
{
    QImage page(200, 130, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    return page;
}

} // namespace

TEST(GenieRenderer, VerticesRestBendSlideAndEndInTheMouth)
{
    // u runs from left to right and v from the top down, against y. At rest u = 1, v = 1 gives x =
    // 160 + 400 = 560 and y = 40, while v = 0 gives y = 40 + 260 = 300.
    struct Case { const char* name; float t; double u, v; double x, y; double pull; };
    const Case cases[] = {
        {"at rest, top left", 0, 0, 0, 160, 300, 0},
        {"at rest, bottom right", 0, 1, 1, 560, 40, 0},
        {"at rest, centre", 0, 0.5, 0.5, 360, 170, 0},
        // Until t = 0.28 nothing rises: the top row (nearest the mouth) bends the most, the bottom row not at all.
        {"bending, bottom row stays", 0.2f, 0, 1, 160, 40, 0},
        {"the end: all in the mouth, left edge", 1, 0, 0, 360 - 0.41 * 108, 444, 1},
        {"the end: right edge", 1, 1, 1, 360 + 0.41 * 108, 444, 1},
    };
    for (const Case& c : cases) {
        const GenieRenderer::Vertex p = GenieRenderer::vertex(c.u, c.v, uniforms(c.t));
        EXPECT_NEAR(p.x, c.x, 1e-3) << c.name;
        EXPECT_NEAR(p.y, c.y, 1e-3) << c.name;
        EXPECT_NEAR(p.pull, c.pull, 1e-3) << c.name;
    }
    // Taken on the left edge, where leaning towards the mouth means a larger x.
    const GenieRenderer::Vertex top = GenieRenderer::vertex(0, 0, uniforms(0.2f));
    const GenieRenderer::Vertex middle = GenieRenderer::vertex(0, 0.5, uniforms(0.2f));
    EXPECT_DOUBLE_EQ(top.y, 300) << "nothing rises before t = 0.28";
    EXPECT_GT(top.x, middle.x) << "rows nearer the mouth lean in more";
    EXPECT_GT(middle.x, 160.0);
    EXPECT_GT(GenieRenderer::vertex(0.5, 1, uniforms(0.6f)).y, 40.0) << "after 0.28 the page slides up";
    // Steps of a quarter are exact in binary, so both loops reach 1 and the far edges are tested
    // too.
    for (double u = 0; u <= 1; u += 0.25)
        for (double v = 0; v <= 1; v += 0.25)
            EXPECT_DOUBLE_EQ(GenieRenderer::vertex(u, v, uniforms(1)).y, 444);
}

TEST(GenieRenderer, GridIndicesEasingAndRunLength)
{
    const std::vector<float> grid = GenieRenderer::grid();
    // 17 columns by 97 rows make 1649 points, each with a u and a v.
    ASSERT_EQ(grid.size(), 1649u * 2);
    EXPECT_FLOAT_EQ(grid[2], 0.0625f) << "u steps of 1/16";
    EXPECT_FLOAT_EQ(grid[17 * 2 + 1], 1.0f / 96) << "v steps of 1/96, row by row from the top";
    const std::vector<std::uint16_t> idx = GenieRenderer::indices();
    // 16 × 96 cells with two triangles of three indices each: 1536 × 6 = 9216. The first cell
    // joins points 0 and 1 to 17 and 18 in the row below.
    ASSERT_EQ(idx.size(), 9216u);
    EXPECT_EQ((std::vector<std::uint16_t>(idx.begin(), idx.begin() + 6)), (std::vector<std::uint16_t>{0, 17, 1, 1, 17, 18}));
    EXPECT_EQ(idx.back(), 1648);

    // The values follow 2p² up to the middle and mirror it after that: 0.25 gives 0.125 and 0.75
    // gives 0.875. Progress outside 0 to 1 is held at the nearer end.
    struct Ease { double p, eased; };
    for (const Ease e : {Ease{0, 0}, Ease{0.25, 0.125}, Ease{0.5, 0.5}, Ease{0.75, 0.875}, Ease{1, 1}, Ease{1.5, 1}, Ease{-1, 0}})
        EXPECT_DOUBLE_EQ(GenieRenderer::eased(e.p), e.eased) << e.p;

    struct Slow { const char* value; double seconds; };
    // The value multiplies a run of 0.7 seconds, so 3 gives 2.1. Zero, negative, unreadable or
    // infinite values and those above 20 fall back to 0.7, while 20 itself still counts.
    const Slow slows[] = {{"", 0.7}, {"3", 2.1}, {"0.5", 0.35}, {"20", 14}, {"20.5", 0.7}, {"0", 0.7},
                          {"-2", 0.7}, {"nan", 0.7}, {"inf", 0.7}, {"fast", 0.7}, {"1e400", 0.7}};
    for (const Slow& s : slows)
        EXPECT_NEAR(GenieRenderer::runSeconds(QByteArray(s.value)), s.seconds, 1e-9) << "MIVO_SLOWMO=" << s.value;
}

TEST(GenieRenderer, SnapshotsShowTheWholePageAtRestAndNothingAtTheEnd)
{
    const QImage page = whitePage();
    const QRectF rect(160, 40, 400, 260);
    const QImage rest = GenieRenderer::snapshot(0, page, rect, {360, 444}, 108, {720, 460}, 1);
    ASSERT_EQ(rest.size(), QSize(720, 460));
    // The page's outline is softened by about a pixel; the rest of its 400 × 260 is white.
    EXPECT_GT(GenieRenderer::whitePixels(rest), 398 * 258);
    EXPECT_LE(GenieRenderer::whitePixels(rest), 400 * 260);
    const QColor grey(rest.pixel(10, 10));
    EXPECT_NEAR(grey.red(), 237, 1) << "the grey background";
    EXPECT_NEAR(grey.blue(), 242, 1);
    EXPECT_EQ(QColor(rest.pixel(360, 230)), QColor(Qt::white)) << "undistorted and not darkened at rest";

    const QImage half = GenieRenderer::snapshot(0.5, page, rect, {360, 444}, 108, {720, 460}, 1);
    const int halfWhite = GenieRenderer::whitePixels(half);
    // Without this an empty frame would pass the next check as well.
    EXPECT_GT(halfWhite, 0);
    EXPECT_LT(halfWhite, GenieRenderer::whitePixels(rest)) << "half way the page is narrower";
    // At the end all points share y = 444, so the page has no area left to paint.
    EXPECT_EQ(GenieRenderer::whitePixels(GenieRenderer::snapshot(1, page, rect, {360, 444}, 108, {720, 460}, 1)), 0);

    // The last argument scales the view: 400 × 300 at 2 gives 800 × 600 pixels.
    EXPECT_EQ(GenieRenderer::snapshot(0, page, rect, {360, 444}, 108, {400, 300}, 2).size(), QSize(800, 600));
    EXPECT_TRUE(GenieRenderer::snapshot(0, QImage(), rect, {360, 444}, 108, {720, 460}, 1).isNull());
}
