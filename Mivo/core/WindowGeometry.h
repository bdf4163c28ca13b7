#pragma once
#include "island/NotchGeometry.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

// The window coordinator's frame arithmetic, as plain functions. All rectangles are in Qt's global screen
// coordinates (origin at the top left, y growing downwards) unless a name says otherwise.
//
// Thread rule: any thread (pure functions).
namespace WindowGeometry {

// The notch (on this desktop the substitute one) of the screen the island hangs from.
using Notch = NotchGeometry;

// The setup tour's document window: height = min(0.74 × visible height, 660), width = 0.8 × height,
// centred horizontally, its centre 20 points below the visible frame's centre.
QRectF tourDocumentPlannedFrame(const QRectF& visibleFrame);

// A rectangle in global coordinates converted into the notch-screen panel's own coordinates.
QRectF toPanel(const QRectF& rect, const QRectF& screenFrame);
// A flight needs a picture rectangle wider and taller than 1 point.
bool usableFlightRect(const QRectF& rect);
// width ÷ height, a height of 1 or less counted as 1.
double flightAspect(const QSizeF& size);
// Where the flying picture ends, in panel coordinates: inside 60 % of the notch width and 72 % of its height
// with the picture's aspect; centred on the notch; its centre at the notch height when the island is
// expanded, else at (height + 14) ÷ 2.
QRectF flightTarget(const Notch& notch, double aspect, bool islandExpanded);

// The genie shader's inputs, in the shader's convention: origin at the bottom left of the notch screen.
struct GenieUniforms {
    QSizeF viewSize;
    QPointF pageOrigin;
    QSizeF pageSize;
    QPointF mouth;
    double mouthWidth = 0;
    double t = 0;
    bool operator==(const GenieUniforms&) const = default;
};
GenieUniforms genieUniforms(const Notch& notch, const QRectF& rect);
// 0.7 s, scaled by $MIVO_SLOWMO when it holds a finite number above 0 and at most 20 (so every run ends).
double genieDuration(const QString& slowMotion);

// A page shown by a document view that scales the page to fit and centres it (single-page display): the
// rectangle of `pageRect` (page coordinates, origin bottom left, within `pageBox`) inside `viewRect`
// (top-left coordinates). Nothing for an empty page box or view.
std::optional<QRectF> pageToView(const QRectF& pageRect, const QRectF& pageBox, const QRectF& viewRect);

// Which window is the main window: the first, in window-list order, that is not a panel, can become the main
// window, and has an identifier beginning "main" or the title "Mivo" exactly.
struct WindowFacts {
    bool isPanel = false;
    bool canBecomeMain = true;
    QString identifier;
    QString title;
};
std::optional<std::size_t> mainWindowIndex(const std::vector<WindowFacts>& windows);

} // namespace WindowGeometry

namespace WindowGeometry {
// The main window's content size without measuring its views: the proposed size, the ideal one where the
// proposal leaves a dimension open, each raised to the minimum.
QSizeF fillWithoutMeasuring(std::optional<double> proposedWidth, std::optional<double> proposedHeight,
                            const QSizeF& minimum, const QSizeF& ideal);
} // namespace WindowGeometry
