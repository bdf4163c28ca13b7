/*
 * Opens the board for a meeting, for the screen or over a file, and sees ink drawn over a file
 * through to its meeting. `drawOnFile` notes which application is in front and gives the window a
 * callback for the finished strokes. That callback finds the crop, captures the screen and calls
 * `saveFileDrawing`, which files the ink, answers through `release` and announces the result,
 * after a flight into the notch where one is possible. Callbacks that may run late hold a guarded
 * pointer to this object.
 */
#include "whiteboard/WhiteboardDrawing.h"

#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "island/IslandState.h"
#include "library/Models.h"
#include "services/MediaServicing.h"
#include "ui/Theme.h"
#include "whiteboard/DrawingFiling.h"
#include "whiteboard/WhiteboardWindows.h"

#include <QPointer>

WhiteboardDrawing::WhiteboardDrawing(Services services, QObject* parent)
    : QObject(parent),
      m_windows(services.windows),
      m_island(services.island),
      m_media(services.media),
      m_filer(new WhiteboardFiler({.store = services.store, .capture = services.capture, .island = &services.island,
                                   .status = services.status, .windows = &services.windows},
                                  this))
{
}

void WhiteboardDrawing::fileOpened(const QString& path, const QString& name, const QString& meetingKey)
{
    m_lastFile = WhiteboardFiler::fileFor(path, name, meetingKey);
}

void WhiteboardDrawing::open(Meeting* meeting)
{
    m_island.setWhiteboardMeeting(meeting);
    // Toggling a board that is already visible would hide it, so it is toggled only from hidden.
    if (!m_windows.whiteboardVisible())
        m_windows.toggleWhiteboard();
    // Read back from the windows instead of assumed, so the island shows what really happened.
    m_island.setWhiteboardVisible(m_windows.whiteboardVisible());
    if (meeting)
        qCInfo(lcWhiteboard).noquote() << QStringLiteral("opened for ") + meeting->title();
}

void WhiteboardDrawing::drawOnScreen()
{
    if (const auto file = fileInFront()) {
        drawOnFile(*file);
        return;
    }
    // Drawing on the bare screen belongs to no meeting, so one left from an earlier `open` is
    // cleared.
    m_island.setWhiteboardMeeting(nullptr);
    m_windows.drawOnScreen();
    m_island.setWhiteboardVisible(m_windows.whiteboardVisible());
}

bool WhiteboardDrawing::drawOverFileInFront()
{
    if (const auto file = fileInFront()) {
        drawOnFile(*file);
        return true;
    }
    // Asked second: a file known here wins over one the media service reports, and false means
    // neither has one.
    if (const auto name = m_media ? m_media->fileInFront() : std::nullopt) {
        m_media->drawOnFile(*name);
        return true;
    }
    return false;
}

void WhiteboardDrawing::drawOnFile(const NotchFile& file)
{
    qCInfo(lcWhiteboard).noquote() << QStringLiteral("drawing on ") + file.name;
    // The application showing the file: its process, and where its front window is.
    std::optional<qint64> pid;
    // Both stay empty when no active window is found; the drawing then goes ahead without a
    // position hint or a crop. A window at (100,50) sized 800 × 600 gives the hint (500,350).
    std::optional<QPointF> near;
    if (const auto active = m_filer->activeWindow())
        for (const DesktopWindow& w : m_filer->windows())
            if (w.id == *active) {
                if (w.pid > 0)
                    pid = w.pid;
                near = QRectF(w.geometry).center();
            }
    QPointer<WhiteboardDrawing> self(this);
    const QString key = file.meetingKey;
    const QString label = QStringLiteral("Drawing on ") + file.name;
    m_windows.drawOnFile(
        file.name,
        [self, pid, key, label](const QList<WhiteboardState::Stroke>& strokes, QSizeF canvas, QRectF screen,
                                WhiteboardWindow::Release release) {
            if (!self || strokes.isEmpty()) {
                release(true);
                return;
            }
            // The process was noted when drawing began, but its window is looked up now, so one
            // moved in the meantime is cropped where it currently stands.
            std::optional<QRectF> crop;
            if (pid)
                crop = DrawingFiling::frontWindowRect(*pid, self->m_filer->windows(), screen);
            self->m_windows.captureScreen(screen, [self, strokes, canvas, screen, crop, key, label, release](const QImage& still) {
                // Checked again because this object may have gone during the capture; `release`
                // still has to be called then.
                if (!self) {
                    release(true);
                    return;
                }
                (void)self->saveFileDrawing(strokes, canvas, screen, crop, still, key, label, false, true, release);
            });
        },
        near);
    m_island.setWhiteboardVisible(m_windows.whiteboardVisible());
}

QImage WhiteboardDrawing::saveFileDrawing(const QList<WhiteboardState::Stroke>& strokes, QSizeF canvas, QRectF screen,
                                          std::optional<QRectF> crop, const QImage& still, const QString& meetingKey,
                                          const QString& name, bool once, bool announce,
                                          const WhiteboardWindow::Release& release)
{
    const auto filing = m_filer->fileInk(strokes, canvas, screen, crop, still, meetingKey, name, once);
    if (!filing || !filing->meeting) {
        // Not filed: nothing lost, the ink, its strokes and its undo history go back to the user, who may try again.
        release(!filing);
        return filing ? filing->picture : QImage();
    }
    // Copied now, because the announcement may run after the flight, when the meeting should no
    // longer be relied on.
    const QString title = filing->meeting->title();
    QPointer<WhiteboardDrawing> self(this);
    auto announcement = [self, announce, title] {
        if (self && announce)
            self->m_filer->announce(title, 3.0);
    };
    // The order matters: placing the flight has an effect, so it comes last, once the screen is
    // known to be the notch's and motion isn't reduced.
    if (screen == m_island.notch().screenFrame && !Theme::shared()->reduceMotion() &&
        m_windows.placeNotchFlight(filing->picture, filing->flight)) {
        release(true);
        TimeSource::shared().schedule(260, [self] {
            // A flight that ended within the 260 ms has already switched the catch off; without
            // this check it would be switched on again and stay on.
            if (self && self->m_windows.notchFlightShown())
                self->m_island.notchCatch(true);
        });
        m_windows.flyIntoNotch([self, announcement] {
            if (!self)
                return;
            self->m_island.notchCatch(false);
            // Said on landing, so the message doesn't overtake the picture; without a flight it
            // follows `release` at once.
            announcement();
        });
        return filing->picture;
    }
    release(true);
    announcement();
    return filing->picture;
}
