// The application model's whiteboard commands: the board's meeting, saving the board into it, drawing on the
// screen, and drawing over a file opened from the island (captured, composed, filed, flown into the notch).
#include "core/AppModel.h"

#include "base/LogCategories.h"
#include "library/MeetingStore.h"
#include "platform/DefaultApplication.h"
#include "platform/X11Session.h"
#include "ui/Theme.h"
#include "ui/ThemeColor.h"
#include "ui/ThemeTokens.h"
#include "whiteboard/DrawingFiling.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {
QColor green() { return ThemeColor::fromHex(ThemeTokens::color("green").light); }

// The program of a process, as its windows' owner is known besides its window class.
QString programOf(qint64 pid)
{
    if (pid <= 0)
        return {};
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
}

constexpr qint64 notchFileLifetimeSeconds = 14'400;

// The desktop's windows and the active one: the model's when set, else the X server's.
X11DesktopWindows& desktop()
{
    static X11DesktopWindows windows(X11Session::shared());
    return windows;
}
std::vector<DesktopWindow> windowsOf(const AppModel& m) { return m.desktopWindows ? m.desktopWindows() : desktop().list(); }
std::optional<uint32_t> activeOf(const AppModel& m) { return m.activeWindow ? m.activeWindow() : desktop().active(); }
} // namespace

AppModel::NotchFile AppModel::notchFileFor(const QString& path, const QString& name, const QString& meetingKey)
{
    NotchFile file{QFileInfo(name).completeBaseName(), meetingKey, std::nullopt, {}, TimeSource::shared().now()};
    if (const auto app = DefaultApplication::forFile(path)) {
        file.appID = app->id;
        file.appClasses = app->classes;
    }
    return file;
}

std::optional<AppModel::NotchFile> AppModel::notchFileInFront() const
{
    if (!lastNotchFile || !lastNotchFile->appID || lastNotchFile->appClasses.isEmpty())
        return std::nullopt;
    if (lastNotchFile->openedAt.secsTo(TimeSource::shared().now()) >= notchFileLifetimeSeconds)
        return std::nullopt;
    const auto active = activeOf(*this);
    if (!active)
        return std::nullopt;
    for (const DesktopWindow& w : windowsOf(*this)) {
        if (w.id != *active)
            continue;
        const QStringList names{w.className.toLower(), w.instanceName.toLower(), programOf(w.pid).toLower()};
        for (const QString& wanted : lastNotchFile->appClasses)
            if (!wanted.isEmpty() && names.contains(wanted.toLower()))
                return lastNotchFile;
        return std::nullopt;
    }
    return std::nullopt;
}

void AppModel::openWhiteboard(Meeting* meeting)
{
    island().setWhiteboardMeeting(meeting);
    if (!windows().whiteboardVisible())
        windows().toggleWhiteboard();
    island().setWhiteboardVisible(windows().whiteboardVisible());
    if (meeting)
        qCInfo(lcWhiteboard).noquote() << QStringLiteral("opened for ") + meeting->title();
}

Meeting* AppModel::saveWhiteboard(const QByteArray& png)
{
    Meeting* target = island().whiteboardMeeting();
    if (!target)
        target = capture().recordingTarget(nullptr);
    if (!target) {
        setStatus(StatusMessage::error(QStringLiteral("Open or join a meeting first")));
        return nullptr;
    }
    MeetingStore* library = store().meetingStore();
    const QString name = DrawingFiling::whiteboardFileName(TimeSource::shared().now());
    if (!library || !DrawingFiling::fileInto(*library, target, png, name)) {
        // Never silent: a board that could not be filed says so.
        setStatus(StatusMessage::error(QStringLiteral("Couldn't save the drawing")));
        return nullptr;
    }
    setStatus(StatusMessage::ok(QStringLiteral("Saved to ") + target->title()));
    // This build has no genie: the notice comes at once.
    island().showNotice(QStringLiteral("scribble.variable"), QStringLiteral("Drawing saved to ") + target->title(), green(),
                        std::nullopt, 2.0);
    raiseSuccessPulse();
    searchSourcesChanged();
    return target;
}

void AppModel::drawOnScreen()
{
    if (const auto file = notchFileInFront()) {
        drawOnFile(*file);
        return;
    }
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
    if (const auto active = activeOf(*this))
        for (const DesktopWindow& w : windowsOf(*this))
            if (w.id == *active) {
                if (w.pid > 0)
                    pid = w.pid;
                near = QRectF(w.geometry).center();
            }
    QPointer<AppModel> self(this);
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
            if (pid)
                crop = DrawingFiling::frontWindowRect(*pid, windowsOf(*self), screen);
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

Meeting* AppModel::fileDrawing(const QImage& picture, const QString& meetingKey, const QString& name, bool once)
{
    MeetingStore* library = store().meetingStore();
    if (!library || meetingKey.isEmpty())
        return nullptr;
    Meeting* meeting = library->fetch(meetingKey);
    if (!meeting)
        return nullptr;
    QString file;
    if (once) {
        file = name + QStringLiteral(".png");
        for (const Resource* r : meeting->resources())
            if (r->name() == file)
                return meeting; // filed before: nothing is added again
    } else {
        file = DrawingFiling::drawingFileName(name, TimeSource::shared().now());
    }
    const QByteArray png = DrawingFiling::encodePng(picture);
    if (png.isEmpty())
        return nullptr;
    // Fetched again: the meeting may have gone meanwhile.
    meeting = library->fetch(meetingKey);
    if (!meeting || !DrawingFiling::fileInto(*library, meeting, png, file))
        return nullptr;
    qCInfo(lcWhiteboard).noquote() << QStringLiteral("saved ") + file + QStringLiteral(" to ") + meeting->title();
    searchSourcesChanged();
    return meeting;
}

QImage AppModel::saveFileDrawing(const QList<WhiteboardState::Stroke>& strokes, QSizeF canvas, QRectF screen,
                                 std::optional<QRectF> crop, const QImage& still, const QString& meetingKey,
                                 const QString& name, bool once, bool announce, std::function<void(bool)> release)
{
    const auto r = DrawingFiling::cropWithin(canvas, crop);
    if (!r) {
        release(true);
        return {};
    }
    const QImage picture = DrawingFiling::inkedPicture(still.isNull() ? nullptr : &still, strokes, canvas, crop);
    if (picture.isNull()) {
        release(true);
        return {};
    }
    Meeting* meeting = fileDrawing(picture, meetingKey, name, once);
    if (!meeting) {
        // Nothing lost: the ink, its strokes and its undo history go back to the user, who may try again.
        setStatus(StatusMessage::error(QStringLiteral("Couldn't save the drawing")));
        release(false);
        return picture;
    }
    const QString title = meeting->title();
    QPointer<AppModel> self(this);
    auto announcement = [self, announce, title] {
        if (!self || !announce)
            return;
        self->island().showNotice(QStringLiteral("scribble.variable"), QStringLiteral("Drawing saved to ") + title,
                                  green(), std::nullopt, 3.0);
        self->raiseSuccessPulse();
    };
    const QRectF flight = DrawingFiling::globalRect(*r, screen);
    if (screen == island().notch().screenFrame && !Theme::shared()->reduceMotion() &&
        windows().placeNotchFlight(picture, flight)) {
        release(true);
        TimeSource::shared().schedule(260, [self] {
            if (self && self->windows().notchFlightShown())
                self->island().notchCatch(true);
        });
        windows().flyIntoNotch([self, announcement] {
            if (!self)
                return;
            self->island().notchCatch(false);
            announcement();
        });
        return picture;
    }
    release(true);
    announcement();
    return picture;
}
