#pragma once

#include <QString>

class QVariant;
class Theme;

// The desktop's "reduce motion" wish: GNOME's "enable-animations" (org.gnome.desktop.interface) read through
// the freedesktop settings portal; animations count as enabled when there is no portal or no such setting.
//
// Thread rule: main thread only. Nothing blocks: the first value arrives with the portal's answer to an
// asynchronous read, later ones with its change signals.
namespace ReducedMotion {
// Whether a value of "enable-animations" (possibly wrapped in bus variants) asks for reduced motion; an
// unreadable value does not.
[[nodiscard]] bool fromSetting(const QVariant& value);
// Sets `theme`'s reduceMotion when the portal answers and whenever it reports a change. `service` is the portal's
// bus name (a test's own portal goes by another, as the desktop's may already own this one).
void follow(Theme* theme, const QString& service = QStringLiteral("org.freedesktop.portal.Desktop"));
} // namespace ReducedMotion
