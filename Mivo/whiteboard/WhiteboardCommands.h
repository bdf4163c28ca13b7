#pragma once
#include "whiteboard/WhiteboardImages.h"
#include "whiteboard/WhiteboardState.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class Clipboard;
class QMimeData;
class StatusLine;
class WhiteboardFiler;

// What the board view and the window do with the board beyond drawing: copy it as a picture, save it into a
// meeting, and bring pictures in (picked, pasted, dropped). The application hands in the clipboard, its status
// line and the filer the board is saved through; the view reaches only this object.
//
// Thread rule: main thread only. Files are decoded on a worker; the picture reaches the board on the main thread,
// only while the board still exists.
class WhiteboardCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the whiteboard's window")
    Q_PROPERTY(QUrl pictureFolder READ pictureFolder NOTIFY pictureFolderChanged)
public:
    struct Options {
        // Not owned; must outlive the commands. Copy and paste do nothing without one.
        Clipboard* clipboard = nullptr;
        // Not owned; watched. Reports copies, refused pictures and failures.
        StatusLine* status = nullptr;
        // Not owned; must outlive the commands. Files the PNG into the board's meeting and reports the outcome
        // itself. Nothing is saved without one.
        WhiteboardFiler* filer = nullptr;
    };
    explicit WhiteboardCommands(Options options, QObject* parent = nullptr);

    // The board as a PNG on the clipboard, "Drawing copied". Nothing before the first layout (`size` width 0),
    // nor when the export fails.
    Q_INVOKABLE void copy(WhiteboardState* board, QSizeF size);
    // The board saved through the filer; true when saved (the view then shows "Saved").
    Q_INVOKABLE bool save(WhiteboardState* board, QSizeF size);
    // A picture file chosen in the picker: decoded off the main thread, placed with the board's default placement.
    // Its folder is where the picker opens next.
    Q_INVOKABLE void addPictureFile(WhiteboardState* board, const QUrl& file);
    // Where the picker opens: the folder of the last picture chosen, else the user's Pictures folder (their XDG
    // folders), else the home folder. Never the process's working folder.
    [[nodiscard]] QUrl pictureFolder() const;
    // The clipboard's picture (or picture file) placed on the board once decoded off the main thread (a picture too
    // large or damaged is said on the status line); false when it holds none.
    Q_INVOKABLE bool paste(WhiteboardState* board);
    // A drop at `at` (board points): at most one picture, the first the data offers.
    void dropped(WhiteboardState* board, const QMimeData* data, QPointF at);

    // Decodes are in flight (tests wait for them).
    [[nodiscard]] int pending() const { return m_pending; }

signals:
    void pictureLoaded();
    void pictureFolderChanged();

private:
    void report(const QString& text, bool error) const;
    // Decodes on a worker and adds the picture at `at` (none: the default placement) on the main thread.
    void load(WhiteboardState* board, WhiteboardImages::Offer offer, std::optional<QPointF> at);

    Options m_options;
    QPointer<StatusLine> m_status;
    int m_pending = 0;
    QString m_lastPictureFolder;
};
