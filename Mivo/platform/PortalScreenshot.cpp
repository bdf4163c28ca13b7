/*
 * Takes a still of the whole desktop through the screenshot portal and cuts one screen out of it.
 * The request's answer is a file address; the callback reads the picture, removes the file if it
 * is recent enough, then reports once with either an image or an error text.
 */
#include "platform/PortalScreenshot.h"

#include "base/LogCategories.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

namespace {
const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
} // namespace

void PortalScreenshot::askOffered(QObject* context, std::function<void(bool)> done, const QString& service)
{
    // Any version number counts as offered; only a missing one answers false.
    PortalRequest::askInterfaceVersion(service, screenshotInterface, context,
                                       [done = std::move(done)](std::optional<uint> version) { done(version.has_value()); });
}

void PortalScreenshot::take(QObject* context, std::function<void(const Result&)> done, const QString& service)
{
    PortalRequest::Call call{service, screenshotInterface, QStringLiteral("Screenshot")};
    call.arguments = {QString()}; // no parent window
    call.options = {{QStringLiteral("interactive"), false}, {QStringLiteral("modal"), false}};
    call.timeoutMs = 20000;
    // Taken before the request goes out, so a file written for it should not look older than this.
    const QDateTime asked = QDateTime::currentDateTimeUtc();
    PortalRequest::start(call, context, [done = std::move(done), asked](const PortalRequest::Answer& answer) {
        Result result;
        if (!answer.ok()) {
            // A request error outranks the response code: only an answer without error text and
            // with response 1 counts as cancelled.
            result.cancelled = answer.error.isEmpty() && answer.response == 1;
            result.error = !answer.error.isEmpty() ? answer.error
                           : result.cancelled      ? QStringLiteral("the desktop cancelled the screenshot")
                                                   : QStringLiteral("the desktop's screenshot failed (response %1)").arg(answer.response);
            done(result);
            return;
        }
        const QUrl uri(answer.results.value(QStringLiteral("uri")).toString());
        if (!uri.isLocalFile()) {
            result.error = QStringLiteral("the desktop answered no file (%1)").arg(uri.toDisplayString());
            done(result);
            return;
        }
        const QString path = uri.toLocalFile();
        QImageReader reader(path);
        reader.setAutoTransform(true);
        result.image = reader.read();
        if (result.image.isNull())
            result.error = QStringLiteral("the desktop's screenshot could not be read (%1)").arg(reader.errorString());
        // The portal wrote this file for this request; one older than the request is not ours to remove.
        const QFileInfo info(path);
        // Runs after the read, even a failed one. The two seconds of slack allow for coarse file
        // times: asked at 12:00:10, a file changed at 12:00:08 is removed, one from 12:00:07
        // stays. A failed removal is only logged and the picture still counts.
        if (info.exists() && info.lastModified().toUTC() >= asked.addSecs(-2) && !QFile::remove(path))
            qCInfo(lcMedia).noquote() << QStringLiteral("could not remove the portal's screenshot file ") + path;
        done(result);
    });
}

QImage PortalScreenshot::cropToScreen(const QImage& desktop, const QRect& desktopArea, const QRect& screen)
{
    if (desktop.isNull() || desktopArea.isEmpty() || !desktopArea.contains(screen) || screen == desktopArea)
        return desktop;
    // The still may have more pixels than the area has units, so offsets and sizes are scaled per
    // axis. A 7680x2160 still of a 3840x1080 area gives 2 and 2; the screen at 1920,0 sized
    // 1920x1080 becomes 3840,0 sized 3840x2160.
    const double sx = double(desktop.width()) / desktopArea.width();
    const double sy = double(desktop.height()) / desktopArea.height();
    const QRect part(qRound((screen.x() - desktopArea.x()) * sx), qRound((screen.y() - desktopArea.y()) * sy),
                     qRound(screen.width() * sx), qRound(screen.height() * sy));
    // Rounding position and size separately can overshoot by a pixel; clipping keeps copy() from
    // padding the edge with blank pixels.
    return desktop.copy(part.intersected(desktop.rect()));
}
