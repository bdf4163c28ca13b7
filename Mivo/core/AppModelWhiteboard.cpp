// The application model's whiteboard: the board's meeting and its window, drawing on the screen, and the drawing
// over a file opened from the island carried through the windows (captured, filed by the whiteboard's filer,
// flown into the notch).
#include "core/AppModel.h"

#include "base/LogCategories.h"
#include "ui/Theme.h"
#include "whiteboard/DrawingFiling.h"
#include "whiteboard/WhiteboardFiler.h"

#include <QPointer>

// Opens the whiteboard or the drawing over the screen, and carries a drawing over a notch file
// through to its meeting. drawOnScreen() passes to drawOnFile() when such a file is in front; the
// callback given there captures the screen and calls saveFileDrawing(), which files the ink and
// shows the result. The steps share one filer, made at first need and owned by the model. Each way
// through the callback must end in release, which tells the drawing window whether the ink is done
// with or goes back to the user.
WhiteboardFiler& AppModel::whiteboardFiler() const
{
    // Made on first use: the filer's services exist once the model is built.
    if (!m_whiteboardFiler) {
        auto* self = const_cast<AppModel*>(this);
        m_whiteboardFiler = new WhiteboardFiler({&store(), &capture(), m_island, m_statusLine}, self);
        connect(m_whiteboardFiler, &WhiteboardFiler::succeeded, self, &AppModel::raiseSuccessPulse);
        connect(m_whiteboardFiler, &WhiteboardFiler::filed, self, &AppModel::searchSourcesChanged);
    }
    return *m_whiteboardFiler;
}

void AppModel::openWhiteboard(Meeting* meeting)
{
    island().setWhiteboardMeeting(meeting);
    // The window call is a toggle, so calling it on a visible board would close it.
    if (!windows().whiteboardVisible())
        windows().toggleWhiteboard();
    island().setWhiteboardVisible(windows().whiteboardVisible());
    if (meeting)
        qCInfo(lcWhiteboard).noquote() << QStringLiteral("opened for ") + meeting->title();
}

void AppModel::drawOnScreen()
{
    if (const auto file = notchFileInFront()) {
        drawOnFile(*file);
        return;
    }
    // Clears the meeting left by an earlier openWhiteboard(), so this drawing is not tied to it.
    island().setWhiteboardMeeting(nullptr);
    windows().drawOnScreen();
    island().setWhiteboardVisible(windows().whiteboardVisible());
}

void AppModel::drawOnFile(const NotchFile& file)
{
    qCInfo(lcWhiteboard).noquote() << QStringLiteral("drawing on ") + file.name;
    // The application showing the file: its process, and where its front window is.
    std::optional<qint64> pid;
    std::optional<QPointF> near;
    if (const auto active = whiteboardFiler().activeWindow())
        for (const DesktopWindow& w : whiteboardFiler().windows())
            if (w.id == *active) {
                // A process id of 0 or less counts as unknown; the drawing then goes on without a
                // crop.
                if (w.pid > 0)
                    pid = w.pid;
                near = QRectF(w.geometry).center();
            }
    QPointer<AppModel> self(this);
    // Copied out because file is only a reference, and the callback runs after this method has
    // returned.
    const QString key = file.meetingKey;
    const QString label = QStringLiteral("Drawing on ") + file.name;
    windows().drawOnFile(
        file.name,
        [self, pid, key, label](const QList<WhiteboardState::Stroke>& strokes, QSizeF canvas, QRectF screen,
                                WhiteboardWindow::Release release) {
            if (!self || strokes.isEmpty()) {
                release(true);
                return;
            }
            std::optional<QRectF> crop;
            // Looked up when the drawing ends rather than when it begins, since the window may
            // have moved or changed size meanwhile.
            if (pid)
                crop = DrawingFiling::frontWindowRect(*pid, self->whiteboardFiler().windows(), screen);
            self->windows().captureScreen(screen, [self, strokes, canvas, screen, crop, key, label, release](const QImage& still) {
                if (!self) {
                    release(true);
                    return;
                }
                (void)self->saveFileDrawing(strokes, canvas, screen, crop, still, key, label, false, true, release);
            });
        },
        near);
    island().setWhiteboardVisible(windows().whiteboardVisible());
}

QImage AppModel::saveFileDrawing(const QList<WhiteboardState::Stroke>& strokes, QSizeF canvas, QRectF screen,
                                 std::optional<QRectF> crop, const QImage& still, const QString& meetingKey,
                                 const QString& name, bool once, bool announce, std::function<void(bool)> release)
{
    const auto filing = whiteboardFiler().fileInk(strokes, canvas, screen, crop, still, meetingKey, name, once);
    if (!filing || !filing->meeting) {
        // Not filed: nothing lost, the ink, its strokes and its undo history go back to the user, who may try again.
        release(!filing);
        // With no filing at all, release was given true and the image is empty; a filing without a
        // meeting gave false and still returns its picture.
        return filing ? filing->picture : QImage();
    }
    // Copied now because the announcement may wait for the flight, and the meeting could be
    // deleted by then.
    const QString title = filing->meeting->title();
    QPointer<AppModel> self(this);
    auto announcement = [self, announce, title] {
        if (self && announce)
            self->whiteboardFiler().announce(title, 3.0);
    };
    // The flight window is placed only if the drawing was on the notch's screen and motion is not
    // reduced; if placing fails, the plain ending below takes over.
    if (screen == island().notch().screenFrame && !Theme::shared()->reduceMotion() &&
        windows().placeNotchFlight(filing->picture, filing->flight)) {
        release(true);
        // The notch opens its catch 260 ms into the flight. If the flight has already ended,
        // notchCatch(false) has run, and opening now would leave the catch on.
        TimeSource::shared().schedule(260, [self] {
            if (self && self->windows().notchFlightShown())
                self->island().notchCatch(true);
        });
        windows().flyIntoNotch([self, announcement] {
            if (!self)
                return;
            self->island().notchCatch(false);
            // Announced on landing, so the message does not run ahead of the picture.
            announcement();
        });
        return filing->picture;
    }
    release(true);
    announcement();
    return filing->picture;
}
