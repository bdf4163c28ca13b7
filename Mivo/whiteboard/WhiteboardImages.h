#pragma once
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class QMimeData;

// Pictures brought onto the board: what a drop or the clipboard offers (picture bytes, else the first local
// file), and their decoding. Decoding checks the picture's declared size first and refuses one over `maxPixels`
// before any memory is taken for it, so a small file that claims an enormous picture cannot exhaust memory.
//
// Thread rule: any thread (decoding runs off the main thread for files; the offers are read where the event is).
namespace WhiteboardImages {

// 48 megapixels (about 190 MB decoded): a large screenshot or photo passes, a decompression bomb does not.
inline constexpr qint64 maxPixels = 48'000'000;

// What was offered: picture bytes of a MIME type, or the path of a local file. Web addresses are never fetched.
struct Offer {
    QByteArray data;
    QString path;
};
// A drop: the first picture format the data carries, else its first local file; none when it has neither.
[[nodiscard]] std::optional<Offer> offer(const QMimeData& data);
// The clipboard's items (type, bytes): a picture before a file address, as with a drop.
[[nodiscard]] std::optional<Offer> offer(const std::vector<std::pair<QString, QByteArray>>& items);

struct Decoded {
    QImage image;   // null when nothing could be read
    QString error;  // why not, for the user: refused for its size, or damaged (set whenever `image` is null)
};
[[nodiscard]] Decoded decode(const Offer& offer);

// The refusals' sentences: too large, and damaged or unreadable.
[[nodiscard]] QString tooLargeText();
[[nodiscard]] QString unreadableText();

} // namespace WhiteboardImages
