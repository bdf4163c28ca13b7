#pragma once
#include <QString>

// This build's display version ("1.4.0") and build number text ("812"), as the build configured them; empty
// when it set none. They are compiled into BuildInfo.cpp alone, so changing them rebuilds one file.
//
// Thread rule: any thread.
namespace BuildInfo {
[[nodiscard]] QString version();
[[nodiscard]] QString build();
} // namespace BuildInfo
