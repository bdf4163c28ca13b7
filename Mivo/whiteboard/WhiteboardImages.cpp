/*
 * Finds a picture in dropped or pasted data and decodes it, or gives a sentence for the user. Both
 * `offer` overloads prefer picture bytes to a local file and stop at the first match; `decode`
 * then reads the file when the offer has a path and the bytes otherwise.
 */
#include "whiteboard/WhiteboardImages.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

namespace WhiteboardImages {

namespace {
std::optional<QString> localFile(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            return url.toLocalFile();
    return std::nullopt;
}

QList<QUrl> uriList(const QByteArray& bytes)
{
    QList<QUrl> urls;
    for (const QByteArray& line : bytes.split('\n')) {
        // Lines of a URI list end in CR LF, so trimming removes the CR left by the split; lines
        // starting with # are comments.
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith('#'))
            urls.push_back(QUrl::fromEncoded(trimmed));
    }
    return urls;
}

Decoded read(QImageReader& reader)
{
    // Applies the orientation stored in the picture, so a photo taken sideways comes out upright.
    reader.setAutoTransform(true);
    const QSize claimed = reader.size();
    // Widened before multiplying, as two large int sides could overflow. 8000×6000 is exactly the
    // limit and passes. A format that does not declare its size goes on to the read.
    if (claimed.isValid() && qint64(claimed.width()) * claimed.height() > maxPixels)
        return {{}, tooLargeText()};
    QImage image;
    if (reader.read(&image))
        return {image, {}};
    // A picture the reader would not make room for (a deep format over its allocation limit) is too large; anything
    // else that does not decode is damaged. Either way the user is told.
    const bool overLimit = reader.errorString().contains(QLatin1String("limit"), Qt::CaseInsensitive) ||
                           (claimed.isValid() && qint64(claimed.width()) * claimed.height() * 4 >
                                                     qint64(QImageReader::allocationLimit()) * 1024 * 1024);
    return {{}, overLimit ? tooLargeText() : unreadableText()};
}
} // namespace

QString tooLargeText() { return QStringLiteral("That picture is too large to put on the board."); }
QString unreadableText() { return QStringLiteral("That picture couldn't be read."); }

std::optional<Offer> offer(const QMimeData& data)
{
    for (const QString& format : data.formats())
        if (format.startsWith(QLatin1String("image/")))
            return Offer{data.data(format), {}};
    if (data.hasImage()) {
        // An application's own picture object, handed over already decoded.
        const QImage image = qvariant_cast<QImage>(data.imageData());
        // Encoded back to PNG so that `decode` has only bytes or a path to deal with.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
            return Offer{bytes, {}};
    }
    if (const auto path = localFile(data.urls()))
        return Offer{{}, *path};
    return std::nullopt;
}

std::optional<Offer> offer(const std::vector<std::pair<QString, QByteArray>>& items)
{
    // A full pass for pictures comes first, so one listed after a file address still wins.
    for (const auto& [type, bytes] : items)
        if (type.startsWith(QLatin1String("image/")) && !bytes.isEmpty())
            return Offer{bytes, {}};
    for (const auto& [type, bytes] : items)
        if (type == QLatin1String("text/uri-list"))
            if (const auto path = localFile(uriList(bytes)))
                return Offer{{}, *path};
    return std::nullopt;
}

Decoded decode(const Offer& offer)
{
    if (!offer.path.isEmpty()) {
        QFile file(offer.path);
        if (!file.open(QIODevice::ReadOnly))
            return {{}, unreadableText()};
        QImageReader reader(&file);
        return read(reader);
    }
    // QBuffer needs a byte array it may modify; the copy shares its data with the offer until
    // written to.
    QByteArray data = offer.data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    return read(reader);
}

} // namespace WhiteboardImages
