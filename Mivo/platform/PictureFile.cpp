/*
 * Judges the size the header gives before decoding, and shrinks to the box but never enlarges.
 */
#include "platform/PictureFile.h"

#include <QImageReader>

namespace PictureFile {

QImage read(const QString& path, QSize box, qint64 limitBytes)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // At four bytes a pixel, 8192 by 8192 is exactly 256 MiB and passes.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() * 4 > limitBytes)
        return {};
    if (!box.isEmpty() && (size.width() > box.width() || size.height() > box.height()))
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace PictureFile
