#include "diagnostics/DMGBackground.h"

#include "base/MivoError.h"
#include "ui/MivoMark.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QSaveFile>
#include <cmath>

namespace DMGBackground {
namespace {

QFont systemFont(double points, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw MivoError(file.errorString());
    if (file.write(data) != data.size() || !file.commit())
        throw MivoError(file.errorString());
}

} // namespace

QPainterPath arrow(const QRectF& r)
{
    const QPointF s(r.left() + 4, r.bottom() - 8);
    const QPointF e(r.right() - 6, r.bottom() - 8);
    const QPointF c(r.center().x(), r.top() - 6);
    QPainterPath path(s);
    path.quadTo(c, e);
    const double theta = std::atan2(e.y() - c.y(), e.x() - c.x()) + M_PI;
    for (const double phi : {theta - 0.49, theta + 0.49}) {
        path.moveTo(e.x() + 13 * std::cos(phi), e.y() + 13 * std::sin(phi));
        path.lineTo(e);
    }
    return path;
}

QImage draw(int scale)
{
    QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(QColor(250, 250, 251));
    // Fonts are sized in points against a 72-dpi image so that one point is one unit before scaling.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);

    // Heading: the mark and the name in a row, the instruction 10 points below, centred, 30 points from the top.
    const QFont nameFont = systemFont(17, QFont::DemiBold);
    const QFont hintFont = systemFont(13.5, QFont::Medium);
    const QFontMetricsF nameMetrics(nameFont, &image);
    const QFontMetricsF hintMetrics(hintFont, &image);
    const QString name = QStringLiteral("Mivo");
    const QString hint = QStringLiteral("Drag Mivo into Applications to install");
    const double markSize = 26;
    const double rowHeight = std::max(markSize, nameMetrics.height());
    const double rowWidth = markSize + 8 + nameMetrics.horizontalAdvance(name);
    const double rowLeft = (width - rowWidth) / 2;
    const double top = 30;
    p.save();
    p.translate(rowLeft, top + (rowHeight - markSize) / 2);
    MivoMark::Params mark;
    mark.size = markSize;
    mark.notch = 1;
    mark.eyes = 1;
    mark.look = QPointF(0, 0);
    mark.listening = false;
    mark.alive = false;
    mark.still = true;
    MivoMark::draw(p, mark, 0, scale);
    p.restore();
    p.setFont(nameFont);
    p.setPen(QColor(28, 28, 30));
    p.drawText(QRectF(rowLeft + markSize + 8, top, nameMetrics.horizontalAdvance(name) + 2, rowHeight),
               Qt::AlignLeft | Qt::AlignVCenter, name);
    p.setFont(hintFont);
    p.setPen(QColor(107, 107, 114));
    p.drawText(QRectF(0, top + rowHeight + 10, width, hintMetrics.height()), Qt::AlignHCenter | Qt::AlignTop, hint);

    // The two wells.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 240, 242));
    for (const double x : {180.0, 480.0})
        p.drawRoundedRect(QRectF(x - 88, 214 - 98, 176, 196), 30, 30);

    // The arrow.
    QPen pen(QColor(75, 132, 243), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow(QRectF(330 - 52, 194 - 17, 104, 34)));
    p.end();
    return image;
}

void render(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw MivoError(QStringLiteral("Couldn't create the folder %1.").arg(folder));
    for (const int scale : {1, 2}) {
        const QImage image = draw(scale);
        if (image.isNull())
            throw MivoError(QStringLiteral("Couldn't draw the DMG background"));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG") || png.isEmpty())
            throw MivoError(QStringLiteral("Couldn't encode PNG"));
        writeFile(QDir(folder).filePath(scale == 1 ? QStringLiteral("background.png")
                                                   : QStringLiteral("background@2x.png")),
                  png);
    }
}

} // namespace DMGBackground
