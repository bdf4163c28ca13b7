#pragma once
#include <QImage>
#include <QSize>
#include <QString>

// A picture file read with a decode limit: the size its header claims decides before anything is decoded, so a
// small file that claims a huge picture reads as unreadable instead of taking the memory. Scaled down to fit
// `box` while decoding when one is given (JPEG decodes at the smaller size directly).
//
// Thread rule: any thread.
namespace PictureFile {
inline constexpr qint64 decodeLimitBytes = 256ll * 1024 * 1024;
[[nodiscard]] QImage read(const QString& path, QSize box = {}, qint64 limitBytes = decodeLimitBytes);
}
