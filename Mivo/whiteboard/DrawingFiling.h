#pragma once
#include "whiteboard/WhiteboardState.h"

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <optional>
#include <vector>

class Meeting;
class MeetingStore;
class Resource;
struct DesktopWindow;

// The pictures the board files into meetings and the geometry behind them: the ink composed over a captured
// screen and cropped to a file's window, the names of saved drawings, and the filing itself into a private
// temporary folder and on into the library.
//
// Geometry is in virtual-desktop points with the origin at the top left and y downward, as the X server and the
// toolkit give it; a canvas has its origin at the top left of the screen it covers.
//
// Thread rule: main thread only, but for `encodePng` and `inkedPicture`, which work on plain values anywhere.
namespace DrawingFiling {

// The strokes drawn over `picture` (stretched to the canvas; white when there is none), cropped to `crop`
// (the whole canvas when none) within the canvas, at two pixels a point. Null when the canvas has no area or
// the crop keeps 1 point or less of it. Board pictures never appear: only strokes.
[[nodiscard]] QImage inkedPicture(const QImage* picture, const QList<WhiteboardState::Stroke>& strokes, QSizeF canvas,
                                  const std::optional<QRectF>& crop);
// The crop within the canvas, or none when it keeps 1 point or less.
[[nodiscard]] std::optional<QRectF> cropWithin(QSizeF canvas, const std::optional<QRectF>& crop);

// A desktop rectangle in the canvas space of `screen` (whose frame is given in desktop points).
[[nodiscard]] QRectF localRect(const QRectF& global, const QRectF& screen);
// A canvas rectangle back on the desktop.
[[nodiscard]] QRectF globalRect(const QRectF& local, const QRectF& screen);
// The front normal window of process `pid` among `windows` (bottom of the stack first), in the canvas space of
// `screen`; none when the process shows no window.
[[nodiscard]] std::optional<QRectF> frontWindowRect(qint64 pid, const std::vector<DesktopWindow>& windows, const QRectF& screen);

// "h.mm a" in the user's locale: "3.05 PM".
[[nodiscard]] QString timeText(const QDateTime& moment);
// "Drawing on Proposal · 3.05 PM.png" and "Whiteboard 3.05 PM.png".
[[nodiscard]] QString drawingFileName(const QString& label, const QDateTime& moment);
[[nodiscard]] QString whiteboardFileName(const QDateTime& moment);

// The picture as PNG bytes; empty when encoding fails.
[[nodiscard]] QByteArray encodePng(const QImage& picture);

// Files PNG bytes under `name` among the meeting's files: written into a folder made for this save (0700), copied
// into the library, the temporary file removed whatever happens. The resource keeps `name` as its display name
// even when the file name had to be made safe. The new resource, or none when writing or adding failed.
Resource* fileInto(MeetingStore& store, Meeting* meeting, const QByteArray& png, const QString& name);

} // namespace DrawingFiling
