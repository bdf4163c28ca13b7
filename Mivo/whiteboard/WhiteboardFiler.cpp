/*
 * Files drawings as PNGs among a meeting's files and tells the user how it went. A whole board
 * goes through `saveBoard`, which finds the meeting, files the bytes and then either pours the
 * picture into the notch or announces it at once. Ink over a file goes through `fileInk`, which
 * composes the picture and hands it to `file`; announcing that one is left to the caller. `filed`
 * follows the adding of a file and `succeeded` comes from the announcement, so with a pour the
 * second can come later. The same object judges whether a recently opened file's application is in
 * front.
 */
#include "whiteboard/WhiteboardFiler.h"

#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "island/IslandState.h"
#include "library/MeetingStore.h"
#include "platform/DefaultApplication.h"
#include "platform/X11Session.h"
#include "services/CaptureServicing.h"
#include "services/StatusLine.h"
#include "ui/ThemeColor.h"
#include "ui/ThemeTokens.h"
#include "whiteboard/DrawingFiling.h"
#include "whiteboard/WhiteboardWindows.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Four hours. The test in `inFront` is `>=`, so a file opened exactly 14,400 seconds ago no longer
// counts.
constexpr qint64 notchFileLifetimeSeconds = 14'400;

// The program of a process, as its windows' owner is known besides its window class.
QString filerProgramOf(qint64 pid)
{
    // An unknown process gives an empty name, which matches nothing because `inFront` skips empty
    // wanted names.
    if (pid <= 0)
        return {};
    // The link leads to the running program, so a target of /usr/bin/viewer gives "viewer"; a link
    // that cannot be read gives an empty name.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
}

X11DesktopWindows& filerX11Desktop()
{
    // Built on the first call and then shared by every filer, so one that was handed its own
    // desktop does not set it up.
    static X11DesktopWindows windows(X11Session::shared());
    return windows;
}
} // namespace

WhiteboardFiler::WhiteboardFiler(Services services, QObject* parent)
    : QObject(parent), m_services(services), m_island(services.island), m_status(services.status)
{
}

std::vector<DesktopWindow> WhiteboardFiler::windows() const
{
    return m_services.desktop ? m_services.desktop->list() : filerX11Desktop().list();
}

std::optional<uint32_t> WhiteboardFiler::activeWindow() const
{
    return m_services.desktop ? m_services.desktop->active() : filerX11Desktop().active();
}

WhiteboardFiler::NotchFile WhiteboardFiler::fileFor(const QString& path, const QString& name, const QString& meetingKey)
{
    // Only the last extension goes: "plan.v2.pdf" becomes "plan.v2". The opening time comes from
    // the same clock that `inFront` reads later.
    NotchFile file{QFileInfo(name).completeBaseName(), meetingKey, std::nullopt, {}, TimeSource::shared().now()};
    if (const auto app = DefaultApplication::forFile(path)) {
        file.appID = app->id;
        file.appClasses = app->classes;
    }
    return file;
}

std::optional<WhiteboardFiler::NotchFile> WhiteboardFiler::inFront(const std::optional<NotchFile>& last) const
{
    // A record without a default application has nothing to compare a window with, so it can never
    // be in front.
    if (!last || !last->appID || last->appClasses.isEmpty())
        return std::nullopt;
    if (last->openedAt.secsTo(TimeSource::shared().now()) >= notchFileLifetimeSeconds)
        return std::nullopt;
    const auto active = activeWindow();
    if (!active)
        return std::nullopt;
    for (const DesktopWindow& w : windows()) {
        if (w.id != *active)
            continue;
        // A window may be known by its class, its instance name or its program, and any one of
        // them is enough. All are lower-cased because the spelling can differ in case between
        // them.
        const QStringList names{w.className.toLower(), w.instanceName.toLower(), filerProgramOf(w.pid).toLower()};
        for (const QString& wanted : last->appClasses)
            if (!wanted.isEmpty() && names.contains(wanted.toLower()))
                return last;
        // The active window has been found and is another application's; no other window can
        // change the answer.
        return std::nullopt;
    }
    // The active id and the list are asked for separately, so a window that closed in between ends
    // up here.
    return std::nullopt;
}

Meeting* WhiteboardFiler::saveBoard(const QByteArray& png)
{
    // The meeting the board was opened for wins; the recording target is asked only when there is
    // none.
    Meeting* target = m_island ? m_island->whiteboardMeeting() : nullptr;
    if (!target && m_services.capture)
        target = m_services.capture->recordingTarget(nullptr);
    if (!target) {
        if (m_status)
            m_status->setStatus(StatusMessage::error(QStringLiteral("Open or join a meeting first")));
        return nullptr;
    }
    MeetingStore* library = m_services.store;
    const QString name = DrawingFiling::whiteboardFileName(TimeSource::shared().now());
    if (!library || !DrawingFiling::fileInto(*library, target, png, name)) {
        // Never silent: a board that could not be filed says so.
        if (m_status)
            m_status->setStatus(StatusMessage::error(QStringLiteral("Couldn't save the drawing")));
        return nullptr;
    }
    if (m_status)
        m_status->setStatus(StatusMessage::ok(QStringLiteral("Saved to ") + target->title()));
    const QString title = target->title();
    // The announcement is made once: by the arrival of the pour when it starts, otherwise here.
    if (!pourIntoNotch(png, title))
        announce(title, 2.0);
    // Does not wait for the pour, since the meeting already has its file.
    emit filed();
    return target;
}

// True means that the arrival callback now owns the announcement; on false the caller must make
// it.
bool WhiteboardFiler::pourIntoNotch(const QByteArray& png, const QString& title)
{
    WhiteboardWindows* windows = m_services.windows;
    if (!windows || !m_island)
        return false;
    const auto frame = windows->whiteboardFrame();
    const QRectF screen = m_island->notch().screenFrame;
    if (!frame || !frame->intersects(screen))
        return false;
    const QImage picture = QImage::fromData(png, "PNG");
    if (picture.isNull())
        return false;
    // Both callbacks below run later and may outlive the filer, so they hold it weakly.
    QPointer<WhiteboardFiler> self(this);
    const quint64 pour = ++m_pours;
    // No haptic performer on this desktop: the arrival closes the catch and announces.
    const bool pouring = windows->genieIntoNotch(picture, frame->intersected(screen), [self, pour, title] {
        if (!self)
            return;
        // Kept at the highest number seen, so an older pour that arrives late does not set it
        // back.
        if (self->m_pourArrived < pour)
            self->m_pourArrived = pour;
        if (self->m_island)
            self->m_island->notchCatch(false);
        self->announce(title, 2.0);
    });
    if (!pouring)
        return false;
    // The notch opens to catch it, unless it has already arrived (a catch left open would never close).
    TimeSource::shared().schedule(260, [self, pour] {
        // Pours are numbered to settle this race. If pour 3 lands after 200 ms, `m_pourArrived` is
        // 3 by the time this runs at 260 ms, 3 < 3 fails and the catch stays closed.
        if (self && self->m_island && self->m_pourArrived < pour)
            self->m_island->notchCatch(true);
    });
    return true;
}

Meeting* WhiteboardFiler::file(const QImage& picture, const QString& meetingKey, const QString& name, bool once)
{
    MeetingStore* library = m_services.store;
    if (!library || meetingKey.isEmpty())
        return nullptr;
    Meeting* meeting = library->fetch(meetingKey);
    if (!meeting)
        return nullptr;
    QString fileName;
    // With `once` the exact name is the key. A match returns the meeting without `filed`, as
    // nothing was added, and the caller sees the same result as for a new file.
    if (once) {
        fileName = name + QStringLiteral(".png");
        for (const Resource* r : meeting->resources())
            if (r->name() == fileName)
                return meeting; // filed before: nothing is added again
    } else {
        fileName = DrawingFiling::drawingFileName(name, TimeSource::shared().now());
    }
    const QByteArray png = DrawingFiling::encodePng(picture);
    if (png.isEmpty())
        return nullptr;
    // Fetched again: the meeting may have gone meanwhile.
    meeting = library->fetch(meetingKey);
    if (!meeting || !DrawingFiling::fileInto(*library, meeting, png, fileName))
        return nullptr;
    qCInfo(lcWhiteboard).noquote() << QStringLiteral("saved ") + fileName + QStringLiteral(" to ") + meeting->title();
    emit filed();
    return meeting;
}

std::optional<WhiteboardFiler::Filing> WhiteboardFiler::fileInk(const QList<WhiteboardState::Stroke>& strokes,
                                                                  QSizeF canvas, QRectF screen,
                                                                  std::optional<QRectF> crop, const QImage& still,
                                                                  const QString& meetingKey, const QString& name,
                                                                  bool once)
{
    const auto r = DrawingFiling::cropWithin(canvas, crop);
    if (!r)
        return std::nullopt;
    const QImage picture = DrawingFiling::inkedPicture(still.isNull() ? nullptr : &still, strokes, canvas, crop);
    if (picture.isNull())
        return std::nullopt;
    // The filing is returned even when its meeting is null, so the caller still has the picture
    // and its place on the desktop.
    Filing filing{picture, DrawingFiling::globalRect(*r, screen), file(picture, meetingKey, name, once)};
    if (!filing.meeting && m_status)
        m_status->setStatus(StatusMessage::error(QStringLiteral("Couldn't save the drawing")));
    return filing;
}

void WhiteboardFiler::announce(const QString& title, double seconds)
{
    if (m_island)
        m_island->showNotice(QStringLiteral("scribble.variable"), QStringLiteral("Drawing saved to ") + title,
                             ThemeColor::fromHex(ThemeTokens::color("green").light), std::nullopt, seconds);
    // Emitted with or without an island, so the success pulse does not depend on the notice.
    emit succeeded();
}
