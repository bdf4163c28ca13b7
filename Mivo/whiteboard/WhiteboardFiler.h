#pragma once
#include "platform/DesktopWindows.h"
#include "whiteboard/WhiteboardState.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <optional>
#include <vector>

class CaptureServicing;
class IslandState;
class Meeting;
class MeetingStore;
class StatusLine;
class WhiteboardWindows;

// Where the board's drawings go: the board saved into its meeting (else the recording target), a drawing over a
// file filed among its meeting's files, and the file opened from the island that is in front now. It reports on
// the status line and the island; the application follows `succeeded` (its success pulse) and `filed` (a meeting
// has a new file, so the search's sources changed).
//
// Basic usage (the whiteboard's drawing, which owns one; the tour files its drawing through it):
//
//     WhiteboardFiler filer({.store = &store, .capture = &capture, .island = &island, .status = &statusLine});
//     filer.saveBoard(png);                            // "Saved to Design sync", the island's notice, or why not
//     if (const auto file = filer.inFront(lastFile)) ...
//
// Thread rule: main thread only.
class WhiteboardFiler : public QObject {
    Q_OBJECT
public:
    // A file opened from the island.
    struct NotchFile {
        QString name;       // the resource's name without its extension
        QString meetingKey; // empty when the file belongs to no meeting
        // The application that opens it by default (its desktop entry's id), and the window classes and program
        // name its windows are known by; none when there is no default application.
        std::optional<QString> appID;
        QStringList appClasses;
        QDateTime openedAt;
    };
    // Not owned; each must outlive the filer. The desktop's windows are the X server's when none is given.
    struct Services {
        MeetingStore* store = nullptr;
        CaptureServicing* capture = nullptr;
        IslandState* island = nullptr;
        StatusLine* status = nullptr;
        DesktopWindows* desktop = nullptr;
        // The board's window and the genie that pours a saved board into the notch; without them the notice
        // comes at once.
        WhiteboardWindows* windows = nullptr;
    };
    // The ink of a file drawing, composed and filed.
    struct Filing {
        QImage picture;
        QRectF flight;              // where the picture lies on the desktop
        Meeting* meeting = nullptr; // none: filing failed (the status line says so)
    };

    explicit WhiteboardFiler(Services services, QObject* parent = nullptr);

    // Tests give desktops of their own.
    void setDesktop(DesktopWindows* desktop) { m_services.desktop = desktop; }
    // The desktop's windows (bottom of the stack first) and the active one.
    [[nodiscard]] std::vector<DesktopWindow> windows() const;
    [[nodiscard]] std::optional<uint32_t> activeWindow() const;

    // The record of a file opened now: its name without the extension, its meeting, and the desktop's default
    // application for it (none when there is none).
    [[nodiscard]] static NotchFile fileFor(const QString& path, const QString& name, const QString& meetingKey);
    // `last` while it was opened less than 4 hours ago and its application is in front, else none.
    [[nodiscard]] std::optional<NotchFile> inFront(const std::optional<NotchFile>& last) const;

    // Files the board's PNG into the island's board meeting (else the recording target) and says so; the meeting,
    // or none. When the board's window lies (even partly) on the island's screen the picture is poured from it into
    // the notch, which opens to catch it 0.26 s in; the island's notice comes as it arrives, or at once when it
    // cannot pour.
    Meeting* saveBoard(const QByteArray& png);
    // Files a picture among a meeting's files: "<name> · h.mm a.png", or with `once` "<name>.png" only when the
    // meeting has no file of that name yet. The meeting, or none when nothing was filed.
    Meeting* file(const QImage& picture, const QString& meetingKey, const QString& name, bool once);
    // The ink composed over the still, cropped, and filed; none when there is nothing to file (the crop is off
    // the canvas, or the picture could not be made).
    std::optional<Filing> fileInk(const QList<WhiteboardState::Stroke>& strokes, QSizeF canvas, QRectF screen,
                                  std::optional<QRectF> crop, const QImage& still, const QString& meetingKey,
                                  const QString& name, bool once);
    // "Drawing saved to <title>" on the island for `seconds`, and the success pulse.
    void announce(const QString& title, double seconds);

signals:
    void succeeded();
    void filed();

private:
    // The saved board poured from its window into the notch, announced as it arrives; false when it cannot be.
    bool pourIntoNotch(const QByteArray& png, const QString& title);

    Services m_services;
    // Pours started and the last that arrived.
    quint64 m_pours = 0;
    quint64 m_pourArrived = 0;
    QPointer<IslandState> m_island;
    QPointer<StatusLine> m_status;
};
