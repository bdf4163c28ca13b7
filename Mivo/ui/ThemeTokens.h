#pragma once
#include "ui/ThemeColor.h"

#include <QFont>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The design tokens: colour pairs in declaration order, the nine hues, the island's fixed colours, the motion
// curves and the type scale. Every screen takes its colours, sizes and curves from here.
//
// Thread rule: any thread. The tables are constants; font tokens are built on each call.
namespace ThemeTokens {

struct NamedColor {
    const char* name;
    ThemeColor::Pair pair;
};

// Every colour token, in declaration order ("bg", "surface", ..., "hairShadow").
[[nodiscard]] const std::vector<NamedColor>& colors();
// The token of that name; std::nullopt for an unknown name.
[[nodiscard]] std::optional<ThemeColor::Pair> find(const QString& name);
// The token of that name; an unknown name is a programming error and gives opaque magenta.
[[nodiscard]] ThemeColor::Pair color(const char* name);

// The hues, in declaration order.
enum class Hue { Blue, Violet, Pink, Orange, Amber, Green, Teal, Red, Slate };
inline constexpr int hueCount = 9;
struct HueColors {
    ThemeColor::Pair tint;
    ThemeColor::Pair ink;
    ThemeColor::Pair fill;
    std::uint32_t avatar; // one fixed colour in both appearances
};
[[nodiscard]] const HueColors& hue(Hue hue);
// Lower-case case name ("blue" ... "slate").
[[nodiscard]] QString hueName(Hue hue);

// The island is dark in both appearances: single fixed colours (white or a hex at an opacity).
[[nodiscard]] const std::vector<NamedColor>& islandColors();

// A spring of the response/damping model: response is the period of the undamped oscillation in seconds,
// damping the fraction of critical damping (1 = critical). For a unit mass the stiffness is (2π/response)² and
// the damping coefficient 4π·fraction/response.
struct Spring {
    double response;
    double dampingFraction;
};
inline constexpr Spring springLayout{0.32, 0.82};   // Motion.spring
inline constexpr Spring springQuick{0.2, 0.86};     // Motion.quick
inline constexpr Spring springIslandOpen{0.38, 0.9};
inline constexpr Spring springIslandClose{0.3, 0.95};
inline constexpr double fadeSeconds = 0.13;          // Motion.fade, ease-out
inline constexpr double reducedMotionSeconds = 0.12; // ease-in-out used instead of a spring under reduced motion

// Type scale, sizes in points.
struct FontToken {
    const char* name;
    double size;
    QFont::Weight weight;
    bool mono;
};
[[nodiscard]] const std::vector<FontToken>& fonts();

// Families that stand for the system user-interface font and the monospaced design.
inline constexpr const char* uiFamily = "Inter";
inline constexpr const char* monoFamily = "DejaVu Sans Mono";

// The user-interface family under the name it is installed by ("Inter", or its variable font's own name).
[[nodiscard]] QString installedUiFamily();

// A font of the user-interface (or mono) family at `points` (one point is one device-independent pixel).
[[nodiscard]] QFont makeFont(double points, QFont::Weight weight, bool mono = false);

} // namespace ThemeTokens
