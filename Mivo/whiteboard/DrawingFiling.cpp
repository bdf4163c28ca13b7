/*
 * Makes a meeting file out of the board's ink. `cropWithin` settles which part of the canvas is
 * kept, `inkedPicture` paints that part, `encodePng` turns the picture into bytes, and `fileInto`
 * writes them to a temporary file for the store to take in. A step that fails gives an empty
 * value, which the next one takes as its own failure, so a caller can chain them and test only the
 * last result. Nothing is kept between calls.
 */
#include "whiteboard/DrawingFiling.h"

#include "base/DateFormat.h"
#include "base/LogCategories.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "platform/DesktopWindows.h"
#include "whiteboard/StrokeCanvas.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

namespace DrawingFiling {

// A crop that misses the canvas intersects to an empty rectangle and fails the same size test as a
// sliver. On a canvas 800 wide, a crop from x = 750 that is 100 wide is cut to 50.
std::optional<QRectF> cropWithin(QSizeF canvas, const std::optional<QRectF>& crop)
{
    if (canvas.width() <= 0 || canvas.height() <= 0)
        return std::nullopt;
    const QRectF whole(QPointF(0, 0), canvas);
    const QRectF r = crop ? crop->intersected(whole) : whole;
    if (r.width() <= 1 || r.height() <= 1)
        return std::nullopt;
    return r;
}

QImage inkedPicture(const QImage* picture, const QList<WhiteboardState::Stroke>& strokes, QSizeF canvas,
                    const std::optional<QRectF>& crop)
{
    const auto r = cropWithin(canvas, crop);
    if (!r)
        return {};
    QImage out(qRound(r->width() * 2), qRound(r->height() * 2), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    // Set before the painter opens, so that it works in points and the scale of two is applied for
    // it.
    out.setDevicePixelRatio(2);
    out.fill(Qt::white);
    QPainter painter(&out);
    // Brings the crop's corner to the image's origin, so the picture and the strokes can both keep
    // their canvas coordinates.
    painter.translate(-r->topLeft());
    if (picture && !picture->isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), canvas), *picture);
    }
    StrokeCanvas ink;
    ink.strokes = strokes;
    ink.drawCommitted(painter);
    painter.end();
    return out;
}

QRectF localRect(const QRectF& global, const QRectF& screen) { return global.translated(-screen.topLeft()); }

QRectF globalRect(const QRectF& local, const QRectF& screen) { return local.translated(screen.topLeft()); }

std::optional<QRectF> frontWindowRect(qint64 pid, const std::vector<DesktopWindow>& windows, const QRectF& screen)
{
    for (auto w = windows.rbegin(); w != windows.rend(); ++w)
        if (w->pid == pid && w->normal && w->viewable) {
            // The front match decides: if its frame is empty the answer is none, and windows lower
            // in the stack are not tried.
            if (w->geometry.isEmpty())
                return std::nullopt;
            return localRect(QRectF(w->geometry), screen);
        }
    return std::nullopt;
}

QString timeText(const QDateTime& moment) { return DateFormat::format(moment, QStringLiteral("h.mm a")); }

QString drawingFileName(const QString& label, const QDateTime& moment)
{
    return label + QStringLiteral(" \u00B7 ") + timeText(moment) + QStringLiteral(".png");
}

QString whiteboardFileName(const QDateTime& moment)
{
    return QStringLiteral("Whiteboard ") + timeText(moment) + QStringLiteral(".png");
}

QByteArray encodePng(const QImage& picture)
{
    QByteArray data;
    QBuffer buffer(&data);
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return {};
    return data;
}

namespace {
// A file name that names one file in the folder: no separators, no NUL, not "." or "..", at most 200 bytes.
QString safeComponent(const QString& name)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('-')).remove(QChar(0));
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("Drawing.png");
    // Cuts from the front so that the extension survives. The limit is in UTF-8 bytes, where one
    // character may take several.
    while (safe.toUtf8().size() > 200)
        safe.remove(0, 1);
    return safe;
}
} // namespace

Resource* fileInto(MeetingStore& store, Meeting* meeting, const QByteArray& png, const QString& name)
{
    if (!meeting || png.isEmpty())
        return nullptr;
    // A folder of its own for this save (QTemporaryDir: made exclusively, 0700), removed with what it holds.
    QTemporaryDir folder;
    if (!folder.isValid())
        return nullptr;
    const QString path = folder.filePath(safeComponent(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(png) != png.size() || !file.flush()) {
        qCWarning(lcWhiteboard).noquote() << QStringLiteral("could not write the drawing (%1)").arg(file.errorString());
        return nullptr;
    }
    file.close();
    Resource* resource = store.addFile(QUrl::fromLocalFile(path), meeting);
    QFile::remove(path);
    if (!resource)
        return nullptr;
    // The resource may come back under the name made safe, such as "A-B.png" for "A/B.png"; the
    // name asked for is then set and saved.
    if (resource->name() != name) {
        resource->setName(name);
        store.save();
    }
    return resource;
}

} // namespace DrawingFiling
