#pragma once
// The installer window's background picture: the product's mark and name, the instruction to drag Mivo into
// Applications, two soft wells for the icons and a curved arrow between them, always in the light appearance.
//
// Thread rule: any thread (draws with QPainter into images; needs a QGuiApplication for fonts).
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

namespace DMGBackground {
inline constexpr int width = 660;
inline constexpr int height = 420;

// The picture at `scale` pixels per point (660 × 420 points).
[[nodiscard]] QImage draw(int scale);
// The arrow's outline in `rect`: a quadratic curve arching upwards and two barbs at its end.
[[nodiscard]] QPainterPath arrow(const QRectF& rect);
// Writes "background.png" (scale 1) and "background@2x.png" (scale 2) into `folder`, creating it; throws
// MivoError (or the system's error text as one) on the first failure.
void render(const QString& folder);
} // namespace DMGBackground
