#pragma once
#include <QPainterPath>
#include <QRectF>
#include <optional>
#include <vector>

// The notch the island hangs from, on one screen. Screens on this desktop have no camera notch: the island draws
// a substitute of 180 × 28 points at the top centre of the screen, and every rule that reads the notch reads that.
// Rectangles are in Qt's global coordinates (origin at the top left of the virtual desktop, y growing down).
//
// Thread rule: any thread (a value); `current()` reads the screen list and is main thread only.
struct NotchGeometry {
    static constexpr double substituteWidth = 180;
    static constexpr double substituteHeight = 28;
    // The island's panel: a fixed 608 × 420 rectangle whose top edge is the screen's and whose centre is the notch's.
    static constexpr double panelWidth = 608;
    static constexpr double panelHeight = 420;

    QRectF screenFrame;
    double centerX = 0;
    double width = substituteWidth;
    double height = substituteHeight;
    bool hasNotch = false;
    bool operator==(const NotchGeometry&) const = default;

    // The substitute notch of a screen with this whole frame (not its visible frame).
    [[nodiscard]] static NotchGeometry forScreen(const QRectF& frame);
    // The screen the island is built on: the one holding the centre of the meeting's window when one is known,
    // else the primary screen (`primary` indexes `screens`), else the first; a bare 1440 × 900 area at the origin
    // when there is no screen at all.
    [[nodiscard]] static NotchGeometry choose(const std::vector<QRectF>& screens, std::optional<std::size_t> primary,
                                              const std::optional<QRectF>& meetingWindow);
    // `choose` over the application's screens.
    [[nodiscard]] static NotchGeometry current(const std::optional<QRectF>& meetingWindow = std::nullopt);

    // The island panel's frame on this screen.
    [[nodiscard]] QRectF panelFrame() const;
    // A rectangle of the panel's own coordinates (top-down from its top-left corner) in global coordinates.
    [[nodiscard]] QRectF toGlobal(const QRectF& panelRect) const;
};

// The island's outline for a rectangle (y down): a top edge that reaches `flare` points out beyond both sides
// before curving down into them, and rounded bottom corners of `bottomRadius`. A negative flare draws as 0; the
// radius is cut to half the width and half the height. The path is 2·flare wider than the rectangle along the top.
[[nodiscard]] QPainterPath islandOutline(const QRectF& rect, double flare, double bottomRadius);
