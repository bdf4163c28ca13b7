/*
 * Moves drawings out of a board and pictures into it. `copy` and `save` ask the board for a PNG
 * and pass it to the clipboard or the filer. Picked, pasted and dropped pictures all go through
 * `load`, which decodes on the global thread pool and queues the result back to the application's
 * thread, where the board receives it. `m_pending` counts the decodes under way and is changed on
 * that thread alone.
 */
#include "whiteboard/WhiteboardCommands.h"

#include "platform/Clipboard.h"
#include "platform/FileChooser.h"
#include "services/StatusLine.h"
#include "whiteboard/WhiteboardFiler.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>
#include <QThreadPool>

WhiteboardCommands::WhiteboardCommands(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)), m_status(m_options.status) {}

// Goes through the guarded pointer, not the one in the options, so a status line that has been
// destroyed is skipped.
void WhiteboardCommands::report(const QString& text, bool error) const
{
    if (m_status)
        m_status->setStatus(error ? StatusMessage::error(text) : StatusMessage::ok(text));
}

void WhiteboardCommands::copy(WhiteboardState* board, QSizeF size)
{
    if (!board || size.width() <= 0 || !m_options.clipboard)
        return;
    const QByteArray png = board->png(size);
    // The PNG is decoded once as a check before it replaces the clipboard's contents; an empty,
    // unreadable or refused one ends in the same message.
    if (png.isEmpty() || QImage::fromData(png, "PNG").isNull() || !m_options.clipboard->setItems({{QStringLiteral("image/png"), png}})) {
        report(QStringLiteral("Couldn't copy the drawing"), true);
        return;
    }
    report(QStringLiteral("Drawing copied"), false);
}

bool WhiteboardCommands::save(WhiteboardState* board, QSizeF size)
{
    if (!board || size.width() <= 0)
        return false;
    const QByteArray png = board->png(size);
    if (png.isEmpty()) {
        report(QStringLiteral("Couldn't save the drawing"), true);
        return false;
    }
    return m_options.filer && m_options.filer->saveBoard(png);
}

void WhiteboardCommands::load(WhiteboardState* board, WhiteboardImages::Offer offer, std::optional<QPointF> at)
{
    // Counted before the work is queued, so `pending` already includes this decode when the caller
    // gets control back.
    ++m_pending;
    QPointer<WhiteboardCommands> self(this);
    QPointer<WhiteboardState> target(board);
    QThreadPool::globalInstance()->start([self, target, offer = std::move(offer), at] {
        WhiteboardImages::Decoded decoded = WhiteboardImages::decode(offer);
        // Back on the main thread through the application: the commands may go while the picture decodes, and
        // only the main thread may look at the guard.
        QMetaObject::invokeMethod(qApp, [self, target, decoded = std::move(decoded), at] {
            if (!self)
                return;
            // Lowered whatever the outcome, even if the board has gone, and before
            // `pictureLoaded`, so a listener reads the new count. The signal therefore marks a
            // finished decode, not a placed picture.
            --self->m_pending;
            if (!decoded.error.isEmpty())
                self->report(decoded.error, true);
            else if (target && !decoded.image.isNull())
                target->addImage(decoded.image, at);
            emit self->pictureLoaded();
        }, Qt::QueuedConnection);
    });
}

void WhiteboardCommands::addPictureFile(WhiteboardState* board, const QUrl& file)
{
    if (!board || !file.isLocalFile())
        return;
    const QString path = file.toLocalFile();
    // Remembered before decoding, so a picture that turns out to be damaged still moves the
    // picker's folder.
    if (const QString folder = QFileInfo(path).absolutePath(); folder != m_lastPictureFolder) {
        m_lastPictureFolder = folder;
        emit pictureFolderChanged();
    }
    load(board, {{}, path}, std::nullopt);
}

QUrl WhiteboardCommands::pictureFolder() const
{
    return FileChooser::startFolder(QStandardPaths::PicturesLocation, m_lastPictureFolder);
}

bool WhiteboardCommands::paste(WhiteboardState* board)
{
    if (!board || !m_options.clipboard)
        return false;
    auto offer = WhiteboardImages::offer(m_options.clipboard->items());
    if (!offer)
        return false;
    // Decoded off the interface thread like a drop (a photo of 25 megapixels takes seconds); placed when done.
    load(board, std::move(*offer), std::nullopt);
    // True means a decode has started; it may yet fail and be reported later.
    return true;
}

void WhiteboardCommands::dropped(WhiteboardState* board, const QMimeData* data, QPointF at)
{
    if (!board || !data)
        return;
    // A drop offering no picture is ignored without a message.
    if (auto offer = WhiteboardImages::offer(*data))
        load(board, std::move(*offer), at);
}
