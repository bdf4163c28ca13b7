/*
 * Returns the configured version and build texts; both macros must expand to quoted literals for
 * QStringLiteral.
 */
#include "base/BuildInfo.h"

#ifndef MIVO_VERSION
#define MIVO_VERSION ""
#endif
#ifndef MIVO_BUILD
#define MIVO_BUILD ""
#endif

namespace BuildInfo {
QString version() { return QStringLiteral(MIVO_VERSION); }
QString build() { return QStringLiteral(MIVO_BUILD); }
} // namespace BuildInfo
