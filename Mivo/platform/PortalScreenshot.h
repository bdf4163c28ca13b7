#pragma once
// A still of the whole desktop through the desktop's Screenshot portal (org.freedesktop.portal.Screenshot, not
// interactive: no dialog), the way a Wayland desktop lets an application see its windows; an X11 grab under
// XWayland shows none of them. The portal writes a file for the request and answers its address; the picture is
// read from it and the file, made for this request only, is removed, so a still lives only where Mivo files it.
//
//     PortalScreenshot::take(this, [](const PortalScreenshot::Result& r) { if (!r.image.isNull()) ... });
//
// Thread rule: main thread only; `done` runs once on the main thread.
#include "platform/PortalRequest.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>

class QObject;

namespace PortalScreenshot {

struct Result {
    QImage image;         // null when there is no picture
    bool cancelled = false; // the desktop answered "cancelled" (response 1)
    QString error;        // why there is no picture, for the log
};

// Whether the desktop's portal offers Screenshot, answered to `done` on the main thread without waiting (never
// once `context` is gone).
void askOffered(QObject* context, std::function<void(bool)> done, const QString& service = PortalRequest::desktopService);
// Asks for a still of the whole desktop. `context` ends the wait when destroyed (then `done` never runs).
void take(QObject* context, std::function<void(const Result&)> done, const QString& service = PortalRequest::desktopService);

// The part of a still of the whole desktop (`desktopArea`, in the same units as `screen`, the picture possibly
// scaled) that shows `screen`; the whole still when the screen is not inside the area.
[[nodiscard]] QImage cropToScreen(const QImage& desktop, const QRect& desktopArea, const QRect& screen);

} // namespace PortalScreenshot
