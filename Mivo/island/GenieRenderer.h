#pragma once
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <vector>

// The values the genie's vertex step reads, as the shader's uniform block holds them: 48 bytes of 32-bit floats,
// in points of the view with the origin at the bottom left and y growing upward.
struct GenieUniforms {
    float viewSize[2] = {0, 0};
    float pageOrigin[2] = {0, 0}; // the page's bottom-left corner at rest
    float pageSize[2] = {0, 0};
    float mouth[2] = {0, 0};      // where the page disappears (the notch)
    float mouthWidth = 180;
    float t = 0;                  // 0: the page at rest; 1: gone
    float pad0 = 0;
    float pad1 = 0;
};
static_assert(sizeof(GenieUniforms) == 48, "the shader reads 48 bytes");

// The genie that pours a page into the notch: a grid of 17 × 97 vertices over the page whose sides first bend into
// a funnel towards the mouth, then slide up through it, narrowing, until the last row has gone in; the page darkens
// by up to 30 % as it is pulled and fades out in the last stretch before the mouth. The island's view runs the same
// vertex and pixel steps as a shader over a grid mesh (genie.vert, genie.frag); this class is their CPU twin, which
// draws single frames for previews and for the software renderer, and the tables the tests check.
//
// Thread rule: any thread; everything here is a pure function of its arguments.
class GenieRenderer {
public:
    static constexpr int columns = 17, rows = 97;
    static constexpr int indexCount = (columns - 1) * (rows - 1) * 6; // 9216
    static constexpr double defaultSeconds = 0.7;

    struct Vertex {
        double x = 0, y = 0; // view points, y up
        double pull = 0;     // 0 far from the mouth, 1 at it
    };

    // The Hermite step and the linear mix of the shader language.
    [[nodiscard]] static double smoothstep(double a, double b, double x);
    // Where the grid point (u, v) goes at the uniforms' progress (v = 0 is the page's top row).
    [[nodiscard]] static Vertex vertex(double u, double v, const GenieUniforms& uniforms);
    // The texture coordinates of the grid, row by row from the top, left to right; and the triangle list over
    // them: for each cell (a, b, a + 1) and (a + 1, b, b + 1), b being the point below a.
    [[nodiscard]] static std::vector<float> grid();
    [[nodiscard]] static std::vector<std::uint16_t> indices();
    // Ease in and out: 2p² up to the middle, then 1 − (2 − 2p)² / 2; p is kept within 0…1.
    [[nodiscard]] static double eased(double p);
    // A run's length: 0.7 s times "MIVO_SLOWMO" when it holds a finite number above 0 and at most 20, else 0.7 s
    // (so every run ends).
    [[nodiscard]] static double runSeconds(const QByteArray& slowMotion);
    [[nodiscard]] static double runSeconds();

    // One frame at progress `t`, drawn on the CPU into a picture of `canvas` × `scale` pixels over `background`;
    // `pageRect`, `mouth` and `mouthWidth` in canvas points with y up. A null page gives a null picture.
    [[nodiscard]] static QImage snapshot(double t, const QImage& page, const QRectF& pageRect, const QPointF& mouth,
                                         double mouthWidth, const QSizeF& canvas, double scale,
                                         const QColor& background = QColor::fromRgbF(0.93f, 0.93f, 0.95f, 1.0f));
    // The same frame drawn over whatever `target` holds (premultiplied), in `target`'s pixels at `scale`.
    static void draw(QImage& target, double t, const QImage& page, const QRectF& pageRect, const QPointF& mouth,
                     double mouthWidth, const QSizeF& canvas, double scale);
    // Pixels whose red, green and blue are all above 245: how much of a white page shows.
    [[nodiscard]] static int whitePixels(const QImage& image);
};
