#pragma once
// Byte counts as the desktop's file sizes read them.
//
// Thread rule: any thread (reads the user's locale).
#include <QString>

namespace ByteCount {

// Decimal units, one decimal above kilobytes, no trailing ".0": "812 bytes", "41 KB", "5.1 GB".
[[nodiscard]] QString text(qint64 bytes);

} // namespace ByteCount
