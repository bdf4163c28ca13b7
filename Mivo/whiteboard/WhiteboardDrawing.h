#pragma once
#include "whiteboard/WhiteboardFiler.h"
#include "whiteboard/WhiteboardState.h"
#include "whiteboard/WhiteboardWindow.h"

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class CaptureServicing;
class IslandState;
class MediaServicing;
class Meeting;
class MeetingStore;
class StatusLine;
class WhiteboardWindows;

// The whiteboard as the application offers it: the board opened for a meeting (its saves go there), drawing on the
// whole screen, and drawing over the file last opened from the island while its application is in front. A drawing
// over a file is composed over the screen under it, cropped to the file's window, filed among its meeting's files
// by the filer this object owns, flown into the notch and announced. It works through the windows it is handed
// and the island (the board's meeting and visibility, the notch and its catch); the application follows the
// filer's `succeeded` and `filed`.
//
// Basic usage (the application model makes one):
//
//     WhiteboardDrawing drawing({.windows = windows, .island = island, .status = &statusLine, .store = &store});
//     drawing.open(meeting);                     // the board, saving into `meeting`
//     drawing.fileOpened(path, name, key);       // the island opened a file
//     drawing.drawOnScreen();                    // over that file while its application is in front, else the screen
//
// Thread rule: main thread only. The steps after a drawing (the capture, the catch, the flight) hold it weakly.
class WhiteboardDrawing : public QObject {
    Q_OBJECT
public:
    using NotchFile = WhiteboardFiler::NotchFile;
    // The windows and the island outlive the object; the others are not owned, each outlives it, and a missing
    // one files nothing (store), targets no take (capture), reports nothing (status) or finds no file in front
    // (media).
    struct Services {
        WhiteboardWindows& windows;
        IslandState& island;
        StatusLine* status = nullptr;
        MeetingStore* store = nullptr;
        CaptureServicing* capture = nullptr;
        // The file in front that only the media service knows, drawn over when no file from the island is.
        MediaServicing* media = nullptr;
    };

    explicit WhiteboardDrawing(Services services, QObject* parent = nullptr);

    [[nodiscard]] WhiteboardFiler& filer() const { return *m_filer; }

    // The file the island opened, kept in memory only.
    void fileOpened(const QString& path, const QString& name, const QString& meetingKey);
    void setLastFile(const std::optional<NotchFile>& file) { m_lastFile = file; }
    [[nodiscard]] const std::optional<NotchFile>& lastFile() const { return m_lastFile; }
    // The last file while it was opened less than 4 hours ago and its application is in front, else none.
    [[nodiscard]] std::optional<NotchFile> fileInFront() const { return m_filer->inFront(m_lastFile); }

    // Shows the board for `meeting` (none: the recording target's): its saves go there. Never hides the board.
    void open(Meeting* meeting);
    // Over the file in front when there is one, else the board over the whole screen, for no meeting.
    void drawOnScreen();
    // The board over the file's window; what is drawn is filed into the file's meeting.
    void drawOnFile(const NotchFile& file);
    // Draws over the file in front (the island's, else the media service's); false when there is none.
    bool drawOverFileInFront();
    // Composes the ink over the still, files it, flies it into the notch and announces it; gives the picture.
    // `release(true)` hides the overlay; `release(false)` gives the drawing back to the user (filing failed).
    QImage saveFileDrawing(const QList<WhiteboardState::Stroke>& strokes, QSizeF canvas, QRectF screen,
                           std::optional<QRectF> crop, const QImage& still, const QString& meetingKey,
                           const QString& name, bool once, bool announce, const WhiteboardWindow::Release& release);

private:
    WhiteboardWindows& m_windows;
    IslandState& m_island;
    MediaServicing* m_media;
    WhiteboardFiler* m_filer;
    std::optional<NotchFile> m_lastFile;
};
